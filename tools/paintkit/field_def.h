// A field as the painters know it from the source (DEFINE FIELD, the
// record of an OBJECT, a LOCAL FIELD clause): its name, size code (a type
// word), type letter and occurrence count, and the rule that completes a
// definition that gave only one of letter and size code.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

// Names of fields are kept to this many characters.
inline constexpr std::size_t kFieldNameMax = 30;

struct FieldDef {
  std::string name;       // up to 30 characters
  type_word type = 0;     // size code, 0 when none was given
  char letter = 0;        // A B D F 1 N T Z J S, or the LIKE field's; 0 none yet
  char base_letter = 0;   // the letter of the field named by LIKE
  int occurs = 1;         // 1 to 32767; 1 when the field is no array
  int line = 0;           // line of the definition
  int dict_flag = 0;      // 1 when the LIKE field came from a dictionary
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
