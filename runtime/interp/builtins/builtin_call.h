// What the handlers of the built-ins share: reading their arguments
// (numbers rounded to integers, texts as pointer and length, bounded
// NUL-ended copies for the services) and writing their results (numbers
// with a type word, texts pointing at their characters or carved from the
// temporary string area).  The groups' handler tables are declared here.
#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/builtins/builtins.h"

namespace kor::builtin {

// A text argument: its characters and length (a number gives the empty
// text).
struct Text {
  const unsigned char *p = nullptr;
  int n = 0;
  std::string_view view() const { return {reinterpret_cast<const char *>(p), size_t(n)}; }
};

inline double num(const BuiltinCall& c, int i) { return entry_number(c.arg[i]); }
inline int32_t lng(const BuiltinCall& c, int i) { return dbl_to_long(num(c, i)); }
Text text(const BuiltinCall& c, int i);

// How a bounded copy ends its text.
enum Trim {
  kKeep,      // as it is
  kBlanks,    // trailing blanks dropped
  kControls,  // trailing characters of code 32 or below dropped
};

// Copies at most cap characters of argument i into out (cap + 1 bytes),
// stopping at a NUL when told, trims as told and ends with a NUL; the
// length.
int copy_text(const BuiltinCall& c, int i, char *out, int cap, bool stop_at_nul, Trim trim);

// A NUL-ended copy on the C++ stack, for the services that take texts.
template <int Cap>
struct CText {
  char s[Cap + 1];
  int n;
  CText(const BuiltinCall& c, int i, bool stop_at_nul = true, Trim trim = kBlanks)
      : n(copy_text(c, i, s, Cap, stop_at_nul, trim)) {}
};

// Results.
inline void set_number(BuiltinCall& c, double v, type_word t = TW_COMPUTED,
                       char letter = TL_NUMBER) {
  stack_item& e = c.arg[0];
  e.num = v;
  e.text = nullptr;
  e.type = t;
  e.letter = letter;
}
// The first argument's value replaced; its type word and letter stay.
inline void set_in_place(BuiltinCall& c, double v) {
  if (!entry_is_number(c.arg[0])) return set_number(c, v);
  c.arg[0].num = v;
  c.arg[0].text = nullptr;
}
inline void set_text(BuiltinCall& c, const void *p, int n, char letter = TL_ALPHA) {
  set_entry_text(c.arg[0], p, static_cast<type_word>(n), letter);
}
// A C string (a service's, a table's or a literal) as the result.
void set_c_text(BuiltinCall& c, const char *s, char letter = TL_ALPHA);
// n bytes of the temporary area as the result; the caller fills them.
// Read the arguments first: the first one's entry is overwritten.
unsigned char *set_new_text(BuiltinCall& c, int n, char letter = TL_ALPHA);
// A copy of n characters in the temporary area as the result.
void set_copied_text(BuiltinCall& c, const void *p, int n, char letter = TL_ALPHA);

// The handler groups.
extern const BuiltinHandlerRow kNumberBuiltins[];
extern const int kNumberBuiltinCount;
extern const BuiltinHandlerRow kTextBuiltins[];
extern const int kTextBuiltinCount;
extern const BuiltinHandlerRow kFormatBuiltins[];
extern const int kFormatBuiltinCount;
extern const BuiltinHandlerRow kFieldBuiltins[];
extern const int kFieldBuiltinCount;
extern const BuiltinHandlerRow kClockBuiltins[];
extern const int kClockBuiltinCount;
extern const BuiltinHandlerRow kProcessBuiltins[];
extern const int kProcessBuiltinCount;
extern const BuiltinHandlerRow kScreenBuiltins[];
extern const int kScreenBuiltinCount;
extern const BuiltinHandlerRow kServiceBuiltins[];
extern const int kServiceBuiltinCount;
extern const BuiltinHandlerRow kDateBuiltins[];
extern const int kDateBuiltinCount;
extern const BuiltinHandlerRow kSystemBuiltins[];
extern const int kSystemBuiltinCount;
extern const BuiltinHandlerRow kEnvBuiltins[];
extern const int kEnvBuiltinCount;

}  // namespace kor::builtin
