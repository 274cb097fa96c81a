// Accept descriptors over built records: short and long records, the
// customisation's read-only and suppress, a computed picture of the
// wrong kind, radio buttons placed by their group, a DETAIL field of a
// review screen, the labels, and the broken invariants that end the run.
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;

// These tests look at descriptors and labels without drawing a field: each lays out records, calls
// ready() and compares what get_acc or eval_label gives with the bytes it put in.
struct Descriptors : EntryTest {};

TEST_F(Descriptors, ShortRecordReadsItsMissingTailAsZero) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t rec = 0;
  // The record is allocated at full size but the operation gives A::min_size as its length, which
  // leaves a tail in memory that the decoder must not take over.
  uint32_t op = accept(qty, 4, 20, 0, &rec, A::min_size);
  // What lies beyond the stored bytes is another record's, never this one's.
  for (std::size_t i = A::min_size; i < A::size; ++i) b.op_bytes(rec)[i] = 0xEE;
  ready();
  kor::accept_desc d = decode(op);
  EXPECT_EQ(d.row, 4);
  EXPECT_EQ(d.column, 20);
  EXPECT_EQ(d.width, 13);
  EXPECT_EQ(d.help_line(), nullptr);
  EXPECT_EQ(d.foreground, 0);
  EXPECT_EQ(d.background, 0);
  EXPECT_EQ(d.scale, 0);
  EXPECT_FALSE(d.has_picture);
  for (ot::Field f : {A::allowed, A::disallowed, A::when, A::on_keys, A::look_up, A::help_screen})
    EXPECT_EQ(kor::desc_get(d, f), 0u) << f.at;
  // A field with no customisation block points to the shared empty node, not to null.
  EXPECT_EQ(d.custom, kor::empty_custom_node());
  // Two offsets are kept apart: the record's, which also serves as the id of the display object,
  // and the operation's.
  EXPECT_EQ(d.op_offset, rec);
  EXPECT_EQ(d.operation, op);
}

TEST_F(Descriptors, LongRecordCopiesOnly89Bytes) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t rec = 0;
  uint32_t op = accept(qty, 4, 20, 0, &rec, 120);
  // scale is the last of the 89 bytes, index 88, so it shows that the copy reaches the end. 150
  // also needs an unsigned read: as a signed byte it would be -106.
  b.set(rec, A::scale, 150);
  // The excess is 120 - 89 = 31 bytes, filled below with a pattern that would show up if it were
  // copied.
  uint32_t after = b.op_alloc(31);  // the bytes a length of 120 would run into
  std::memset(b.op_bytes(after), 0xEE, 31);
  ready();
  kor::accept_desc d = decode(op);
  EXPECT_EQ(d.scale, 150);
  EXPECT_EQ(sizeof d.record, 89u);
  EXPECT_EQ(d.record[88], 150);
}

TEST_F(Descriptors, CustomisationDecidesReadOnlyAndSuppress) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t q = accept(qty, 4, 20);
  uint32_t n = accept(name, 5, 20, A::SUPPRESS | A::OPTIONAL);
  ready("accept\n{\nname = qty\nreadonly = true\n}\naccept\n{\nname = name\nhelpline = Who\n}\n");
  kor::accept_desc d = decode(q);
  // The operation was built with neither flag: readonly in the customisation sets READ_ONLY and
  // OPTIONAL together.
  EXPECT_TRUE(d.flags & A::READ_ONLY);
  EXPECT_TRUE(d.flags & A::OPTIONAL);
  EXPECT_NE(d.custom, kor::empty_custom_node());
  kor::accept_desc e = decode(n);
  EXPECT_FALSE(e.flags & A::SUPPRESS);  // the node has no suppress: enterable
  ASSERT_TRUE(e.help_line());
  EXPECT_STREQ(e.help_line(), "Who");
}

TEST_F(Descriptors, ComputedPictureOfTheWrongKindIsDropped) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t rec = 0, rec2 = 0;
  uint32_t op = accept(qty, 4, 20, 0, &rec);
  // The bit marks the offset as an expression to evaluate. X(5) is an alpha picture on a numeric
  // field, so the type and the width of 13 stay as they were.
  b.set(rec, A::picture, literal("X(5)") | ot::operand_expr_bit);
  uint32_t op2 = accept(qty, 5, 20, 0, &rec2);
  b.set(rec2, A::picture, literal("ZZ9.99") | ot::operand_expr_bit);
  ready();
  kor::accept_desc d = decode(op);
  EXPECT_EQ(d.type, static_cast<int16_t>(exec_test::kNum));
  EXPECT_EQ(d.width, 13);
  EXPECT_FALSE(d.has_picture);
  kor::accept_desc e = decode(op2);  // a numeric picture is taken
  EXPECT_TRUE(e.has_picture);
  // ZZ9.99 has six characters, and that replaces the record's width of 13.
  EXPECT_EQ(e.width, 6);
  EXPECT_FALSE(decode(op2, false).has_picture);  // not without the texts
}

TEST_F(Descriptors, RadioButtonsFollowTheLastPositionedOne) {
  uint32_t freq = b.add_field("freq", 1, 'A');
  uint32_t g = radio_group(freq);
  uint32_t first = radio_button(g, 6, 12, literal("D"));
  b.add_op(detail, rc::STMT_HEADER);  // headers between buttons are passed over
  uint32_t second = radio_button(g, 0, 0, literal("W"));
  uint32_t third = radio_button(g, 0, 0, literal("M"));
  ready();
  // The offset moves the placed button to 6 + 1 = 7. The buttons at 0,0 count on from that result,
  // 8 and 9, so the offset must not be added to them a second time.
  top.row_offset = 1;
  kor::accept_desc a = decode(first), d2 = decode(second), d3 = decode(third);
  EXPECT_EQ(a.row, 7);
  EXPECT_EQ(d2.row, 8);
  EXPECT_EQ(d3.row, 9);
  EXPECT_EQ(d2.column, 12);
  EXPECT_EQ(d3.column, 12);
  EXPECT_EQ(d3.width, 1);
  EXPECT_TRUE(d3.flags & A::SHOW_VALUE);
  EXPECT_EQ(d3.radio_group, g);
}

TEST_F(Descriptors, DetailFieldOfAReviewScreenLandsOnTheCurrentLine) {
  b.set(proc, ot::proc::review_flags, ot::proc::review);
  b.set(proc, ot::proc::review_rows, 4);
  b.set(proc, ot::proc::review_lines, 2);
  b.set(proc, ot::proc::review_start_row, 6);
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t op = accept(name, 7, 5, A::DETAIL);
  uint32_t header = accept(name, 3, 5);
  ready();
  top.flags = kor::SF_OWN_LIST;
  top.review_entry = 2;
  // An entry takes two lines and the first starts at row 6, so row 7 is an entry's second line.
  // review_entry counts from 0: entry 2 adds 2 * 2 rows, giving 7 + 4 = 11.
  EXPECT_EQ(decode(op).row, 11);     // the second line of the third entry
  EXPECT_EQ(decode(header).row, 3);  // not a DETAIL field: its own row
}

TEST_F(Descriptors, BrokenInvariantsEndTheRun) {
  uint32_t freq = b.add_field("freq", 1, 'A');
  uint32_t display = b.add_op(detail, rc::DISPLAY);
  uint32_t g = radio_group(freq);
  // A button at 0,0 takes its place from an earlier one of its group; as the first button it has
  // none to follow.
  uint32_t lost = radio_button(g, 0, 0, literal("D"));
  ready();
  // A DISPLAY operation is no field to decode, so get_acc ends the run. run() reports that end as
  // a result, which lets the test go on to the second case.
  exec_test::Ended e = run([&] { decode(display); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code & 0xFF, 255);
  std::string log = error_log();
  EXPECT_NE(log.find("MISCELLANEOUS ERROR"), std::string::npos) << log;
  EXPECT_NE(log.find("Internal error in get_acc"), std::string::npos) << log;
  e = run([&] { decode(lost); });
  EXPECT_TRUE(e.ended);
  log = error_log();
  EXPECT_NE(log.find("Internal error in get_rb_acc"), std::string::npos) << log;
}

TEST_F(Descriptors, LabelsFromTextItemsLiteralsAndExpressions) {
  int item = b.add_text("&Quit", 'D');
  Chain text;
  uint32_t t = b.add_op(text, rc::TEXT);
  b.set(t, ot::op_text::item, static_cast<uint32_t>(item));
  b.set(t, ot::op_text::length, 5);
  uint32_t lit = literal("Name");
  uint32_t heading = b.add_field("heading", 8, 'A');
  Chain expr;
  b.add_field_push(expr, heading);
  uint32_t long_one = literal(std::string(600, 'x'));
  ready();
  set_text(heading, "Total");
  EXPECT_STREQ(kor::eval_label(text.first, 0), "&Quit");
  // The ampersand marks the mnemonic and takes no column, so five characters are 4 wide. Padding
  // goes by that width: to reach 8, four blanks are added and the string is 9 characters long.
  EXPECT_EQ(kor::label_width("&Quit"), 4);
  EXPECT_STREQ(kor::eval_label(text.first, 8), "&Quit    ");
  EXPECT_STREQ(kor::eval_label(text.first, 3), "&Quit");  // already wider
  EXPECT_STREQ(kor::eval_label(lit, 0), "Name");
  EXPECT_STREQ(kor::eval_label(expr.first, 0), "Total");
  // A longer label is cut, here from 600 characters to 511.
  EXPECT_EQ(std::string(kor::eval_label(long_one, 0)), std::string(511, 'x'));
  // A doubled ampersand shows as one, hence 3. One before a blank marks no mnemonic and counts as
  // itself, hence 5.
  EXPECT_EQ(kor::label_width("A&&B"), 3);
  EXPECT_EQ(kor::label_width("a & b"), 5);
}

}  // namespace
