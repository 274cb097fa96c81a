// Customisation actions end to end: korcmp, then korspl with a plain
// customisation file whose screen_exit trigger runs the recording
// stand-in with a field's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

struct KorsplActions : ::testing::Test {
  static kor_test::TestInstall& install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir;

  RunResult run(const std::vector<std::string>& argv) const {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()},   {"KORPATH", dir.path()},
             {"TMPDIR", dir.path()},         {"KORCMPINC", ""},
             {"KORVMTDIR", ""},              {"KORQVDPATH", dir.path()},
             {"KORBATCHLOG", ""},            {"RECORDER_LOG", dir.file("log")},
             {"XDG_CONFIG_HOME", dir.file("config")}};
    return kor_test::run(argv, o);
  }
  void compile(const std::string& name, const std::string& source) {
    dir.write(name + ".spl", source);
    RunResult r = run({"korcmp", "-l", "-n", name + ".spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  static std::string recorder() { return kor_test::build_bin() + "/standin-recorder"; }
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

}  // namespace
