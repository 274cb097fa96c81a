// Comparing values: numbers within 2e-8, alpha texts with blank and NUL
// padding, case-blind alpha, and SQL LIKE patterns.
#pragma once
#include "runtime/base/values/type_word.h"

namespace kor {

// -1, 0 or 1.  Numeric (left type word numeric): both point at doubles.
// Alpha: the type words are the lengths; national order (coll_cmp) when a
// national collation is on, else alpha_cmp.
int val_cmp(const void *left, const void *right, type_word lt, type_word rt);

// Byte order of two texts; a NUL ends a text; blanks and control bytes at
// the end of the longer one do not count.  <0, 0 or >0.
int alpha_cmp(const unsigned char *l, const unsigned char *r, int llen, int rlen);
// The same with a-z taken as A-Z.
int alpha_cmp_nocase(const unsigned char *l, const unsigned char *r, int llen, int rlen);

// SQL LIKE: '%' any run, '_' any one character.  0 on a match, else -1.
int like_match(const unsigned char *subject, const unsigned char *pattern, int slen, int plen,
               bool fold_case);

}  // namespace kor
