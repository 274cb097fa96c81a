// The choice of front end as users meet it: korspl and korcmp run from the
// test installation with and without a display.  A Qt run leaves the bars'
// state in the key store when it ends; a headless one leaves none.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/front_end/front_end.h"
#include "runtime/base/platform/key_store.h"
#include "tests/runtime/screen/headless_korspl.h"
#include "tests/runtime/screen/scoped_env.h"

namespace {

using kor_test::EnvList;
using kor_test::RunResult;
using kor::frontend::front_end_kind;

struct FrontEndChoice : HeadlessKorspl {
  void SetUp() override {
    dir.write("keys", "text 7\nkey enter\n");
    compile("ask", "PROCEDURE main RETURNING n PIC 9\nACCEPT n @ 2,2\nEND-PROCEDURE\n");
    compile("plain", "PROCEDURE main RETURNING n PIC 9\nSET n = 7\nEND-PROCEDURE\n");
  }
  // korspl ask with the display settings given (KORVEL_HEADLESS unset
  // unless given); its answer in the file r.
  RunResult ask(EnvList display, std::vector<std::string> options = {},
               const std::string& program = "ask") {
    EnvList env = {{"KORVEL_HEADLESS", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                   {"QT_QPA_PLATFORM", ""}, {"XDG_CONFIG_HOME", dir.file("config")}};
    env.insert(env.end(), display.begin(), display.end());
    std::vector<std::string> argv = {"korspl"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (std::string a : {std::string("-p"), dir.file("r"), program}) argv.push_back(a);
    return run(argv, env);
  }
  bool ran_on_qt() {
    kor::key_store s = kor::parse_key_store(kor_test::read_file(dir.file("config/korvel/registry.ini")));
    return s.find_key("HKEY_CURRENT_USER\\Software\\KORVEL\\Settings\\Toolbar") != nullptr;
  }
};

TEST_F(FrontEndChoice, WithoutADisplayInBatchModeOrWhenAskedTheRunIsHeadless) {
  const struct { const char *what; EnvList env; std::vector<std::string> options; } cases[] = {
      {"no display", {}, {}},
      {"-b", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-b"}},
      {"KORVEL_HEADLESS=1", {{"QT_QPA_PLATFORM", "offscreen"}, {"KORVEL_HEADLESS", "1"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.file("config"));
    RunResult r = ask(c.env, c.options, c.options.empty() ? "ask" : "plain");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(kor_test::read_file(dir.file("r")), "7\n");
    EXPECT_FALSE(ran_on_qt());
  }
}

TEST_F(FrontEndChoice, AQtRunTakesTheSameKeysAndSaysNothingOfQt) {
  RunResult r = ask({{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("r")), "7\n");
  EXPECT_TRUE(ran_on_qt());
  EXPECT_EQ(r.err, "");
}

TEST_F(FrontEndChoice, ADisplayThatCannotBeOpenedWarnsAndRunsHeadless) {
  RunResult r = ask({{"DISPLAY", ":97"}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "korspl: cannot open the display :97; running without it\n");
  EXPECT_EQ(kor_test::read_file(dir.file("r")), "7\n");
  EXPECT_FALSE(ran_on_qt());
}

TEST_F(FrontEndChoice, TheCompilersLineModeMakesNoFrontEnd) {
  dir.write("p.spl", "PROCEDURE main\nEND-PROCEDURE\n");
  RunResult r = run({"korcmp", "-l", "p.spl"},
                    {{"KORVEL_HEADLESS", ""}, {"DISPLAY", ":97"}, {"XDG_CONFIG_HOME", dir.file("config")}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_HAS_NOT(r.err, "display");  // the display was never probed
  r = run({"korcmp", "-l", "p.spl"}, {{"KORVEL_HEADLESS", ""}, {"QT_QPA_PLATFORM", "offscreen"},
                                      {"XDG_CONFIG_HOME", dir.file("config")}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(ran_on_qt());  // no application, no main window to close
}

// A termination request wakes the wait on Qt as it does headless: the
// input gives Escape and the program winds down (a second request would
// end the run with 15), closing the main window at exit.
TEST_F(FrontEndChoice, ATerminationRequestWakesTheWaitOnQt) {
  kor_test::RunOptions o = options({{"KORVEL_HEADLESS", ""}, {"QT_QPA_PLATFORM", "offscreen"},
                                    {"KORVEL_KEYS", ""}, {"XDG_CONFIG_HOME", dir.file("config")}});
  o.timeout_seconds = 30;
  o.on_start = [](int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the wait
    kill(pid, SIGTERM);
  };
  RunResult r = kor_test::run({"korspl", "-p", dir.file("r"), "ask"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(kor_test::read_file(dir.file("r")), "0\n");  // nothing was typed
  EXPECT_TRUE(ran_on_qt());
}

// Termination requests the program makes of itself (korspl is the
// shell's parent): the first winds the run down, so that the next input
// gives Escape and the run ends as the program does; a second ends it
// with 15 and no result.  The same on Qt as headless.
TEST_F(FrontEndChoice, ASecondTerminationRequestEndsTheRunWith15) {
  compile("term1", "PROCEDURE main RETURNING n PIC 9\nDEFINE m PIC 9\nSET n = 1\n"
                   "COMMAND \"kill -TERM $PPID\"\nACCEPT m @ 2,2\nSET n = 2\nEND-PROCEDURE\n");
  compile("term2", "PROCEDURE main RETURNING n PIC 9\nSET n = 1\nCOMMAND \"kill -TERM $PPID\"\n"
                   "SET n = 2\nCOMMAND \"kill -TERM $PPID\"\nSET n = 3\nEND-PROCEDURE\n");
  const struct { const char *what; EnvList env; bool qt; } fronts[] = {
      {"headless", {{"KORVEL_HEADLESS", "1"}}, false},
      {"Qt", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
  };
  for (const auto& f : fronts) {
    SCOPED_TRACE(f.what);
    std::filesystem::remove_all(dir.file("config"));
    std::filesystem::remove(dir.file("r"));
    RunResult r = ask(f.env, {}, "term1");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(kor_test::read_file(dir.file("r")), "1\n");
    EXPECT_EQ(ran_on_qt(), f.qt);
    std::filesystem::remove(dir.file("r"));
    r = ask(f.env, {}, "term2");
    EXPECT_EQ(r.exit_code, 15) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("r")));
  }
}

// Termination requests that come while the program sleeps a minute: a
// COMMAND leaves a shell behind that sends the request once the program
// has made the directory "asleep", just before its sleep (it gives up when
// the program has gone).  The first request ends the sleep early (it gives
// 0) and the run ends as the program does; a second during a sleep ends
// the run with 15 at once.  The same on Qt as headless.
TEST_F(FrontEndChoice, ATerminationRequestDuringASleepIsActedOnAtOnce) {
  const std::string sleep_a_minute =
      "COMMAND \"(while [ ! -d asleep ] && kill -0 $PPID; do :; done;"
      " [ -d asleep ] && kill -TERM $PPID) >/dev/null 2>&1 &\"\n"
      "SET n = mk_dir(\"asleep\")\n";
  compile("nap1", "PROCEDURE main RETURNING n PIC 9\n" + sleep_a_minute +
                      "SET n = sleep(60) + 2\nEND-PROCEDURE\n");
  compile("nap2", "PROCEDURE main RETURNING n PIC 9\nSET n = 1\nCOMMAND \"kill -TERM $PPID\"\n" +
                      sleep_a_minute + "SET n = sleep(60) + 3\nEND-PROCEDURE\n");
  const struct { const char *what; EnvList env; bool qt; } fronts[] = {
      {"headless", {{"KORVEL_HEADLESS", "1"}}, false},
      {"Qt", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
  };
  auto nap = [&](const EnvList& front, const std::string& program) {
    EnvList env = {{"KORVEL_HEADLESS", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                   {"QT_QPA_PLATFORM", ""}, {"KORVEL_KEYS", ""},
                   {"XDG_CONFIG_HOME", dir.file("config")}};
    env.insert(env.end(), front.begin(), front.end());
    kor_test::RunOptions o = options(env);
    o.timeout_seconds = 20;  // well short of the sleep
    std::filesystem::remove(dir.file("asleep"));
    std::filesystem::remove(dir.file("r"));
    return kor_test::run({"korspl", "-p", dir.file("r"), program}, o);
  };
  for (const auto& f : fronts) {
    SCOPED_TRACE(f.what);
    std::filesystem::remove_all(dir.file("config"));
    RunResult r = nap(f.env, "nap1");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(kor_test::read_file(dir.file("r")), "2\n");
    EXPECT_EQ(ran_on_qt(), f.qt);
    r = nap(f.env, "nap2");
    EXPECT_EQ(r.exit_code, 15) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("r")));
  }
}

TEST_F(FrontEndChoice, AFatalErrorOnQtEndsWith255) {
  compile("bad", "PROCEDURE main\nDEFINE t PIC 9 OCCURS 3\nDEFINE i PIC 9\nSET i = 5\nSET t[i] = 1\nEND-PROCEDURE\n");
  dir.write("keys", "key enter\ntext y\nkey enter\n");
  RunResult r = run({"korspl", "bad"}, {{"KORVEL_HEADLESS", ""}, {"QT_QPA_PLATFORM", "offscreen"},
                                        {"XDG_CONFIG_HOME", dir.file("config")}});
  EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
  EXPECT_TRUE(ran_on_qt());
}

TEST(FrontEndProbe, TheEnvironmentAndTheBatchProbeDecide) {
  kor_test::ScopedEnv h("KORVEL_HEADLESS", ""), d("DISPLAY", ""), w("WAYLAND_DISPLAY", ""),
      q("QT_QPA_PLATFORM", "");
  char name[] = "prog";
  char *argv[] = {name, nullptr};
  auto batch = [](int, char **) { return true; };
  auto never = [](int, char **) { return false; };
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, never), front_end_kind::headless);
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, never), front_end_kind::qt);
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, nullptr), front_end_kind::qt);
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, batch), front_end_kind::headless);
  setenv("KORVEL_HEADLESS", "1", 1);
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, never), front_end_kind::headless);
  setenv("KORVEL_HEADLESS", "0", 1);
  EXPECT_EQ(kor::frontend::choose_front_end(1, argv, never), front_end_kind::qt);
}

}  // namespace
