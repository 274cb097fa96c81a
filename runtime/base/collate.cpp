// Collation entry points with the collation off, and the empty file hooks.
#include "runtime/base/collate.h"

#include <cstring>

namespace kor {

namespace {

enum class State { unknown, off };
State state = State::unknown;

void consult() {
  if (state == State::unknown) state = State::off;
}

// COLL_TO_NUL means the text must end in a NUL. Otherwise at most n bytes are read and an earlier
// NUL cuts the text short: "AB\0C" with n = 4 has length 2.
size_t text_length(const unsigned char *s, size_t n) {
  if (n == COLL_TO_NUL) return std::strlen(reinterpret_cast<const char *>(s));
  const void *nul = std::memchr(s, 0, n);
  return nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - s) : n;
}

bool has_above_blank(const unsigned char *s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] > ' ') return true;
  return false;
}

}  // namespace

int coll_cmp(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen) {
  consult();
  alen = text_length(a, alen);
  blen = text_length(b, blen);
  size_t n = alen < blen ? alen : blen;
  // Bytes compare as unsigned, so those above 127 sort after ASCII.
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] - b[i];
  // Past the common length, a tail counts only if it holds a byte above blank. "AB" equals "AB  ",
  // but against "ABC" it gives -1.
  if (has_above_blank(a + n, alen - n)) return 1;
  if (has_above_blank(b + n, blen - n)) return -1;
  return 0;
}

// Unlike coll_cmp, this compares exactly length bytes: a NUL does not stop it, and trailing blanks
// count.
int key_cmp(const unsigned char *a, const unsigned char *b, size_t length, std::uint16_t) {
  consult();
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}

int coll_char_cmp(unsigned char a, unsigned char b) {
  consult();
  return a - b;
}

// Leaves the text as it is, since no mapping applies with the collation off.
void coll_map_str(unsigned char *, size_t) { consult(); }

void coll_off() { state = State::off; }

bool collation_on() {
  consult();
  return false;
}

int hook_audit_open(int) { return 0; }
int hook_audit_close(int) { return 0; }
int hook_file_open(const char *, int) { return 0; }
int hook_rec_insert(int, const void *, size_t) { return 0; }
int hook_file_remove(const char *) { return 0; }
int hook_rec_update(int, const void *, size_t) { return 0; }

}  // namespace kor
