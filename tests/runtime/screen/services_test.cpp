// The screen services of the built-ins over the bridge: the colour
// chooser's start and cancel, metrics, codes, the frame text, the caret in
// batch mode, the file test and the debugger's statistics order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/screen/debug_stats.h"
#include "runtime/screen/services.h"
#include "tests/runtime/screen/screen_fixture.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

// A bridge whose colour chooser is cancelled and which records what the
// main frame is given.
class FrameBridge : public RecordingBridge {
 public:
  std::vector<int> chooser_starts;
  uint16_t gui_choose_colour(uint16_t c) override {
    chooser_starts.push_back(c);
    // Zero plays the cancelled chooser, so whatever ask_colour returns in these tests comes from
    // its own fallback.
    return 0;
  }
  // Gives a non-zero answer for each selector tried below, so a result of 0 cannot have come from
  // the bridge.
  int gui_screen_metric(int selector) override { return 100 + selector; }
  // The recording bridge ignores this call and the others overridden below; logging them here lets
  // tests compare their text and order.
  void gui_module_code(const char *t) override { record(std::string("module ") + t); }
  void gui_function_code(const char *t) override { record(std::string("function ") + t); }
  void gui_frame_text(const char *t) override { record(std::string("frame ") + t); }
  void gui_show_caret(model_window *) override { record("caret show"); }
  void gui_hide_caret(model_window *) override { record("caret hide"); }
  void gui_set_caret_pos(model_window *, int r, int c) override {
    record("caret " + std::to_string(r) + "," + std::to_string(c));
  }
};

struct Services : testing::Test {
  FrameBridge bridge;
  GuiBridge *old = nullptr;
  ModelGui gui;
  void SetUp() override { old = set_bridge(&bridge); }
  void TearDown() override {
    set_bridge(old);
    // Batch mode is global. Left on, it would silence the caret calls of any later test.
    screen_state().batch_mode = false;
  }
};

TEST_F(Services, ColourChooserCancelledGivesTheStartValue) {
  EXPECT_EQ(gui.ask_colour(0), 0);
  EXPECT_EQ(gui.ask_colour(0x8010), 0x8010);
  EXPECT_EQ(gui.ask_colour(0x0010), 0);  // not an explicit colour: starts from none
  // The chooser was opened all three times, and for 0x0010 it was handed 0 rather than 0x10, which
  // is why cancelling gave 0.
  EXPECT_EQ(bridge.chooser_starts, (std::vector<int>{0, 0x8010, 0}));
}

TEST_F(Services, MetricsOutsideTheSixAreZero) {
  EXPECT_EQ(gui.screen_metric(1), 101);
  EXPECT_EQ(gui.screen_metric(6), 106);
  // 7 and 0 are the neighbours of the valid range 1 to 6. The bridge would have answered 107 and
  // 100.
  EXPECT_EQ(gui.screen_metric(7), 0);
  EXPECT_EQ(gui.screen_metric(0), 0);
  EXPECT_EQ(gui.screen_metric(-3), 0);
}

TEST_F(Services, CodesKeep29CharactersAndReachTheFrame) {
  std::string code(40, 'm');
  gui.set_module_code(code.c_str());
  EXPECT_EQ(std::string(gui.module_code()), std::string(29, 'm'));
  gui.set_function_code("AR-01");
  set_frame_text("Ledger");
  // The frame is given the shortened 29-character code, not the 40 characters passed in.
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"module " + std::string(29, 'm'),
                                                    "function AR-01", "frame Ledger"}));
}

TEST_F(Services, TheCaretIsNothingInBatchMode) {
  show_caret(nullptr);
  set_caret_pos(nullptr, 2, 5);
  hide_caret(nullptr);
  // The same three calls are repeated from here. The expected list holds only the first three
  // entries, so these must add none.
  screen_state().batch_mode = true;
  show_caret(nullptr);
  set_caret_pos(nullptr, 1, 1);
  hide_caret(nullptr);
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"caret show", "caret 2,5", "caret hide"}));
}

TEST(FileExists, ExistenceOnly) {
  kor_test::TempDir dir;
  dir.write("a.txt", "x");
  EXPECT_TRUE(file_exists(dir.file("a.txt").c_str()));
  // A directory counts as existing too; the empty and null names below give false.
  EXPECT_TRUE(file_exists(dir.path().c_str()));
  EXPECT_FALSE(file_exists(dir.file("b.txt").c_str()));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists(nullptr));
}

// Statistics entries over run-time object entries.
struct Counts {
  // The order matters to the brace lists below: {4, 6, 0, 0, 0} is 4 inserts and 6 updates, 10
  // accesses in total.
  int32_t inserts, updates, deletes, positions, gets;
  ObjectInfo info() const {
    ObjectInfo i;
    i.inserts = inserts;
    i.updates = updates;
    i.deletes = deletes;
    i.positions = positions;
    i.gets = gets;
    return i;
  }
};

int compare(const Counts& a, const Counts& b) {
  // Named locals, because the entries hold pointers to them that must stay valid during the
  // comparison.
  ObjectInfo x = a.info(), y = b.info();
  debug_stat_entry ea{nullptr, &x}, eb{nullptr, &y};
  return debug_sort_compare(&ea, &eb);
}

TEST(DebugStatistics, OrderByTotalAccesses) {
  // The result is exactly -1, 0 or 1, not a difference. In the fifth case b totals 4000000000,
  // which would wrap to -294967296 in 32 bits and sort before 5.
  struct Case {
    Counts a, b;
    int result;
  } cases[] = {
      {{0, 0, 0, 0, 10}, {4, 6, 0, 0, 0}, 0},  // equal totals
      {{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, -1},  // never used: before any use
      {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},
      {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 4}, 1},
      // Busy objects pass 2^31 without turning negative.
      {{5, 0, 0, 0, 0}, {0, 0, 0, 2000000000, 2000000000}, -1},
      {{0, 0, 0, 2147483647, 2147483647}, {2147483647, 2147483647, 2147483647, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.a, c.b), c.result);
    // qsort needs a consistent order, so swapping the arguments must negate the result, and equal
    // totals must stay 0.
    EXPECT_EQ(compare(c.b, c.a), -c.result);  // swapped arguments
  }
}

TEST(DebugStatistics, SortedTheListingShowsTheBusiestFirst) {
  std::vector<ObjectInfo> infos = {Counts{0, 0, 0, 0, 3}.info(), Counts{0, 0, 0, 0, 0}.info(),
                                   Counts{0, 0, 0, 2000000000, 2000000000}.info(),
                                   Counts{1, 0, 0, 0, 0}.info()};
  std::vector<debug_stat_entry> entries;
  // The loop variable has to be a reference: each entry keeps the address of an element of infos,
  // and a copy would be gone after its turn. For the same reason infos must not grow from here on.
  for (const ObjectInfo& i : infos) entries.push_back({nullptr, &i});
  std::qsort(entries.data(), entries.size(), sizeof(debug_stat_entry), debug_sort_compare);
  // The sort is ascending, so walking from the end puts the largest total first. The totals need
  // 64 bits, since 4000000000 exceeds the 32-bit signed range.
  std::vector<int64_t> shown;  // from the end, as the listing walks it
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    shown.push_back(debug_access_total(*it->info));
  EXPECT_EQ(shown, (std::vector<int64_t>{4000000000, 3, 1, 0}));
}

}  // namespace
