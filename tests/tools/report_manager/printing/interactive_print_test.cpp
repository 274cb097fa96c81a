// Printing from the report screens by key script: the print dialog, the
// tagged reports, the reprint confirmation, Flag and the question about
// removing a printed report; what the lp stand-in received.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/report_manager/list_screens_fixture.h"

namespace {

class InteractivePrint : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    own.write("lib/printcap", "dumb,\n");
    own.write("lib/printers", "lp1,\n\tlpr=lp $1, sysname=lp1,\nlp2,\n\tlpr=lp $1, sysname=lp2,\n");
    mkdir(dir.file("lp").c_str(), 0755);
  }
  RunResult keys(std::vector<std::string> args, const std::string& script,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"LP_STANDIN_LOG", dir.file("lp")});
    env.push_back({"TZ", "UTC"});
    return screen_run(std::move(args), script, own.root(), env);
  }
  int jobs() const {
    int n = 0;
    while (std::filesystem::exists(dir.file("lp/" + std::to_string(n + 1) + ".args"))) ++n;
    return n;
  }
  std::string job_args(int n) const {
    return kor_test::read_file(dir.file("lp/" + std::to_string(n) + ".args"));
  }
  std::string job(int n) const {
    return kor_test::read_file(dir.file("lp/" + std::to_string(n) + ".data"));
  }
  char status_byte(const std::string& name) const { return kor_test::read_file(report(name))[0]; }
  kor_test::TestInstall own;
};

// Enter on Print, through the dialog's fields to Accept, then No to
// "Remove the report ?": printed once, kept, marked printed.
TEST_F(InteractivePrint, PrintFromTheList) {
  spool("#P00001", ' ', "Sales");
  spool("#P00002", ' ', "Stock");
  RunResult r = keys({}, "key enter\ndump dumps\nkey enter\nkey enter\nkey enter\nkey enter\n"
                         "key enter\nkey enter\ntext n\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = rows_of(d[0], "Print a report");
  ASSERT_GE(rows.size(), 7u) << d[0];
  EXPECT_EQ(rows[1], "Form Name  :  <none>");
  EXPECT_EQ(rows[2], "Printer    :  lp1");
  EXPECT_EQ(rows[3], "From Page  :  1");
  EXPECT_EQ(rows[4], "To Page    :  9999");
  EXPECT_EQ(rows[5], "Copies     :  1");
  EXPECT_HAS(r.err, "Remove the report ?");
  ASSERT_EQ(jobs(), 1);
  EXPECT_NE(job(1).find("line one"), std::string::npos);
  EXPECT_EQ(status_byte("#P00001"), 'P');
  EXPECT_EQ(status_byte("#P00002"), ' ');
  EXPECT_TRUE(std::filesystem::exists(report("#P00001")));
}

// Tagged printing goes in tag order.
TEST_F(InteractivePrint, TaggedReportsInTagOrder) {
  spool("#P00001", ' ', "One", 1, 1700000100);
  spool("#P00002", ' ', "Two", 1, 1700000200);
  spool("#P00003", ' ', "Three", 1, 1700000300);
  // Tag moves down a row after tagging: 3, then 1 and 2.
  RunResult r = keys({}, "key down\nkey down\ntext t\nkey up\nkey up\ntext t\ntext t\n"
                         "text p\ndump dumps\nkey enter\nkey enter\nkey enter\n"
                         "key enter\nkey enter\nkey enter\ntext n\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_FALSE(rows_of(dumps()[0], "Print all tagged reports").empty()) << dumps()[0];
  ASSERT_EQ(jobs(), 3) << r.err;
  size_t one = r.err.find("#P00001 - One"), two = r.err.find("#P00002 - Two"),
         three = r.err.find("#P00003 - Three");
  ASSERT_NE(three, std::string::npos) << r.err;
  EXPECT_LT(three, one);
  EXPECT_LT(one, two);
}

}  // namespace

namespace {

// Flag turns the status over without a question; on a report still being
// spooled it warns first and changes it on Yes.
TEST_F(InteractivePrint, FlagTheStatus) {
  spool("#P00001", 'P', "Sales");
  spool("#P00002", ' ', "Stock");
  // Every report listed (All), the printed one first by time: Flag on it.
  RunResult r = keys({}, "text a\ntext f\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(status_byte("#P00001"), ' ');
  EXPECT_EQ(r.err.find("Do you really want"), std::string::npos) << r.err;

  unlink(report("#P00001").c_str());
  spool("#P00003", 'S', "Busy", 1, 1600000000);
  r = keys({}, "text f\ndump dumps\ntext y\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_HAS(dumps()[0], "Report is still being spooled!");
  EXPECT_HAS(dumps()[0], "Do you really want to CHANGE it's status ?");
  EXPECT_EQ(status_byte("#P00003"), 'P');
}

// With Confirm Reprint Y a printed report asks first: No skips the print.
TEST_F(InteractivePrint, ConfirmReprint) {
  own.write("lib/korvel_root.ini", "[korprint]\nConfirm Reprint=Y\n");
  spool("#P00001", 'P', "Sales");
  spool("#P00002", ' ', "Stock");
  RunResult r = keys({}, "text a\ntext p\ntext n\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Confirm Reprint:: #P00001: Report has previously been printed, reprint it?");
  EXPECT_EQ(jobs(), 0);

  own.write("lib/korvel_root.ini", "[korprint]\nConfirm Reprint=N\n");
  r = keys({}, "text a\ntext p\nkey enter\nkey enter\nkey enter\nkey enter\nkey enter\n"
               "key enter\ntext n\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("Confirm Reprint"), std::string::npos) << r.err;
  EXPECT_EQ(jobs(), 1);
}

// A printer typed in the dialog that the printers file does not define.
TEST_F(InteractivePrint, AnUndefinedPrinter) {
  spool("#P00001", ' ', "Sales");
  spool("#P00002", ' ', "Stock");
  RunResult r = keys({}, "text p\nkey enter\nline nosuch\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_HAS(r.err, "Printer 'nosuch' is not defined or invalid in the printers file");
  EXPECT_EQ(jobs(), 0);
}

}  // namespace

namespace {

// HP PCL File Convert from the Xtra menu: the form file proposed beside
// the PCL file, the same name for both refused, the file made.
TEST_F(InteractivePrint, PclFileConvert) {
  spool("#P00001", ' ', "Sales");
  spool("#P00002", ' ', "Stock");
  std::string prn = dir.file("work/x.prn"), frm = dir.file("work/x.frm");
  dir.write("work/x.prn", "a\fb\x1b" "Ec");
  // The PCL file; the form file proposed; the PCL name typed there is
  // refused (its box acknowledged); the form file again; Normal; Accept;
  // the two messages acknowledged.
  RunResult r = keys({}, "text x\ntext h\nline " + prn + "\ndump dumps\nline " + prn +
                             "\nkey enter\nline " + frm + "\nkey enter\nkey enter\nkey enter\n"
                             "key enter\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_GE(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = rows_of(dumps()[0], "Create a KORVEL form file");
  ASSERT_GE(rows.size(), 3u) << dumps()[0];
  EXPECT_EQ(rows[2], "Form File     : " + frm);
  EXPECT_HAS(r.err, "HP PCL file and KORVEL file names may not be identical");
  EXPECT_HAS(r.err, "KORVEL form file '" + frm + "' created");
  std::string e = "\x1b";
  EXPECT_EQ(kor_test::read_file(frm), "abc" + e + "*p0X" + e + "*p0Y" + e + "&l1E" + e + "&a1R" +
                                          e + "&a1C" + e + "(s0P" + e + "(s12V" + e + "&k2G" +
                                          e + "&l6D");
}

}  // namespace

namespace {

// A report of a form type takes the forms file's printer for it.
TEST_F(InteractivePrint, TheFormsPrinter) {
  own.write("lib/forms", "1,invoice,lp2,Invoices,Y\n");
  dir.write("reports/#P00001", text_spool("\fline one\n", ' ', "Bills", "66,80", "invoice"));
  spool("#P00002", ' ', "Stock", 1, 2000000000);
  RunResult r = keys({}, "key enter\ndump dumps\nkey enter\nkey enter\nkey enter\nkey enter\n"
                         "key enter\nkey enter\ntext n\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = rows_of(dumps()[0], "Print a report - invoice");
  ASSERT_GE(rows.size(), 3u) << dumps()[0];
  EXPECT_EQ(rows[1], "Form Name  :  invoice");
  EXPECT_EQ(rows[2], "Printer    :  lp2");
  ASSERT_EQ(jobs(), 1) << r.err;
  EXPECT_NE(job(1).find("line one"), std::string::npos);
}

}  // namespace

namespace {

// Tagged reports of one form type print on that form's printer; tagged
// reports of two types keep the current printer.
TEST_F(InteractivePrint, TaggedReportsAndTheirForm) {
  own.write("lib/forms", "1,invoice,lp2,Invoices,Y\n");
  // Each printer's jobs go to a queue of its own name.
  own.write("lib/printers", "lp1,\n\tlpr=lp -d lp1 $1,\nlp2,\n\tlpr=lp -d lp2 $1,\n");
  auto tagged_print = [&](const std::string& second_form) {
    std::filesystem::remove_all(dir.file("lp"));
    mkdir(dir.file("lp").c_str(), 0755);
    dir.write("reports/#P00001", text_spool("\fline one\n", ' ', "Bills", "66,80", "invoice"));
    dir.write("reports/#P00002", text_spool("\fline two\n", ' ', "More", "66,80", second_form));
    return keys({}, "text t\ntext t\ntext p\ndump dumps\nkey enter\nkey enter\nkey enter\n"
                    "key enter\nkey enter\nkey enter\ntext n\nkey esc\nkey esc\n");
  };
  RunResult r = tagged_print("invoice");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = rows_of(dumps()[0], "Print all tagged reports - invoice");
  ASSERT_GE(rows.size(), 3u) << dumps()[0];
  EXPECT_EQ(rows[2], "Printer    :  lp2");
  ASSERT_EQ(jobs(), 2) << r.err;
  EXPECT_HAS(job_args(1), "lp2");
  EXPECT_HAS(job_args(2), "lp2");

  r = tagged_print("");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  rows = rows_of(dumps()[0], "Print all tagged reports");
  ASSERT_GE(rows.size(), 3u) << dumps()[0];
  EXPECT_EQ(rows[2], "Printer    :  lp1");
  ASSERT_EQ(jobs(), 2) << r.err;
  EXPECT_HAS(job_args(1), "lp1");
  EXPECT_EQ(job_args(1).find("lp2"), std::string::npos) << job_args(1);
  EXPECT_HAS(job_args(2), "lp1");
}

// The reprint question has no Cancel: Esc shows it again, and any answer
// but No prints.
TEST_F(InteractivePrint, ConfirmReprintOnlyNoSkips) {
  own.write("lib/korvel_root.ini", "[korprint]\nConfirm Reprint=Y\n");
  spool("#P00001", 'P', "Sales");
  spool("#P00002", ' ', "Stock");
  RunResult r = keys({}, "text a\ntext p\nkey esc\ndump dumps\ntext y\nkey enter\nkey enter\n"
                         "key enter\nkey enter\nkey enter\nkey enter\ntext n\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_HAS(dumps()[0], ": Confirm Reprint:\n");
  EXPECT_HAS(dumps()[0], "#P00001: Report has previously been printed, reprint it?");
  ASSERT_EQ(jobs(), 1) << r.err;
  EXPECT_NE(job(1).find("line one"), std::string::npos);
  EXPECT_EQ(status_byte("#P00001"), 'P');
}

}  // namespace
