// Operands, the STRING statement and text items: the evaluators' bounds
// and roundings, every STRING edit on the element's bytes, and text items
// from the table and from an NLS file.
#include "exec_fixture.h"
#include "runtime/interp/exec/operands.h"

namespace exec_test {

namespace {

class Operands : public ExecTest {
 protected:
  // An operand of an expression giving v.
  uint32_t expression(double v) {
    Chain c;
    b.add_number(c, v);
    // The bit marks the number as the offset of a chain to evaluate. Without it the evaluators
    // take the number itself as the value, as with the plain 5 and 7 in the test.
    return c.first | ot::operand_expr_bit;
  }
};

TEST_F(Operands, EvaluatorsBoundAndRoundExpressionsOnly) {
  uint32_t five = expression(5), minus2 = expression(-2), zero = expression(0);
  uint32_t half = expression(2.5), small = expression(0.4), big = expression(2.4999999);
  uint32_t minus_half = expression(-2.5);
  load();
  EXPECT_EQ(kor::operand_int(5, 3), 5);  // a literal as it is
  // The second argument is an upper bound, itself allowed. An expression above it gives 0, not the
  // bound: 5 against 3 gives 0, 5 against 5 stays 5. A bound of -1 sets no limit, so -2 comes
  // through, while with 0 it becomes 0.
  EXPECT_EQ(kor::operand_int(five, 3), 0);
  EXPECT_EQ(kor::operand_int(five, 5), 5);
  EXPECT_EQ(kor::operand_int(minus2, -1), -2);
  EXPECT_EQ(kor::operand_int(minus2, 0), 0);
  EXPECT_EQ(kor::operand_int(half, -1), 3);
  // An expression giving less than 1 is raised to 1, yet a literal 0 stays 0.
  EXPECT_EQ(kor::operand_count(zero), 1);
  EXPECT_EQ(kor::operand_count(0), 0);
  EXPECT_EQ(kor::operand_count(minus2), 1);
  EXPECT_EQ(kor::operand_count(five), 5);
  // Coordinates keep their fraction and are only raised to at least 1: 2.5 stays, 0.4 becomes 1.0.
  EXPECT_DOUBLE_EQ(kor::operand_coord(half), 2.5);
  EXPECT_DOUBLE_EQ(kor::operand_coord(small), 1.0);
  EXPECT_DOUBLE_EQ(kor::operand_coord(7), 7.0);
  EXPECT_DOUBLE_EQ(kor::operand_num(big), 3.0);  // 0.4999999 and more rounds up
  // Negative halves round away from zero, mirroring the positive ones.
  EXPECT_DOUBLE_EQ(kor::operand_num(minus_half), -3.0);
  // All of the low 23 bits are set and the number still counts as a literal, so the expression bit
  // must lie above them.
  EXPECT_DOUBLE_EQ(kor::operand_num(0x7FFFFF), 8388607.0);
  // Evaluating an expression must take its result off the stack again; anything left would pile up
  // over a run.
  EXPECT_EQ(kor::stack_depth(), 0);
}

// One STRING statement on one element.
struct Edit {
  // In the cases below 1 inserts, 2 overwrites, 3 deletes and 4 appends; 5 is used as an unknown
  // kind.
  int kind;
  const char *text;  // nullptr: no text
  double position;   // 0: none
  double end;        // 0: none
};
struct StringCase {
  const char *what;
  // The field's type letter decides the filling: freed bytes become blanks in an A field and NULs
  // in an S field.
  char letter;
  std::string before;
  std::vector<Edit> edits;
  std::string after;
};

class StringEdit : public ExecTest {
 protected:
  // Gives the bare offset of the chain. Unlike Operands::expression it adds no expression bit,
  // since the fields of a STRING entry hold the chain directly.
  uint32_t chain_of(double v) {
    Chain c;
    b.add_number(c, v);
    return c.first;
  }
  // A STRING operation on field f with the entries, in source order.
  uint32_t string_op(uint32_t f, const std::vector<Edit>& edits) {
    Chain main;
    uint32_t op = b.add_op(main, rc::STRING);
    b.set(op, rc::op_string::field, f);
    uint32_t last = 0;
    // The entries form a linked list: the operation points to the first, and each later one hangs
    // on the entry before it, so they run in the order given.
    for (const Edit& e : edits) {
      uint32_t entry = b.op_alloc(rc::string_part::size);
      b.set(entry, rc::string_part::kind, uint32_t(e.kind));
      // A null text leaves the value unset, whereas an empty string still gets a literal. The case
      // of overwriting with an empty text depends on that difference.
      if (e.text) {
        Chain t;
        b.add_alpha_literal(t, e.text);
        b.set(entry, rc::string_part::value, t.first);
      }
      // A position of 0 is left out of the entry rather than stored as a chain giving 0, so the
      // operation falls back on its default; for an insert that is position 1.
      if (e.position) b.set(entry, rc::string_part::position, chain_of(e.position));
      if (e.end) b.set(entry, rc::string_part::end, chain_of(e.end));
      if (last) b.set(last, rc::string_part::next, entry);
      else b.set(op, rc::op_string::parts, entry);
      last = entry;
    }
    // The chain holds a single operation, so this is the offset of the STRING operation itself.
    // The subscript test relies on it to set a further field there.
    return main.first;
  }
};

TEST_F(StringEdit, EveryEditStaysInsideTheElement) {
  using S = std::string;
  // Every element is six bytes and stays so. Inserting AB at 3 in 123456 keeps 12, puts AB next
  // and moves 34 up, and 56 falls off the end. Inserting Z at 5 after AB and four NULs turns the
  // NULs at 3 and 4 into blanks. A delete whose end precedes its start changes nothing. In the
  // last case, removing CD leaves AB and two blanks, which become NULs too in an S field.
  const StringCase cases[] = {
      {"insert AB at 3", 'A', "123456", {{1, "AB", 3, 0}}, "12AB34"},
      {"insert at 1 without position", 'A', "123456", {{1, "xy", 0, 0}}, "xy1234"},
      {"insert longer than the room", 'A', "123456", {{1, "ABCDEFGH", 5, 0}}, "1234AB"},
      {"insert after NULs", 'S', S("AB\0\0\0\0", 6), {{1, "Z", 5, 0}}, S("AB  Z\0", 6)},
      {"delete 2 to 3", 'A', "ABCDEF", {{3, nullptr, 2, 3}}, "ADEF  "},
      {"delete 2 to 3 of an S field", 'S', "ABCDEF", {{3, nullptr, 2, 3}}, S("ADEF\0\0", 6)},
      {"delete one position", 'A', "ABCDEF", {{3, nullptr, 1, 0}}, "BCDEF "},
      {"delete to beyond the end", 'A', "ABCDEF", {{3, nullptr, 5, 99}}, "ABCD  "},
      {"delete with the end before the start", 'A', "ABCDEF", {{3, nullptr, 4, 2}}, "ABCDEF"},
      {"append XY and a blank", 'A', "AB    ", {{4, "XY ", 0, 0}}, "ABXY  "},
      {"append to a full element", 'A', "ABCDEF", {{4, "XY", 0, 0}}, "ABCDEF"},
      {"append more than the room", 'A', "AB    ", {{4, "123456", 0, 0}}, "AB1234"},
      {"append to an S field", 'S', S("AB\0\0\0\0", 6), {{4, "C", 0, 0}}, S("ABC\0\0\0", 6)},
      {"overwrite at 5", 'A', "ABCDEF", {{2, "xy", 5, 0}}, "ABCDxy"},
      {"overwrite cut at the end", 'A', "ABCDEF", {{2, "xyz", 6, 0}}, "ABCDEx"},
      {"overwrite with an empty text", 'A', "ABCDEF", {{2, "", 2, 0}}, "ABCDEF"},
      {"a position above the size", 'A', "ABCDEF", {{1, "Q", 7, 0}, {2, "Q", 9, 0}}, "ABCDEF"},
      {"overwrite at the start", 'A', "ABCDEF", {{2, "x", 1, 0}}, "xBCDEF"},
      {"edits in order", 'A', "ABCDEF", {{3, nullptr, 1, 2}, {1, "12", 1, 0}}, "12CDEF"},
      {"trailing blanks of an S field", 'S', "AB  CD", {{3, nullptr, 5, 6}}, S("AB\0\0\0\0", 6)},
  };
  std::vector<uint32_t> fields, chains;
  for (const StringCase& c : cases) {
    // Each case gets a field of its own in one shared table, so a single load serves them all and
    // no case sees the bytes of another.
    uint32_t f = b.add_field("f" + std::to_string(fields.size()), 6, c.letter);
    fields.push_back(f);
    chains.push_back(string_op(f, c.edits));
  }
  load();
  for (size_t k = 0; k < fields.size(); ++k) {
    // The bytes are copied raw to keep the NULs of the S cases. Exactly six are read, so each
    // before text must be six long.
    std::memcpy(place(fields[k]), cases[k].before.data(), 6);
    EXPECT_FALSE(execute(chains[k]).ended) << cases[k].what << ": " << last_shown();
    EXPECT_EQ(text(fields[k]), cases[k].after) << cases[k].what;
    EXPECT_EQ(kor::stack_depth(), 0);
  }
}

TEST_F(StringEdit, SubscriptedElementAndItsNeighbours) {
  // Three elements of four bytes. Inserting Z at the start of the second pushes its d out, which
  // must vanish and not land in the third.
  uint32_t arr = b.add_field("arr", 4, 'A', 3);
  Chain sub;
  b.add_number(sub, 2);
  uint32_t chain = string_op(arr, {{1, "Z", 1, 0}});
  b.set(chain, rc::op_string::subscript, sub.first);
  load();
  for (int e = 1; e <= 3; ++e) set_text(arr, "abcd", e);
  EXPECT_FALSE(execute(chain).ended);
  EXPECT_EQ(text(arr, 1), "abcd");
  EXPECT_EQ(text(arr, 2), "Zabc");
  EXPECT_EQ(text(arr, 3), "abcd");
}

TEST_F(StringEdit, UnknownEditKindEndsTheRun) {
  uint32_t f = b.add_field("f", 6, 'A');
  uint32_t chain = string_op(f, {{5, "X", 1, 0}});
  load();
  set_text(f, "ABCDEF");
  Ended e = execute(chain);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(last_shown(), "Internal error in operations table - aborting");
  // The unknown kind has to be noticed before a byte of the field is changed.
  EXPECT_EQ(text(f), "ABCDEF");
}

class TextItems : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    hello = b.add_text("Hello", 'D');
    world = b.add_text("World", 'M');
    // 300 does not fit in a length byte, whose largest value is 255, so this item takes the path
    // where the stored length is 0.
    long_item = b.add_text(std::string(300, 'L'), 'D');
    t = b.add_field("t", 8, 'A');
    Chain value;
    uint32_t op = b.add_op(value, rc::TEXT);
    b.set(op, ot::op_text::item, uint32_t(hello));
    // This is the length of the table's own text. With a translation of another length it must
    // give way: the NLS test gets all 7 letters of Bonjour through this same operation.
    b.set(op, ot::op_text::length, 5);
    b.add_assign(push, t, value.first);
  }
  // An NLS file for the table translating item 1 only.
  void use_nls() {
    // Count and stamp are read from the loaded table, so load() has to come first.
    uint32_t count = frame.table.head(ot::header::text_item_count);
    std::vector<unsigned char>& f = frame.own_nls;
    f.assign(ot::nls::header_size + count * ot::nls::offset_size, 0);
    f[0] = ot::nls::mark[0];
    f[1] = ot::nls::mark[1];
    ot::put(f.data(), ot::nls::stamp, frame.table.head(ot::header::stamp));
    ot::put(f.data(), ot::nls::offsets, ot::nls::header_size);
    ot::put(f.data(), ot::nls::item_count, count);
    // The size is taken before the text is added, so it is the offset where Bonjour will start.
    // Entries are 3 bytes wide.
    ot::put(f.data() + ot::nls::header_size + 3 * hello, ot::Field{0, 3}, uint32_t(f.size()));
    const char bonjour[] = "Bonjour";
    // sizeof counts the closing NUL, so the text is stored with its terminator.
    f.insert(f.end(), bonjour, bonjour + sizeof bonjour);
    // The pointer is taken only after the last insert, because growing the vector may move its
    // bytes. own_nls keeps them alive for the frame.
    frame.nls = f.data();
    frame.nls_size = f.size();
  }
  // The length goes both ways: the caller's value is passed in, and what get_text_item leaves
  // there is kept in last_length for the test to check.
  std::string item(int n, int length_in = -1) {
    int length = length_in;
    const char *s = kor::get_text_item(n, &length);
    last_length = length;
    return s;
  }
  int hello = 0, world = 0, long_item = 0, last_length = 0;
  uint32_t t = 0;
  Chain push;
};

TEST_F(TextItems, TableTextsWithTheirLength) {
  load();
  EXPECT_EQ(item(hello), "Hello");
  EXPECT_EQ(last_length, 5);
  EXPECT_EQ(item(world), "World");
  EXPECT_EQ(item(long_item, 300), std::string(300, 'L'));
  EXPECT_EQ(last_length, 300);  // length byte 0: the caller's length stands
  EXPECT_EQ(item(long_item, 999), std::string(300, 'L'));
  EXPECT_EQ(last_length, 300);  // never beyond the text
  EXPECT_FALSE(execute(push.first).ended);
  EXPECT_EQ(text(t), "Hello   ");
}

TEST_F(TextItems, NlsTranslationsAndUntranslatedItems) {
  load();
  use_nls();
  EXPECT_EQ(item(hello), "Bonjour");
  EXPECT_EQ(last_length, 7);
  EXPECT_EQ(item(world), "World");  // offset 0 in the NLS file
  EXPECT_EQ(last_length, 5);
  EXPECT_FALSE(execute(push.first).ended);
  EXPECT_EQ(text(t), "Bonjour ");
}

TEST_F(TextItems, ItemNumbersOutsideTheTableEndTheRun) {
  load();
  int count = static_cast<int>(frame.table.head(ot::header::text_item_count));
  // Both 0 and count are refused, so the usable numbers run from 1 to count - 1; the count
  // includes the unused entry 0.
  for (int n : {0, count, -1, count + 5}) {
    services.screen.calls.clear();
    // run() hands back the end of the program as a value, which lets the loop go on to the next
    // number.
    Ended e = run([&] { item(n); });
    EXPECT_TRUE(e.ended) << n;
    EXPECT_EQ(e.code, -1);
    EXPECT_NE(last_shown().find("Internal error: illegal text item number"), std::string::npos) << n;
  }
}

}  // namespace

}  // namespace exec_test
