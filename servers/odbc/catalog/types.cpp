// The data types: how a dictionary field maps to an SQL type, and the
// Type Info result set.
#include "runtime/base/values/type_word.h"
#include "servers/odbc/catalog/catalog_state.h"
#include "servers/odbc/frame.h"

namespace kor::odbc::catalog {

// The letter is looked at only for numeric fields, and before the digits, so a date stays a DATE
// whatever its size.
sql_type sql_type_of(type_word type, char letter) {
  if (!tw_numeric(type)) {
    long n = tw_alpha_len(type);
    return {1, "CHAR", n, n};
  }
  if (letter == TL_DATE) return {9, "DATE", 10, 10};
  if (letter == TL_DATETIME) return {11, "TIMESTAMP", 19, 19};
  if (letter == TL_TIME) return {10, "TIME", 8, 8};
  int digits = tw_int_digits(type);
  // Five digits no longer fit a signed 16-bit integer (99999 is above 32767), so up to 4 digits
  // give SMALLINT, 5 to 8 INTEGER, and 9 or more, or any decimals, DOUBLE.
  if (tw_decimals(type) > 0 || digits > 8) return {8, "DOUBLE", 15, 8};
  if (digits >= 5) return {4, "INTEGER", 8, 4};
  return {5, "SMALLINT", 4, 2};
}

namespace {

struct type_entry {
  unsigned char selector, other;  // the letter or code (other: a second letter)
  const char *name;
  int data_type;
  long precision;
  const char *quote;  // literal prefix and suffix
};
// In the order of the full list.
const type_entry types[] = {
    {'A', 'S', "CHAR", 1, 255, "'"}, {'N', 0, "DOUBLE", 8, 15, ""},
    {1, 0, "INTEGER", 4, 8, ""},     {2, 0, "SMALLINT", 5, 4, ""},
    {'D', 0, "DATE", 9, 10, ""},     {'T', 0, "TIME", 10, 8, ""},
    {'J', 0, "TIMESTAMP", 11, 19, ""},
};
constexpr int kTypes = int(sizeof types / sizeof types[0]);
// Distinct from the -1 that type_info_row() leaves once a single type has been given.
constexpr int kAll = -2;  // type_at while the full list is given

enum type_col { TYPE_NAME, DATA_TYPE, PRECISION, PREFIX, SUFFIX, CREATE_PARAMS, NULLABLE,
                CASE_SENSITIVE, SEARCHABLE, UNSIGNED_ATTRIBUTE, MONEY, AUTO_INCREMENT,
                LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE };

}  // namespace

bool read_type_info(state& s, const unsigned char *data, int length) {
  unsigned char selector = length > 0 ? data[0] : 0;
  s.key_at = 0;
  if (selector == 0) {
    s.type_at = kAll;
    return true;
  }
  // A zero in other means no second letter. 'S' finds the same CHAR row as 'A'; an unknown
  // selector returns false with type_at untouched.
  for (int i = 0; i < kTypes; ++i)
    if (types[i].selector == selector || (types[i].other && types[i].other == selector)) {
      s.type_at = i;
      return true;
    }
  return false;
}

// Each call gives one row and returns its length, or -1 at the end. The full list advances key_at
// from 0 through the table; a single type is used up by setting type_at to -1, so the second call
// ends.
int type_info_row(state& s, unsigned char *out) {
  int at;
  if (s.type_at == kAll) {
    if (s.key_at >= kTypes) return -1;
    at = s.key_at++;
  } else {
    if (s.type_at < 0) return -1;
    at = s.type_at;
    s.type_at = -1;
  }
  const type_entry& t = types[at];
  row_writer w(columns_of(RQ_TYPE_INFO), out);
  w.text(TYPE_NAME, t.name);
  w.number(DATA_TYPE, t.data_type);
  w.number(PRECISION, t.precision);
  w.text(PREFIX, t.quote);
  w.text(SUFFIX, t.quote);
  w.number(CASE_SENSITIVE, 1);
  w.number(SEARCHABLE, 3);
  w.text(LOCAL_TYPE_NAME, t.name);
  return w.length();
}

}  // namespace kor::odbc::catalog
