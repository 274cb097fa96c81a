// The listing of tables over the open dictionaries, and the Tables and
// Columns result sets built from it.
#include <algorithm>
#include <cstring>

#include "runtime/base/values/collate.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_driver.h"
#include "servers/odbc/catalog/catalog_state.h"
#include "servers/odbc/connect.h"
#include "servers/odbc/frame.h"
#include "servers/odbc/names.h"

namespace kor::odbc::catalog {

namespace {

constexpr int kKey1 = 1;
constexpr int kNoElement = 1 << 30;  // no field being given yet

int name_at() {
  static const int at = dict_field_at(dk_object, "obj_name").offset;
  return at;
}

int name_cmp(const unsigned char *a, const unsigned char *b) {
  return key_cmp(a, b, kNameChars, kNameChars);
}

// The highest character of the collating sequence: the one whose
// collation image is the greatest (0xFF with no national collation).
unsigned char highest_character() {
  if (!collation_on()) return 0xFF;
  unsigned char best = 0xFF, best_image = 0;
  for (int c = 1; c <= 0xFF; ++c) {
    unsigned char image = static_cast<unsigned char>(c);
    coll_map_str(&image, 1);
    // Equal images go to the later character, so the result is the highest code among those that
    // share the greatest image.
    if (image >= best_image) best = static_cast<unsigned char>(c), best_image = image;
  }
  return best;
}

bool end_of_file() { return iserrno == st_end_of_file || iserrno == st_not_found; }

}  // namespace

// Only the text before the first '%' counts; it becomes the start key, padded with NULs. "CU%"
// reads from "CU" up to a bound of "CU" followed by 0xFF bytes, while "CUST" keeps the NUL padding
// in its bound and so admits that one name. An empty name gets a bound of 0xFF throughout.
void table_lister::start(const std::string& name) {
  failed_ = false;
  size_t prefix = std::min(name.find('%'), name.size());
  unsigned char key[kNameChars] = {};
  std::memcpy(key, name.data(), std::min(prefix, size_t(kNameChars)));
  std::memcpy(bound_, key, sizeof bound_);
  if (prefix < name.size() || name.empty())
    std::fill(bound_ + std::min(prefix, size_t(kNameChars)), bound_ + kNameChars, 0xFF);
  cursors_.assign(size_t(dict_count()), cursor{});
  for (int d = 0; d < dict_count(); ++d) read_first(d, key);
}

// The dictionary calls give back the dictionary's own number on success. Any other result retires
// the cursor; unless iserrno says that the records simply ran out, it also sets failed_, which
// stops the whole listing.
void table_lister::took(int dict, int result) {
  cursor& c = cursors_[size_t(dict)];
  c.has = result == dict;
  if (!c.has && !end_of_file()) failed_ = true;
}

void table_lister::read_first(int dict, const unsigned char *key) {
  cursor& c = cursors_[size_t(dict)];
  c.rec.clear();
  std::memcpy(c.rec.data() + name_at(), key, kNameChars);
  if (start_dict_object(dict, c.rec.data(), kKey1) != dict) {
    took(dict, -1);
    return;
  }
  took(dict, next_dict_object(dict, c.rec.data()));
}

void table_lister::read_next(int dict) {
  took(dict, next_dict_object(dict, cursors_[size_t(dict)].rec.data()));
}

// Positions the dictionary past every name that begins as this one does.
void table_lister::skip_tilde(int dict) {
  unsigned char key[kNameChars];
  key[0] = name_of(dict)[0];
  std::fill(key + 1, key + kNameChars, highest_character());
  // Noted before read_first() overwrites the record. If the current name is already the highest
  // key, the repositioning lands on it again, and without the extra read next() would keep meeting
  // the same name.
  bool same = std::memcmp(key, name_of(dict), kNameChars) == 0;
  read_first(dict, key);
  if (same && cursors_[size_t(dict)].has && std::memcmp(key, name_of(dict), kNameChars) == 0)
    read_next(dict);
}

const unsigned char *table_lister::name_of(int dict) const {
  return cursors_[size_t(dict)].rec.data() + name_at();
}

// Byte by byte; the bound's NUL ends the comparison.
bool table_lister::above_bound(const unsigned char *name) const {
  for (int i = 0; i < kNameChars; ++i) {
    if (name[i] != bound_[i]) return name[i] > bound_[i];
    if (bound_[i] == 0) return false;
  }
  return false;
}

// Merges the ordered cursors: each round takes the lowest current name and moves every cursor that
// holds it. A name found in several dictionaries is given once, from the highest-numbered one:
// held by 0 and 2 it comes from 2, since the comparison lets an equal name replace the earlier
// choice.
bool table_lister::next(listed_table& out) {
  int dicts = int(cursors_.size());
  while (!failed_) {
    int best = -1;
    for (int d = 0; d < dicts; ++d)
      if (cursors_[size_t(d)].has && (best < 0 || name_cmp(name_of(d), name_of(best)) <= 0))
        best = d;
    if (best < 0) return false;
    // Copied because name_of() points into the cursor's record, which the loop below overwrites
    // when that cursor moves.
    unsigned char name[kNameChars];
    std::memcpy(name, name_of(best), kNameChars);
    if (above_bound(name)) return false;
    const DictRec& r = cursors_[size_t(best)].rec;
    out.dict = best;
    out.name = r.text("obj_name");
    out.id = r.num("obj_id");
    out.doc = r.text("obj_doc");
    bool tilde = name[0] == '~';
    for (int d = 0; d < dicts; ++d) {
      if (!cursors_[size_t(d)].has || name_cmp(name_of(d), name) != 0) continue;
      if (tilde) skip_tilde(d);
      else read_next(d);
    }
    if (failed_) return false;
    if (!tilde && user_may_read(out.name.c_str())) return true;
  }
  return false;
}

bool read_field(int dict, uint32_t id, listed_field& out) {
  DictRec r(dk_field);
  r.set_num("fld_id", id);
  if (get_dict_field(dict, r.data(), 2) != dict) return false;
  out.name = r.text("fld_name");
  out.type = type_word(r.num("fld_desc"));
  std::string letter = r.text("fld_type");
  out.letter = letter.empty() ? ' ' : letter[0];
  out.occurs = int(r.num("fld_occurs"));
  out.doc = r.text("fld_doc");
  return true;
}

namespace {

enum param { QUALIFIER, OWNER, NAME, FOURTH };
enum tables_col { T_QUALIFIER, T_OWNER, T_NAME, T_TYPE, T_REMARKS };
enum columns_col { C_QUALIFIER, C_OWNER, C_TABLE, C_COLUMN, C_DATA_TYPE, C_TYPE_NAME,
                   C_PRECISION, C_LENGTH, C_SCALE, C_RADIX, C_NULLABLE, C_REMARKS };

// True when that parameter is exactly "%" and the other three are empty, the form in which an ODBC
// Tables call asks for the list of qualifiers, owners or table types rather than for tables.
bool only(const state& s, int which) {
  for (int i = QUALIFIER; i <= FOURTH; ++i)
    if (i != which && !s.params[size_t(i)].empty()) return false;
  return s.params[size_t(which)] == "%";
}

}  // namespace

bool read_tables(state& s) {
  if (only(s, QUALIFIER) || only(s, OWNER)) return false;
  if (only(s, FOURTH)) {
    s.flags |= kTypeRow;
    return true;
  }
  if (!empty_or_any(s.params[QUALIFIER]) || !empty_or_any(s.params[OWNER])) return false;
  std::string type = s.params[FOURTH];
  if (!empty_or_any(type)) {
    // Upper-cased in a copy, then searched for anywhere in the text: "'view','table'" passes,
    // "view" alone does not.
    upper_str(type);
    if (type.find("TABLE") == std::string::npos) return false;
  }
  s.tables.start(s.params[NAME]);
  return true;
}

int tables_row(state& s, unsigned char *out) {
  row_writer w(columns_of(RQ_TABLES), out);
  if (s.flags & kTypeRow) {
    s.flags &= ~kTypeRow;
    s.flags |= kNoRows;
    w.text(T_TYPE, "TABLE");
    return w.length();
  }
  if (!s.tables.next(s.table)) return -1;
  w.sql_name(T_NAME, s.table.name);
  w.text(T_TYPE, "TABLE");
  w.text(T_REMARKS, s.table.doc);
  return w.length();
}

bool read_columns(state& s) {
  if (!empty_or_any(s.params[QUALIFIER]) || !empty_or_any(s.params[OWNER])) return false;
  // next_field() compares this as a prefix, so the cleared text selects every column.
  if (s.params[FOURTH] == "%") s.params[FOURTH].clear();
  s.tables.start(s.params[NAME]);
  s.flags |= kReadTable;
  // Stands above the occurs count of whatever s.field still holds, so the first columns_row() call
  // fetches a field instead of using the old one.
  s.element = kNoElement;
  return true;
}

namespace {

// Moves to the next field of the listing that the column name selects;
// false when none remains (or a read failed).
bool next_field(state& s) {
  const std::string& column = s.params[FOURTH];
  for (;;) {
    if (s.flags & kReadTable) {
      if (!s.tables.next(s.table)) return false;
      s.record = read_object_record(s.table.dict, s.table.id);
      s.record_at = 0;
      s.flags &= ~kReadTable;
    }
    // Also true at once for a table without fields; setting the flag and going round again moves
    // on to the next table.
    if (s.record_at >= s.record.size()) {
      s.flags |= kReadTable;
      continue;
    }
    if (!read_field(s.table.dict, s.record[s.record_at++].field_id, s.field)) return false;
    if (s.field.name.compare(0, column.size(), column) != 0) continue;
    s.element = 0;
    return true;
  }
}

}  // namespace

int columns_row(state& s, unsigned char *out) {
  // A repeated field gives one row per element: with occurs 3, three calls give elements 1, 2 and
  // 3, and the fourth finds element at 3 and moves to the next field. A count below 1 is taken as
  // 1. The count is worked out again below because next_field() may have replaced s.field.
  if (s.element >= std::max(s.field.occurs, 1) && !next_field(s)) return -1;
  int occurs = std::max(s.field.occurs, 1);
  sql_type t = sql_type_of(s.field.type, s.field.letter);
  row_writer w(columns_of(RQ_COLUMNS), out);
  w.sql_name(C_TABLE, s.table.name);
  w.text(C_COLUMN, column_sql_name(s.field.name, occurs, ++s.element));
  w.number(C_DATA_TYPE, t.data_type);
  w.text(C_TYPE_NAME, t.name);
  w.number(C_PRECISION, t.precision);
  w.number(C_LENGTH, t.length);
  w.number(C_RADIX, t.data_type == 8 ? 10 : 0);
  w.text(C_REMARKS, s.field.doc);
  return w.length();
}

}  // namespace kor::odbc::catalog
