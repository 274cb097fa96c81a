// The compiler's side of the data dictionary: opening the dictionaries a
// run uses (-u, -g or the environment; none with -n), the dictionary
// fields read by name (each name read at most once per program), the
// field_desc made from a dictionary field, the documentation texts, and
// the dictionary paths and versions the table header carries.
#pragma once
#include <cstdint>
#include <vector>
#include <string>

#include "compiler/objects/dict_reader.h"

namespace kor {

// Driver step: the file server (KORSERVER), then the dictionaries the
// options name, with the version file, and with -p the cross-reference
// files.  A failure of the dictionary layer ends the run with its text.
void open_compiler_dictionaries();
// The end of a run: dictionaries closed, file services shut down.
void close_compiler_dictionaries();

// The remote file-server client's connection, made when KORSERVER is set.
// Until that client is part of the build the server answers as one that
// cannot be reached: the I/O error report and the end of the run.
void connect_server();

// Whether any dictionary is open (-n: none).
bool dictionaries_open();

// Writer step: each open dictionary's path and version text into the
// header (63-65/69-71, 66-68/72-74, 81-83/84-86).
void store_dictionary_header();

// A dictionary field by name from all dictionaries, remembered for the
// rest of the program (also when none has it).  False when none has it.
bool dictionary_field_by_name(const std::string& name, DictField& out);
// The same from one dictionary (dict -1: all of them).
bool dictionary_field_in(int dict, const std::string& name, DictField& out);
// A dictionary field by id from one dictionary (not remembered).
bool dictionary_field_by_id(int dict, std::uint32_t id, DictField& out);
// Reads by name made since the run started (for the benchmark and tests).
long dictionary_name_reads();
// Forget what the last program remembered.
void forget_dictionary_fields();

// A new program field from a dictionary field (appended to the program's
// list, cached, no storage yet).  A field whose storage would pass 4096
// bytes is fatal: "Storage size too great for field '%s'".
std::uint32_t enter_dictionary_field(const DictField& f);

// The field finder's hook: the dictionary field of a name not yet in the
// program, entered; 0 when no dictionary has it.
std::uint32_t dictionary_field(const std::string& name);

// A documentation line (kind 4 column title, 5 drill-back) of a field's
// definition dictionary; drill-back names rewritten for a field LIKE one
// of another name.
std::string dictionary_documentation(std::uint32_t field, int kind);
// Every line of a kind (3: the validations) of a field's definition
// dictionary.
std::vector<std::string> dictionary_documentation_lines(std::uint32_t field, int kind);

}  // namespace kor
