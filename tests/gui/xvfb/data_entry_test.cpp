// A data-entry screen of two ACCEPT fields, a CHECK-BOX and a CONFIRM run
// by korspl under the Qt front end (offscreen, key script lines typed and
// clicked into the real widgets, one at each wait) beside the same user
// actions headless: the same screens and the same records in the file.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "tests/gui/xvfb/app_run.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

const char *const kProgram =
    "OBJECT customer TYPE INDEXED FILE \"customer\" RECORD cust_code PIC X(4) "
    "cust_name PIC X(10) paid PIC X END-RECORD KEY cust_code UNIQUE\n"
    "PROCEDURE main\n"
    "    WINDOW @ 2,2 TO @ 14,60\n"
    "    TITLE \"Customers\" ALWAYS-SHOW\n"
    "OPEN customer CREATE\n"
    "DO cust\n"
    "CLOSE customer\n"
    "END-PROCEDURE\n"
    "SCREEN cust FORM-ENTRY PRIMARY customer ALLOWED entry\n"
    "ACCEPT cust_code @ 4,10 PROMPT 'Code'\n"
    "ACCEPT cust_name @ 5,10 PROMPT 'Name'\n"
    "CHECK-BOX paid @ 6,10 TITLE 'Paid' VALUES 'Y' 'N'\n"
    "CONFIRM\n"
    "END-CONFIRM\n"
    "END-SCREEN\n";

// Two customers: the first name mistyped and mended, the box ticked with
// a blank, a click untickes it and a blank ticks it again, the OK button
// clicked; the second name typed and the box left alone.
std::string session(const std::string& dir, const std::string& more) {
  return "line C001\ntext Smiht\nkey backspace\nkey backspace\nline th\n"
         "text  \nclick 5 10\ntext  \nkey enter\n"
         "dump " + dir + "/first.dump\n" + more +
         "click 13 21\n"
         "line C002\nline Jones\nkey enter\n"
         "dump " + dir + "/second.dump\n"
         "key enter\nkey esc\nkey esc\nkey esc\n";
}

TEST(DataEntry, QtWritesTheRecordsTheHeadlessRunWrites) {
  kor_test::TempDir top;
  std::string root = top.file("root/"), bin = kor_test::build_bin();
  ASSERT_EQ(kor_test::run({"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh",
                           root, bin}).exit_code, 0);
  auto in = [&](const std::string& app, std::vector<std::string> argv,
                std::vector<std::pair<std::string, std::string>> more) {
    return kor_test::run_in_app(root, app, std::move(argv), std::move(more));
  };

  std::string plain = top.file("headless"), shown = top.file("qt");
  std::string png = shown + "/entered.png";
  for (const std::string& app : {plain, shown}) {
    fs::create_directories(app);
    kor_test::write_file(app + "/entry.spl", kProgram);
    kor_test::RunResult r = in(app, {root + "bin/korcmp", "-l", "-n", "entry.spl"}, {});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  kor_test::write_file(plain + "/keys", session(plain, ""));
  kor_test::write_file(shown + "/keys", session(shown, "grab " + png + "\n"));
  kor_test::RunResult h = in(plain, {root + "bin/korspl", "entry"},
                             {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", plain + "/keys"}});
  kor_test::RunResult q = in(shown, {root + "bin/korspl", "entry"},
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"KORVEL_KEYS", shown + "/keys"}});
  EXPECT_EQ(h.exit_code, 0) << h.out << h.err;
  EXPECT_EQ(q.exit_code, 0) << q.out << q.err;
  // The run was Qt's: it left the main window's picture.
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull()) << png;
  for (const char *name : {"first", "second"}) {
    SCOPED_TRACE(name);
    std::string expected = kor_test::read_file(plain + "/" + name + ".dump");
    EXPECT_NE(expected.find("Code C00"), std::string::npos) << expected;
    EXPECT_EQ(kor_test::read_file(shown + "/" + name + ".dump"), expected);
  }
  kor_test::RunResult hb = in(plain, {root + "bin/btrdump", "customer.btr"}, {});
  kor_test::RunResult qb = in(shown, {root + "bin/btrdump", "customer.btr"}, {});
  ASSERT_EQ(hb.exit_code, 0) << hb.err;
  EXPECT_NE(hb.out.find("C001Smith     Y"), std::string::npos) << hb.out;
  EXPECT_NE(hb.out.find("C002Jones     N"), std::string::npos) << hb.out;
  EXPECT_EQ(qb.out, hb.out);
}

}  // namespace
