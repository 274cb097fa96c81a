// The evaluation stack: 200 entries on which every expression of a
// compiled program is computed.  Numbers are held as doubles; alpha entries
// point at their characters, which stay where they were pushed from and
// must not change until the entry is consumed.  Plain process-wide state,
// used by the one interpreter thread.
#pragma once
#include <cstdint>

#include "runtime/base/values/type_word.h"

namespace kor {

inline constexpr int kStackEntries = 200;

// Comparison flags of op_cmp.
inline constexpr int CMP_CHAIN = 0x0001;       // inside a chain of conditions
inline constexpr int CMP_CHAIN_TRUE = 0x0002;  // the chain is decided by a true result
inline constexpr int CMP_LIKE = 0x0004;
inline constexpr int CMP_NATIONAL = 0x0008;    // national collation
inline constexpr int CMP_BYTES = 0x0010;       // plain byte order, no defaults
inline constexpr int CMP_KEEP = 0x0020;        // the result replaces the left operand
inline constexpr int CMP_NOCASE = 0x0040;
inline constexpr int CMP_GREATER = 0x2000;
inline constexpr int CMP_EQUAL = 0x1000;
inline constexpr int CMP_LESS = 0x4000;

struct stack_item {
  double num = 0;                       // numeric entries (0 for alpha ones)
  const unsigned char *text = nullptr;  // alpha entries: the first character
  type_word type = 0;                   // 0x4000 for numbers, else the length
  char letter = 0;                      // 'N' computed, 'A' alpha temporary, or the pusher's
};

// Makes an entry a number with the given letter ('N' for computed ones),
// or text at p with its length type word.
inline void set_entry_number(stack_item& e, double v, char letter = TL_NUMBER) {
  e.num = v;
  e.text = nullptr;
  e.type = TW_COMPUTED;
  e.letter = letter;
}
inline void set_entry_text(stack_item& e, const void *p, type_word t, char letter) {
  e.num = 0;
  e.text = static_cast<const unsigned char *>(p);
  e.type = t;
  e.letter = letter;
}

// Whether an entry is a number.  A text longer than 2047 characters has
// a length whose bits look like a numeric kind, so an entry with
// characters is always a text.
inline bool entry_is_number(const stack_item& e) { return !e.text && tw_numeric(e.type); }

// The number an entry stands for: an alpha entry met where a number is
// wanted is read as a typed number (0 when its characters are not one).
double alpha_entry_number(const stack_item& e);
inline double entry_number(const stack_item& e) {
  return entry_is_number(e) ? e.num : alpha_entry_number(e);
}

using divide_hook = void (*)();

struct EvalStack {
  stack_item items[kStackEntries];
  int top = -1;                    // -1 empty; entries above it are stale
  int default_alpha_flags = 0;     // ORed into op_cmp's flags (8 during WHERE conditions)
  divide_hook on_divide_by_zero = nullptr;
};

extern EvalStack g_eval_stack;
inline EvalStack& eval_stack() { return g_eval_stack; }
inline stack_item& stack_top_item() { return g_eval_stack.items[g_eval_stack.top]; }
inline int stack_depth() { return g_eval_stack.top + 1; }
inline void stack_clear() { g_eval_stack.top = -1; }

// Pushes; a push beyond 200 entries ends the program with the overflow text.
// A field in record storage format (binary big-endian).
void push_fld(const void *data, type_word t, char letter);
// A value the runtime keeps in its own memory (binary in host order).
void push_cval(const void *data, type_word t, char letter);
// A program variable or key value.
void push_var(const void *data, type_word t, char letter);
// A temporary: a double when t is numeric (letter 'N'), else characters ('A').
void push_tmp(const void *data, type_word t);
// A computed number.
inline void push_number(double v) { push_tmp(&v, TW_COMPUTED); }

// Stores the top entry into the destination; the stack must then be empty,
// else the program ends with the operations-table text.
void pop_fld(void *dest, type_word t, char letter);

// The field-to-field conversion: empties the stack, pushes the source and
// pops it into the destination.
void push_pop(const void *src, type_word st, char sl, void *dest, type_word dt, char dl);

// Operators on the top entries; an operator without its operands ends the
// program with the operations-table text.
void op_neg();
void op_add();
void op_sub();
void op_mul();
void op_div();
void op_mod();
int32_t op_and();
int32_t op_or();
int32_t op_not();
// Compares the top two entries by the flags and returns the truth value;
// see stack_compare.cpp.
int op_cmp(int flags);

// Multiplies *d by 10 n times (n > 0) or divides it by 10 -n times.
void scale_dbl(double *d, int n);

}  // namespace kor
