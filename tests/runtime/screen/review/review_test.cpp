// The review area kept in step with its query: pages filled forward and
// backward, the last page, a bottom-to-top screen, row marks and cleared
// rows, reselecting, and the reposition menu.
#include "tests/runtime/screen/review/review_fixture.h"

#include "runtime/interp/select/column_filter.h"
#include "runtime/interp/select/grid_requests.h"
#include "runtime/screen/modes/modes.h"

namespace {

using namespace review_test;
using Rows = std::vector<std::string>;

// Drives the review area of a four-row screen whose query reads records R01 to Rn, then checks the
// row texts, the marked row and the record left in the field. The query's position is shared by
// successive calls: each page starts from where the previous one left it, so the order of calls
// within a test decides the expected rows. The menu tests queue keys in the bridge before the menu
// opens and capture its window at the button wait, then check the answer and the flags left on the
// query.
TEST_F(ReviewTest, PagesForwardToTheLastPageWhichThenStays) {
  kor::model_window *w = screen_of(11);
  EXPECT_EQ(kor::page_forward(top, false, false), 0);
  EXPECT_EQ(shown(w), (Rows{"R01", "R02", "R03", "R04"}));
  EXPECT_EQ(marked(w), 3);
  EXPECT_EQ(kor::page_forward(top, false, false), 0);
  EXPECT_EQ(shown(w), (Rows{"R05", "R06", "R07", "R08"}));
  EXPECT_EQ(kor::page_forward(top, false, false), 0);
  // Three records were left: the fourth row is cleared and the third current.
  EXPECT_EQ(shown(w), (Rows{"R09", "R10", "R11", ""}));
  EXPECT_EQ(marked(w), 2);
  EXPECT_EQ(top.review_entry, 2);
  EXPECT_EQ(text(code), "R11 ");
  // With no record left, a further call must change nothing: page, mark and field all stay as they
  // were.
  EXPECT_EQ(kor::page_forward(top, false, false), 0);
  EXPECT_EQ(shown(w), (Rows{"R09", "R10", "R11", ""}));
  EXPECT_EQ(marked(w), 2);
  EXPECT_EQ(text(code), "R11 ");
}

TEST_F(ReviewTest, PagingAroundTheCurrentRecordKeepsItCurrent) {
  kor::model_window *w = screen_of(11);
  run([&] {
    // Six steps from a freshly opened query land on R06, the record that both calls below page
    // around.
    for (int i = 0; i < 6; ++i) kor::sel_get(static_cast<kor::SelQuery *>(top.query), kor::sel_next);
    kor::sel_unload_row(static_cast<kor::SelQuery *>(top.query));
  });
  // Forward around R06: the page begins with it.
  EXPECT_EQ(kor::page_forward(top, true, true), 0);
  EXPECT_EQ(shown(w), (Rows{"R06", "R07", "R08", "R09"}));
  // The mark follows R06 to the top row; a plain forward page would have marked its last filled
  // row.
  EXPECT_EQ(marked(w), 0);
  EXPECT_EQ(text(code), "R06 ");
  // Backward around it: the page ends with it.
  EXPECT_EQ(kor::page_backward(top, true, true), 0);
  EXPECT_EQ(shown(w), (Rows{"R03", "R04", "R05", "R06"}));
  EXPECT_EQ(marked(w), 3);
  EXPECT_EQ(text(code), "R06 ");
}

TEST_F(ReviewTest, BackwardPagesStopAtTheStart) {
  kor::model_window *w = screen_of(6);
  kor::page_forward(top, false, false);
  kor::page_forward(top, false, false);
  EXPECT_EQ(shown(w), (Rows{"R05", "R06", "", ""}));
  // The query stays on R06, the last row shown: the previous page is the
  // four records before it, its top row current.
  kor::page_backward(top, false, false);
  // R05 appears again because the page is counted back from R06, not from the top of the page
  // shown before.
  EXPECT_EQ(shown(w), (Rows{"R02", "R03", "R04", "R05"}));
  EXPECT_EQ(marked(w), 0);
  // One record was left: the rows above it are cleared and it is current.
  kor::page_backward(top, false, false);
  // Only R01 precedes R02. A backward page fills from the bottom row up, so the single record
  // lands in row 3.
  EXPECT_EQ(shown(w), (Rows{"", "", "", "R01"}));
  EXPECT_EQ(marked(w), 3);
  EXPECT_EQ(text(code), "R01 ");
  EXPECT_EQ(model_screen.state().pending_message, "At start");
}

TEST_F(ReviewTest, BottomToTopFillsWithTheQuerySteppedBackward) {
  kor::model_window *w = screen_of(6, ot::proc::review | ot::proc::bottom_to_top);
  // Without this restart the query would begin at R01; with it the first step backward gives R06.
  run([&] { kor::sel_restart(static_cast<kor::SelQuery *>(top.query), false, true, false); });
  EXPECT_EQ(kor::page_forward(top, false, false), 0);
  EXPECT_EQ(shown(w), (Rows{"R06", "R05", "R04", "R03"}));
}

TEST_F(ReviewTest, StepRowsCountsWhatTheFillMustTake) {
  screen_of(6);
  // From a fresh query all four rows can be filled, so the count is 4 and the query has moved to
  // R04.
  EXPECT_EQ(kor::step_rows(top, kor::sel_next, false), 4);
  EXPECT_EQ(text(code), "R04 ");
  // On R04: R05 and R06 are taken, then the end; the fill takes them with R04.
  EXPECT_EQ(kor::step_rows(top, kor::sel_next, true), 3);
  EXPECT_EQ(text(code), "R06 ");
}

TEST_F(ReviewTest, WithoutAQueryNothingMoves) {
  kor::model_window *w = screen_of(3);
  // Only the screen's pointer is dropped. The query opened by screen_of is left to sel_close_all
  // in TearDown.
  top.query = nullptr;
  EXPECT_EQ(kor::page_forward(top, false, false), -1);
  EXPECT_EQ(kor::page_backward(top, true, true), -1);
  EXPECT_EQ(kor::reselect_review(top, 0), 0);
  EXPECT_EQ(shown(w), (Rows{"", "", "", ""}));
}

TEST_F(ReviewTest, ReselectRestartsTheListFromItsStart) {
  kor::model_window *w = screen_of(11);
  kor::page_forward(top, false, false);
  kor::page_forward(top, false, false);
  // Two pages have moved the query to R08; reselecting fills from R01 and marks row 0, not the
  // last row as a forward page does.
  kor::reselect_review(top, 0);
  EXPECT_EQ(shown(w), (Rows{"R01", "R02", "R03", "R04"}));
  EXPECT_EQ(marked(w), 0);
}

TEST_F(ReviewTest, FiltersDropTheirRowsFromThePage) {
  kor::model_window *w = screen_of(11);
  kor::ColumnFilter f;
  f.field = code;
  f.op = kor::filter_in;
  // Four of the eleven records match, exactly one page, so a rejected record that used up a row
  // would show as a gap or a missing R11.
  kor::set_filter_values(f, "R02,R05,R07,R11", kor::FilterCase::as_typed);
  kor::grid_state(top).grid_filters.push_back(f);
  kor::page_forward(top, false, false);
  EXPECT_EQ(shown(w), (Rows{"R02", "R05", "R07", "R11"}));
}

// The reposition menu on a screen with a find mode.
struct RepositionMenu : ReviewTest {
  // The window's size and position, then one entry per button, added at each button wait. It stays
  // empty when nothing is asked.
  std::vector<std::string> seen;
  kor::Reposition choose(std::vector<int> keys, int columns = 80, bool find_mode = true) {
    screen_of(3);
    if (find_mode) top.flags |= kor::SF_HAS_FIND;
    auto *q = static_cast<kor::SelQuery *>(top.query);
    // Set beforehand so that the tests can tell whether the menu cleared it.
    q->flags |= kor::qf_log_restarted;
    model_screen.state().screen_columns = static_cast<int16_t>(columns);
    model_screen.state().screen_rows = 24;
    bridge.keys = keys;
    // The callback stays in the bridge after this method returns, so it may use members such as
    // seen but no locals.
    bridge.on_wait = [&](kor::model_window *w, uint32_t) {
      seen.push_back(std::to_string(w->height) + "x" + std::to_string(w->width) + " at " +
                     std::to_string(w->row) + "," + std::to_string(w->column));
      for (kor::display_object *o = w->oldest; o; o = o->newer)
        if (o->type == kor::OBJ_BUTTON)
          seen.push_back(text_of(o) + " " + std::to_string(o->row) + "," + std::to_string(o->column));
    };
    return kor::reposition_menu(top);
  }
  uint32_t query_flags() const { return static_cast<kor::SelQuery *>(top.query)->flags; }
};

TEST_F(RepositionMenu, OffersFindGoToStartAndCancel) {
  EXPECT_EQ(choose({kor::KEY_ENTER}), kor::Reposition::find);
  // Stops the test here if the menu never waited, since the lines below index seen directly.
  ASSERT_GE(seen.size(), 4u);
  // A window 70 wide on 80 columns leaves 10, so column 5 centres it.
  EXPECT_EQ(seen[0], "3x70 at 16,5");
  EXPECT_EQ(seen[1], "&Find 1,15");
  EXPECT_EQ(seen[2], "&Go-to-start 1,30");
  EXPECT_EQ(seen[3], "&Cancel 1,49");
  EXPECT_EQ(bridge.count("show There may be valid records prior to this position in the list."), 1);
  EXPECT_TRUE(top.flags & kor::RV_FIND_ASKED);
}

TEST_F(RepositionMenu, GoToStartAsksForARestart) {
  EXPECT_EQ(choose({kor::KEY_RIGHT, kor::KEY_ENTER}), kor::Reposition::go_to_start);
  // Masking both flags and comparing with one checks two things at once: the restart is requested
  // and the flag set by choose is gone.
  EXPECT_EQ(query_flags() & (kor::qf_log_restarted | kor::qf_restart_at_end), kor::qf_restart_at_end);
}

TEST_F(RepositionMenu, EscapeCancels) {
  EXPECT_EQ(choose({kor::KEY_ESCAPE}), kor::Reposition::cancel);
  EXPECT_EQ(query_flags() & (kor::qf_log_restarted | kor::qf_restart_at_end), 0u);
}

TEST_F(RepositionMenu, PgDnCancelsEvenOnAnotherButton) {
  // The right arrow has moved to Go-to-start, yet PgDn answers cancel instead of taking that
  // button.
  EXPECT_EQ(choose({kor::KEY_RIGHT, kor::KEY_PAGE_DOWN}), kor::Reposition::cancel);
}

TEST_F(RepositionMenu, WithoutAFindModeItGoesToTheStart) {
  EXPECT_EQ(choose({}, 80, false), kor::Reposition::go_to_start);
  // No button wait took place, so the answer came without a window.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(query_flags() & kor::qf_restart_at_end, kor::qf_restart_at_end);
}

TEST_F(RepositionMenu, NarrowScreensAskNothing) {
  // The menu window is 70 wide and cannot fit 60 columns. The queued Enter would have answered
  // find had the menu been shown.
  EXPECT_EQ(choose({kor::KEY_ENTER}, 60), kor::Reposition::cancel);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(query_flags() & (kor::qf_log_restarted | kor::qf_restart_at_end), 0u);
}

}  // namespace
