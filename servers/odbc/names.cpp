// Dictionary names and SQL names.
#include "servers/odbc/names.h"

#include <cstddef>

namespace kor::odbc {

namespace {
constexpr std::size_t kNameChars = 30;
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
    name[out++] = c == '_' ? '-' : c == '^' ? '%' : c;
  }
  while (out < i) name[out++] = 0;
}

}  // namespace kor::odbc
