// The permission table's definition and its record: one definition,
// built with define_file, through which the table is opened, read and
// (by tests and tools) written.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/base/install/install.h"
#include "servers/odbc/dbperm/dbperm.h"

namespace kor::odbc {

namespace {

// Defines the permission table through define_file and moves single entries between dbperm_entry
// and a raw record buffer. dbperm_table builds the definition once into a static object, and
// put_text and get_text rely on the field offsets that come with it. Both entry routines therefore
// call dbperm_table before they touch a record.
constexpr uint16_t kAccessCodes = 10;

// Not const, because define_file fills in the offsets here. The rows must keep the order of the f_
// enum, which indexes them.
field_definition fields[] = {
    {"db_user_name", kDbpermNameLength, 'A', 1, 0, 0},
    {"db_database_name", kDbpermNameLength, 'A', 1, 0, 0},
    {"db_rec_type", 1, 'A', 1, 0, 0},
    {"db_object_name", kDbpermObjectLength, 'A', 1, 0, 0},
    {"db_access_codes", 1, 'A', kAccessCodes, 0, 0},
};
const key_definition keys[] = {
    {{{"db_user_name", 0}, {"db_database_name", 0}, {"db_rec_type", 0}, {"db_object_name", 0}}, 0},
    {{{"db_database_name", 0}, {"db_user_name", 0}, {"db_rec_type", 0}, {"db_object_name", 0}}, 0},
};
enum { f_user, f_database, f_type, f_object };

struct built {
  bool tried = false;
  std::unique_ptr<descriptor_segment> segment;
  std::vector<key_desc> keys;
  dbperm_definition def{};
};

// For these fields the type number is the width in bytes: a 20-character user keeps its first 14,
// and a shorter text is followed by blanks.
void put_text(unsigned char *record, int field, const std::string& text) {
  const field_definition& f = fields[field];
  size_t width = size_t(f.type);
  size_t n = std::min(text.size(), width);
  std::memset(record + f.offset, ' ', width);
  std::memcpy(record + f.offset, text.data(), n);
}

// The text of a field up to its first blank (the padding).
std::string get_text(const unsigned char *record, int field) {
  const field_definition& f = fields[field];
  const char *p = reinterpret_cast<const char *>(record + f.offset);
  size_t width = size_t(f.type), n = 0;
  while (n < width && p[n] != ' ' && p[n] != '\0') n++;
  return std::string(p, n);
}

}  // namespace

const dbperm_definition *dbperm_table() {
  static built b;
  if (!b.tried) {
    // Set before the build, so a failed build is not tried again and later calls also return null.
    b.tried = true;
    file_definition object{"dbperm", 'I', '4', 0};
    b.segment = define_file(nullptr, object, fields, int(std::size(fields)), keys,
                            int(std::size(keys)));
    if (b.segment) b.keys = make_key_desc(*b.segment);
    // When define_file fails, keys stays empty and 0 differs from 2, so both kinds of failure end
    // in a null segment.
    if (b.keys.size() != std::size(keys)) b.segment.reset();
    b.def = {b.segment.get(), &b.keys, object.record_length};
  }
  return b.segment ? &b.def : nullptr;
}

void put_dbperm_entry(unsigned char *record, const dbperm_entry& e) {
  const dbperm_definition *t = dbperm_table();
  if (!t) return;
  // The blanks also cover the access codes, which no put_text call sets.
  std::memset(record, ' ', size_t(t->record_length));
  put_text(record, f_user, e.user);
  put_text(record, f_database, e.database);
  put_text(record, f_type, std::string(1, e.type));
  put_text(record, f_object, e.object);
}

dbperm_entry get_dbperm_entry(const unsigned char *record) {
  dbperm_table();  // the field offsets
  dbperm_entry e;
  e.user = get_text(record, f_user);
  e.database = get_text(record, f_database);
  e.type = char(record[fields[f_type].offset]);
  e.object = get_text(record, f_object);
  return e;
}

std::string dbperm_path() {
  init_install_dirs();
  return install_dirs().root + "sysinfo/DBPERM0";
}

}  // namespace kor::odbc
