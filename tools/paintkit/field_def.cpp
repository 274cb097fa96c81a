// Completing a field definition's type.
#include "tools/paintkit/field_def.h"

namespace kor::paint {

void default_field_type(FieldDef& f) {
  if (f.letter == 0) {
    f.letter = (f.type & 0x7800) ? 'N' : 'A';
    return;
  }
  if (f.type != 0) return;
  switch (f.letter) {
    case 'A': case 'S': f.type = 40; break;
    case 'D': f.type = 0x40C0; break;
    default: f.type = 0x45C4; break;
  }
}

}  // namespace kor::paint
