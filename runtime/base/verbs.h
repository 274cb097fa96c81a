// The verb table: the sorted vocabulary of the 4GL (keywords, statement
// words, operators, program-unit words, built-in functions and names), each
// word with its 32-bit token.  The compiler's lexer, the debugger and the
// built-ins look words up here; one table serves every program.
//
// A token is class byte << 24 | attribute byte << 16 | code.  Words with the
// same code are synonyms ("add_month" and "add_months", "!=" and "<>").
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/base/verb_codes.h"

namespace kor {

struct verb_entry {
  const char *word;     // lower case, as written in source
  std::uint32_t token;  // 0 only in the terminator row
};

// VERB_TABLE_ROWS rows in lookup order, then the terminator row (word "\x7f",
// token 0), which sorts last and ends linear scans.
extern const verb_entry verb_table[VERB_TABLE_ROWS + 1];

// Class bits (the token's top byte).
inline constexpr std::uint32_t VERB_CLASS_UNIT = 0x40000000u;       // api, menu, proc, procedure, screen
inline constexpr std::uint32_t VERB_CLASS_STATEMENT = 0x20000000u;  // begins a statement
inline constexpr std::uint32_t VERB_CLASS_CLAUSE = 0x10000000u;     // keyword / clause word
inline constexpr std::uint32_t VERB_CLASS_BUILTIN = 0x08000000u;    // built-in name
inline constexpr std::uint32_t VERB_CLASS_FUNCTION = 0x01000000u;   // with BUILTIN: built-in function
inline constexpr std::uint32_t VERB_CLASS_DATABASE = 0x04000000u;   // database (SQL) statement
inline constexpr std::uint32_t VERB_CLASS_QUERY = 0x02000000u;      // query (SQL clause) word

inline constexpr unsigned verb_class(std::uint32_t token) { return token >> 24; }
inline constexpr unsigned verb_attr(std::uint32_t token) { return (token >> 16) & 0xFFu; }
inline constexpr unsigned verb_code(std::uint32_t token) { return token & 0xFFFFu; }

// The lookup's comparison of a searched word against a table word: equal
// characters advance both; where they differ, a '-' of the searched word
// (not its first character) is skipped, else a '_' of the searched word is
// skipped and remembered, else a '_' of the table word is skipped.  The
// result is the difference of the current characters as signed bytes, or
// -1 when they are equal after a '_' of the searched word was skipped.  So
// "end_if" is found by end_if, end-if and endif, but a_b does not find ab.
int verb_cmp(std::string_view searched, const char *table_word);

// The token of a lower-case word, or 0 when it is not in the table.
// A binary search over constant data; it allocates nothing.
std::uint32_t find_verb(std::string_view word);

// The word of the first row whose token has the low 16 bits of the token
// given, preferring a row with exactly that token; nullptr when none.
const char *verb_name(std::uint32_t token);

// The first word that does not sort above its predecessor (the terminator
// row included), or nullptr when the table is in order.
const char *check_verbs();

}  // namespace kor
