// A field as the painters know it from the source: its name, size code
// (a type word), type letter and occurrence count, and the rule that
// completes a definition that gave only one of letter and size code.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

// Names of fields are kept to this many characters.
inline constexpr std::size_t kFieldNameMax = 30;

struct FieldDef {
  std::string name;
  type_word type = 0;   // size code
  char letter = 0;      // type letter, 0 none yet
  int16_t occurs = 1;   // 1 when the field is no array
};

// Size codes a missing half defaults to.
inline constexpr type_word kDefaultAlphaSize = 40;
inline constexpr type_word kDefaultDateSize = 0x40C0;     // numeric, 6 integer digits
inline constexpr type_word kDefaultNumericSize = 0x45C4;  // signed, 14 digits, 4 decimals

// Fills a missing letter ('N' when the size code has numeric kind bits,
// else 'A') or a missing size code ('A' and 'S' 40, 'D' the date size,
// any other letter the numeric default).
void default_field_type(FieldDef& field);

}  // namespace kor::paint
