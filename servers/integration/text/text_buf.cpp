// The owned growable text.
#include "servers/integration/text/text_buf.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

// Manages zero-terminated texts with a stored length and capacity, in memory from the C allocator.
// The capacity counts the terminator, so a text with characters has a length below its capacity; a
// cleared text has a null pointer and two zeros. text_new, text_copy, text_slice and text_unwrap
// return a heap object for text_free, while a text_buf inside another object is released with
// text_clear. Letter case covers A-Z only.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

text_buf *text_new(int32_t capacity) {
  if (capacity < 1) return nullptr;
  text_buf *t = static_cast<text_buf *>(std::calloc(1, sizeof(text_buf)));
  if (!t) return nullptr;
  t->chars = static_cast<char *>(std::calloc(size_t(capacity), 1));
  if (!t->chars) {
    std::free(t);
    return nullptr;
  }
  t->capacity = capacity;
  return t;
}

int text_set(text_buf *t, int32_t capacity, const char *source) {
  if (!t) return -1;
  if (capacity < 1) {
    text_clear(t);
    return 0;
  }
  if (!source) source = "";
  size_t n = std::strlen(source);
  if (n >= INT32_MAX) return -2;
  // The capacity is a minimum: "abc" with capacity 10 gets 10 bytes, with capacity 3 it gets 4.
  int32_t want = capacity > int32_t(n) ? capacity : int32_t(n) + 1;
  char *chars = static_cast<char *>(std::calloc(size_t(want), 1));
  if (!chars) return -2;
  // Copying before the old buffer is freed lets source point into the same text.
  std::memcpy(chars, source, n);
  std::free(t->chars);
  t->chars = chars;
  t->length = int32_t(n);
  t->capacity = want;
  return 0;
}

int text_assign(text_buf *t, const char *source) {
  if (!t) return -1;
  return text_set(t, t->capacity > 0 ? t->capacity : 1, source);
}

text_buf *text_copy(const text_buf *t) {
  if (!t) return nullptr;
  text_buf *c = static_cast<text_buf *>(std::calloc(1, sizeof(text_buf)));
  if (!c) return nullptr;
  if (t->chars && text_set(c, t->capacity, t->chars) != 0) {
    std::free(c);
    return nullptr;
  }
  return c;
}

int text_add_char(text_buf *t, char c) {
  if (!t || c == 0) return -1;
  // Room is needed for the character and the terminator: length 3 fits in capacity 5, but capacity
  // 4 grows to 5. A cleared text starts here too, as realloc of null allocates.
  if (t->length + 1 >= t->capacity) {
    if (t->length >= INT32_MAX - 2) return -2;
    int32_t want = t->length + 2;
    char *chars = static_cast<char *>(std::realloc(t->chars, size_t(want)));
    if (!chars) return -2;
    t->chars = chars;
    t->capacity = want;
  }
  t->chars[t->length++] = c;
  t->chars[t->length] = 0;
  return 0;
}

void text_adopt(text_buf *t, char *chars) {
  if (!t) {
    // Ownership passes even without a target, so the characters are freed rather than leaked.
    std::free(chars);
    return;
  }
  std::free(t->chars);
  t->chars = chars;
  t->length = chars ? int32_t(std::strlen(chars)) : 0;
  t->capacity = chars ? t->length + 1 : 0;
}

// The caller must release the returned characters with std::free.
char *text_take(text_buf *t) {
  if (!t) return nullptr;
  char *c = t->chars;
  t->chars = nullptr;
  t->length = t->capacity = 0;
  return c;
}

void text_clear(text_buf *t) {
  if (!t) return;
  std::free(t->chars);
  t->chars = nullptr;
  t->length = t->capacity = 0;
}

void text_free(text_buf *t) {
  text_clear(t);
  std::free(t);
}

text_buf *text_slice(const char *chars, int32_t from, int32_t count) {
  if (!chars || from < 0) return nullptr;
  size_t n = std::strlen(chars);
  if (size_t(from) >= n) return nullptr;
  if (count < 0) count = 0;
  // The count is cut to what remains: from 4 with count 10 in "abcdef" gives "ef".
  size_t take = std::min(size_t(count), n - size_t(from));
  text_buf *t = text_new(int32_t(take) + 1);
  if (!t) return nullptr;
  std::memcpy(t->chars, chars + from, take);
  t->length = int32_t(take);
  return t;
}

text_buf *text_unwrap(const char *chars, char open, char close) {
  if (!chars) return nullptr;
  size_t n = std::strlen(chars);
  // Two delimiters with nothing between them also give null.
  if (n <= 2 || chars[0] != open || chars[n - 1] != close) return nullptr;
  return text_slice(chars, 1, int32_t(n - 2));
}

void text_lower(text_buf *t) {
  if (!t || !t->chars) return;
  for (int32_t i = 0; i < t->length; ++i) t->chars[i] = lower_ascii(t->chars[i]);
}

int text_equal_nocase(const char *a, const char *b) {
  // These cases return the same 0 as equal texts, so callers must check for empty or null first.
  if (!a || !*a || !b) return 0;
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(lower_ascii(*a));
    unsigned char y = static_cast<unsigned char>(lower_ascii(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

}  // namespace kor
