// Argument readers and result writers of the built-ins.
#include "runtime/interp/builtins/builtin_call.h"

#include <cstring>

#include "runtime/interp/builtins/tmp_area.h"

namespace kor::builtin {

// The result points at the entry's own characters, without a copy, and its length is taken from
// the type word.
Text text(const BuiltinCall& c, int i) {
  const stack_item& e = c.arg[i];
  if (!e.text) return {};
  return {e.text, tw_alpha_len(e.type)};
}

int copy_text(const BuiltinCall& c, int i, char *out, int cap, bool stop_at_nul, Trim trim) {
  Text t = text(c, i);
  int n = t.n < cap ? t.n : cap;
  if (n > 0) std::memcpy(out, t.p, n);
  // The cut comes before the trimming, so blanks just ahead of the NUL are dropped too.
  if (stop_at_nul)
    if (const void *z = std::memchr(out, 0, n)) n = static_cast<int>(static_cast<const char *>(z) - out);
  if (trim == kBlanks)
    while (n > 0 && out[n - 1] == ' ') --n;
  if (trim == kControls)
    while (n > 0 && static_cast<unsigned char>(out[n - 1]) <= ' ') --n;
  out[n] = 0;
  return n;
}

void set_c_text(BuiltinCall& c, const char *s, char letter) {
  if (!s) s = "";
  set_text(c, s, static_cast<int>(std::strlen(s)), letter);
}

unsigned char *set_new_text(BuiltinCall& c, int n, char letter) {
  unsigned char *p = tmp_str_alloc(n);
  set_text(c, p, n, letter);
  return p;
}

void set_copied_text(BuiltinCall& c, const void *p, int n, char letter) {
  unsigned char *to = tmp_str_alloc(n);
  // The characters are copied before the result entry is overwritten, and memmove allows the two
  // areas to overlap.
  if (n > 0) std::memmove(to, p, n);
  set_text(c, to, n, letter);
}

}  // namespace kor::builtin
