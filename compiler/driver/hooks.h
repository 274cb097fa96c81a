// What the compiler build supplies to the runtime library linked into it
// (the fatal reports end only the current source file), and small helpers
// of the declaration and statement compilers.
#pragma once
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor {

// Names of units, fields, objects and modes are compared on this many
// characters.
inline constexpr std::size_t kNameSignificant = 30;

// Route the runtime library's fatal reports and messages through the
// compiler's messages and its exit routine.
void install_compiler_hooks();

// The installation's privileged development user ("" grants nothing).
std::string privileged_development_user();

// "I/O error - %s (error=%d)", then compiler_exit(-1).
[[noreturn]] void compiler_io_error_exit(const std::string& text, int code);
// A formatted run-time error message, then compiler_exit(-1).
[[noreturn]] void compiler_exec_error(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// The display width of a value of a type: letter 'D' 11, 'T' 8, 'J' or 'L'
// 20; alpha its length; numeric its digits, + 1 for the point when it has
// decimals, + 1 when signed, + 1 when the letter (or the display letter)
// is '1' (money).
int display_width(type_word t, char letter, char display_letter = 0);

// Lower-cases A-Z of the name in place and classifies it: 0 a valid name,
// 1 empty, 2 a character other than a-z 0-9 _ - $ %, 3 no letter, 4 a word
// of the verb table or a date.
int check_name(std::string& name);

// Two names are the same when their first 30 characters are.
bool names_match(const std::string& a, const std::string& b);

// Whether a type word fits a type letter.
bool type_matches(char letter, type_word t);

}  // namespace kor
