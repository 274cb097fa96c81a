// The small tools' exit: the code kept, the screen left alone when it was
// never set up, and a message still waiting for its acknowledgement shown
// before the end, also when the end comes through the runtime library's
// fatal path or the data layer's exit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gui/headless/headless.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "tests/support/run.h"
#include "tools/common/utility_exit.h"

namespace {

struct Ended {
  int code = -1;
  std::string err;
};

// Runs body in a child with standard input empty and standard error
// collected; the child's exit code.
Ended in_child(const std::function<void()>& body) {
  kor_test::RunResult r = kor_test::run_in_child(body);
  return {r.exit_code, r.err};
}

void pending_message() {
  kor::headless::install();
  kor::screen().init_root_window();
  kor::screen().message_line("Nothing was translated");
  kor::screen().state().pending_acknowledge = true;
}

TEST(UtilityExit, EndsWithTheCodeAndShowsAWaitingMessage) {
  struct Case {
    const char *what;
    std::function<void()> body;
    int code;
    bool shown;
  } cases[] = {
      {"before the screen", [] { kor::utility_exit(4); }, 4, false},
      {"a fatal error before the screen",
       [] {
         kor::install_utility_exit();
         kor::end_program(-1);
       },
       255, false},
      {"a waiting message", [] { pending_message(); kor::utility_exit(3); }, 3, true},
      {"the end-program hook",
       [] {
         pending_message();
         kor::install_utility_exit();
         kor::end_program(-1);
       },
       255, true},
      {"the data layer's exit",
       [] {
         pending_message();
         kor::install_utility_exit();
         kor::data_prog_exit(2);
       },
       2, true},
  };
  for (const Case& c : cases) {
    Ended e = in_child(c.body);
    EXPECT_EQ(e.code, c.code) << c.what << "\n" << e.err;
    EXPECT_EQ(e.err.find("Nothing was translated") != std::string::npos, c.shown)
        << c.what << "\n" << e.err;
    if (!c.shown) {
      EXPECT_EQ(e.err, "") << c.what;
    }
  }
}

// A tool's own clean-up runs once, before the screen goes, on the fatal
// road too.
TEST(UtilityExit, RunsTheToolsCleanupOnceOnEveryRoad) {
  static int runs = 0;
  auto cleanup = [] { std::fprintf(stderr, "cleanup %d\n", ++runs); };
  struct Case {
    const char *what;
    std::function<void()> body;
    int code;
  } cases[] = {
      {"the end", [&] { kor::set_utility_cleanup(cleanup); kor::utility_exit(6); }, 6},
      {"a fatal error",
       [&] {
         pending_message();
         kor::install_utility_exit();
         kor::set_utility_cleanup(cleanup);
         kor::end_program(-1);
       },
       255},
  };
  for (const Case& c : cases) {
    Ended e = in_child(c.body);
    EXPECT_EQ(e.code, c.code) << c.what << "\n" << e.err;
    std::size_t at = e.err.find("cleanup 1\n");
    EXPECT_NE(at, std::string::npos) << c.what << "\n" << e.err;
    EXPECT_EQ(e.err.find("cleanup 2"), std::string::npos) << c.what;
    if (std::string(c.what) == "a fatal error") {
      EXPECT_LT(at, e.err.find(": Nothing was translated")) << e.err;
    }
  }
}

}  // namespace
