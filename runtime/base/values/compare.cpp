// Number and text comparisons, case-blind texts and LIKE patterns.
#include "runtime/base/values/compare.h"

#include "runtime/base/values/collate.h"
#include "runtime/base/values/numeric.h"

namespace kor {

static int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The length of a text up to its first NUL.
static int text_length(const unsigned char *s, int len) {
  int n = 0;
  while (n < len && s[n]) ++n;
  return n;
}

static bool has_printing(const unsigned char *s, int from, int to) {
  for (int i = from; i < to; ++i)
    if (s[i] > ' ') return true;
  return false;
}

static unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

template <bool Fold>
static int compare_texts(const unsigned char *l, const unsigned char *r, int llen, int rlen) {
  int ln = l ? text_length(l, llen) : 0;
  int rn = r ? text_length(r, rlen) : 0;
  int i = 0;
  for (; i < ln && i < rn; ++i) {
    unsigned char a = Fold ? upper(l[i]) : l[i];
    unsigned char b = Fold ? upper(r[i]) : r[i];
    if (a != b) return a - b;
  }
  if (has_printing(l, i, ln)) return 1;
  if (has_printing(r, i, rn)) return -1;
  return 0;
}

int alpha_cmp(const unsigned char *l, const unsigned char *r, int llen, int rlen) {
  return compare_texts<false>(l, r, llen, rlen);
}

int alpha_cmp_nocase(const unsigned char *l, const unsigned char *r, int llen, int rlen) {
  return compare_texts<true>(l, r, llen, rlen);
}

int val_cmp(const void *left, const void *right, type_word lt, type_word rt) {
  if (tw_numeric(lt)) {
    double d = *static_cast<const double *>(left) - *static_cast<const double *>(right);
    return d < -kCompareEpsilon ? -1 : d > kCompareEpsilon ? 1 : 0;
  }
  const unsigned char *l = static_cast<const unsigned char *>(left);
  const unsigned char *r = static_cast<const unsigned char *>(right);
  int ll = tw_alpha_len(lt), rl = tw_alpha_len(rt);
  if (collation_on()) return sign(coll_cmp(l, ll, r, rl));
  return sign(alpha_cmp(l, r, ll, rl));
}

// The walk keeps one backtrack point, at the last '%': a mismatch lets the
// '%' absorb one more subject character.  A pattern that runs out before
// the subject does (trailing blanks aside) backtracks the same way, so
// ABCBC is LIKE A%BC.
int like_match(const unsigned char *s, const unsigned char *p, int slen, int plen,
               bool fold_case) {
  if (!s) slen = 0;
  if (!p) plen = 0;
  int si = 0, pi = 0;
  bool have_back = false;
  int back_s = 0, back_p = 0;
  while (si < slen) {
    if (pi >= plen || p[pi] == 0) {
      if (!has_printing(s, si, slen)) break;
      if (!have_back) return -1;
      si = ++back_s;
      pi = back_p;
      continue;
    }
    if (p[pi] == '%') {
      if (pi + 1 >= plen || p[pi + 1] == 0) return 0;
      have_back = true;
      back_p = pi + 1;
      back_s = si;
      ++pi;
      continue;
    }
    unsigned char sc = s[si] ? s[si] : ' ';
    unsigned char pc = p[pi];
    if (fold_case) {
      sc = upper(sc);
      pc = upper(pc);
    }
    if (pc == '_' || pc == sc) {
      ++si;
      ++pi;
      continue;
    }
    if (!have_back) return -1;
    si = ++back_s;
    pi = back_p;
  }
  while (si < slen && s[si] <= ' ') ++si;
  while (pi < plen && p[pi] == '%') ++pi;
  bool pattern_done = pi >= plen || p[pi] == 0;
  return si >= slen && pattern_done ? 0 : -1;
}

}  // namespace kor
