// Collation entry points with the collation off, and the empty file hooks.
#include "runtime/base/values/collate.h"

#include <climits>
#include <cstring>

#include "runtime/base/values/compare.h"

namespace kor {

namespace {

// Compares texts and keys with the collation off, and answers the file hooks with 0. The
// comparisons, coll_map_str and collation_on first call consult, which turns the shared state from
// unknown to off.
enum class State { unknown, off };
State state = State::unknown;

void consult() {
  if (state == State::unknown) state = State::off;
}

// A length as alpha_cmp takes it: COLL_TO_NUL becomes the text's own.
int alpha_length(const unsigned char *s, size_t n) {
  // This must come before the clamp below, which would otherwise turn COLL_TO_NUL into INT_MAX.
  // The text must then be non-null and end in a NUL.
  if (n == COLL_TO_NUL) n = std::strlen(reinterpret_cast<const char *>(s));
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace

int coll_cmp(const unsigned char *a, size_t alen, const unsigned char *b, size_t blen) {
  consult();
  return alpha_cmp(a, b, alpha_length(a, alen), alpha_length(b, blen));
}

int key_cmp(const unsigned char *a, const unsigned char *b, size_t length, std::uint16_t) {
  consult();
  // A zero byte does not end the comparison, so both keys must hold length bytes.
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}

int coll_char_cmp(unsigned char a, unsigned char b) {
  consult();
  return a - b;
}

void coll_map_str(unsigned char *, size_t) { consult(); }

void coll_off() { state = State::off; }

bool collation_on() {
  // The result is false whatever the state, which sends val_cmp straight to alpha_cmp.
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
