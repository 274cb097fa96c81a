// Moving by screen position over built screens: reading order with
// wrap-around, the nearest column up and down, options that move only
// within their column, clicks, and fields that cannot be reached.
#include "runtime/screen/keys.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;
namespace O = rc::option_record;

// Fields a, b2 and c share row 5 and d stands alone on row 7, left of them, so one layout covers
// moves along a row, between rows and round the end.
struct Navigation : EntryTest {
  uint32_t a = 0, b2 = 0, c = 0, d = 0;  // (5,10) (5,30) (5,50) (7,5)
  uint32_t name = 0;

  // All four ACCEPTs take the same data item, so the tests tell them apart by the op that accept()
  // returns.
  void fields() {
    name = b.add_field("name", 10, 'A');
    a = accept(name, 5, 10);
    b2 = accept(name, 5, 30);
    c = accept(name, 5, 50);
    d = accept(name, 7, 5);
  }
  uint32_t option(uint32_t row, uint32_t column) {
    uint32_t r = b.op_alloc(O::size);
    b.set(r, O::row, row);
    b.set(r, O::column, column);
    uint32_t op = b.add_op(detail, rc::OPTION);
    b.set(op, rc::op_option::record, r);
    b.set(op, rc::op_option::length, O::size);
    return op;
  }
};

TEST_F(Navigation, ReadingOrderWithWrapAround) {
  fields();
  ready();
  uint32_t chain = detail.first;
  struct Case {
    // From d at column 5, up and down both reach row 5, the one other row, where a at column 10 is
    // nearest: 5 columns off, against 25 for b2 and 45 for c.
    uint32_t from, right, left, up, down;
  } cases[] = {
      {a, b2, d, d, d},
      {b2, c, a, d, d},
      {c, d, b2, d, d},
      {d, a, c, a, a},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(kor::move_right(chain, k.from, rc::ACCEPT), k.right) << k.from;
    EXPECT_EQ(kor::move_left(chain, k.from, rc::ACCEPT), k.left) << k.from;
    EXPECT_EQ(kor::move_up(chain, k.from, rc::ACCEPT), k.up) << k.from;
    EXPECT_EQ(kor::move_down(chain, k.from, rc::ACCEPT), k.down) << k.from;
  }
}

TEST_F(Navigation, UnreachableFieldsAreNeverCandidates) {
  fields();
  uint32_t hidden_rec = 0;
  Chain when;
  // The WHEN condition is the constant 0, so it is false on every evaluation.
  b.add_number(when, 0);
  uint32_t hidden = accept(name, 5, 40, 0, &hidden_rec);
  b.set(hidden_rec, A::when, when.first);
  // Both extra fields stand between b2 at column 30 and c at 50, so a move that failed to skip
  // either would stop there.
  uint32_t fixed = accept(name, 5, 45, A::READ_ONLY | A::OPTIONAL);
  ready();
  EXPECT_EQ(kor::move_right(detail.first, b2, rc::ACCEPT), c);
  EXPECT_EQ(kor::move_left(detail.first, c, rc::ACCEPT), b2);
  // Nor by a click on its cells or its id.
  kor::input_state& in = kor::input();
  in.click_id = 0;
  in.click_row = 4;
  // 0-based column 41 lies within the hidden field's cells, 39 to 48, and beyond b2's, which end
  // at 38.
  in.click_column = 41;
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), 0u);
  in.click_id = decode(hidden).op_offset;
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), 0u);
  in = kor::input_state{};
  (void)fixed;
}

TEST_F(Navigation, OptionsMoveOnlyWithinTheirColumn) {
  // The option at column 40 stands on row 4, between the two at column 10, so moving down by row
  // alone would land on it. Being alone in its column, it is its own neighbour.
  uint32_t top_one = option(3, 10), below = option(5, 10), aside = option(4, 40);
  ready();
  EXPECT_EQ(kor::move_down(detail.first, top_one, rc::OPTION), below);
  EXPECT_EQ(kor::move_down(detail.first, below, rc::OPTION), top_one);
  EXPECT_EQ(kor::move_up(detail.first, below, rc::OPTION), top_one);
  EXPECT_EQ(kor::move_up(detail.first, aside, rc::OPTION), aside);
  EXPECT_EQ(kor::first_option(detail.first), top_one);
}

TEST_F(Navigation, ClickOnAFieldsCells) {
  fields();
  ready();
  // This is a reference to state that field_at_click() reads without being passed it, so the test
  // resets it at the end.
  kor::input_state& in = kor::input();
  in.click_id = 0;
  in.click_row = 4;  // 0-based: screen row 5
  in.click_column = 29;
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), b2);
  in.click_column = 38;  // the field's last column
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), b2);
  in.click_column = 39;  // one past its end
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), 0u);
  in.click_id = decode(d).op_offset;  // by id wins wherever the click was
  EXPECT_EQ(kor::field_at_click(proc, detail.first, 0, rc::ACCEPT), d);
  in = kor::input_state{};
}

}  // namespace
