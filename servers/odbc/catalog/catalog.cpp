// The catalog requests: the parameters of a request read into the set's
// state, the set's row builder called by each Fetch until it reports the
// end.
#include "servers/odbc/catalog/catalog.h"

#include <cstring>

#include "servers/odbc/catalog/catalog_state.h"
#include "servers/odbc/frame.h"
#include "servers/odbc/names.h"

namespace kor::odbc {

namespace catalog {

namespace {

constexpr size_t kQualifierMax = 260;
constexpr int kParams = 6;

state the_state;

// The request's texts, separated by ','; a missing text is empty, and a
// text ends at a NUL as well.
std::vector<std::string> texts_of(const unsigned char *data, int length) {
  std::vector<std::string> out(1);
  for (int i = 0; i < length; ++i) {
    if (data[i] == ',') out.emplace_back();
    else out.back() += char(data[i]);
  }
  for (std::string& t : out) t.resize(std::strlen(t.c_str()));
  if (out.size() < kParams) out.resize(kParams);
  return out;
}

// A table or column name in the dictionary's spelling, cut to 30.
std::string dict_name(std::string text) {
  char name[kNameChars + 1] = {};
  text.copy(name, kNameChars);
  to_dict_name(name);
  return name;
}

// Qualifiers cut to 260, owners and names to 30, names converted.
void read_params(state& s, int code, const unsigned char *data, int length) {
  s.params = texts_of(data, length);
  for (int set : {0, 3}) {
    if (set == 3 && code != RQ_FOREIGN_KEYS) break;
    std::string& qualifier = s.params[size_t(set)];
    if (qualifier.size() > kQualifierMax) qualifier.resize(kQualifierMax);
    std::string& owner = s.params[size_t(set + 1)];
    if (owner.size() > size_t(kNameChars)) owner.resize(kNameChars);
    s.params[size_t(set + 2)] = dict_name(s.params[size_t(set + 2)]);
  }
  if (code == RQ_COLUMNS) s.params[3] = dict_name(s.params[3]);
}

bool read_request(state& s, int code, const unsigned char *data, int length) {
  switch (code) {
    case RQ_TABLES: return read_tables(s);
    case RQ_COLUMNS: return read_columns(s);
    case RQ_SPECIAL_COLUMNS: return read_special_columns(s);
    case RQ_STATISTICS: return read_statistics(s);
    case RQ_PRIMARY_KEYS: return read_primary_keys(s);
    case RQ_FOREIGN_KEYS: return read_foreign_keys(s);
    case RQ_TYPE_INFO: return read_type_info(s, data, length);
    default: return false;
  }
}

int build_row(state& s, unsigned char *out) {
  switch (s.code) {
    case RQ_TABLES: return tables_row(s, out);
    case RQ_COLUMNS: return columns_row(s, out);
    case RQ_SPECIAL_COLUMNS: return special_columns_row(s, out);
    case RQ_STATISTICS: return statistics_row(s, out);
    case RQ_PRIMARY_KEYS: return primary_keys_row(s, out);
    case RQ_FOREIGN_KEYS: return foreign_keys_row(s, out);
    case RQ_TYPE_INFO: return type_info_row(s, out);
    default: return -1;
  }
}

}  // namespace

state& current() { return the_state; }

}  // namespace catalog

int catalog_request(int code, const unsigned char *data, int length) {
  catalog::state& s = catalog::current();
  s = catalog::state{};
  s.code = code;
  s.flags = 0;
  if (code != RQ_TYPE_INFO) catalog::read_params(s, code, data, length);
  if (!catalog::read_request(s, code, data, length)) s.flags |= catalog::kNoRows;
  return catalog::columns_of(code).count;
}

int catalog_row(unsigned char *out) {
  catalog::state& s = catalog::current();
  if (s.flags & catalog::kNoRows) return -1;
  int length = catalog::build_row(s, out);
  if (length < 0) s.flags |= catalog::kNoRows;
  return length;
}

void forget_catalog() { catalog::current() = catalog::state{}; }

}  // namespace kor::odbc
