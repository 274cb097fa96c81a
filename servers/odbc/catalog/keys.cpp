// The result sets of one named table's indexes: the row identifier
// (Special Columns), the indexes (Statistics), the primary key and the
// foreign key between two tables.
#include <algorithm>

#include "runtime/data/dictionary/dictionary.h"
#include "servers/odbc/catalog/catalog_state.h"
#include "servers/odbc/connect.h"
#include "servers/odbc/frame.h"
#include "servers/odbc/names.h"

namespace kor::odbc::catalog {

namespace {

constexpr int kKey1 = 1;
constexpr uint32_t kDuplicates = 1, kDatabaseOnly = 2;
constexpr int kKeyFields = 8;

enum param { QUALIFIER, OWNER, NAME, FOURTH, FK_QUALIFIER = 3, FK_OWNER, FK_NAME };

bool both_empty(const state& s) { return s.params[QUALIFIER].empty() && s.params[OWNER].empty(); }

// The named table's object: an ISAM table the user may read.
bool find_table(const std::string& name, DictObject& out) {
  return !name.empty() && read_object_by_name(name, out) && out.type == 'I' &&
         user_may_read(name.c_str());
}

// Index 1 of the object, read exactly.
bool read_index_1(state& s) {
  s.key.clear();
  s.key.set_num("obj_id", s.object.id);
  s.key.set_num("index_no", 1);
  s.key_at = 0;
  return get_dict_key(s.object.dict, s.key.data(), kKey1) == s.object.dict;
}

// The index after the one in s.key, while it is the object's and not
// database-only.
bool next_index(state& s) {
  s.key_at = 0;
  return next_dict_key(s.object.dict, s.key.data()) == s.object.dict &&
         s.key.num("obj_id") == s.object.id && !(s.key.num("key_flags") & kDatabaseOnly);
}

int key_fields(const DictRec& key) {
  return int(std::min<uint32_t>(key.num("num_fields"), kKeyFields));
}

// The next field of the index in s.key: its place from 1, or 0 when the
// index has no more (or the field cannot be read).
int next_key_field(state& s) {
  if (s.key_at >= key_fields(s.key)) return 0;
  if (!read_field(s.object.dict, s.key.num("k_fld_id", s.key_at), s.field)) return 0;
  return ++s.key_at;
}

// The requested name as rows show it.
std::string requested(const state& s, int which) { return s.params[size_t(which)]; }

}  // namespace

bool read_special_columns(state& s) {
  if (s.params[FOURTH].empty() || s.params[FOURTH][0] != 'R' || !both_empty(s)) return false;
  if (!find_table(s.params[NAME], s.object)) return false;
  s.key.clear();
  s.key.set_num("obj_id", s.object.id);
  s.key.set_num("index_no", 1);
  if (start_dict_key(s.object.dict, s.key.data(), kKey1) != s.object.dict) return false;
  while (next_index(s))
    if (!(s.key.num("key_flags") & kDuplicates)) return true;
  return false;
}

int special_columns_row(state& s, unsigned char *out) {
  if (next_key_field(s) == 0) return -1;
  enum { SCOPE, COLUMN_NAME, DATA_TYPE, TYPE_NAME, PRECISION, LENGTH, SCALE, PSEUDO_COLUMN };
  sql_type t = sql_type_of(s.field.type, s.field.letter);
  row_writer w(columns_of(RQ_SPECIAL_COLUMNS), out);
  w.number(SCOPE, 2);
  w.sql_name(COLUMN_NAME, s.field.name);
  w.number(DATA_TYPE, t.data_type);
  w.text(TYPE_NAME, t.name);
  w.number(PRECISION, t.precision);
  w.number(LENGTH, t.length);
  w.number(PSEUDO_COLUMN, 1);
  return w.length();
}

bool read_statistics(state& s) {
  if (!s.params[FOURTH].empty() && s.params[FOURTH][0] == 'U') s.flags |= kUniqueOnly;
  if (!both_empty(s) || !find_table(s.params[NAME], s.object) || !read_index_1(s)) return false;
  return true;
}

int statistics_row(state& s, unsigned char *out) {
  for (;;) {
    bool skipped = (s.flags & kUniqueOnly) && (s.key.num("key_flags") & kDuplicates);
    if (!skipped && s.key_at < key_fields(s.key)) break;
    if (!next_index(s)) return -1;
  }
  int place = next_key_field(s);
  if (place == 0) return -1;
  enum { QUAL, OWN, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, INDEX_NAME, TYPE, SEQ_IN_INDEX,
         COLUMN_NAME, COLLATION };
  row_writer w(columns_of(RQ_STATISTICS), out);
  w.sql_name(TABLE_NAME, requested(s, NAME));
  w.number(NON_UNIQUE, long(s.key.num("key_flags") & kDuplicates));
  w.text(INDEX_NAME, "index_" + std::to_string(s.key.num("index_no")));
  w.number(TYPE, 3);
  w.number(SEQ_IN_INDEX, place);
  w.sql_name(COLUMN_NAME, s.field.name);
  w.text(COLLATION, s.key.text("k_desc_flag", place - 1) == "Y" ? "D" : "A");
  return w.length();
}

bool read_primary_keys(state& s) {
  return empty_or_any(s.params[QUALIFIER]) && empty_or_any(s.params[OWNER]) &&
         find_table(s.params[NAME], s.object) && read_index_1(s);
}

int primary_keys_row(state& s, unsigned char *out) {
  int place = next_key_field(s);
  if (place == 0) return -1;
  enum { QUAL, OWN, TABLE_NAME, COLUMN_NAME, KEY_SEQ };
  row_writer w(columns_of(RQ_PRIMARY_KEYS), out);
  w.sql_name(TABLE_NAME, requested(s, NAME));
  w.sql_name(COLUMN_NAME, s.field.name);
  w.number(KEY_SEQ, place);
  return w.length();
}

bool read_foreign_keys(state& s) {
  for (int p : {QUALIFIER, OWNER, FK_QUALIFIER, FK_OWNER})
    if (!s.params[size_t(p)].empty()) return false;
  if (!find_table(s.params[NAME], s.object) || !read_index_1(s)) return false;
  const std::string& foreign = s.params[FK_NAME];
  return !foreign.empty() && read_object_by_name(foreign, s.foreign) &&
         user_may_read(foreign.c_str());
}

int foreign_keys_row(state& s, unsigned char *out) {
  if (s.key_at >= key_fields(s.key)) return -1;
  uint32_t id = s.key.num("k_fld_id", s.key_at);
  if (!record_holds(s.foreign.dict, s.foreign.id, id)) return -1;
  int place = next_key_field(s);
  if (place == 0) return -1;
  enum { PK_QUAL, PK_OWN, PKTABLE_NAME, PKCOLUMN_NAME, FK_QUAL, FK_OWN, FKTABLE_NAME,
         FKCOLUMN_NAME, KEY_SEQ };
  row_writer w(columns_of(RQ_FOREIGN_KEYS), out);
  w.sql_name(PKTABLE_NAME, requested(s, NAME));
  w.sql_name(PKCOLUMN_NAME, s.field.name);
  w.sql_name(FKTABLE_NAME, requested(s, FK_NAME));
  w.sql_name(FKCOLUMN_NAME, s.field.name);
  w.number(KEY_SEQ, place);
  return w.length();
}

}  // namespace kor::odbc::catalog
