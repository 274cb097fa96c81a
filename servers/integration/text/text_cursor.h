// text_cursor: walks its own copy of a text with a position and a mark.
// The position starts at -1 (before the first character); it never goes
// below -1 nor beyond the length (the end).  A null cursor does nothing
// and reports failure.
#pragma once
#include <cstdint>

#include "servers/integration/text/text_buf.h"

namespace kor {

struct text_cursor {
  text_buf text;
  int32_t mark = 0;
  int32_t position = -1;
};

text_cursor *cursor_new(const char *chars);
void cursor_free(text_cursor *c);
// The character at the position (0 when not inside the text).
char cursor_char(const text_cursor *c);
// One forward or back, giving that character; reaching the zero byte puts
// the position at the end (forward) or at -1 (back).
char cursor_next(text_cursor *c);
char cursor_prev(text_cursor *c);
// From the next character over blanks and tabs; the character reached.
char cursor_skip_blanks(text_cursor *c);
// The mark to the position when inside the text: the old mark; else -1.
int32_t cursor_mark(text_cursor *c);
// The mark to n when 0 <= n < length; the old mark.
int32_t cursor_set_mark(text_cursor *c, int32_t n);
void cursor_to_end(text_cursor *c);
bool cursor_at_end(const text_cursor *c);
bool cursor_in_text(const text_cursor *c);
// A new text from the smaller to the larger of mark and position, both
// included; null when the position is not inside or the mark is negative.
text_buf *cursor_extract(const text_cursor *c);
// From the next character to the first ch: 1; none: 0, at the end.
int cursor_find(text_cursor *c, char ch);
// The current character opens; forward, counting nesting, to the close
// that balances: 1; none: 0, at the end; 1 at once on close itself.
int cursor_find_close(text_cursor *c, char close);
// The current character is the quote q: on to its closing quote (a quote
// followed, after blanks, by another counts as a doubled one): 1, the
// position on it; none: 0.  The mark is kept.
int cursor_find_quote_end(text_cursor *c, char q);

}  // namespace kor
