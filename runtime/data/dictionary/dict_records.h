// The eight files of a data dictionary: their kinds, the definition
// tables their layouts come from (one table per file, used by the
// dictionary routines and by the dictionary builder alike), the
// descriptors built from them on first use, and a record buffer that
// reads and writes the fields of a record by name.
//
// Numbers are unsigned binary integers, big-endian in the record buffer
// (the record-manager driver stores them little-endian).  S fields are
// texts with trailing blanks cut and NUL padding, A fields are padded
// with blanks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data/table_files.h"

namespace kor {

enum dict_kind : int {
  dk_object,         // "O"   dict_object
  dk_field,          // "F"   dict_field
  dk_record,         // "R"   dict_record: a field in an object's record
  dk_key,            // "K"   dict_key: an index of an object
  dk_obj_rel,        // "OR"  dict_obj_rel: a relation between two objects
  dk_prog_rel,       // "PR"  dict_prog_rel: the program register
  dk_prog_obj,       // "PO"  dict_prog_obj: the objects a program uses
  dk_documentation,  // "D"   dict_documentation: help text lines
  dict_kinds
};

// What dict_mask selects.
inline constexpr uint32_t dict_sel_object = 0x1, dict_sel_field = 0x2, dict_sel_record = 0x4,
                          dict_sel_key = 0x8, dict_sel_documentation = 0x10,
                          dict_sel_obj_rel = 0x80, dict_sel_prog_rel = 0x100,
                          dict_sel_prog_obj = 0x200, dict_sel_version = 0x400;
inline constexpr uint32_t dict_sel_default = 0x1F;
inline constexpr uint32_t dict_sel_all = 0x79F;

struct dict_file_info {
  const char *suffix;   // of the file name, before the version letter 4
  uint32_t selector;    // its dict_mask bit
  int buffer_length;    // what reads pass (the field file: 2 more than its record)
};
const dict_file_info& dict_info(dict_kind kind);

// The descriptor and key descriptions of a kind, built on first use and
// kept for the life of the process; null when the definition fails.
struct dict_descriptor {
  descriptor_segment *segment;
  const std::vector<key_desc> *keys;
  int record_length;
};
const dict_descriptor *dict_descriptor_of(dict_kind kind);

// The version file beside the dictionary's files: a text file (file type
// T) whose first line of at most 19 characters is the version text.
inline constexpr int dict_version_length = 19;
descriptor_segment *dict_version_descriptor();

// The objects file's records as a fixed-length file (file type C, no
// index): the layout of a dictionary's distribution version.
descriptor_segment *dict_distribution_descriptor();

// A field of a kind's record by name: offset, element size, occurrences,
// letter.  An unknown name is a fault of the caller and ends the program
// as an internal error.
struct dict_field_place {
  int offset;
  int size;
  int occurs;
  char letter;
};
dict_field_place dict_field_at(dict_kind kind, const char *name);

// A record of one kind, its fields reached by name (occurrence from 0).
class DictRec {
 public:
  explicit DictRec(dict_kind kind);
  dict_kind kind() const { return kind_; }
  unsigned char *data() { return bytes_.data(); }
  const unsigned char *data() const { return bytes_.data(); }
  int size() const { return int(bytes_.size()); }
  void clear();

  uint32_t num(const char *name, int occ = 0) const;
  void set_num(const char *name, uint32_t value, int occ = 0);
  // The text without its padding (NULs, trailing blanks).
  std::string text(const char *name, int occ = 0) const;
  // Stores the text cut to the field, padded by the field's letter; false
  // when it was longer than the field.
  bool set_text(const char *name, std::string_view value, int occ = 0);

 private:
  unsigned char *at(const char *name, int occ, int& size) const;
  dict_kind kind_;
  mutable std::vector<unsigned char> bytes_;
};

}  // namespace kor
