// The database-state notice: shown on a change of state, always while
// locked, with its texts and the reason; -1 for a locked database.
#include "runtime/interp/load/loader.h"

#include <gtest/gtest.h>

#include "tests/support/recording_services.h"

namespace {

// Records the texts printed into windows as well.
class PrintingScreen : public kor_test::RecordingScreen {
 public:
  void print_at(kor::screen_window *w, uint32_t flags, int row, int column, const char *text) override {
    calls.push_back("print|" + std::to_string(row) + "|" + std::to_string(column) + "|" + text);
    RecordingScreen::print_at(w, flags, row, column, text);
  }
};

TEST(DbState, NoticeFollowsTheChangesOfState) {
  kor_test::RecordingServices services;
  PrintingScreen s;
  kor::ScreenServices *old = kor::set_screen(&s);
  struct Step {
    int state;
    const char *reason;
    int result;
    std::vector<std::string> printed;  // empty: nothing shown
  } steps[] = {
      {0, "", 0, {}},
      {2, "", 0,
       {"print|2|2|The database you are accessing is currently flagged as being READ ONLY.",
        "print|3|2|You will not be able to enter, correct or remove any data."}},
      {2, "", 0, {}},  // the same state again: shown once
      {3, "year end", -1,
       {"print|2|2|Sorry, the database you are attempting to access is currently locked.",
        "print|3|2|No access is allowed until it is unlocked!", "print|4|2|Reason: year end"}},
      {1, "", -1,
       {"print|2|2|Sorry, the database you are attempting to access is currently locked.",
        "print|3|2|No access is allowed until it is unlocked!"}},
      {1, "", -1,
       {"print|2|2|Sorry, the database you are attempting to access is currently locked.",
        "print|3|2|No access is allowed until it is unlocked!"}},  // state 1 every time
      {0, "", 0, {"print|2|2|The database you are now accessing is not locked!"}},
  };
  for (const auto& st : steps) {
    s.calls.clear();
    EXPECT_EQ(kor::show_db_state(st.state, st.reason), st.result) << st.state;
    std::vector<std::string> printed;
    for (const auto& c : s.calls)
      if (c.rfind("print|", 0) == 0) printed.push_back(c);
    EXPECT_EQ(printed, st.printed) << st.state;
    EXPECT_EQ(s.calls_of("wait_acknowledge").size(), st.printed.empty() ? 0u : 1u);
  }
  kor::set_screen(old);
}

}  // namespace
