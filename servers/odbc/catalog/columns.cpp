// The column tables of the seven catalog result sets, their description
// frames and the writer of their rows.  A column's size is the storage
// size of its type word and its offset the sum of the sizes before it.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/type_word.h"
#include "servers/odbc/catalog/catalog.h"
#include "servers/odbc/catalog/catalog_state.h"
#include "servers/odbc/column_frame.h"
#include "servers/odbc/frame.h"
#include "servers/odbc/names.h"

namespace kor::odbc {

namespace catalog {

namespace {

constexpr uint16_t n2 = 0x2080, n4 = 0x2100;

const column tables_columns[] = {
    {"TABLE_QUALIFIER", 'A', 1}, {"TABLE_OWNER", 'A', 1}, {"TABLE_NAME", 'A', 30},
    {"TABLE_TYPE", 'A', 6},      {"REMARKS", 'A', 40},
};
const column columns_columns[] = {
    {"TABLE_QUALIFIER", 'A', 1}, {"TABLE_OWNER", 'A', 1}, {"TABLE_NAME", 'A', 30},
    {"COLUMN_NAME", 'A', 38},    {"DATA_TYPE", 'N', n2},  {"TYPE_NAME", 'A', 20},
    {"PRECISION", 'N', n4},      {"LENGTH", 'N', n4},     {"SCALE", 'N', n2},
    {"RADIX", 'N', n2},          {"NULLABLE", 'N', n2},   {"REMARKS", 'A', 40},
};
const column special_columns[] = {
    {"SCOPE", 'N', n2},     {"COLUMN_NAME", 'A', 30}, {"DATA_TYPE", 'N', n2},
    {"TYPE_NAME", 'A', 20}, {"PRECISION", 'N', n4},   {"LENGTH", 'N', n4},
    {"SCALE", 'N', n2},     {"PSEUDO_COLUMN", 'N', n2},
};
const column statistics_columns[] = {
    {"TABLE_QUALIFIER", 'A', 1}, {"TABLE_OWNER", 'A', 1},     {"TABLE_NAME", 'A', 30},
    {"NON_UNIQUE", 'N', n2},     {"INDEX_QUALIFIER", 'A', 1}, {"INDEX_NAME", 'A', 10},
    {"TYPE", 'N', n2},           {"SEQ_IN_INDEX", 'N', n2},   {"COLUMN_NAME", 'A', 30},
    {"COLLATION", 'A', 1},       {"CARDINALITY", 'N', n4},    {"PAGES", 'N', n4},
    {"FILTER_CONDITION", 'A', 1},
};
const column primary_key_columns[] = {
    {"TABLE_QUALIFIER", 'A', 1}, {"TABLE_OWNER", 'A', 1}, {"TABLE_NAME", 'A', 30},
    {"COLUMN_NAME", 'A', 38},    {"KEY_SEQ", 'N', n2},    {"PK_NAME", 'A', 1},
};
const column foreign_key_columns[] = {
    {"PKTABLE_QUALIFIER", 'A', 1}, {"PKTABLE_OWNER", 'A', 1}, {"PKTABLE_NAME", 'A', 30},
    {"PKCOLUMN_NAME", 'A', 38},    {"FKTABLE_QUALIFIER", 'A', 1}, {"FKTABLE_OWNER", 'A', 1},
    {"FKTABLE_NAME", 'A', 30},     {"FKCOLUMN_NAME", 'A', 38}, {"KEY_SEQ", 'N', n2},
    {"UPDATE_RULE", 'N', n2},      {"DELETE_RULE", 'N', n2},  {"FK_NAME", 'A', 1},
    {"PK_NAME", 'A', 1},
};
const column type_info_columns[] = {
    {"TYPE_NAME", 'A', 20},         {"DATA_TYPE", 'N', n2},      {"PRECISION", 'N', n4},
    {"LITERAL_PREFIX", 'A', 1},     {"LITERAL_SUFFIX", 'A', 1},  {"CREATE_PARAMS", 'A', 1},
    {"NULLABLE", 'N', n2},          {"CASE_SENSITIVE", 'N', n2}, {"SEARCHABLE", 'N', n2},
    {"UNSIGNED_ATTRIBUTE", 'N', n2}, {"MONEY", 'N', n2},         {"AUTO_INCREMENT", 'N', n2},
    {"LOCAL_TYPE_NAME", 'A', 20},   {"MINIMUM_SCALE", 'N', n2},  {"MAXIMUM_SCALE", 'N', n2},
};

template <size_t N>
constexpr column_set set_of(const column (&c)[N]) {
  return {c, int(N)};
}

int size_of(const column& c) { return value_size(c.type); }

}  // namespace

column_set columns_of(int code) {
  switch (code) {
    case RQ_TABLES: return set_of(tables_columns);
    case RQ_COLUMNS: return set_of(columns_columns);
    case RQ_SPECIAL_COLUMNS: return set_of(special_columns);
    case RQ_STATISTICS: return set_of(statistics_columns);
    case RQ_PRIMARY_KEYS: return set_of(primary_key_columns);
    case RQ_FOREIGN_KEYS: return set_of(foreign_key_columns);
    case RQ_TYPE_INFO: return set_of(type_info_columns);
    default: return {nullptr, 0};
  }
}

row_writer::row_writer(column_set set, unsigned char *out)
    : set_(set), out_(out), length_(offset(set.count)) {
  std::memset(out_, 0, size_t(length_));
}

int row_writer::offset(int col) const {
  int at = 0;
  for (int i = 0; i < col; ++i) at += size_of(set_.columns[i]);
  return at;
}

void row_writer::text(int col, std::string_view value) {
  size_t n = std::min(value.size(), size_t(size_of(set_.columns[col])));
  std::memcpy(out_ + offset(col), value.data(), n);
}

void row_writer::number(int col, long value) {
  unsigned char *at = out_ + offset(col);
  if (size_of(set_.columns[col]) == 2) put_be16(at, uint16_t(value));
  else put_be32(at, uint32_t(value));
}

void row_writer::sql_name(int col, std::string_view dict_name) {
  text(col, column_sql_name(dict_name, 1, 1));
}

}  // namespace catalog

void describe_catalog_columns(int code) {
  catalog::column_set set = catalog::columns_of(code);
  int offset = 0;
  for (int i = 0; i < set.count; ++i) {
    const catalog::column& c = set.columns[i];
    int size = value_size(c.type);
    send_column_frame(i + 1, c.type, size, offset, c.letter, c.name);
    offset += size;
  }
}

}  // namespace kor::odbc
