// korobject's object definition and its file driver calls: the file is
// reached through the driver of the object's type, with the descriptor
// load_object_def builds from the dictionary.
#include "tools/data_utilities/object_file.h"

#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/paths.h"
#include "runtime/data/objects/objects.h"
#include "sql/runner/query/object_def.h"

namespace kor::datautil {

namespace {

// The open mode of a look at the file: read only, as a probe.
constexpr uint32_t probe_mode = 16388;

bool keyed(char type) { return type == 'I' || type == 'M'; }

const key_desc *key_table(const ObjectFile& f) { return f.keys.empty() ? nullptr : f.keys.data(); }
int key_count(const ObjectFile& f) { return int(f.keys.size()); }

// The file name as a NUL-terminated buffer the driver may read.
std::vector<char> name_buffer(const ObjectFile& f) {
  std::vector<char> b(f.file.begin(), f.file.end());
  b.push_back('\0');
  return b;
}

}  // namespace

DefinitionResult load_object_file(const std::string& name, ObjectFile& out) {
  DictObject rec;
  if (!read_object_by_name(name, rec)) return DefinitionResult::not_in_dictionary;
  out = ObjectFile{};
  // A fresh segment puts the object_desc at offset 0, where the call
  // looks for it.
  if (sql::load_object_def(out.segment, rec.name.c_str()) != 0) return DefinitionResult::no_definition;
  out.object = rec.name;
  out.description = rec.doc;
  out.type = rec.type;
  out.security = rec.security;
  unsigned char version = static_cast<unsigned char>(rec.version);
  out.name = with_version_char(rec.file, version);
  out.file = with_version_char(expand_path(rec.file), version);
  if (keyed(rec.type)) {
    out.keys = make_key_desc(out.segment);
    if (out.keys.empty()) return DefinitionResult::no_key_description;
  }
  return DefinitionResult::ok;
}

FileLook look_at_file(ObjectFile& f) {
  FileLook look;
  std::vector<char> name = name_buffer(f);
  iserrno = 0;
  int handle = object_file_call(op_open, probe_mode, -1, name.data(), 0, key_table(f), key_count(f), f.segment);
  if (handle < 0) {
    look.status = iserrno;
    return look;
  }
  look.opened = true;
  stat_record st{};
  if (object_file_call(op_stat, 0, handle, &st, 0, nullptr, 0, f.segment) >= 0) {
    look.stat_read = true;
    look.records = st.n_records;
  } else {
    look.status = iserrno;
  }
  object_file_call(op_close, 0, handle, nullptr, 0, nullptr, 0, f.segment);
  return look;
}

int create_object_file(ObjectFile& f) {
  std::vector<char> name = name_buffer(f);
  iserrno = 0;
  int handle = object_file_call(op_open, open_create, -1, name.data(), 0, key_table(f), key_count(f), f.segment);
  if (handle < 0) return -1;
  int32_t status = iserrno;
  object_file_call(op_close, 0, handle, nullptr, 0, nullptr, 0, f.segment);
  iserrno = status;
  return 0;
}

int remove_object_file(ObjectFile& f) {
  std::vector<char> name = name_buffer(f);
  iserrno = 0;
  return object_file_call(op_remove, 0, -1, name.data(), 0, nullptr, 0, f.segment) < 0 ? -1 : 0;
}

}  // namespace kor::datautil
