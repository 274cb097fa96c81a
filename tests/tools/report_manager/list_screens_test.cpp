// The interactive report manager as users work in it: the selection
// screen, the single-report screen, the screen shown when nothing matches,
// the report list with its totals, tags, filter and sort, the detail
// window, and the ends of a run (Escape, SIGTERM, SIGINT).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/report_manager/list_screens_fixture.h"

namespace {

// A lone report skips the list and opens on its own 16-row screen. The key scripts send two
// Escapes to end a run from here, but one from the list.
TEST_F(ListScreens, OneReportOpensOnItsScreen) {
  spool("#P00001", ' ', "Sales");
  RunResult r = run_keys({}, "dump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  std::vector<std::string> rows = manager_rows(d[0]);
  ASSERT_EQ(rows.size(), 16u) << d[0];
  // The directory stands flush right, ending at column 70. The count of blanks is unsigned, so the
  // fixture's path must not exceed 70 characters or the subtraction wraps round.
  EXPECT_EQ(rows[0], std::string(70 - dir.file("reports").size(), ' ') + dir.file("reports"));
  EXPECT_EQ(rows[2], "Name           :  #P00001   Sales");
  EXPECT_EQ(rows[4], "Created/Printed:  Tue Nov 14 22:13:20 2023");
  // The size is that of the whole file spool writes, header included: 7 characters for status,
  // title and newline, 18 for the form size, page count and empty line, 81 for the line of blanks
  // and 10 for the text, 116 in all. A title of another length changes the figure.
  EXPECT_EQ(rows[5], "Report size    :  1 page, 116 characters  (width=80, length=66)");
  EXPECT_EQ(rows[6], "Report form    :  <none>");
  EXPECT_EQ(rows[8], "Printer        :  lp1");
  EXPECT_EQ(rows[9], "From Page      :  1");
  EXPECT_EQ(rows[10], "To Page        :  9999");
  EXPECT_EQ(rows[11], "Copies         :  1");
  EXPECT_EQ(rows[15], " Print Show Remove Flag List Correct Other Xtra Window");
}

// The ini setting needs an installation of its own, passed by its root. Print Option First=N puts
// Show ahead of Print on the single-report screen and on the list.
TEST_F(ListScreens, ShowFirstAndNoWindowForXml) {
  kor_test::TestInstall own;
  own.write("lib/korvel_root.ini", "[korprint]\nPrint Option First=N\n");
  spool("#P00001", ' ', "Sales");
  RunResult r = screen_run({}, "dump dumps\nkey esc\nkey esc\n", own.root(), {{"TZ", "UTC"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15],
            " Show Print Remove Flag List Correct Other Xtra Window");
  // A second report makes the same command open the list instead, whose buttons are on row 22, the
  // last of its 23.
  spool("#P00002", ' ', "Stock");
  r = screen_run({}, "dump dumps\nkey esc\n", own.root(), {{"TZ", "UTC"}});
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[22],
            " Show Print Remove Tag Untag-All Detail Flag All Unprinted Other Xtra Window");
  // An XML report's row has no Window button.
  unlink(report("#P00001").c_str());
  // Both stored reports have to go, so that the XML report is alone and opens on the single-report
  // screen.
  unlink(report("#P00002").c_str());
  dir.write("reports/00007.xml",
            xml_report("<title>Orders</title>\r\n<pages>2</pages>\r\n"));
  // This run uses the usual installation again, so Print is back in front.
  r = run_keys({}, "dump dumps\nkey esc\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15], " Print Show Remove Flag List Correct Other Xtra");
}

// With -r the button row loses Remove, Flag, List, Other and Window. The second dump is taken
// after Correct has been chosen by its letter.
TEST_F(ListScreens, RestrictedModeOffersFourButtons) {
  spool("#P00001", ' ', "Sales");
  RunResult r = run_keys({"-r", "#P00001"}, "dump dumps\ntext c\ndump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  EXPECT_EQ(manager_rows(d[0])[15], " Print Show Correct Xtra");
  // Correct enters the form again with its values.
  EXPECT_EQ(manager_rows(d[1])[2].substr(0, 25), "Name           :  #P00001");
}

// An empty directory is reported on standard error, and the screen then has a button row of its
// own. The same keys run under two user files, because the row also depends on the user's profile.
TEST_F(ListScreens, NoReportsShowsTheEmptyRow) {
  RunResult r = run_keys({}, "key enter\nkey enter\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Report Manager: No reports found\n");
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(d[0])[15], " Form Forms-Maint Remove Defaults Correct");
  kor_test::TestInstall own;
  // Under this profile line Forms-Maint is gone, while the other four buttons stay.
  own.write("lib/koruser", "root:5::Test User:::a:::\n");
  r = screen_run({}, "key enter\nkey enter\ndump dumps\nkey esc\nkey esc\n", own.root());
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15], " Form Remove Defaults Correct");
}

// The times lie 100, 200 and 300 seconds after 22:13:20, which gives 22:15, 22:16 and 22:18. They
// run in another order than the names, so the rows show that the list goes by time.
TEST_F(ListScreens, ThreeReportsOpenOnTheList) {
  spool("#P00001", ' ', "Sales", 3, 1700000300);
  spool("#P00002", 'P', "Stock", 0, 1700000100);
  spool("#P00003", 'B', "Wages", 12, 1700000200);
  RunResult r = run_keys({}, "dump dumps\ntext a\ndump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = manager_rows(d[0]);
  ASSERT_EQ(rows.size(), 23u) << d[0];
  // The totals cover all three reports even while the printed one is hidden. The files hold 348
  // bytes together, so the 3K is not simply their sum rounded to K.
  EXPECT_EQ(rows[0], std::string(40, ' ') + "Total Reports =      3 Size =      3K");
  EXPECT_EQ(rows[2],
            " Seq  File             Printed Date/Time    Pages  Report Name      Tagged = 0");
  // Only the unprinted ones, oldest first; 0 pages leaves Pages blank.
  EXPECT_EQ(rows[4], "     #P00003                 B Nov 14 22:16   12 Wages");
  // The 3 is the page count from the file's header. The text spool writes has a single form feed
  // whatever count it is given.
  EXPECT_EQ(rows[5], "     #P00001                   Nov 14 22:18    3 Sales");
  EXPECT_EQ(rows[6], "");
  rows = manager_rows(d[1]);
  EXPECT_EQ(rows[0], std::string(40, ' ') + "Total Reports =      3 Size =      3KAll");
  // All brings in the report of status P, shown as Y. Status B counts as unprinted, which is why
  // #P00003 was listed before as well.
  EXPECT_EQ(rows[4], "     #P00002                 Y Nov 14 22:15      Stock");
  EXPECT_EQ(rows[5], "     #P00003                 B Nov 14 22:16   12 Wages");
  EXPECT_EQ(rows[6], "     #P00001                   Nov 14 22:18    3 Sales");
}

// The number in front of a name is its turn in the tagging, not its row. The rows stay sorted by
// time, so they read 2, 3, 1 from the top.
TEST_F(ListScreens, TaggingKeepsItsOrder) {
  spool("#P00001", ' ', "One", 1, 1700000100);
  spool("#P00002", ' ', "Two", 1, 1700000200);
  spool("#P00003", ' ', "Three", 1, 1700000300);
  // Tag moves down a row: tag 3, then 1, then 2.
  RunResult r = run_keys({}, "key down\nkey down\ntext t\nkey up\nkey up\nkey up\ntext t\n"
                             "text t\ndump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  std::vector<std::string> rows = manager_rows(d[0]);
  EXPECT_EQ(rows[2].substr(68), "Tagged = 3");
  EXPECT_EQ(rows[4].substr(0, 12), "   2 #P00001");
  EXPECT_EQ(rows[5].substr(0, 12), "   3 #P00002");
  EXPECT_EQ(rows[6].substr(0, 12), "   1 #P00003");
}

// The older report is on the first row, where the cursor starts, so Detail opens the one with no
// pages.
TEST_F(ListScreens, ADetailWindowForAReportOfNoPages) {
  spool("#P00001", ' ', "Sales", 0, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  RunResult r = run_keys({}, "text d\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  // The list underneath has the same window title, so the rows are read from the detail window's
  // size line onwards; otherwise the list's could be found first.
  size_t detail = d[0].find("=== window 16x60");
  ASSERT_NE(detail, std::string::npos) << d[0];
  std::vector<std::string> rows = manager_rows(d[0].substr(detail));
  ASSERT_EQ(rows.size(), 16u) << d[0];
  EXPECT_EQ(rows[2], "Name           :  #P00001   Sales");
  // With a page count of 0 the page part is left out, rather than shown as 0 pages.
  EXPECT_EQ(rows[5], "Report size    :  116 characters  (width=80, length=66)");
  EXPECT_EQ(rows[15], " Print Show Remove Flag Correct Other Xtra Window");
}

TEST_F(ListScreens, AnUnreadableReportWarns) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  spool("#P00003", ' ', "Wages", 1, 1700000300);
  chmod(report("#P00003").c_str(), 0);
  // Asking for access shows whether mode 0 really stops this user, which the mode alone does not
  // tell.
  if (access(report("#P00003").c_str(), R_OK) == 0) {
    // Root reads every file: a directory of a report's name stands in.
    unlink(report("#P00003").c_str());
    mkdir(report("#P00003").c_str(), 0755);
  }
  RunResult r = run_keys({}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "WARNING: 1 reports are inaccessable. Statistics will be incorrect");
}

// The exit code is the signal's number, 15 for SIGTERM and 2 for SIGINT.
TEST_F(ListScreens, SigtermAndSigintEndTheList) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  for (int sig : {SIGTERM, SIGINT}) {
    // KORVEL must be set and end in a slash, since signalled_run appends bin/korprint to it
    // directly. It also removes the old dump file first, so the second signal cannot be set off by
    // the first run's dump.
    RunResult r = signalled_run(getenv("KORVEL"), "", sig);
    EXPECT_EQ(r.exit_code, sig) << r.err;
    EXPECT_HAS(kor_test::read_file(dir.file("work/dumps")), "Total Reports");
  }
}

// Part of a name selects each report containing it: #P finds two, and 042 finds 00042.xml and
// 10042.xml but not 00043.xml. Escape leads back to the form between the three searches.
TEST_F(ListScreens, TheNameFieldSelects) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  dir.write("reports/00042.xml", xml_report("<title>Orders</title>\r\n"));
  dir.write("reports/10042.xml", xml_report("<title>Refunds</title>\r\n"));
  dir.write("reports/00043.xml", xml_report("<title>Invoices</title>\r\n"));
  // A missing report named on the command line leaves the form to fill.
  RunResult r = run_keys({"#P00009"}, "text #P\nkey enter\nkey pgdn\ndump dumps\nkey esc\n"
                                      "text 042\nkey enter\nkey pgdn\ndump dumps\nkey esc\n"
                                      "text 10042.xml\nkey enter\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 3u) << r.err;
  std::vector<std::string> rows = list_rows(d[0]);
  EXPECT_EQ(rows[4].substr(0, 12), "     #P00001");
  EXPECT_EQ(rows[5].substr(0, 12), "     #P00002");
  EXPECT_EQ(rows[6], "");
  rows = list_rows(d[1]);
  std::vector<std::string> listed = {rows[4].substr(5, 9), rows[5].substr(5, 9)};
  // The XML files are written without a set time, so their order in the list is not fixed and the
  // names are sorted before comparing.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (names{"00042.xml", "10042.xml"}));
  EXPECT_EQ(rows[6], "");
  // A whole name goes straight to its own screen.
  rows = manager_rows(d[2]);
  ASSERT_EQ(rows.size(), 16u) << d[2];
  EXPECT_EQ(rows[2], "Name           :  10042.xml Refunds");
}

// The report is written by hand because spool puts in a form feed, and this one must have none.
// KORLENGTH counts only if the whole value is a number: 66a and the empty value both give 70,
// although the header says 66.
TEST_F(ListScreens, ThePageLengthFromTheEnvironment) {
  dir.write("reports/#P00001", " Sales\n66,80\n0000000001\n\n" + std::string(80, ' ') +
                                   "\nno form feeds\n");
  for (auto [value, shown] : {std::pair{"66", "66"}, {"66a", "70"}, {"", "70"}}) {
    RunResult r = run_keys({}, "dump dumps\nkey esc\nkey esc\n", {{"KORLENGTH", value}});
    ASSERT_EQ(dumps().size(), 1u) << r.err;
    EXPECT_EQ(manager_rows(dumps()[0])[12], std::string("Page length    :  ") + shown) << value;
  }
}

TEST_F(ListScreens, TheUserSortComparesTenCharacters) {
  if (geteuid() != 0) GTEST_SKIP() << "reports of other owners need root";
  // Owners without an account show as their uid, kept to nine characters
  // in the list: 9 digits that differ order by owner, and 10 digits whose
  // first nine agree order by time.
  spool("#P00001", ' ', "A", 1, 1700000400);
  spool("#P00002", ' ', "B", 1, 1700000300);
  spool("#P00003", ' ', "C", 1, 1700000200);
  spool("#P00004", ' ', "D", 1, 1700000100);
  // Changing the owner leaves the modification time that spool set, so time can still decide
  // between equal owners.
  ASSERT_EQ(chown(report("#P00001").c_str(), 100000001, 0), 0);
  ASSERT_EQ(chown(report("#P00002").c_str(), 100000002, 0), 0);
  ASSERT_EQ(chown(report("#P00003").c_str(), 1000000091, 0), 0);
  ASSERT_EQ(chown(report("#P00004").c_str(), 1000000092, 0), 0);
  RunResult r = run_keys({}, "dump dumps\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = manager_rows(dumps()[0]);
  std::vector<std::string> order;
  for (int i = 4; i < 8; ++i) order.push_back(rows[size_t(i)].substr(5, 7));
  // #P00001 comes before #P00002 by owner although it is newer. The last two owners are both cut
  // to 100000009, so the older #P00004 goes first.
  EXPECT_EQ(order, (names{"#P00001", "#P00002", "#P00004", "#P00003"}));
}

// The answers offered, Printed and 0 days, are taken with Enter. They remove both printed reports
// whatever their age and leave the unprinted one.
TEST_F(ListScreens, RemoveMultipleAsksWhatAndHowOld) {
  spool("#P00001", 'P', "Old", 1, 1700000100);
  spool("#P00002", ' ', "Open", 1, 1700000200);
  spool("#P00003", 'P', "Done", 1, 1700000300);
  RunResult r = run_keys({}, "text x\ntext r\ndump dumps\nkey enter\ndump dumps\nkey enter\n"
                             "key enter\nkey enter\ndump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 3u) << r.err;
  EXPECT_EQ(rows_of(d[0], "Delete reports"),
            (names{"", " Delete all or only printed reports ?", "",
                   "                      Printed All"}));
  std::vector<std::string> days = rows_of(d[1], "Delete reports older than this number of days");
  ASSERT_EQ(days.size(), 4u) << d[1];
  EXPECT_EQ(days[1], "Number of days : 0");
  EXPECT_HAS(r.err, "Report Manager: 2 reports deleted\n");
  EXPECT_EQ(left(), names{"#P00002"});
  EXPECT_EQ(list_rows(d[2])[4], "     #P00002                   Nov 14 22:16    1 Open");
}

// Two reports are needed, as a lone one would open on its own screen without being named. The one
// named is not the first in the list, so row 2 proves the argument chose it.
TEST_F(ListScreens, AReportNamedOnTheCommandLine) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  // Alone, after -r, or as the last of -s and two more: its own screen.
  for (const names& args :
       {names{"#P00002"}, names{"-s", "lp1", "#P00002"}, names{"-r", "#P00002"}}) {
    RunResult r = run_keys(args, "dump dumps\nkey esc\nkey esc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(dumps().size(), 1u) << r.err;
    EXPECT_EQ(manager_rows(dumps()[0])[2], "Name           :  #P00002   Stock") << args[0];
  }
  // -s and one more: the list.
  RunResult r = run_keys({"-s", "lp1"}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(list_rows(dumps()[0])[4].substr(0, 12), "     #P00001");
}

// With ALTREPORTDIRS set, a chooser comes before the reports, with REPORTDIR first and the other
// directory below it. Each holds one report under a different name, so the next screen tells which
// was entered.
TEST_F(ListScreens, AChoiceOfReportDirectories) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  mkdir(dir.file("other").c_str(), 0755);
  dir.write("other/#P00007", text_spool("\fseven\n", ' ', "Seven"));
  RunResult r = run_keys({}, "dump dumps\nkey down\nkey enter\ndump dumps\nkey esc\nkey esc\n",
                         {{"ALTREPORTDIRS", dir.file("other")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = rows_of(d[0], "Select a Report Directory");
  ASSERT_EQ(rows.size(), 12u) << d[0];
  EXPECT_EQ(rows[2], " Directory Path");
  EXPECT_EQ(rows[3], " " + dir.file("reports"));
  EXPECT_EQ(rows[4], " " + dir.file("other"));
  EXPECT_EQ(rows[11].substr(0, 26), " Select    Next-Scr  Prev-");
  // The second directory is entered: its one report on its own screen.
  EXPECT_EQ(manager_rows(d[1])[2], "Name           :  #P00007   Seven");
}

}  // namespace

namespace {

// The Print Reports key on the list starts no second report manager: the
// list stays as it was.
TEST_F(ListScreens, ThePrintReportsKeyStartsNothing) {
  // Two reports make korprint open on the list. The second dump shows that keys are still read
  // after F5, and its rows must equal those of the first.
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  RunResult r = run_keys({}, "dump dumps\nkey f5\ndump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 2u) << r.err;
  EXPECT_EQ(r.err.find("Can't execute"), std::string::npos) << r.err;
  EXPECT_EQ(list_rows(dumps()[1]), list_rows(dumps()[0]));
}

}  // namespace
