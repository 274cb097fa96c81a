// A program of texts, framed texts and boxes (one titled) run on an X
// server of its own (xvfb-run -a) beside the same program headless: the
// same dump byte for byte, and a picture of the main window in the build
// tree's gui-shots.
#include <gtest/gtest.h>

#include <QImage>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/gui/xvfb/app_run.h"
#include "tests/gui/xvfb/on_path.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// One program is compiled into two application directories and run once headless and once on the X
// server, each run driven by its own key script. The headless run's dump serves as the expectation
// for the other, so no stored dump has to be kept up to date. The installation must be made first,
// then each directory's object, then the key scripts, because the runs read all three.
const char *const kProgram =
    "PROCEDURE main\n"
    "    WINDOW @ 2,2 TO @ 20,72\n"
    "    TITLE \"Prompts and boxes\" ALWAYS-SHOW\n"
    "DEFINE n PIC 9(5)\n"
    "DEFINE amount PIC 9(5).99\n"
    "SET n = 42\n"
    "SET amount = 1234.5\n"
    "DISPLAY 'Customer:' @ 2,2 BACKGROUND\n"
    "DISPLAY 'Name' @ 3,2 BACKGROUND\n"
    "DISPLAY 'Plain text at the left' @ 4,2\n"
    "DISPLAY 'Number' @ 6,2 n @ 6,20\n"
    "DISPLAY 'Ends here' @ 7,40 RIGHT-COORDINATE\n"
    "BOX @ 9,2 TO @ 14,34 TITLE 'Totals'\n"
    "DISPLAY 'Total' @ 11,4 amount @ 11,16\n"
    "BOX @ 9,38 TO @ 14,66\n"
    "DISPLAY 'In a box' @ 11,42\n"
    "ACCEPT n @ 16,20 PROMPT 'Again'\n"
    "END-PROCEDURE\n";

// Members are initialised in the order declared, so top must stay above root, which is a path
// inside it.
struct PromptsAndBoxes : testing::Test {
  kor_test::TempDir top;
  std::string root = top.file("root/");
  std::string bin = kor_test::build_bin();

  kor_test::RunResult in(const std::string& app, std::vector<std::string> argv,
                         std::vector<std::pair<std::string, std::string>> more = {}) {
    return kor_test::run_in_app(root, app, std::move(argv), std::move(more));
  }
};

TEST_F(PromptsAndBoxes, TheQtScreenDumpsAsHeadlessAndLeavesAPicture) {
  std::string xvfb_run = kor_test::on_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "no xvfb-run";
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  std::string plain = top.file("headless"), shown = top.file("qt");
  // Separate directories keep one run's keys and out.dump from overwriting the other's.
  for (const std::string& app : {plain, shown}) {
    fs::create_directories(app);
    kor_test::write_file(app + "/shots.spl", kProgram);
    kor_test::RunResult r = in(app, {root + "bin/korcmp", "-l", "-n", "shots.spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  std::string png = fs::path(bin).parent_path().string() + "/gui-shots/prompts-and-boxes.png";
  fs::create_directories(fs::path(png).parent_path());
  // A picture left by an earlier run would let the null check below pass without a new grab.
  fs::remove(png);
  kor_test::write_file(plain + "/keys", "dump " + plain + "/out.dump\nkey esc\n");
  // The dump is taken before esc, as in the headless script; the grab is the only extra step.
  kor_test::write_file(shown + "/keys",
                       "dump " + shown + "/out.dump\ngrab " + png + "\nkey esc\n");
  kor_test::RunResult h = in(plain, {root + "bin/korspl", "shots"},
                             {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", plain + "/keys"}});
  kor_test::RunResult q = in(shown, {xvfb_run, "-a", root + "bin/korspl", "shots"},
                             {{"KORVEL_KEYS", shown + "/keys"}});
  EXPECT_EQ(h.exit_code, 0) << h.out << h.err;
  EXPECT_EQ(q.exit_code, h.exit_code) << q.out << q.err;
  std::string expected = kor_test::read_file(plain + "/out.dump");
  // Two empty dumps would compare equal, so the box's title must be found in the expected one
  // first.
  EXPECT_NE(expected.find("Totals"), std::string::npos) << expected;
  EXPECT_EQ(kor_test::read_file(shown + "/out.dump"), expected);
  QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull()) << png;
  // The window runs from column 2 to column 72, which makes 70 columns; at six pixels or more
  // each, the picture is at least 420 wide.
  EXPECT_GE(picture.width(), 70 * 6);
}

}  // namespace
