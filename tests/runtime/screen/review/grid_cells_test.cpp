// Field entry on a DATA-GRID screen: a DETAIL field is entered in its
// column's cell on the current review row; a field outside the grid is
// entered as an edit of its own.
#include "tests/runtime/screen/entry/entry_fixture.h"

#include "runtime/screen/review/review.h"

namespace {

using namespace entry_test;

// Cell entries recorded as "cell <column id> <row>"; each gives the next typed text.
struct CellBridge : RecordingBridge {
  int gui_accept_cell(kor::display_object *c, int row, char *buffer, int length, int) override {
    record("cell " + std::to_string(c->id) + " " + std::to_string(row));
    if (typed.empty()) return -1;
    std::snprintf(buffer, length + 1, "%s", typed.front().c_str());
    typed.erase(typed.begin());
    return static_cast<int>(std::strlen(buffer));
  }
};

struct GridCells : EntryTest {
  CellBridge cells;
  uint32_t qty = 0, note = 0, inside = 0, outside = 0;
  void SetUp() override {
    EntryTest::SetUp();
    b.set(proc, ot::proc::review_flags, ot::proc::review | ot::proc::data_grid);
    b.set(proc, ot::proc::review_rows, 5);
    b.set(proc, ot::proc::review_lines, 1);
    b.set(proc, ot::proc::review_start_row, 8);
    qty = b.add_field("qty", exec_test::kNum, 'N');
    note = b.add_field("note", 8, 'A');
    inside = accept(qty, 8, 3, A::DETAIL);
    b.set(b.get(inside, rc::op_accept::record), A::title, literal("Qty"));
    outside = accept(note, 2, 3);
    uint32_t select = b.add_select(ot::select_rec::screen_query);
    b.add_select_field(select, qty, 0, 0);
    b.set(proc, ot::proc::select, select);
    ready();
    kor::set_bridge(&cells);
    kor::create_review_area(proc);
    kor::display_prompts(proc);
    top.flags |= kor::SF_OWN_LIST;  // the screen's own body runs
    kor::reset_review_cache();
  }
  // The record of an entry in the Qty column's cell on a grid row.
  std::string cell(int row) {
    return "cell " + std::to_string(kor::grid_cell_column(decode(inside))->id) + " " +
           std::to_string(row);
  }
  void TearDown() override {
    kor::set_bridge(&bridge);
    EntryTest::TearDown();
  }
};

TEST_F(GridCells, DetailFieldIsEnteredInItsCellOnTheCurrentRow) {
  top.review_entry = 2;
  cells.typed = {"42"};
  EXPECT_EQ(kor::enter_field(decode(inside), 2, false, false, false), 1);
  EXPECT_EQ(cells.count(cell(3)), 1);
  EXPECT_EQ(cells.count("edit"), 0);
  EXPECT_EQ(number(qty), 42);
}

TEST_F(GridCells, RefusedCellTextIsEnteredAgainInTheCell) {
  top.review_entry = 0;
  cells.typed = {"12a", "7"};
  EXPECT_EQ(kor::enter_field(decode(inside), 2, false, false, false), 1);
  EXPECT_EQ(cells.count(cell(1)), 2);
  EXPECT_EQ(number(qty), 7);
}

TEST_F(GridCells, FieldOutsideTheGridIsAnEditOfItsOwn) {
  EXPECT_EQ(kor::grid_cell_column(decode(outside)), nullptr);
  EXPECT_NE(kor::grid_cell_column(decode(inside)), nullptr);
  cells.keys = {1};
  cells.typed = {"memo"};
  kor::enter_field(decode(outside), 2, false, false, false);
  EXPECT_EQ(cells.count("cell"), 0);
  EXPECT_EQ(cells.count("edit 1,2"), 1);
}

}  // namespace
