// The current field operand: the field argument of the built-ins that
// take one (size_of, occurrence, smallest_increment, max_value,
// min_value, sum_array).  Before such a built-in runs, the loader fills it
// from the reference on the stack: the interpreter's own reads a field
// of the program (field_info); a host without a program (the enquiry
// runner, the report runners) puts its own loader in place.
#pragma once
#include <cstdint>

#include "runtime/base/values/type_word.h"

namespace kor {

struct BuiltinCall;

struct FieldOperand {
  type_word type = 0;
  std::uint32_t elem_size = 0;
  char letter = 0;
  int occurs = 1;
  const unsigned char *address = nullptr;  // the first element; null when not asked for
};
FieldOperand& current_field_operand();

// Fills the current field operand from the reference in argument
// position; with_address asks for the field's storage too.
using FieldOperandLoader = void (*)(const BuiltinCall& c, int position, bool with_address);
// Installs a loader (null: the interpreter's); returns the one replaced.
FieldOperandLoader set_field_operand_loader(FieldOperandLoader loader);

}  // namespace kor
