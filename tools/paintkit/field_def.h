// A field defined in the source itself (DEFINE FIELD, the record of an
// OBJECT, a LOCAL FIELD clause), as the painters keep it to type names.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

inline constexpr std::size_t kFieldNameMax = 30;

struct FieldDef {
  std::string name;       // up to 30 characters
  type_word type = 0;     // 0 when none was given
  char letter = 0;        // A B D F 1 N T Z J S, or the LIKE field's
  char base_letter = 0;   // the letter of the field named by LIKE
  int occurs = 1;         // 1 to 32767
  int line = 0;           // line of the definition
  int dict_flag = 0;      // 1 when the LIKE field came from a dictionary
};

// Fills a missing letter (N for a numeric type word, else A) or a missing
// type word (A and S: 40; D: six digits; other letters: signed, 14
// integer digits and 4 decimals).
void default_field_type(FieldDef& f);

}  // namespace kor::paint
