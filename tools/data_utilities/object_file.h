// One object's data file as korobject handles it: the object's
// descriptor built from the dictionary into a segment of its own, its key
// descriptions and the file name the driver opens, and the driver calls
// that look at, create and remove the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/table_files.h"

namespace kor::datautil {

struct ObjectFile {
  descriptor_segment segment;  // the object_desc at offset 0
  std::vector<key_desc> keys;  // types I and M
  std::string object;          // the dictionary's name of the object
  std::string description;
  std::string file;            // expanded, with the version character
  std::string name;            // as the dictionary has it, with the version character
  char type = 0;
  int security = 0;            // the level a user needs to see the file
};

enum class DefinitionResult { ok, not_in_dictionary, no_definition, no_key_description };

// The object's definition from the open dictionaries.
DefinitionResult load_object_file(const std::string& name, ObjectFile& out);

// What a look at the file found.
struct FileLook {
  bool opened = false;   // false: status holds why not (2: no file)
  bool stat_read = false;
  int status = 0;
  int32_t records = -1;  // below 0: not known
};
// Opens the file read-only, reads its statistics and closes it again.
FileLook look_at_file(ObjectFile& f);

// Creates the file empty (an existing one is replaced), or removes it: 0,
// or -1 with the status in iserrno.
int create_object_file(ObjectFile& f);
int remove_object_file(ObjectFile& f);

}  // namespace kor::datautil
