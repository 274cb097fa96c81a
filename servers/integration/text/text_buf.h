// text_buf: an owned growable text, always ended by a zero byte.  Every
// operation takes a null text and then does nothing and reports failure
// (or null).  Results said to be new are freed by the caller.
#pragma once
#include <cstdint>

namespace kor {

struct text_buf {
  char *chars = nullptr;   // null while empty
  int32_t length = 0;
  int32_t capacity = 0;    // bytes allocated
};

// A new empty text with capacity zeroed bytes; null below 1.
text_buf *text_new(int32_t capacity);
// Makes the text a copy of source (null: empty), growing the capacity to
// the source's length + 1 when needed; a capacity below 1 frees the
// characters.  0, -1 null text, -2 out of memory (the text unchanged).
int text_set(text_buf *t, int32_t capacity, const char *source);
// text_set with the text's own capacity (at least one byte).
int text_assign(text_buf *t, const char *source);
// A new text equal to t.
text_buf *text_copy(const text_buf *t);
// Appends one character (not the zero byte); 0, -1, -2.
int text_add_char(text_buf *t, char c);
// Frees the characters and takes the given ones (malloc'ed, may be null).
void text_adopt(text_buf *t, char *chars);
// Hands the characters (malloc'ed, may be null) to the caller; t is empty.
char *text_take(text_buf *t);
void text_clear(text_buf *t);
void text_free(text_buf *t);
// A new text of count characters of chars from index from (the count cut
// at the text's end); null when from is not inside the text.
text_buf *text_slice(const char *chars, int32_t from, int32_t count);
// When chars is longer than 2, begins with open and ends with close: a new
// text without them; else null.
text_buf *text_unwrap(const char *chars, char open, char close);
// Lowers A-Z in place.
void text_lower(text_buf *t);
// 0 when equal ignoring the case of A-Z, else the sign of the byte
// comparison; a null or empty a, or a null b, counts as equal.
int text_equal_nocase(const char *a, const char *b);
// The text's characters, "" while empty.
inline const char *text_chars(const text_buf *t) { return t && t->chars ? t->chars : ""; }

}  // namespace kor
