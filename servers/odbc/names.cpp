// Dictionary names and SQL names.
#include "servers/odbc/names.h"

#include <cstddef>
#include <cstdio>

namespace kor::odbc {

namespace {
// Converts names in place between the dictionary and SQL spellings, and builds numbered column
// names for array elements.
constexpr std::size_t kNameChars = 30;

int digits_of(int n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}
}

void to_sql_name(char *name) {
  for (std::size_t i = 0; i < kNameChars && name[i]; ++i) {
    if (name[i] == '-') name[i] = '_';
    else if (name[i] == '%') name[i] = '^';
  }
}

void to_dict_name(char *name) {
  std::size_t out = 0, i = 0;
  for (; i < kNameChars && name[i]; ++i) {
    char c = name[i];
    if (c == '\\') continue;
    // out never passes i, so writing cannot overtake reading: A\_B becomes A-B and one NUL.
    name[out++] = c == '_' ? '-' : c == '^' ? '%' : c;
  }
  while (out < i) name[out++] = 0;
}

std::string column_sql_name(std::string_view dict_name, int occurs, int element) {
  char name[kNameChars + 1] = {};
  dict_name.substr(0, kNameChars).copy(name, kNameChars);
  to_sql_name(name);
  if (occurs <= 1) return name;
  char out[kNameChars + 16];
  // The width comes from occurs, not element: PRICE with 12 occurrences gives PRICE#03 for element
  // 3.
  std::snprintf(out, sizeof out, "%s#%0*d", name, digits_of(occurs), element);
  return out;
}

}  // namespace kor::odbc
