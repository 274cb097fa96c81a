// The demo's customer maintenance on an X server of its own (xvfb-run -a)
// beside the same session headless: the customer part of the demo's key
// session, every dump byte for byte the same, a picture of the main
// window, the same exit code, the bars' state stored, and nothing from Qt
// on standard error.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "tests/runtime/screen/headless_korspl.h"
#include "tests/gui/xvfb/on_path.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using kor_test::RunResult;

// The customer part of the demo's session: from the menu's first choice
// to the Escape that leaves the customer screen; dumps go to dir/NAME.dump
// and the main window's picture is taken after the last dump.
std::string customer_session(const std::string& dir, const std::string& png) {
  std::istringstream in(kor_test::read_file(kor_test::source_dir() + "/tools/demo/keys/session.keys"));
  std::string line, out;
  bool on = false;
  while (std::getline(in, line)) {
    if (!on) {
      on = line == "key enter";  // the menu's first item: customers
      continue;
    }
    if (line.rfind("dump ", 0) == 0) {
      out += "dump " + dir + "/" + line.substr(5) + ".dump\n";
      if (line == "dump customer") out += "grab " + png + "\n";
      continue;
    }
    out += line + "\n";
    if (line == "key esc" && out.find("grab ") != std::string::npos) break;
  }
  return out;
}

struct Custmaint : testing::Test {
  kor_test::TempDir top;
  std::string root = top.file("root/");
  std::string bin = kor_test::build_bin();

  RunResult in(const std::string& app, std::vector<std::string> argv, kor_test::EnvList more = {}) {
    kor_test::RunOptions o = kor_test::app_run_options(root, app);
    o.env.push_back({"KORDICT", app + "/orders"});
    o.env.insert(o.env.end(), more.begin(), more.end());
    return kor_test::run(argv, o);
  }
  // The demo's dictionary, customer screen and loaded files in app.
  void lay_out(const std::string& app) {
    fs::create_directories(app);
    for (const char *f : {"custmaint.spl", "orderent.spl", "load.spl", "orders.dict"})
      fs::copy_file(kor_test::source_dir() + "/tools/demo/" + f, app + "/" + f);
    ASSERT_EQ(in(app, {bin + "/kordict-standin", "build", "orders.dict", app + "/orders"}).exit_code, 0);
    for (const char *p : {"load.spl", "custmaint.spl", "orderent.spl"}) {
      RunResult r = in(app, {root + "bin/korcmp", "-l", p});
      ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    RunResult r = in(app, {root + "bin/korspl", "-b", "-p", app + "/load.txt", "load", "200", "40", "300", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

TEST_F(Custmaint, UnderXvfbTheScreensAreTheHeadlessOnes) {
  std::string xvfb_run = kor_test::on_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "no xvfb-run";
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  std::string plain = top.file("headless"), shown = top.file("qt");
  lay_out(plain);
  ASSERT_FALSE(HasFatalFailure());
  fs::copy(plain, shown, fs::copy_options::recursive);  // the same files for both runs
  for (auto& e : fs::recursive_directory_iterator(plain))  // and the programs no newer than their tables
    fs::last_write_time(shown + "/" + fs::relative(e.path(), plain).string(), fs::last_write_time(e.path()));
  std::string png = kor_test::screen_picture("custmaint.png");
  fs::remove(png);
  kor_test::write_file(plain + "/keys", customer_session(plain, plain + "/unused.png"));
  kor_test::write_file(shown + "/keys", customer_session(shown, png));

  RunResult h = in(plain, {root + "bin/korspl", "custmaint"},
                   {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", plain + "/keys"}});
  RunResult q = in(shown, {xvfb_run, "-a", root + "bin/korspl", "custmaint"},
                   {{"KORVEL_KEYS", shown + "/keys"}});
  EXPECT_EQ(q.exit_code, h.exit_code) << q.out << q.err;
  EXPECT_EQ(h.exit_code, 0) << h.out << h.err;
  for (const char *name : {"customer-found", "customer-entered", "customer"}) {
    SCOPED_TRACE(name);
    std::string expected = kor_test::read_file(plain + "/" + name + ".dump");
    EXPECT_NE(expected, "");
    EXPECT_EQ(kor_test::read_file(shown + "/" + name + ".dump"), expected);
  }
  // What the Qt run wrote is what the headless one wrote too (boxes'
  // texts): nothing of Qt's own.
  std::set<std::string> headless_lines = lines_of(h.err);
  for (const std::string& l : lines_of(q.err)) EXPECT_TRUE(headless_lines.count(l)) << l;
  EXPECT_NE(kor_test::read_file(shown + "/config/korvel/registry.ini").find("Settings\\Toolbar]"),
            std::string::npos);
  QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull()) << png;
  EXPECT_GE(picture.width(), 62 * 6);  // the customer window's 62 columns at least
  EXPECT_GE(picture.height(), 11 * 10);
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);
}

// The order entry screen in its frame: order 1 found, the same dump as
// headless, and the picture of the main window kept as
// screens/orderent.png.
TEST_F(Custmaint, TheOrderEntryScreenInItsFrame) {
  std::string xvfb_run = kor_test::on_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "no xvfb-run";
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  std::string plain = top.file("headless"), shown = top.file("qt");
  lay_out(plain);
  ASSERT_FALSE(HasFatalFailure());
  fs::copy(plain, shown, fs::copy_options::recursive);
  for (auto& e : fs::recursive_directory_iterator(plain))
    fs::last_write_time(shown + "/" + fs::relative(e.path(), plain).string(), fs::last_write_time(e.path()));
  std::string png = kor_test::screen_picture("orderent.png");
  fs::remove(png);
  auto keys = [](const std::string& dir, const std::string& picture) {
    return "text f\nline 1\ndump " + dir + "/order-found.dump\ngrab " + picture + "\nkey esc\n";
  };
  kor_test::write_file(plain + "/keys", keys(plain, plain + "/unused.png"));
  kor_test::write_file(shown + "/keys", keys(shown, png));
  RunResult h = in(plain, {root + "bin/korspl", "orderent"},
                   {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", plain + "/keys"}});
  RunResult q = in(shown, {xvfb_run, "-a", root + "bin/korspl", "orderent"},
                   {{"KORVEL_KEYS", shown + "/keys"}});
  EXPECT_EQ(q.exit_code, h.exit_code) << q.out << q.err;
  std::string expected = kor_test::read_file(plain + "/order-found.dump");
  EXPECT_NE(expected.find("Order total"), std::string::npos) << expected;
  EXPECT_EQ(kor_test::read_file(shown + "/order-found.dump"), expected);
  QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull()) << png;
  EXPECT_GE(picture.width(), 76 * 6);  // the screen's 76 columns at least
  EXPECT_GE(picture.height(), 13 * 10);
}

// The customer screen while a new customer's city is being entered, in
// the screen colours: kept as screens/custmaint-colours.png.
TEST_F(Custmaint, TheCustomerScreenInItsColoursWhileAFieldIsEntered) {
  std::string xvfb_run = kor_test::on_path("xvfb-run");
  if (xvfb_run.empty()) GTEST_SKIP() << "no xvfb-run";
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  std::string app = top.file("qt");
  lay_out(app);
  ASSERT_FALSE(HasFatalFailure());
  std::string png = kor_test::screen_picture("custmaint-colours.png");
  fs::remove(png);
  kor_test::write_file(app + "/keys", "text f\nline 1005\nkey down\ntext e\nline 1201\n"
                                      "line Demo Traders\ntext Lee\ngrab " + png +
                                      "\nkey esc\nkey esc\nkey esc\n");
  RunResult q = in(app, {xvfb_run, "-a", root + "bin/korspl", "custmaint"},
                   {{"KORVEL_KEYS", app + "/keys"}});
  QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull()) << png << q.out << q.err;
  // The window's silver ground, the fields' white, the prompts' navy and
  // the entered text's black are all there.
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
  for (QRgb c : {0xC0C0C0u, 0xFFFFFFu, 0x000080u, 0x000000u}) EXPECT_TRUE(colours.count(c)) << std::hex << c;
}

}  // namespace
