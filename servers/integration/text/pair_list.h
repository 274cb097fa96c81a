// Name-value pairs and lists of them, as the configuration file and the
// check-compatible request write them: name = value items separated by
// commas, a value in double or single quotes holding commas and doubled
// quotes.  A null object does nothing and reports failure (or null).
#pragma once
#include <cstdint>

#include "runtime/base/text/dyn_array.h"
#include "servers/integration/text/text_buf.h"

namespace kor {

struct name_value {
  text_buf name;
  text_buf value;
};

struct pair_list {
  int32_t read_index = 0;
  dyn_array *pairs = nullptr;  // of name_value *, each owned by the list
};

// The text after leading blanks up to the character before the first '['
// (or its end): a new text.
text_buf *name_base(const char *text);

name_value *pair_new();
void pair_free(name_value *p);
name_value *pair_copy(const name_value *p);
// 1 when the pair has a name equal (ignoring case) to a non-empty name.
int pair_name_is(const name_value *p, const char *name);
// Sets the name and the value, the value's quotes reduced: of each run of
// one kind of quote the first, third, ... remain.  0 (also when name or
// value is empty: nothing is set), -1 null pair, -2 out of memory.
int pair_set(name_value *p, const char *name, const char *value);
// Reads one "name = value" item into the pair (a quoted value without its
// quotes): 1 when a name and a value were set, 0 when not, -2 out of
// memory, -1 null.
int pair_parse(name_value *p, const char *item);

pair_list *pair_list_new();
int pair_list_init(pair_list *l);
void pair_list_free(pair_list *l);
void pair_list_done(pair_list *l);
void pair_list_clear(pair_list *l);
// Appends a copy of the pair; 0, -1, -2.
int pair_list_add(pair_list *l, const name_value *p);
// Appends a pair built by pair_set; -1 when name or value is empty.
int pair_list_add_text(pair_list *l, const char *name, const char *value);
// The number of pairs, and the pair at index (null outside).
int32_t pair_list_count(const pair_list *l);
const name_value *pair_list_at(const pair_list *l, int32_t index);
// A new copy of the value of the first pair named name; null when none.
text_buf *pair_list_value(const pair_list *l, const char *name);
void pair_list_rewind(pair_list *l);
// Up to n new copies of the pairs from the read index on; their number.
int32_t pair_list_next(pair_list *l, int32_t n, name_value **out);
// Appends every item of the text; 0, or negative when memory ran out.
// Nothing is read past the text's end: an unclosed quote ends there.
int pair_list_parse(pair_list *l, const char *text);

}  // namespace kor
