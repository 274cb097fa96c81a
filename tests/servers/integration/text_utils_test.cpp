// The integration server's texts, cursor and name-value lists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "servers/integration/text/pair_list.h"
#include "servers/integration/text/text_cursor.h"

namespace {

using namespace kor;

// The pairs of a parsed list as "name=value" texts.
std::vector<std::string> parsed(const char *text, int *result = nullptr) {
  pair_list *l = pair_list_new();
  int r = pair_list_parse(l, text);
  // result is optional, so tests that only need the pairs can leave it out.
  if (result) *result = r;
  std::vector<std::string> out;
  for (int32_t i = 0; i < pair_list_count(l); ++i) {
    const name_value *p = pair_list_at(l, i);
    out.push_back(std::string(text_chars(&p->name)) + "=" + text_chars(&p->value));
  }
  // The list goes only after every name and value has been copied into out, because text_chars
  // points into the list's own pairs.
  pair_list_free(l);
  return out;
}

// Takes ownership of t: the characters are copied before text_free releases them. A null t becomes
// "(null)", so an unexpected null shows up as a failed comparison instead of a crash.
std::string taken(text_buf *t) {
  std::string s = t ? text_chars(t) : "(null)";
  text_free(t);
  return s;
}

TEST(TextBuf, NewSetAddAndTake) {
  EXPECT_EQ(text_new(0), nullptr);
  text_buf *t = text_new(4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->length, 0);
  EXPECT_EQ(t->capacity, 4);
  EXPECT_EQ(text_set(t, 4, "longer text"), 0);
  EXPECT_STREQ(t->chars, "longer text");
  // The 11 characters and their NUL need 12, so the requested capacity of 4 is raised to fit.
  EXPECT_EQ(t->capacity, 12);
  // Two more characters make 13 and a NUL, beyond the capacity of 12, so adding has to grow the
  // buffer.
  for (char c : std::string("++")) EXPECT_EQ(text_add_char(t, c), 0);
  EXPECT_EQ(text_add_char(t, 0), -1);
  EXPECT_STREQ(t->chars, "longer text++");
  EXPECT_EQ(t->length, 13);
  EXPECT_EQ(text_set(t, 0, "gone"), 0);  // a capacity below 1 frees the characters
  EXPECT_EQ(t->chars, nullptr);
  EXPECT_EQ(text_assign(t, "back"), 0);  // an empty text still takes what it is given
  EXPECT_STREQ(t->chars, "back");
  // text_take hands the characters to the caller and leaves the text empty. Adopting them again
  // makes the text the owner, so c is not freed separately.
  char *c = text_take(t);
  EXPECT_STREQ(c, "back");
  EXPECT_EQ(t->length, 0);
  text_adopt(t, c);
  EXPECT_STREQ(t->chars, "back");
  text_lower(t);
  text_buf *copy = text_copy(t);
  EXPECT_STREQ(copy->chars, "back");
  text_free(copy);
  text_free(t);
  EXPECT_EQ(text_set(nullptr, 1, "x"), -1);
  EXPECT_EQ(text_add_char(nullptr, 'x'), -1);
}

TEST(TextBuf, SliceUnwrapAndCompare) {
  EXPECT_EQ(taken(text_slice("abcdef", 2, 3)), "cde");
  EXPECT_EQ(taken(text_slice("abcdef", 4, 100)), "ef");  // cut at the end
  // A start equal to the length gives null, not an empty text; text_unwrap likewise gives null
  // when nothing stands between the marks.
  EXPECT_EQ(text_slice("abc", 3, 1), nullptr);
  EXPECT_EQ(text_slice("abc", -1, 1), nullptr);
  EXPECT_EQ(taken(text_unwrap("(a b)", '(', ')')), "a b");
  EXPECT_EQ(text_unwrap("()", '(', ')'), nullptr);
  EXPECT_EQ(text_unwrap("(ab", '(', ')'), nullptr);
  EXPECT_EQ(text_unwrap("[ab)", '(', ')'), nullptr);
  struct Case {
    const char *a, *b;
    int sign;
  };
  // An empty or null side compares equal to anything, so 0 does not prove that both texts are
  // present. Otherwise a prefix sorts first: "a" comes before "ab".
  for (const Case& c : std::vector<Case>{{"Version", "VERSION", 0}, {"", "anything", 0},
                                         {nullptr, "x", 0}, {"x", nullptr, 0}, {"abc", "abd", -1},
                                         {"b", "a", 1}, {"ab", "a", 1}, {"a", "ab", -1}}) {
    int r = text_equal_nocase(c.a, c.b);
    // Only the sign is compared, not the size of the result: for r = -3 the expression gives 0 - 1
    // = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
  }
}

// The position runs from -1, before the first character, to the length, after the last one. Moves
// at either limit return 0 and leave it there, so for "ab" it stays within -1 to 2.
TEST(TextCursor, MovesStayWithinTheText) {
  text_cursor *c = cursor_new("ab");
  EXPECT_EQ(c->position, -1);
  EXPECT_EQ(cursor_prev(c), 0);
  EXPECT_EQ(c->position, -1);
  EXPECT_EQ(cursor_next(c), 'a');
  EXPECT_EQ(cursor_prev(c), 0);  // back from position 0
  EXPECT_EQ(c->position, -1);
  cursor_next(c);
  EXPECT_EQ(cursor_next(c), 'b');
  EXPECT_EQ(cursor_next(c), 0);  // forward from the last character
  EXPECT_EQ(c->position, 2);
  EXPECT_TRUE(cursor_at_end(c));
  EXPECT_EQ(cursor_next(c), 0);
  EXPECT_EQ(c->position, 2);
  EXPECT_FALSE(cursor_in_text(c));
  EXPECT_EQ(cursor_mark(c), -1);
  EXPECT_EQ(cursor_extract(c), nullptr);
  cursor_free(c);
  EXPECT_EQ(cursor_char(nullptr), 0);
  EXPECT_EQ(cursor_next(nullptr), 0);
}

TEST(TextCursor, MarksFindsAndExtracts) {
  text_cursor *c = cursor_new("  x(a(b)c)d \t,e");
  EXPECT_EQ(cursor_skip_blanks(c), 'x');
  EXPECT_EQ(cursor_mark(c), 0);
  EXPECT_EQ(c->mark, 2);
  EXPECT_EQ(cursor_find(c, '('), 1);
  EXPECT_EQ(c->position, 3);
  // The search starts on the '(' at 3. The '(' at 5 opens a nested pair that the ')' at 7 closes,
  // so the match is the ')' at 9.
  EXPECT_EQ(cursor_find_close(c, ')'), 1);
  EXPECT_EQ(c->position, 9);
  EXPECT_EQ(taken(cursor_extract(c)), "x(a(b)c)");
  // cursor_set_mark returns the previous mark, here 2. The mark at 12 now lies after the position
  // 9, and extraction still works.
  EXPECT_EQ(cursor_set_mark(c, 12), 2);
  EXPECT_EQ(taken(cursor_extract(c)), ")d \t");  // the smaller to the larger, both included
  // 99 is outside the text, so the mark stays at 12, which is also what is returned.
  EXPECT_EQ(cursor_set_mark(c, 99), 12);
  EXPECT_EQ(c->mark, 12);
  EXPECT_EQ(cursor_find(c, '#'), 0);
  EXPECT_TRUE(cursor_at_end(c));
  cursor_free(c);

  // The only ')' closes the inner '(', so the outer one has no match and the cursor runs to the
  // end.
  text_cursor *open = cursor_new("(a(b)");
  open->position = 0;
  EXPECT_EQ(cursor_find_close(open, ')'), 0);
  EXPECT_TRUE(cursor_at_end(open));
  cursor_free(open);
}

TEST(TextCursor, QuoteEndSkipsDoubledQuotes) {
  struct Case {
    const char *text;
    int found;
    int32_t position;
  };
  // In the second text the quotes at 2 and 3 form a pair and are skipped, so the end is the quote
  // at 5. In the fifth the same pair uses up the last quote, so no end is found. The last text
  // fails because the cursor does not start on a quote.
  for (const Case& k : std::vector<Case>{{"\"abc\" x", 1, 4},
                                         {"\"a\"\"b\"", 1, 5},
                                         {"\"a\" \"b\" ,", 1, 6},  // a blank between counts too
                                         {"\"open", 0, 5},
                                         {"\"a\"\"", 0, 4},
                                         {"x\"", 0, 0}}) {
    text_cursor *c = cursor_new(k.text);
    c->position = 0;
    c->mark = 0;
    EXPECT_EQ(cursor_find_quote_end(c, '"'), k.found) << k.text;
    // The position column counts only for rows where an end is found.
    if (k.found) {
      EXPECT_EQ(c->position, k.position) << k.text;
    }
    EXPECT_EQ(c->mark, 0) << k.text;
    cursor_free(c);
  }
}

TEST(NameValue, SetReducesQuotesAndParseTakesOneItem) {
  name_value *p = pair_new();
  EXPECT_EQ(pair_set(p, "a", "x\"\"y"), 0);
  EXPECT_STREQ(p->value.chars, "x\"y");
  EXPECT_EQ(pair_set(p, "a", "'''"), 0);  // first and third remain
  EXPECT_STREQ(p->value.chars, "''");
  // An empty name still returns 0 although the pair keeps its old value, so 0 does not prove that
  // something was stored; a null pair gives -1.
  EXPECT_EQ(pair_set(p, "", "v"), 0);
  EXPECT_STREQ(p->value.chars, "''");  // nothing set
  EXPECT_EQ(pair_set(nullptr, "a", "b"), -1);
  struct Case {
    const char *item;
    int result;
    const char *name, *value;
  };
  // Blanks are dropped around the name and before the value, but an unquoted value keeps its
  // trailing one. An item with no name, no '=' or an empty value gives 0, while an unclosed quote
  // takes the rest of the item.
  for (const Case& k : std::vector<Case>{{"  key \t=  value ", 1, "key", "value "},
                                         {"k = \"a, \"\"b\"\"\"", 1, "k", "a, \"b\""},
                                         {"k='single'", 1, "k", "single"},
                                         {"k=\"\"", 0, nullptr, nullptr},
                                         {"k=\"unclosed", 1, "k", "unclosed"},
                                         {" = v", 0, nullptr, nullptr},
                                         {"novalue", 0, nullptr, nullptr}}) {
    name_value *q = pair_new();
    EXPECT_EQ(pair_parse(q, k.item), k.result) << k.item;
    if (k.result == 1) {
      EXPECT_STREQ(q->name.chars, k.name) << k.item;
      EXPECT_STREQ(q->value.chars, k.value) << k.item;
    }
    pair_free(q);
  }
  name_value *c = pair_copy(p);
  EXPECT_EQ(pair_name_is(c, "A"), 1);
  // An empty name matches no pair here, unlike text_equal_nocase, where an empty side equals
  // everything.
  EXPECT_EQ(pair_name_is(c, ""), 0);
  pair_free(c);
  pair_free(p);
  EXPECT_EQ(taken(name_base("  version[2]")), "version");
  EXPECT_EQ(taken(name_base("port")), "port");
}

TEST(PairList, ParseTable) {
  struct Case {
    const char *text;
    std::vector<std::string> pairs;
  };
  // Commas inside quotes do not split items, so an unclosed quote swallows the items after it.
  // Unlike pair_parse, the list drops blanks at the end of an unquoted value. Text between a
  // closing quote and the next comma is dropped, and unusable items are skipped without failing
  // the parse.
  const std::vector<Case> cases = {
      {"a=1, b=\"x, y\", c=3", {"a=1", "b=x, y", "c=3"}},
      {"q = \"say \"\"hi\"\"\"", {"q=say \"hi\""}},
      {"program='a,b', min=1", {"program=a,b", "min=1"}},
      {"a = x y  , b=2", {"a=x y", "b=2"}},
      {"last='no comma after'", {"last=no comma after"}},
      {"a=, =b, c = 3", {"c=3"}},
      {"a=1, b=\"unclosed, c=3", {"a=1", "b=unclosed, c=3"}},
      {"a=1, b='", {"a=1"}},
      {"just words", {}},
      {"a=1,, ,b=2", {"a=1", "b=2"}},
      {"", {}},
      {"x=\"q\" trailing, y=2", {"x=q", "y=2"}},
  };
  for (const Case& c : cases) {
    // Starts at 1 so that the 0 checked below must come from the parse.
    int result = 1;
    EXPECT_EQ(parsed(c.text, &result), c.pairs) << c.text;
    EXPECT_EQ(result, 0) << c.text;
  }
}

TEST(PairList, ValuesAddNextAndClear) {
  pair_list *l = pair_list_new();
  ASSERT_EQ(pair_list_parse(l, "Host=one, host=two, Port=7"), 0);
  EXPECT_EQ(taken(pair_list_value(l, "HOST")), "one");  // the first wins
  EXPECT_EQ(pair_list_value(l, "none"), nullptr);
  // An empty name is refused with -1 here, whereas pair_set returns 0 for it.
  EXPECT_EQ(pair_list_add_text(l, "", "v"), -1);
  EXPECT_EQ(pair_list_add_text(l, "extra", "\"\"v"), 0);
  name_value *out[2] = {};
  EXPECT_EQ(pair_list_next(l, 2, out), 2);
  EXPECT_STREQ(out[1]->value.chars, "two");
  // pair_list_next hands out pairs the caller must free; the list keeps its own, which the later
  // count still includes.
  for (name_value *p : out) pair_free(p);
  EXPECT_EQ(pair_list_next(l, 2, out), 2);
  EXPECT_STREQ(out[1]->name.chars, "extra");
  EXPECT_STREQ(out[1]->value.chars, "\"v");
  // out[0] is the Port pair. It is freed right after being added, so the list has to hold its own
  // copy.
  EXPECT_EQ(pair_list_add(l, out[0]), 0);
  for (name_value *p : out) pair_free(p);
  // Two are asked for but only the pair just added is left, so only out[0] is filled and freed.
  EXPECT_EQ(pair_list_next(l, 2, out), 1);
  pair_free(out[0]);
  pair_list_rewind(l);
  // Three parsed pairs, "extra" and the added copy of Port make 5; reading with pair_list_next
  // removes nothing.
  EXPECT_EQ(pair_list_count(l), 5);
  pair_list_clear(l);
  EXPECT_EQ(pair_list_count(l), 0);
  EXPECT_EQ(pair_list_next(l, 2, out), 0);
  pair_list_free(l);
  EXPECT_EQ(pair_list_parse(nullptr, "a=1"), -1);
  EXPECT_EQ(pair_list_count(nullptr), 0);
}

}  // namespace
