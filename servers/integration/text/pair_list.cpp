// Name-value pairs, their lists and the item parser.
#include "servers/integration/text/pair_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "servers/integration/text/text_cursor.h"

namespace kor {

namespace {

// Turns text made of comma-separated "name = value" items into heap-allocated pairs, and keeps
// lists of them. pair_list_parse cuts the text into items, pair_parse splits one item at its '=',
// pair_set reduces the quotes and stores the result, and append_owned puts the pair in the list. A
// list owns its pairs through pointers in its array: adding copies the pair, and lookups by name
// or in sequence return copies the caller must free. A list needs pair_list_init before use and
// pair_list_done after it; pair_list_new and pair_list_free also handle the list object itself.
bool blank(char ch) { return ch == ' ' || ch == '\t'; }
bool quote(char ch) { return ch == '"' || ch == '\''; }

// Frees a text made by text_new/text_slice/text_copy.
struct TextOwner {
  text_buf *t;
  ~TextOwner() { text_free(t); }
};

// The pair's value from the given characters with its quotes reduced;
// 0 or -2.
int reduce_quotes(text_buf& out, const char *value) {
  text_buf v;
  bool dq = false, sq = false;
  // Each flag tells whether the last quote of its kind was kept, so the next one is dropped: a""b
  // becomes a"b, and four quotes in a row become two. An ordinary character resets both flags.
  for (const char *s = value; *s; ++s) {
    bool keep = true;
    if (*s == '"') {
      keep = !dq;
      dq = !dq;
    } else if (*s == '\'') {
      keep = !sq;
      sq = !sq;
    } else {
      dq = sq = false;
    }
    if (keep && text_add_char(&v, *s) != 0) {
      text_clear(&v);
      return -2;
    }
  }
  text_clear(&out);
  // The struct copy passes v's buffer to out, so v must not be cleared after it.
  out = v;
  return 0;
}

// The index after the last character of chars[from, to) that is not a
// blank or a tab.
int32_t trim_end(const char *chars, int32_t from, int32_t to) {
  while (to > from && blank(chars[to - 1])) --to;
  return to;
}

// On the character ch when already there, else forward to it.
int at_or_find(text_cursor *c, char ch) { return cursor_char(c) == ch ? 1 : cursor_find(c, ch); }

}  // namespace

text_buf *name_base(const char *text) {
  if (!text) return nullptr;
  while (*text == ' ') ++text;
  size_t n = std::strcspn(text, "[");
  // The extra byte holds the terminator, already zero from text_new, and keeps the capacity valid
  // for an empty name. "  rate[3]" gives "rate".
  text_buf *t = text_new(int32_t(n) + 1);
  if (!t) return nullptr;
  std::memcpy(t->chars, text, n);
  t->length = int32_t(n);
  return t;
}

name_value *pair_new() { return new (std::nothrow) name_value; }

void pair_free(name_value *p) {
  if (!p) return;
  text_clear(&p->name);
  text_clear(&p->value);
  delete p;
}

name_value *pair_copy(const name_value *p) {
  if (!p) return nullptr;
  name_value *c = pair_new();
  if (!c) return nullptr;
  // A text without characters stays without them in the copy. If the second text fails, pair_free
  // also releases the first.
  if ((p->name.chars && text_set(&c->name, p->name.capacity, p->name.chars) != 0) ||
      (p->value.chars && text_set(&c->value, p->value.capacity, p->value.chars) != 0)) {
    pair_free(c);
    return nullptr;
  }
  return c;
}

int pair_name_is(const name_value *p, const char *name) {
  // text_equal_nocase returns 0 for an empty or null first text as well as for equal ones, so
  // empty names are ruled out before it is asked.
  if (!p || p->name.length == 0 || !name || !*name) return 0;
  return text_equal_nocase(p->name.chars, name) == 0 ? 1 : 0;
}

int pair_set(name_value *p, const char *name, const char *value) {
  if (!p) return -1;
  if (!name || !*name || !value || !*value) return 0;
  // Both new texts are complete before the old ones are released. Running out of memory therefore
  // leaves the pair as it was, and name or value may point into the pair itself.
  text_buf n, v;
  if (text_set(&n, 1, name) != 0 || reduce_quotes(v, value) != 0) {
    text_clear(&n);
    return -2;
  }
  text_clear(&p->name);
  text_clear(&p->value);
  p->name = n;
  p->value = v;
  return 0;
}

int pair_parse(name_value *p, const char *item) {
  if (!p || !item) return -1;
  // The first '=' divides the item, so later ones belong to the value.
  const char *eq = std::strchr(item, '=');
  if (!eq) return 0;
  const char *name = item;
  while (blank(*name)) ++name;
  int32_t name_end = trim_end(item, int32_t(name - item), int32_t(eq - item));
  const char *value = eq + 1;
  while (blank(*value)) ++value;
  size_t value_len = std::strlen(value);
  // For "5,00" in quotes the closing quote is at index 5; stepping over the opening quote leaves 5
  // - 1 = 4 characters. An unquoted value keeps its trailing blanks here; pair_list_parse has
  // trimmed them beforehand.
  if (quote(*value)) {
    text_cursor *c = cursor_new(value);
    if (!c) return -2;
    c->position = 0;
    // An unclosed quote runs to the end of the item.
    size_t close = cursor_find_quote_end(c, *value) ? size_t(c->position) : value_len;
    cursor_free(c);
    ++value;
    value_len = close - 1;
  }
  // text_slice also returns null for a start at the text's end. With empty parts turned away here,
  // a null slice below can only mean that memory ran out.
  if (name_end <= int32_t(name - item) || value_len == 0) return 0;
  TextOwner n{text_slice(item, int32_t(name - item), name_end - int32_t(name - item))};
  TextOwner v{text_slice(value, 0, int32_t(value_len))};
  if (!n.t || !v.t) return -2;
  int r = pair_set(p, n.t->chars, v.t->chars);
  // Both parts are non-empty at this point, so 0 from pair_set means they were stored, which is
  // reported as 1.
  return r == 0 ? 1 : r;
}

pair_list *pair_list_new() {
  pair_list *l = new (std::nothrow) pair_list;
  if (l && pair_list_init(l) != 0) {
    delete l;
    return nullptr;
  }
  return l;
}

int pair_list_init(pair_list *l) {
  if (!l) return -1;
  l->read_index = 0;
  // Replaces the array pointer without freeing an earlier array, so the list must be new or have
  // been through pair_list_done.
  l->pairs = array_new(10, sizeof(name_value *), 5);
  return l->pairs ? 0 : -2;
}

void pair_list_clear(pair_list *l) {
  if (!l) return;
  l->read_index = 0;
  if (!l->pairs) return;
  for (int32_t i = 0; i < l->pairs->count; ++i)
    pair_free(*static_cast<name_value **>(array_item(l->pairs, i)));
  // The array itself stays, ready for new pairs.
  l->pairs->count = 0;
}

void pair_list_done(pair_list *l) {
  if (!l) return;
  pair_list_clear(l);
  array_free(l->pairs);
  l->pairs = nullptr;
}

void pair_list_free(pair_list *l) {
  pair_list_done(l);
  delete l;
}

// Takes over p whatever the outcome: when the array can't grow the pair is freed here, so callers
// must not free it again.
static int append_owned(pair_list *l, name_value *p) {
  if (array_append(l->pairs, &p) != 0) {
    pair_free(p);
    return -2;
  }
  return 0;
}

int pair_list_add(pair_list *l, const name_value *p) {
  if (!l || !l->pairs || !p) return -1;
  name_value *c = pair_copy(p);
  return c ? append_owned(l, c) : -2;
}

int pair_list_add_text(pair_list *l, const char *name, const char *value) {
  // pair_set answers 0 for an empty name or value without setting anything; without this check an
  // empty pair would be appended.
  if (!l || !l->pairs || !name || !*name || !value || !*value) return -1;
  name_value *p = pair_new();
  if (!p) return -2;
  if (pair_set(p, name, value) != 0) {
    pair_free(p);
    return -2;
  }
  return append_owned(l, p);
}

int32_t pair_list_count(const pair_list *l) { return l && l->pairs ? l->pairs->count : 0; }

// The pair still belongs to the list and is gone after pair_list_clear.
const name_value *pair_list_at(const pair_list *l, int32_t index) {
  if (!l || !l->pairs) return nullptr;
  void *slot = array_item(l->pairs, index);
  return slot ? *static_cast<name_value **>(slot) : nullptr;
}

text_buf *pair_list_value(const pair_list *l, const char *name) {
  for (int32_t i = 0; i < pair_list_count(l); ++i) {
    const name_value *p = pair_list_at(l, i);
    if (pair_name_is(p, name)) return text_copy(&p->value);
  }
  return nullptr;
}

void pair_list_rewind(pair_list *l) {
  if (l) l->read_index = 0;
}

int32_t pair_list_next(pair_list *l, int32_t n, name_value **out) {
  if (!l || !out) return 0;
  int32_t given = 0;
  while (given < n && l->read_index < pair_list_count(l)) {
    // The read index moves only after a successful copy, so a pair that could not be copied is
    // offered again by the next call.
    name_value *c = pair_copy(pair_list_at(l, l->read_index));
    if (!c) break;
    out[given++] = c;
    l->read_index++;
  }
  return given;
}

int pair_list_parse(pair_list *l, const char *text) {
  if (!l || !l->pairs || !text) return -1;
  text_cursor *c = cursor_new(text);
  if (!c) return -2;
  const char *chars = c->text.chars;
  int result = 0;
  for (;;) {
    // An empty item between two commas is passed over.
    while (cursor_skip_blanks(c) == ',') {
    }
    if (cursor_at_end(c)) break;
    cursor_mark(c);
    if (!at_or_find(c, '=')) break;
    char first = cursor_skip_blanks(c);
    int32_t end;  // one past the item's last character
    bool at_comma = false;
    if (quote(first)) {
      // The item includes its closing quote, which pair_parse needs to find the value's end.
      end = cursor_find_quote_end(c, first) ? c->position + 1 : c->text.length;
      if (end == c->text.length) cursor_to_end(c);
    } else {
      int32_t from = c->position;
      // In "a=,b=2" the cursor already stands on the comma. Testing the current character first
      // ends the empty value there instead of running into b.
      at_comma = at_or_find(c, ',') == 1;
      end = trim_end(chars, from, at_comma ? c->position : c->text.length);
    }
    TextOwner item{text_slice(chars, c->mark, end - c->mark)};
    name_value *p = pair_new();
    if (!item.t || !p) {
      pair_free(p);
      result = -2;
    } else {
      int r = pair_parse(p, item.t->chars);
      result = r < 0 ? r : 0;
      if (r == 1) result = append_owned(l, p);
      else pair_free(p);
    }
    // After a quoted value, anything up to the next comma is passed over.
    if (!at_comma && !cursor_find(c, ',')) break;
  }
  cursor_free(c);
  return result;
}

}  // namespace kor
