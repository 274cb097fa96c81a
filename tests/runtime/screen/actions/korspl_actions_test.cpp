// Customisation actions end to end: korcmp, then korspl with a plain
// customisation file: a screen_exit trigger runs the recording stand-in
// with a field's value, a korvel before_accept trigger's answer becomes
// the field's default, and F7 starts the screen customiser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/platform/registry.h"
#include "tests/runtime/screen/actions/recorder_log.h"
#include "tests/runtime/screen/headless_korspl.h"
#include "tests/runtime/screen/scoped_env.h"
#include "runtime/base/install/install.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;
using kor_test::recorder;

struct KorsplActions : HeadlessKorspl {
  void SetUp() override {
    extra_env = {{"KORQVDPATH", dir.path()},
                 {"RECORDER_LOG", dir.file("log")},
                 {"XDG_CONFIG_HOME", dir.file("config")}};
    dir.write("keys", "");
  }
  // The files of the temporary directory (the test's own directory).
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(KorsplActions, AScreenExitTriggerGetsTheFieldsValueAsOneArgument) {
  compile("prog",
          "PROCEDURE main\nDEFINE cust PIC X(30)\nSET cust = 'a b; $(x) \"y\"'\nEND-PROCEDURE\n");
  dir.write("prog.qvd", "screen main\n{\ntrigger\n{\ntrigger_point = screen_exit\n"
                        "type = command_with_status\nrun = " + recorder() + " cust 'two words'\n}\n}\n");
  RunResult r = run({"korspl", "-b", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("log")),
            recorder() + "\na b; $(x) \"y\"\ntwo words\n--\n");
}

// The child is the installation's korspl running a program that hands
// back ABC; the field is entered with it as its default, padded to its
// width, and no return file is left.
TEST_F(KorsplActions, AKorvelAnswerBecomesTheFieldsDefault) {
  compile("answer", "PROCEDURE main RETURNING r PIC X(20)\nSET r = 'ABC'\nEND-PROCEDURE\n");
  compile("scr", "SCREEN main ALWAYS-SHOW\nDEFINE cname PIC X(12)\nACCEPT cname @ 3,10 PROMPT 'Name'\n"
                 "END-SCREEN\n");
  dir.write("scr.qvd", "screen main\n{\ntrigger\n{\nname = cname\ntrigger_point = before_accept\n"
                       "type = korvel\nrun = answer\n}\n}\n");
  std::set<std::string> before = names();
  dir.write("keys", "key enter\ndump out\nkey esc\nkey esc\n");
  RunResult r = run({"korspl", "scr"});
  std::string dump = kor_test::read_file(dir.file("out"));
  EXPECT_NE(dump.find("|    Name ABC\n"), std::string::npos) << dump << r.err;
  EXPECT_NE(dump.find(" 2 9 1 12 0x20000000 ABC\n"), std::string::npos) << dump;
  before.insert("out");
  EXPECT_EQ(names(), before);
}

// F7 during the mode loop starts the customiser the key store names on
// the program, its customisation file, the screen and its modes, and
// then shows the launch note.
TEST_F(KorsplActions, F7StartsTheScreenCustomiser) {
  compile("scr",
          "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD code PIC X(4) END-RECORD KEY code UNIQUE\n"
          "SCREEN main PRIMARY cust ALWAYS-SHOW\nACCEPT code @ 3,10 PROMPT 'Code'\nEND-SCREEN\n");
  compile("mk",
          "OBJECT cust TYPE INDEXED FILE \"cust\" RECORD code PIC X(4) END-RECORD KEY code UNIQUE\n"
          "PROCEDURE main\nOPEN cust CREATE\nCLOSE cust\nEND-PROCEDURE\n");
  ASSERT_EQ(run({"korspl", "-b", "mk"}).exit_code, 0);
  dir.write("scr.qvd", "screen main\n{\n}\n");
  {  // the machine's key lives in the installation the program runs from
    kor_test::ScopedEnv root("KORVEL", install().root());
    kor::reset_install_dirs();
    ASSERT_EQ(kor::registry_set("/HKEY_LOCAL_MACHINE/Software/KORVEL/KORSCR/Path_op6", recorder().c_str()), 1);
  }
  kor::reset_install_dirs();
  dir.write("keys", "key f7\nkey enter\nkey esc\n");
  RunResult r = run({"korspl", "scr"});
  EXPECT_NE(r.err.find("Screen Customiser Launch: NOTE: Changes made to a screen will not take "
                       "effect until you exit back to the main menu."),
            std::string::npos)
      << r.err;
  // The customiser is not waited for.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir.file("log")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(kor_test::read_file(dir.file("log")),
            recorder() + "\n" + dir.file("scr.op6") + "\n-m\n" + dir.file("scr.qvd") +
                "\n-s\nmain\n-c\nfind,entry,correct,remove\n--\n");
}

}  // namespace
