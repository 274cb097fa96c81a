// display_field over built tables, seen in the screen model: a DETAIL
// item of a REVIEW screen in the current entry, the review colours, the
// follow-on position, measuring, suppression by a customisation node, and
// a long alpha value.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/statements/display.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

namespace ot = kor::optab;
namespace E = kor::oprec::display_element;

// The field-entry fixture, its window made by ready().
struct DisplayField : entry_test::EntryTest {
  uint32_t element(const std::string& text, uint32_t row, uint32_t column, uint16_t flags = 0) {
    uint32_t e = b.op_alloc(E::display_long);
    b.set(e, E::row, row);
    b.set(e, E::column, column);
    b.set(e, E::value, literal(text));
    b.set(e, E::flags, flags | E::LONG);
    return e;
  }
  static const kor::display_object *only(const kor::model_window *w) {
    return w->oldest && w->oldest == w->newest ? w->oldest : nullptr;
  }
  // An object's text as it stands, its blanks kept.
  static std::string text_of(const kor::display_object *o) {
    return o && o->control ? *static_cast<const std::string *>(o->control) : "";
  }
};

TEST_F(DisplayField, DetailItemOfAReviewScreenTakesTheCurrentEntry) {
  b.set(proc, ot::proc::review_flags, ot::proc::review);
  b.set(proc, ot::proc::review_rows, 4);
  b.set(proc, ot::proc::review_lines, 3);
  b.set(proc, ot::proc::review_start_row, 6);
  b.set(proc, ot::proc::review_foreground, 0x801F);
  uint32_t e = element("Item", 6, 5, E::IN_BODY);
  kor::model_window *w = ready();
  top.flags = kor::SF_OWN_LIST;
  top.review_entry = 2;
  top.row_offset = 1;
  EXPECT_EQ(kor::display_field(proc, e, false, false), 4);
  const kor::display_object *o = only(w);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->row, 12);  // row 13 on the screen: 6 + 3 x 2 + the origin, 0-based
  EXPECT_EQ(o->column, 4);
  EXPECT_EQ(o->flags, kor::DF_LOOSE);  // a review item: loose, not framed
  EXPECT_EQ(o->foreground, 0x801F);    // the review area's colour
  EXPECT_EQ(kor::display_follow_on().last_row, 13);
}

TEST_F(DisplayField, FollowOnMeasuringAndSuppression) {
  uint32_t first = element("First", 3, 10), second = element("Next", 0, 0);
  uint32_t hidden = element("Hidden", 5, 1), gone = element("Gone", 6, 1);
  kor::model_window *w = ready("display\n{\norig_text = Hidden\nsuppress = true\n}\n");
  EXPECT_EQ(kor::display_field(proc, gone, false, true), 4);  // measured, nothing shown
  EXPECT_EQ(w->oldest, nullptr);
  EXPECT_EQ(kor::display_field(proc, hidden, false, false), 0);
  EXPECT_EQ(w->oldest, nullptr);
  kor::display_field(proc, first, false, false);
  kor::display_field(proc, second, false, false);
  ASSERT_TRUE(w->newest);
  EXPECT_EQ(w->newest->row, 2);
  EXPECT_EQ(w->newest->column, 14);  // column 10 + 5, 0-based
  EXPECT_EQ(text_of(w->newest), "Next");
}

TEST_F(DisplayField, LongValueAndPlaceOutsideTheWindow) {
  uint32_t e = element(std::string(2000, 'x'), 2, 1), out = element("far", 40, 1);
  kor::model_window *w = ready();
  kor::display_field(proc, out, false, false);
  EXPECT_EQ(w->oldest, nullptr);
  kor::display_field(proc, e, false, false);
  const kor::display_object *o = only(w);
  ASSERT_TRUE(o);
  EXPECT_EQ(text_of(o).size(), 1024u);
  EXPECT_EQ(o->width, 80);  // cut at the window's edge
}

TEST_F(DisplayField, BrokenRecordsEndTheRunWithTheTableError) {
  uint32_t bad_value = element("x", 2, 1);
  ready();
  // The value chain points past the table; a long element runs past its end.
  frame.own_ops[bad_value + E::value.at] = 0x7F;
  exec_test::Ended e = run([&] { kor::display_field(proc, bad_value, false, false); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(said().find("Internal error in operations table"), std::string::npos) << said();
  e = run([&] { kor::display_field(proc, frame.table.ops_length() - 4, false, false); });
  EXPECT_TRUE(e.ended);
}

}  // namespace
