// The text cursor.
#include "servers/integration/text/text_cursor.h"

#include <cstdlib>
#include <new>

namespace kor {

namespace {

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

text_cursor *cursor_new(const char *chars) {
  text_cursor *c = new (std::nothrow) text_cursor;
  if (!c) return nullptr;
  if (text_set(&c->text, 1, chars) != 0) {
    delete c;
    return nullptr;
  }
  return c;
}

void cursor_free(text_cursor *c) {
  if (!c) return;
  text_clear(&c->text);
  delete c;
}

bool cursor_in_text(const text_cursor *c) {
  return c && c->position >= 0 && c->position < c->text.length;
}

char cursor_char(const text_cursor *c) { return cursor_in_text(c) ? c->text.chars[c->position] : 0; }

char cursor_next(text_cursor *c) {
  if (!c) return 0;
  if (c->position < c->text.length) c->position++;
  char ch = cursor_char(c);
  if (ch == 0) c->position = c->text.length;
  return ch;
}

char cursor_prev(text_cursor *c) {
  if (!c) return 0;
  if (c->position >= 0) c->position--;
  char ch = cursor_char(c);
  if (ch == 0) c->position = -1;
  return ch;
}

char cursor_skip_blanks(text_cursor *c) {
  char ch;
  do ch = cursor_next(c);
  while (blank(ch));
  return ch;
}

int32_t cursor_mark(text_cursor *c) {
  if (!cursor_in_text(c)) return -1;
  int32_t old = c->mark;
  c->mark = c->position;
  return old;
}

int32_t cursor_set_mark(text_cursor *c, int32_t n) {
  if (!c) return -1;
  int32_t old = c->mark;
  if (n >= 0 && n < c->text.length) c->mark = n;
  return old;
}

void cursor_to_end(text_cursor *c) {
  if (c) c->position = c->text.length;
}

bool cursor_at_end(const text_cursor *c) { return !c || c->position >= c->text.length; }

text_buf *cursor_extract(const text_cursor *c) {
  if (!cursor_in_text(c) || c->mark < 0 || c->mark >= c->text.length) return nullptr;
  int32_t from = c->mark < c->position ? c->mark : c->position;
  int32_t to = c->mark < c->position ? c->position : c->mark;
  return text_slice(c->text.chars, from, to - from + 1);
}

int cursor_find(text_cursor *c, char ch) {
  if (!c) return 0;
  for (char x = cursor_next(c); x; x = cursor_next(c))
    if (x == ch) return 1;
  return 0;
}

int cursor_find_close(text_cursor *c, char close) {
  char open = cursor_char(c);
  if (!open) {
    cursor_to_end(c);
    return 0;
  }
  if (open == close) return 1;
  int depth = 1;
  for (char x = cursor_next(c); x; x = cursor_next(c)) {
    if (x == open) {
      depth++;
    } else if (x == close && --depth == 0) {
      return 1;
    }
  }
  return 0;
}

int cursor_find_quote_end(text_cursor *c, char q) {
  if (!c || q == 0 || cursor_char(c) != q) return 0;
  int32_t saved = c->mark;
  cursor_mark(c);
  for (;;) {
    if (!cursor_find(c, q)) {
      c->mark = saved;
      return 0;
    }
    int32_t found = c->position;
    if (cursor_skip_blanks(c) == q) continue;  // a doubled quote
    c->mark = saved;
    c->position = found;
    return 1;
  }
}

}  // namespace kor
