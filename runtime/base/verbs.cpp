// Looking words up in the verb table (the table itself is verb_table.cpp).
#include "runtime/base/verbs.h"

#include <cstdint>

namespace kor {

int verb_cmp(std::string_view searched, const char *table_word) {
  const char *t = table_word;
  std::size_t i = 0;
  bool skipped = false;
  for (;;) {
    char a = i < searched.size() ? searched[i] : '\0';
    char b = *t;
    if (a == b) {
      if (a == '\0') return skipped ? -1 : 0;
      ++i;
      ++t;
    } else if (a == '-' && i > 0) {
      ++i;
    } else if (a == '_') {
      ++i;
      skipped = true;
    } else if (b == '_') {
      ++t;
    } else {
      return static_cast<signed char>(a) - static_cast<signed char>(b);
    }
  }
}

std::uint32_t find_verb(std::string_view word) {
  std::size_t low = 0, high = VERB_TABLE_ROWS;  // the terminator row included
  while (low <= high) {
    std::size_t middle = low + (high - low) / 2;
    auto c = static_cast<std::int16_t>(verb_cmp(word, verb_table[middle].word));
    if (c == 0) return verb_table[middle].token;
    if (c < 0) {
      if (middle == 0) break;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return 0;
}

const char *verb_name(std::uint32_t token) {
  // Two different words may share a code without being synonyms (end_api
  // and enable_tool_bar): a row with the very token given wins.
  for (std::size_t i = 0; i < VERB_TABLE_ROWS; ++i)
    if (verb_table[i].token == token) return verb_table[i].word;
  for (std::size_t i = 0; i < VERB_TABLE_ROWS; ++i)
    if (verb_code(verb_table[i].token) == verb_code(token)) return verb_table[i].word;
  return nullptr;
}

const char *check_verbs() {
  for (std::size_t i = 1; i <= VERB_TABLE_ROWS; ++i)
    if (verb_cmp(verb_table[i].word, verb_table[i - 1].word) <= 0) return verb_table[i].word;
  return nullptr;
}

}  // namespace kor
