// Values as texts: an expression's value written as the parameters file,
// returned values and window titles show it (numbers without trailing
// zeros, dates and times in their display form, texts up to the first
// control character).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/values/type_word.h"

namespace kor {

// Evaluate the expression on an emptied stack (0: the value already on
// the evaluation stack) and write its value into buf (at most size - 1
// characters and a NUL); the stack is emptied.  Returns buf.
char *eval_to_text(uint32_t expr, char *buf, size_t size);

// The same as a string of at most 1024 characters.
std::string eval_to_new_string(uint32_t expr);

// A text handed over from outside (a command-line parameter, a returned
// value) pushed as a value for a field of type t and letter: a date or a
// time read as one (0 when it cannot be read), another number read as a
// number (0 when it is none), else the text itself.
void push_text_value(std::string_view text, type_word t, char letter);

}  // namespace kor
