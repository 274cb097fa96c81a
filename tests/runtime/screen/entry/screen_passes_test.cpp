// The walks that put a screen on its window, in the screen model: the
// prompt pass (plain prompts, long ones, check-box labels, column titles
// of a REVIEW screen, the columns of a DATA-GRID screen, added items),
// the data pass and its results, and the review area with its entries.
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;
namespace E = rc::display_element;

struct Passes : EntryTest {
  // The start row is 1-based and lines is the height of one entry: with start 5 and 2 lines, entry
  // 0 begins at 0-based row 4 and entry 1 at row 6.
  void review(uint16_t flags, int rows, int lines, int start) {
    b.set(proc, ot::proc::review_flags, flags);
    b.set(proc, ot::proc::review_rows, static_cast<uint32_t>(rows));
    b.set(proc, ot::proc::review_lines, static_cast<uint32_t>(lines));
    b.set(proc, ot::proc::review_start_row, static_cast<uint32_t>(start));
  }
  // Returns the op it was given, so that it can wrap an accept() call whose result is still
  // needed.
  uint32_t titled(uint32_t op, const std::string& title) {
    uint32_t rec = b.get(op, rc::op_accept::record);
    b.set(rec, A::title, literal(title));
    return op;
  }
  // A DISPLAY of a literal in the DETAIL.
  uint32_t display(const std::string& text, uint32_t row, uint32_t column, uint16_t flags,
                   const std::string& title = "", int width = 0) {
    uint32_t e = b.op_alloc(E::display_long);
    b.set(e, E::row, row);
    b.set(e, E::column, column);
    b.set(e, E::value, literal(text));
    // The LONG flag is added to whatever the caller passes, to match the display_long size
    // allocated above.
    b.set(e, E::flags, flags | E::LONG);
    b.set(e, E::width, static_cast<uint32_t>(width));
    b.set(e, E::type, static_cast<uint32_t>(width));
    if (!title.empty()) b.set(e, E::title, literal(title));
    uint32_t op = b.add_op(detail, rc::DISPLAY);
    b.set(op, rc::op_display::element, e);
    return op;
  }
};

// Fields are placed with 1-based coordinates and looked up with 0-based ones. The field at 4,20
// starts at 0-based column 19; one blank column and 4 letters before it put the prompt at 19 - 1 -
// 4 = 14.
TEST_F(Passes, PromptEndsOneColumnBeforeItsField) {
  uint32_t name = b.add_field("name", 10, 'A');
  titled(accept(name, 4, 20), "Name");
  titled(accept(name, 6, 10), "Customer name");
  kor::model_window *w = ready();
  kor::display_prompts(proc);
  kor::display_object *p = at(w, kor::OBJ_TEXT, 3, 14);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 4);
  EXPECT_EQ(p->flags, 0x20010u);  // a right-aligned background text
  EXPECT_EQ(text_of(p), "Name");
  // The 13 letters would have to start at 9 - 1 - 13 = -5, so the prompt starts at column 0
  // instead and keeps columns 0 to 7. Just the width is cut; the object still holds the whole
  // text.
  kor::display_object *l = at(w, kor::OBJ_TEXT, 5, 0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->width, 8);  // cut one column before the field at 9
  EXPECT_EQ(text_of(l), "Customer name");
}

TEST_F(Passes, CheckBoxPromptBecomesItsLabel) {
  uint32_t paid = b.add_field("paid", exec_test::kNum, 'N');
  uint32_t rec = 0;
  check_box(paid, 3, 5, &rec);
  b.set(rec, rc::check_box_record::title, literal("A&B"));
  kor::model_window *w = ready();
  kor::display_prompts(proc);
  kor::display_object *c = at(w, kor::OBJ_CHECK, 2, 4);
  ASSERT_TRUE(c);
  // The ampersand of the title is doubled in the label. The title goes into the check box object
  // itself, so the pass makes no separate text.
  EXPECT_EQ(text_of(c), "A&&B");
  EXPECT_EQ(count(w, kor::OBJ_TEXT), 0);
}

// Start row 8 is 0-based row 7, so the titles belong on row 6. Each starts at its field's own
// column, unlike an ordinary prompt, which ends before the field.
TEST_F(Passes, ReviewScreenPromptsAreColumnTitlesAboveTheArea) {
  review(ot::proc::review, 5, 1, 8);
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  titled(accept(name, 8, 1, A::DETAIL), "Name");
  titled(accept(qty, 8, 20, A::DETAIL), "Qty");
  display("x", 8, 40, E::IN_BODY);  // a DETAIL display, for the column stops
  kor::model_window *w = ready();
  kor::display_object *area = kor::create_review_area(proc);
  ASSERT_TRUE(area);
  EXPECT_EQ(area->type, kor::OBJ_REGION);
  EXPECT_EQ(area->row, 7);
  EXPECT_EQ(area->height, 5);
  EXPECT_EQ(area->flags, 2u);  // sunken
  EXPECT_EQ(area->id, 1u);     // screen number 0 + 1
  // Column stops at each DETAIL item but column 0.
  ASSERT_GE(area->aux.size(), 7u);
  // The stops follow four other values in aux, hence the size check before the slice. Items at
  // columns 1, 20 and 40 are 0, 19 and 39 in 0-based terms; 0 gets no stop, and a 0 ends the list.
  std::vector<int> stops(area->aux.begin() + 4, area->aux.begin() + 7);
  EXPECT_EQ(stops, (std::vector<int>{19, 39, 0}));
  kor::display_prompts(proc);
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 6, 0)), "Name");
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 6, 19)), "Qty");
}

TEST_F(Passes, DataGridColumnsAreMadeByThePromptPass) {
  review(ot::proc::review | ot::proc::data_grid | 0x0020, 5, 1, 8);
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t op = titled(accept(qty, 8, 3, A::DETAIL), "Qty");
  b.set(b.get(op, rc::op_accept::record), A::help, literal("How many"));
  display("Status", 8, 30, E::IN_BODY, "State");
  // The query selects qty, which is what the 0x80000 flag on its column is checked against below.
  uint32_t select = b.add_select(ot::select_rec::screen_query);
  b.add_select_field(select, qty, 0, 0);
  b.set(proc, ot::proc::select, select);
  kor::model_window *w = ready();
  kor::display_object *grid = kor::create_review_area(proc);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->type, kor::OBJ_GRID);
  // One row more than the 5 review rows. The grid also starts out hidden, and stays so until the
  // prompt pass has given it its columns.
  EXPECT_EQ(grid->height, 6);
  EXPECT_EQ(grid->flags, kor::DF_HIDDEN | kor::DF_NO_FRAME);
  kor::display_prompts(proc);
  EXPECT_FALSE(grid->flags & kor::DF_HIDDEN);
  // Columns are found by the 0-based screen column of their item: 2 for the ACCEPT at column 3, 29
  // for the DISPLAY at column 30.
  kor::display_object *c = kor::find_grid_column(w, 1, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(text_of(c), "Qty");
  EXPECT_EQ(c->help_line, "How many");  // its own help, not its title
  EXPECT_TRUE(c->flags & 0x80000);      // a program field the query selects
  EXPECT_TRUE(c->flags & kor::DF_RIGHT);
  kor::display_object *s = kor::find_grid_column(w, 1, 29);
  ASSERT_TRUE(s);
  EXPECT_EQ(text_of(s), "State");
  // Six is the length of the value "Status"; the title "State" has just five letters.
  EXPECT_EQ(s->width, 6);  // measured: compiled width 0
  EXPECT_TRUE(s->flags & kor::DF_DISABLED);
  // The titles live in the grid columns, so none is drawn as a text object as on a plain REVIEW
  // screen.
  EXPECT_EQ(count(w, kor::OBJ_TEXT), 0);
}

TEST_F(Passes, AddedItemWithThePromptAttributeShowsInThePromptPassOnly) {
  kor::model_window *w = ready(
      "accept\n{\nadd = true\ntext = Extra\nattr = prompt\ncoordinate = 9,30\n}\n"
      "display\n{\nadd = true\ntext = Later\ncoordinate = 10,30\n}\n");
  kor::display_prompts(proc);
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 8, 29)), "Extra");
  EXPECT_EQ(at(w, kor::OBJ_TEXT, 9, 29), nullptr);
  // Without this the "Extra" left by the prompt pass would still be found, and the check that the
  // data pass does not draw it would fail.
  kor::clear_window(w);
  kor::custom_display_added(kor::output_custom_list(), kor::PASS_DATA);
  EXPECT_EQ(at(w, kor::OBJ_TEXT, 8, 29), nullptr);
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 9, 29)), "Later");
}

TEST_F(Passes, DataPassShowsValuesAndReturnsHowItEnded) {
  uint32_t name = b.add_field("name", 10, 'A');
  uint32_t op = accept(name, 4, 20);
  // ON ERROR statements after the ACCEPT: shown, and the walk goes on after them.
  uint32_t last = b.add_assign(detail, name, literal("Oops"));
  // The record points at the last ON ERROR statement, so the walk can resume with the op that
  // follows it, here the ACCEPT of qty.
  b.set(op, rc::op_accept::on_error, last);
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  accept(qty, 5, 20);
  b.add_op(detail, rc::EXIT);
  accept(name, 6, 20);
  // These one-op chains stand apart from the DETAIL, so that each way of ending can be walked by
  // itself.
  Chain broken, continued;
  b.add_op(broken, rc::BREAK);
  b.add_op(continued, rc::CONTINUE);
  uint32_t plain = literal("x");
  kor::model_window *w = ready();
  // The values are stored once the screen is ready and before the walk, which puts the current
  // contents into the fields.
  set_text(name, "Smith");
  set_number(qty, 42);
  int result = 0;
  // The result comes back through the captured variable, so it means something only if the run was
  // not ended early; that is asserted first.
  exec_test::Ended e = run([&] { result = kor::display_op_list(proc, detail.first); });
  ASSERT_FALSE(e.ended) << error_log();
  EXPECT_EQ(result, rc::EXIT);
  EXPECT_EQ(text_of(at(w, kor::OBJ_FIELD, 3, 19)), "Smith");
  kor::display_object *q = at(w, kor::OBJ_FIELD, 4, 19);
  ASSERT_TRUE(q);
  // The number is searched for rather than compared whole, so padding around it does not matter.
  EXPECT_NE(text_of(q).find("42"), std::string::npos) << text_of(q);
  EXPECT_EQ(at(w, kor::OBJ_FIELD, 5, 19), nullptr);  // after the EXIT
  EXPECT_EQ(kor::display_op_list(proc, broken.first), rc::BREAK);
  EXPECT_EQ(kor::display_op_list(proc, continued.first), rc::CONTINUE);
  // A chain without EXIT, BREAK or CONTINUE gives 0.
  EXPECT_EQ(kor::display_op_list(proc, plain), 0);
}

TEST_F(Passes, ReviewEntriesOpenAndClose) {
  review(ot::proc::review, 3, 2, 5);
  kor::model_window *w = ready();
  kor::create_review_area(proc);
  kor::print_text_at(w, 0, 4, 2, "first", 5);   // entry 0
  kor::print_text_at(w, 0, 6, 2, "second", 6);  // entry 1
  // Opening an entry moves the ones from there on down by a whole entry, 2 rows: "first" goes from
  // 4 to 6 and "second" from 6 to 8, which leaves row 4 empty. The area has room for this, as its
  // 3 entries cover rows 4 to 9.
  kor::review_insert_entry(proc, false);
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 6, 2)), "first");
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 8, 2)), "second");
  EXPECT_EQ(at(w, kor::OBJ_TEXT, 4, 2), nullptr);
  // The delete works on the current entry. Entry 1 now holds "first" at row 6, so removing it
  // brings "second" up from row 8 to row 6.
  top.review_entry = 1;
  kor::review_delete_entry(proc);
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 6, 2)), "second");
}

}  // namespace
