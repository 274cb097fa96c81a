// The catalog's own parts: the column tables and the row writer, the
// state a set keeps between its Fetches, the listing of tables over the
// open dictionaries, and the row builders of the seven sets.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/objects/dict_reader.h"
#include "runtime/data/dictionary/dict_records.h"

namespace kor::odbc::catalog {

inline constexpr int kNameChars = 30;

// One column of a result set.
struct column {
  const char *name;
  char letter;      // 'A' text, 'N' number
  uint16_t type;    // its type word
};
struct column_set {
  const column *columns;
  int count;
};
// The set of a request code, or an empty set for any other code.
column_set columns_of(int code);

// Writes one row: numbers big-endian of the column's size, texts
// NUL-padded to it and cut to it.  The row starts all zero.
class row_writer {
 public:
  row_writer(column_set set, unsigned char *out);
  void text(int col, std::string_view value);
  void number(int col, long value);
  // The name of a dictionary (30 characters) in its SQL spelling.
  void sql_name(int col, std::string_view dict_name);
  int length() const { return length_; }

 private:
  int offset(int col) const;
  column_set set_;
  unsigned char *out_;
  int length_;
};

// How a dictionary field is seen over ODBC.
struct sql_type {
  int data_type;
  const char *name;
  long precision, length;
};
sql_type sql_type_of(type_word type, char letter);

// A table of the listing: its object record's parts.
struct listed_table {
  int dict = -1;
  std::string name;  // the dictionary name
  uint32_t id = 0;
  std::string doc;
};

// The tables whose names fall in a range, merged over every open
// dictionary in name order: one record a name (on equal names that of
// the dictionary opened last), names beginning with '~' passed over,
// the tables the user may not read left out.
class table_lister {
 public:
  // name: the dictionary name, '%' ending the prefix of a range.
  void start(const std::string& name);
  // The next table; false when the listing has ended.
  bool next(listed_table& out);

 private:
  struct cursor {
    DictRec rec{dk_object};
    bool has = false;
  };
  void read_first(int dict, const unsigned char *key);
  void read_next(int dict);
  void skip_tilde(int dict);
  void took(int dict, int result);
  const unsigned char *name_of(int dict) const;
  bool above_bound(const unsigned char *name) const;

  std::vector<cursor> cursors_;
  unsigned char bound_[kNameChars] = {};
  bool failed_ = false;
};

// A field of a table, read by its id from the table's dictionary
// (false when the read fails).
struct listed_field {
  std::string name;
  type_word type = 0;
  char letter = ' ';
  int occurs = 1;
  std::string doc;
};
bool read_field(int dict, uint32_t id, listed_field& out);

// A qualifier or owner that selects every one: empty or "%".
inline bool empty_or_any(const std::string& p) { return p.empty() || p == "%"; }

// The catalog flags.
inline constexpr unsigned kNoRows = 1, kTypeRow = 2, kReadTable = 4, kUniqueOnly = 8;

// The state of the set being read.
struct state {
  int code = 0;
  unsigned flags = kNoRows;
  std::vector<std::string> params;
  table_lister tables;
  listed_table table;
  // Columns: the fields of the table's record, the one being given and
  // its element.
  std::vector<DictRecordEntry> record;
  size_t record_at = 0;
  listed_field field;
  int element = 0;
  // Keys: the table's object, the index being given and its field.
  DictObject object, foreign;
  DictRec key{dk_key};
  int key_at = 0;
  // Type Info: the next entry, -1 at the end.
  int type_at = -1;
};
state& current();

// The parameter readers (false: no rows) and the row builders (the
// row's length, or -1 when no row remains).
bool read_tables(state& s);
bool read_columns(state& s);
bool read_special_columns(state& s);
bool read_statistics(state& s);
bool read_primary_keys(state& s);
bool read_foreign_keys(state& s);
bool read_type_info(state& s, const unsigned char *data, int length);
int tables_row(state& s, unsigned char *out);
int columns_row(state& s, unsigned char *out);
int special_columns_row(state& s, unsigned char *out);
int statistics_row(state& s, unsigned char *out);
int primary_keys_row(state& s, unsigned char *out);
int foreign_keys_row(state& s, unsigned char *out);
int type_info_row(state& s, unsigned char *out);

}  // namespace kor::odbc::catalog
