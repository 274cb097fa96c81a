// The dictionary records the compiler reads and writes, in plain terms:
// the one place in the compiler that knows the dictionary layer's record
// buffers and file calls (whose names would clash with the operations
// area's).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"

namespace kor {

inline constexpr int kMaxDictionaries = 3;

// Which files the next opens take: the default five and the version
// file, with xref also the relation, register and program-object files.
void select_dictionary_files(bool xref);
// Open a dictionary (empty: those of the environment); a failure the
// layer did not report itself is reported here and ends the run.
void open_dictionary_files(const std::string& path, bool writable = false);
void close_dictionary_files();
int dictionary_count();
std::string dictionary_path(int dict);
std::string dictionary_version(int dict);
// The file layer's text of its last status.
std::string last_status_text(int code = -1);

// A dictionary field as the compiler takes it.
struct DictField {
  int dict = -1;           // index of the dictionary that had it
  std::string name;
  std::uint32_t id = 0;
  type_word type = 0;
  char letter = 0;
  int size = 0;            // fld_size
  int occurs = 0;
  std::uint16_t flags = 0; // bit 0 upper case, 1 lower case, 2 right justify
  std::string column;      // cut at the first blank
  std::uint32_t old_id = 0; // the field's id in the previous version, 0 none
  int security = 0;        // fld_sec: the level a user needs
  std::string doc;         // fld_doc: the field's description
};
// By name from one dictionary, or from the first that has it (dict -1).
bool read_field_by_name(int dict, const std::string& name, DictField& out);
bool read_field_by_id(int dict, std::uint32_t id, DictField& out);

struct DictObject {
  int dict = -1;
  std::string name, file;
  std::string doc;         // obj_doc: the object's description
  std::uint32_t id = 0, record_size = 0;
  char type = 0, version = 0, separator = 0;
  bool dict_flag = false;  // obj_filler1 'Y'
  int security = 0;        // obj_sec: the level a user needs
};
bool read_object_by_name(const std::string& name, DictObject& out);

struct DictKey {
  std::uint32_t flags = 0;  // bit 0 duplicates, 1 DB-only, 2 compressed
  std::uint32_t field_count = 0;
  std::uint32_t field_id[8] = {};
  bool descending[8] = {};
};
bool read_key(int dict, std::uint32_t object_id, int index, DictKey& out);

// The object's record entries in offset order: field id and offset.
struct DictRecordEntry {
  std::uint32_t field_id, offset;
};
std::vector<DictRecordEntry> read_object_record(int dict, std::uint32_t object_id);
// Whether the object's record holds the field.
bool record_holds(int dict, std::uint32_t object_id, std::uint32_t field_id);
// The field's offset in the object's record, or -1 when it holds none.
int record_offset(int dict, std::uint32_t object_id, std::uint32_t field_id);

// Documentation line 0 of a kind for an id; empty when none.
std::string read_documentation(int dict, int kind, std::uint32_t id);
// Every documentation line of a kind for an id, in line order.
std::vector<std::string> read_documentation_lines(int dict, int kind, std::uint32_t id);

// The program register and program objects.  Ids -1 when missing.
int find_program_id(int dict, const std::string& program, const std::string& system);
// The lowest id of the register, or 0x7FFF when it holds none.
std::uint32_t lowest_program_id(int dict);
bool insert_program(int dict, const std::string& program, const std::string& system, std::uint32_t id);
// Every program-object record of the program removed: false on failure.
bool drop_program_objects(int dict, std::uint32_t program_id);
// The usage ORed into the record of (program, object), made when missing.
bool write_program_object(int dict, std::uint32_t program_id, std::uint32_t object_id,
                          std::uint32_t usage);
// The usage of (program, object), -1 when there is no record.
int program_object_usage(int dict, std::uint32_t program_id, std::uint32_t object_id);

}  // namespace kor
