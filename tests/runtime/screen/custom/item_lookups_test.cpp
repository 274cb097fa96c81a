// Lookups by the items of a built operations table: a field's name with
// its literal subscript, DISPLAY elements by tag, field, literal text and
// place, ACCEPTs (a READ-ONLY one falling back to display nodes), OPTIONs
// and literal message texts.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/custom/custom.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace E = rc::display_element;
using Chain = kor_test::OptabBuilder::Chain;

// Holds the parsed customisations as the pair lists and path, which parse and free_screen_custom
// take together. The helpers below build items with b and return their table offsets. Each test
// builds its items first, then calls loaded(), and only then looks anything up.
struct ItemLookups : exec_test::ExecTest {
  kor::custom_list *lists = nullptr;
  std::string path;
  uint32_t amount = 0, name = 0;

  void SetUp() override {
    ExecTest::SetUp();
    b.add_proc("main", ot::proc::PROCEDURE);
    amount = b.add_field("amount", exec_test::kNum, 'N', 5);
    name = b.add_field("name", 20, 'A');
  }
  void TearDown() override {
    // The parsed lists go first, while the base fixture is still set up.
    kor::free_screen_custom({lists, path});
    ExecTest::TearDown();
  }
  // Wraps the entries in one block for screen "s", the name that list() asks for. Each entry must
  // bring its own kind line and braces.
  void parse(const std::string& entries) {
    kor::parse_custom_text({lists, path}, "/q/p.qvd", ("screen s\n{\n" + entries + "}\n").c_str());
  }
  kor::custom_list *list() { return kor::find_custom_screen(lists, "s"); }
  // Closes the building phase: loads the table and makes frame the current program, since the
  // lookups get bare offsets and no program argument.
  void loaded() {
    load();
    kor::set_program(&frame);
  }
  // A DISPLAY element (long when tag is given) of the value chain.
  uint32_t element(uint32_t value, uint32_t row, uint32_t column, uint32_t tag = 0) {
    // Only the long form has room for a tag, so an untagged element is allocated at the plain size
    // and gets neither flags nor tag.
    uint32_t e = b.op_alloc(tag ? E::display_long : E::size);
    b.set(e, E::row, row);
    b.set(e, E::column, column);
    b.set(e, E::value, value);
    if (tag) {
      b.set(e, E::flags, E::LONG);
      b.set(e, E::tag, tag);
    }
    return e;
  }
  // Returns the offset of the chain's first operation, the form in which elements and field pushes
  // refer to a value.
  uint32_t subscript(double n) {
    Chain c;
    b.add_number(c, n);
    return c.first;
  }
  // A sub of 0 pushes the field without a subscript.
  uint32_t push(uint32_t field, uint32_t sub = 0) {
    Chain c;
    b.add_field_push(c, field, sub);
    return c.first;
  }
  uint32_t literal(const std::string& text) {
    Chain c;
    b.add_alpha_literal(c, text);
    return c.first;
  }
  uint32_t accept(uint32_t field, uint32_t row, uint32_t column, uint16_t flags, uint16_t tag) {
    namespace A = rc::accept_record;
    uint32_t rec = b.op_alloc(A::size);
    b.set(rec, A::row, row);
    b.set(rec, A::column, column);
    b.set(rec, A::field, field);
    b.set(rec, A::entry_flags, flags);
    b.set(rec, A::tag, tag);
    Chain c;
    uint32_t op = b.add_op(c, rc::ACCEPT);
    b.set(op, rc::op_accept::record, rec);
    // The length tells how much of the record counts. Without a tag it stops at min_size, although
    // the full size was allocated and a tag of 0 stored.
    b.set(op, rc::op_accept::length, tag ? A::size : A::min_size);
    return op;
  }
};

TEST_F(ItemLookups, FieldNamesWithLiteralSubscripts) {
  // The second subscript is a field push, so its value would only be known when the program runs.
  uint32_t three = subscript(3), expr = push(amount);
  loaded();
  EXPECT_EQ(kor::custom_field_name(amount, 0), "amount");
  EXPECT_EQ(kor::custom_field_name(amount, three), "amount[3]");
  EXPECT_EQ(kor::custom_field_name(amount, expr), "");  // not a literal: no name
}

TEST_F(ItemLookups, DisplayElementKeys) {
  // One entry for each kind of key. The first four elements below all stand at 4,9, so the last
  // entry would match each of them if a stronger key did not win.
  parse("display\n{\ntag = 7\ntext = by tag\n}\n"
        "display\n{\nname = amount[2]\ntext = by name\n}\n"
        "display\n{\norig_text = Total:\ntext = by text\n}\n"
        "display\n{\norig_coordinate = 4,9\ntext = by place\n}\n");
  // Three keys fit here: tag 7, the name amount[2] and the place 4,9. The tag decides.
  uint32_t by_tag = element(push(amount, subscript(2)), 4, 9, 7);
  uint32_t by_name = element(push(amount, subscript(2)), 4, 9);
  uint32_t by_text = element(literal("Total:"), 4, 9);
  // No entry is called "name", so the lookup goes on to the coordinates.
  uint32_t by_place = element(push(name), 4, 9);
  // The high bit 0x800000 marks the row as the offset of an expression, so no fixed place is
  // known.
  uint32_t expression_place = element(push(name), 0x800000 | push(amount), 9);
  loaded();
  auto text = [&](uint32_t e) {
    kor::custom_node *n = kor::find_custom_display(list(), e);
    return n ? n->text : std::string("none");
  };
  EXPECT_EQ(text(by_tag), "by tag");
  EXPECT_EQ(text(by_name), "by name");
  EXPECT_EQ(text(by_text), "by text");
  EXPECT_EQ(text(by_place), "by place");
  EXPECT_EQ(text(expression_place), "none");  // a row that is an expression counts as 0
}

TEST_F(ItemLookups, AcceptsAndReadOnlyFallback) {
  parse("accept\n{\nname = name\ndefault = x\n}\n"
        "accept\n{\ntag = 9\ndefault = tagged\n}\n"
        "display\n{\norig_coordinate = 6,2\ntext = shown\n}\n");
  uint32_t named = accept(name, 1, 1, 0, 0);
  uint32_t tagged = accept(amount, 3, 3, 0, 9);
  // Stands at 6,2, where only a display entry exists. An ordinary ACCEPT must not pick that up.
  uint32_t plain = accept(amount, 6, 2, 0, 0);
  // Same field and place as the one before, so the flag alone makes the difference. Another bit is
  // set beside it, so a comparison of the whole word with READ_ONLY would miss it.
  uint32_t read_only = accept(amount, 6, 2, rc::accept_record::READ_ONLY | 1, 0);
  loaded();
  ASSERT_TRUE(kor::find_custom_accept(list(), named));
  EXPECT_EQ(kor::find_custom_accept(list(), named)->default_value, "x");
  ASSERT_TRUE(kor::find_custom_accept(list(), tagged));
  EXPECT_EQ(kor::find_custom_accept(list(), tagged)->default_value, "tagged");
  EXPECT_FALSE(kor::find_custom_accept(list(), plain));
  // The node found here is the display entry at 6,2, as its text shows.
  ASSERT_TRUE(kor::find_custom_accept(list(), read_only));
  EXPECT_EQ(kor::find_custom_accept(list(), read_only)->text, "shown");
}

TEST_F(ItemLookups, OptionsAndMessages) {
  parse("option\n{\norig_text = Print\ntext = Print all\n}\n"
        "option\n{\nname = name\ntext = by field\n}\n"
        "message\n{\norig_text = Saved\ntext = All saved\n}\n");
  // Builds an OPTION operation whose record holds the title, given as the offset of a literal or
  // of a field push.
  auto option = [&](uint32_t title) {
    uint32_t rec = b.op_alloc(rc::option_record::size);
    b.set(rec, rc::option_record::title, title);
    Chain c;
    uint32_t op = b.add_op(c, rc::OPTION);
    b.set(op, rc::op_option::record, rec);
    b.set(op, rc::op_option::length, rc::option_record::size);
    return op;
  };
  uint32_t print = option(literal("Print")), field = option(push(name)), other = option(literal("Quit"));
  uint32_t saved = literal("Saved"), two = 0;
  {
    // Together the two literals spell "Saved", the text of the message entry, but as a chain of
    // two they must not match it.
    Chain c;
    b.add_alpha_literal(c, "Sav");
    b.add_alpha_literal(c, "ed");
    two = c.first;
  }
  loaded();
  ASSERT_TRUE(kor::find_custom_option(list(), print));
  EXPECT_EQ(kor::find_custom_option(list(), print)->text, "Print all");
  ASSERT_TRUE(kor::find_custom_option(list(), field));
  EXPECT_EQ(kor::find_custom_option(list(), field)->text, "by field");
  // "Quit" has no entry, and the lookup gives null instead of some other option.
  EXPECT_FALSE(kor::find_custom_option(list(), other));
  ASSERT_TRUE(kor::find_custom_message_of(list(), saved));
  EXPECT_EQ(kor::find_custom_message_of(list(), saved)->text, "All saved");
  EXPECT_FALSE(kor::find_custom_message_of(list(), two));  // not a single literal
}

}  // namespace
