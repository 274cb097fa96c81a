// The evaluation stack's pushes and pops, and the field-to-field
// conversion built on them.
#include "runtime/base/values/stack.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/storage.h"

namespace kor {

// Carries values between fields through one global stack, whose top is the index of the last entry
// in use, -1 when empty. A push claims the next entry and stores a number or a text, as the type
// word says. pop_fld takes the top entry, converts it to the destination's type and requires the
// stack to be empty afterwards.
EvalStack g_eval_stack;

// The next free entry; ends the program when all 200 are taken.
static stack_item& new_entry() {
  EvalStack& s = g_eval_stack;
  if (s.top + 1 >= kStackEntries) stack_overflow_abort();
  return s.items[++s.top];
}

using reader = void (*)(const void *, type_word, double *);

// The reader turns the stored form into a double and is called for numeric types only; texts
// bypass it.
static void push_with(reader read, const void *data, type_word t, char letter) {
  stack_item& e = new_entry();
  if (tw_numeric(t)) {
    double d = 0;
    read(data, t, &d);
    set_entry_number(e, d, letter);
  } else {
    set_entry_text(e, data, t, letter);
  }
}

void push_fld(const void *data, type_word t, char letter) {
  push_with(fld_to_dbl, data, t, letter);
}

void push_cval(const void *data, type_word t, char letter) {
  push_with(cval_to_dbl, data, t, letter);
}

void push_var(const void *data, type_word t, char letter) {
  push_with(key_to_dbl, data, t, letter);
}

// Numeric data must already be a double here, whatever the type word says of its format, as no
// reader runs.
void push_tmp(const void *data, type_word t) {
  stack_item& e = new_entry();
  if (tw_numeric(t))
    set_entry_number(e, *static_cast<const double *>(data));
  else
    set_entry_text(e, data, t, TL_ALPHA);
}

double alpha_entry_number(const stack_item& e) {
  double v = 0;
  type_word tw;
  // Missing or unreadable text counts as 0. Parsing also clears the shared debit flag.
  if (!e.text || parse_number(std::string_view(reinterpret_cast<const char *>(e.text),
                                               tw_alpha_len(e.type)), &v, &tw) != 0)
    return 0;
  return v;
}

static void pop_alpha(const stack_item& e, unsigned char *dest, int dlen, char letter) {
  char numtext[32];
  const unsigned char *src = e.text;
  int n = src ? tw_alpha_len(e.type) : 0;
  if (entry_is_number(e)) {
    // A number popped into text: its plain digits.
    n = std::snprintf(numtext, sizeof numtext, "%.15g", e.num);
    src = reinterpret_cast<const unsigned char *>(numtext);
  }
  if (n > dlen) n = dlen;
  if (n > 0) std::memmove(dest, src, n);
  // Trailing drop characters are cut and the rest filled: "AB" with two blanks popped into a
  // 6-byte TL_STRING becomes AB and four NULs. Other letters turn trailing NULs into blanks.
  unsigned char drop = letter == TL_STRING ? ' ' : '\0';
  unsigned char fill = letter == TL_STRING ? '\0' : ' ';
  while (n > 0 && dest[n - 1] == drop) --n;
  std::memset(dest + n, fill, dlen - n);
}

void pop_fld(void *dest, type_word t, char letter) {
  EvalStack& s = g_eval_stack;
  if (s.top < 0) optab_error_abort();
  const stack_item& e = s.items[s.top--];
  // The result must have been the only entry; anything left below it ends in the abort.
  if (s.top != -1) optab_error_abort();
  if (tw_numeric(t)) {
    double v = entry_number(e);
    dbl_to_fld(&v, t, dest);
  } else {
    pop_alpha(e, static_cast<unsigned char *>(dest), tw_alpha_len(t), letter);
  }
}

void push_pop(const void *src, type_word st, char sl, void *dest, type_word dt, char dl) {
  // Leftover entries would make pop_fld abort, so the stack is emptied first.
  stack_clear();
  push_fld(src, st, sl);
  pop_fld(dest, dt, dl);
}

}  // namespace kor
