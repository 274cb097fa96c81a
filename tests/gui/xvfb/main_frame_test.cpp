// The main window under an X server of its own (xvfb-run -a): its menu
// bar, its tool bar with every button's picture and a screen in its
// frame, kept as screens/main-frame.png.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <set>

#include "tests/gui/xvfb/on_path.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

const char *const kProgram =
    "PROCEDURE main\n"
    "    WINDOW @ 2,2 TO @ 10,60\n"
    "    TITLE \"Main window\" ALWAYS-SHOW\n"
    "DEFINE n PIC 9(5)\n"
    "DISPLAY 'Order number' @ 2,2 BACKGROUND\n"
    "ACCEPT n @ 2,20\n"
    "END-PROCEDURE\n";

TEST(MainFrameUnderX, TheMenuBarTheToolBarAndAScreen) {
  std::string xvfb_run = kor_test::on_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "no xvfb-run";
  kor_test::TempDir top;
  std::string root = top.file("root/"), bin = kor_test::build_bin(), app = top.file("app");
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  fs::create_directories(app);
  kor_test::write_file(app + "/mainwin.spl", kProgram);
  kor_test::RunOptions o = kor_test::app_run_options(root, app);
  kor_test::RunResult c = kor_test::run({root + "bin/korcmp", "-l", "-n", "mainwin.spl"}, o);
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  std::string png = kor_test::screen_picture("main-frame.png");
  fs::remove(png);
  kor_test::write_file(app + "/keys", "text 12\ngrab " + png + "\nkey esc\n");
  o.env.push_back({"KORVEL_KEYS", app + "/keys"});
  kor_test::RunResult q = kor_test::run({xvfb_run, "-a", root + "bin/korspl", "mainwin"}, o);
  QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull()) << png << q.out << q.err;
  // The bars above the screen: the OK button's green tick and the Cancel
  // button's red cross among the tool bar's pictures.
  std::set<QRgb> bar;
  for (int y = 0; y < std::min(picture.height(), 70); ++y)
    for (int x = 0; x < picture.width(); ++x) bar.insert(picture.pixel(x, y) & 0xFFFFFF);
  EXPECT_TRUE(bar.count(0x148C28)) << "no green tick";
  EXPECT_TRUE(bar.count(0xBE1E1E)) << "no red cross";
  EXPECT_GE(picture.width(), 58 * 6);
}

}  // namespace
