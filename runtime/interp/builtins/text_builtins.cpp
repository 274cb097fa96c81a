// Texts: concat and str_concat, sub_string, left_justify and
// right_justify, string_length, lower_case and upper_case, ascii_num and
// ascii_char, get_env, and idx, which chooses among its arguments.
// Results point into their source where they can, else into the
// temporary string area; nothing here allocates on the heap.
#include <cstdlib>
#include <cstring>

#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/builtins/tmp_area.h"

namespace kor::builtin {

namespace {

bool control_or_blank(unsigned char ch) { return ch <= ' '; }

// The part of argument i that concat copies: up to its first NUL, after
// dropping trailing blanks and NULs when trimmed.
Text concat_part(const BuiltinCall& c, int i, bool trimmed) {
  Text t = text(c, i);
  if (trimmed)
    while (t.n > 0 && (t.p[t.n - 1] == ' ' || t.p[t.n - 1] == 0)) --t.n;
  if (const void *z = t.n ? std::memchr(t.p, 0, t.n) : nullptr)
    t.n = static_cast<int>(static_cast<const unsigned char *>(z) - t.p);
  return t;
}

void concat(BuiltinCall& c, bool trimmed) {
  int total = 0;
  for (int i = 0; i < c.argc; ++i) total += concat_part(c, i, trimmed).n;
  if (total > kTmpAreaSize) total = kTmpAreaSize;
  unsigned char *out = tmp_str_alloc(total);
  int at = 0;
  for (int i = 0; i < c.argc && at < total; ++i) {
    Text t = concat_part(c, i, trimmed);
    int n = t.n < total - at ? t.n : total - at;
    if (n > 0) std::memcpy(out + at, t.p, n);
    at += n;
  }
  set_text(c, out, total);
}

void do_concat(BuiltinCall& c) { concat(c, false); }
void do_concat_trimmed(BuiltinCall& c) { concat(c, true); }

void do_substring(BuiltinCall& c) {
  Text t = text(c, 0);
  int32_t from = lng(c, 1), to = lng(c, 2);
  if (to < 1) to = -1;
  if (from < 1) from = 1;
  if (to > t.n) to = t.n;
  int n = to - from + 1;
  if (n <= 0) return set_text(c, t.p, 0);
  set_text(c, t.p + (from - 1), n);
}

void do_left_justify(BuiltinCall& c) {
  Text t = text(c, 0);
  while (t.n > 0 && control_or_blank(*t.p)) ++t.p, --t.n;
  set_text(c, t.p, t.n, TL_STRING);
}

void do_right_justify(BuiltinCall& c) {
  Text t = text(c, 0);
  int32_t width = lng(c, 1);
  if (width < 0) width = 0;
  if (width > kTmpAreaSize) width = kTmpAreaSize;
  while (t.n > 0 && control_or_blank(t.p[t.n - 1])) --t.n;
  int keep = t.n < width ? t.n : width;
  unsigned char *out = tmp_str_alloc(width);
  std::memset(out, ' ', width - keep);
  if (keep > 0) std::memcpy(out + (width - keep), t.p + (t.n - keep), keep);
  set_text(c, out, width, TL_STRING);
}

void do_str_len(BuiltinCall& c) {
  Text t = text(c, 0);
  while (t.n > 0 && control_or_blank(t.p[t.n - 1])) --t.n;
  set_number(c, t.n, 0x4080);
}

// A copy with the letters of one case turned into the other; the entry's
// type word and letter stay.
void change_case(BuiltinCall& c, unsigned char from, unsigned char to) {
  Text t = text(c, 0);
  unsigned char *out = tmp_str_alloc(t.n);
  for (int i = 0; i < t.n; ++i) {
    unsigned char ch = t.p[i];
    out[i] = ch >= from && ch <= from + 25 ? static_cast<unsigned char>(ch - from + to) : ch;
  }
  stack_item& e = c.arg[0];
  if (entry_is_number(e)) return set_text(c, out, 0);
  e.text = out;
}

void do_lower_case(BuiltinCall& c) { change_case(c, 'A', 'a'); }
void do_upper_case(BuiltinCall& c) { change_case(c, 'a', 'A'); }

void do_ascii_num(BuiltinCall& c) {
  Text t = text(c, 0);
  set_number(c, t.n > 0 ? t.p[0] : 0, 0x4020);
}

void do_ascii_char(BuiltinCall& c) {
  unsigned char ch = static_cast<unsigned char>(lng(c, 0) & 0xFF);
  *set_new_text(c, 1) = ch;
}

void do_get_env(BuiltinCall& c) {
  CText<79> name(c, 0, false, kBlanks);
  const char *v = std::getenv(name.s);
  if (!v) return set_c_text(c, "");
  set_c_text(c, v);
}

// idx: the index picks one of the values after it (the first below 1,
// the last at or above the count).
void do_choose(BuiltinCall& c) {
  int n = c.argc;
  double v = num(c, 0);
  int pick = 1;
  if (v >= n) pick = n - 1;
  else if (v >= 1) pick = dbl_to_long(v);
  if (pick >= n) pick = n - 1;
  if (pick < 1) pick = 1;
  c.arg[0] = c.arg[pick];
}

}  // namespace

const BuiltinHandlerRow kTextBuiltins[] = {
    {6, do_ascii_num},     {7, do_ascii_char},     {13, do_concat},     {34, do_get_env},
    {40, do_choose},       {45, do_left_justify},  {48, do_lower_case}, {69, do_right_justify},
    {85, do_concat_trimmed}, {86, do_str_len},     {87, do_substring},  {97, do_upper_case},
};
const int kTextBuiltinCount = sizeof kTextBuiltins / sizeof kTextBuiltins[0];

}  // namespace kor::builtin
