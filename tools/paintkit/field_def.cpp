// Completing a field definition that gave a letter or a size code only.
#include "tools/paintkit/field_def.h"

namespace kor::paint {

void default_field_type(FieldDef& field) {
  if (field.letter == 0) field.letter = tw_numeric(field.type) ? 'N' : 'A';
  if (field.type != 0) return;
  switch (field.letter) {
    case 'A': case 'S': field.type = kDefaultAlphaSize; break;
    case 'D': field.type = kDefaultDateSize; break;
    default: field.type = kDefaultNumericSize; break;
  }
}

}  // namespace kor::paint
