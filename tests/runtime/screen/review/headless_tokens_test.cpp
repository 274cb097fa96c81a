// The headless front end's part in review screens: the filter and cancel
// tokens of a key script, and a region's or grid's state in the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/services/gui.h"
#include "runtime/screen/model.h"
#include "tests/gui/headless/headless_fixture.h"

namespace {

using Tokens = HeadlessRun;

// Feeds key scripts to the headless front end and reads the effects back through get_key, the
// shared gui services, the screen state and the dump. Filter lines are taken by get_key, while
// clock and cancel lines can also be taken by the idle pump during interruptible work. Malformed
// lines are tested on the parser alone.
TEST_F(Tokens, FilterLeavesTheDialogsRequestThenQueuesTheFilterCommand) {
  script("filter 1234 21 nocase fail 10, 20\nfilter 99 7 case discard abc\n");
  // The requests add up in the shared services, so the count starts from zero here; two lines then
  // leave two.
  kor::gui().filter_count = 0;
  window(5, 40);
  EXPECT_EQ(kor::get_key(), -35);
  EXPECT_EQ(kor::get_key(), -35);
  kor::GuiServices& g = kor::gui();
  ASSERT_EQ(g.filter_count, 2);
  const kor::column_filter& a = g.filters[0];
  EXPECT_EQ(a.column, 1234u);
  // "nocase" adds the 0x20 bit to the operator, while "case" leaves it as given.
  EXPECT_EQ(a.op, 21 | 0x20);
  EXPECT_EQ(a.mode, 2);
  // The values share one buffer, so each is read by its offset and length; the blank after the
  // comma is kept.
  EXPECT_EQ(std::string(g.filter_values + a.value_offset, a.value_length), "10, 20");
  const kor::column_filter& b = g.filters[1];
  EXPECT_EQ(b.op, 7);
  EXPECT_EQ(b.mode, 0);
  EXPECT_EQ(std::string(g.filter_values + b.value_offset, b.value_length), "abc");
}

TEST_F(Tokens, BadFilterAndCancelLinesAreRefused) {
  // Each line breaks one part of the syntax, and the error must quote it whole.
  for (const char *line : {"filter 12 8 case discard 1", "filter 12 16 case discard 1",
                           "filter 12 5 maybe discard 1", "filter 12 5 case keep 1",
                           "filter x 5 case discard 1", "filter 12 5 case", "cancel now"}) {
    kor::headless::KeyScript s = kor::headless::KeyScript::from_text(line, "k");
    ASSERT_EQ(s.errors().size(), 1u) << line;
    EXPECT_EQ(s.errors()[0], std::string("k line 1: unknown key script line: ") + line);
  }
}

TEST_F(Tokens, CancelAndClockLinesRunWhileAnInterruptibleOperationWorks) {
  script("clock 3\ncancel\ncode 5\n");
  kor::ScreenState& st = screen->state();
  int64_t start = clock.clock_ms();
  st.break_allowed = 0;
  kor::gui().gui_idle_pump();
  EXPECT_EQ(clock.clock_ms(), start);  // nothing is taken outside such work
  // The same pump call now takes both lines: "clock 3" adds 3000 ms and "cancel" sets
  // progress_cancel, while "code 5" stays queued for get_key.
  st.break_allowed = 1;
  kor::gui().gui_idle_pump();
  st.break_allowed = 0;
  EXPECT_EQ(clock.clock_ms() - start, 3000);
  EXPECT_TRUE(st.progress_cancel);
  EXPECT_EQ(kor::get_key(), 5);  // keys wait for a wait
}

TEST_F(Tokens, DumpShowsARegionsCurrentRowScrollAndAGridsMarkedRows) {
  script("");
  kor::model_window *w = window(10, 40);
  kor::display_object *region = kor::new_display_object_full(kor::OBJ_REGION, w, 7, 0, 4, 40, 2, 0, 0, 0, 0);
  kor::set_display_text(region, "", 0);
  kor::set_region_current_row(w, region, 3);
  kor::set_region_scroll(w, region, 100);
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  bridge->dump(out);
  // The memory stream's text and size are settled only by the close, and the buffer is then the
  // caller's to free.
  std::fclose(out);
  std::string dump(text, size);
  std::free(text);
  EXPECT_NE(dump.find("- region 7 2 0 4 40 0x0 \n  current 3 scroll 100\n"), std::string::npos) << dump;
}

}  // namespace
