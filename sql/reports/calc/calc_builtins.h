// The built-in functions of the report runners' calculations: the
// enquiry runner's dispatcher, with the field argument of size_of and
// its kin read from the runner's own report field, and the fatal reports
// of the built-ins ending the runner through its own message line and
// exit (runner_end.h).
#pragma once
#include "runtime/interp/builtins/field_operand.h"

namespace kor::reports {

// The runner's view of one of its report fields: its type word, element
// size, letter, occurrences and (asked for) its place in the current
// record buffer.
using calc_field_reader = FieldOperand (*)(const void *field, bool with_address);

// Puts the reader and the fatal-report ends in place.
void install_calc_builtins(calc_field_reader reader);

// The number an argument by reference pushes for a field.
double calc_reference(const void *field);

// Runs built-in code with argc arguments on the evaluation stack (the
// enquiry runner's dispatcher).
void calc_call_builtin(int code, int argc);

}  // namespace kor::reports
