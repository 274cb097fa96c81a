// The interactive report manager as users work in it: the selection
// screen, the single-report screen, the screen shown when nothing matches,
// the report list with its totals, tags, filter and sort, the detail
// window, and the ends of a run (Escape, SIGTERM, SIGINT).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/print/printer.h"
#include "tests/runtime/data/remote/remote_fixture.h"
#include "tests/tools/report_manager/korprint_fixture.h"

namespace {

using kor_test::RunResult;

class ListScreens : public Korprint {
 protected:
  RunResult run_keys(std::vector<std::string> args, const std::string& keys,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"TZ", "UTC"});
    return screen_run(std::move(args), keys, "", env);
  }
  // The rows of the manager's window in the dump.
  static std::vector<std::string> manager_rows(const std::string& dump) {
    return rows_of(dump, "Report Manager");
  }
  // korprint run with keys on its standard input, ending in a dump; the
  // signal comes once the dump is written, while korprint waits for the
  // next key.
  RunResult signalled_run(const std::string& korvel, const std::string& keys, int sig) {
    std::string dumps_file = dir.file("work/dumps");
    unlink(dumps_file.c_str());
    kor_test::RunOptions o;
    o.cwd = dir.file("work");
    o.env = {{"KORVEL", korvel}, {"REPORTDIR", dir.file("reports")}, {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", ""}, {"KORPRINTERS", ""}, {"ALTREPORTDIRS", ""}, {"TZ", "UTC"}};
    o.input = keys + "dump " + dumps_file + "\n";
    o.hold_input = true;
    std::thread signaller;
    o.on_start = [&](int pid) {
      signaller = std::thread([&dumps_file, pid, sig] {
        for (int i = 0; i < 20000 && access(dumps_file.c_str(), F_OK) != 0; ++i) usleep(500);
        kill(pid, sig);
      });
    };
    RunResult r = kor_test::run({korvel + "bin/korprint"}, o);
    signaller.join();
    return r;
  }
  // The rows of the report list window in the dump.
  static std::vector<std::string> list_rows(const std::string& dump) {
    size_t at = dump.find("=== window 23x80");
    return at == std::string::npos ? std::vector<std::string>{} : manager_rows(dump.substr(at));
  }
  void spool(const std::string& name, char status, const std::string& title, int pages = 1,
             long when = 1700000000) {
    char head[64];
    std::snprintf(head, sizeof head, "66,80\n%010d\n\n", pages);
    dir.write("reports/" + name, std::string(1, status) + title + "\n" + head +
                                     std::string(80, ' ') + "\n\fline one\n");
    struct timespec t[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, report(name).c_str(), t, 0);
  }
};


TEST_F(ListScreens, OneReportOpensOnItsScreen) {
  spool("#P00001", ' ', "Sales");
  RunResult r = run_keys({}, "dump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  std::vector<std::string> rows = manager_rows(d[0]);
  ASSERT_EQ(rows.size(), 16u) << d[0];
  EXPECT_EQ(rows[0], std::string(70 - dir.file("reports").size(), ' ') + dir.file("reports"));
  EXPECT_EQ(rows[2], "Name           :  #P00001   Sales");
  EXPECT_EQ(rows[4], "Created/Printed:  Tue Nov 14 22:13:20 2023");
  EXPECT_EQ(rows[5], "Report size    :  1 page, 116 characters  (width=80, length=66)");
  EXPECT_EQ(rows[6], "Report form    :  <none>");
  EXPECT_EQ(rows[8], "Printer        :  lp1");
  EXPECT_EQ(rows[9], "From Page      :  1");
  EXPECT_EQ(rows[10], "To Page        :  9999");
  EXPECT_EQ(rows[11], "Copies         :  1");
  EXPECT_EQ(rows[15], " Print Show Remove Flag List Correct Other Xtra Window");
}

TEST_F(ListScreens, ShowFirstAndNoWindowForXml) {
  kor_test::TestInstall own;
  own.write("lib/korvel_root.ini", "[korprint]\nPrint Option First=N\n");
  spool("#P00001", ' ', "Sales");
  RunResult r = screen_run({}, "dump dumps\nkey esc\nkey esc\n", own.root(), {{"TZ", "UTC"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15],
            " Show Print Remove Flag List Correct Other Xtra Window");
  spool("#P00002", ' ', "Stock");
  r = screen_run({}, "dump dumps\nkey esc\n", own.root(), {{"TZ", "UTC"}});
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[22],
            " Show Print Remove Tag Untag-All Detail Flag All Unprinted Other Xtra Window");
  // An XML report's row has no Window button.
  unlink(report("#P00001").c_str());
  unlink(report("#P00002").c_str());
  dir.write("reports/00007.xml",
            xml_report("<title>Orders</title>\r\n<pages>2</pages>\r\n"));
  r = run_keys({}, "dump dumps\nkey esc\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15], " Print Show Remove Flag List Correct Other Xtra");
}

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

TEST_F(ListScreens, NoReportsShowsTheEmptyRow) {
  RunResult r = run_keys({}, "key enter\nkey enter\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Report Manager: No reports found\n");
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(d[0])[15], " Form Forms-Maint Remove Defaults Correct");
  kor_test::TestInstall own;
  own.write("lib/koruser", "root:5::Test User:::a:::\n");
  r = screen_run({}, "key enter\nkey enter\ndump dumps\nkey esc\nkey esc\n", own.root());
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_EQ(manager_rows(dumps()[0])[15], " Form Remove Defaults Correct");
}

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
  EXPECT_EQ(rows[0], std::string(40, ' ') + "Total Reports =      3 Size =      3K");
  EXPECT_EQ(rows[2],
            " Seq  File             Printed Date/Time    Pages  Report Name      Tagged = 0");
  // Only the unprinted ones, oldest first; 0 pages leaves Pages blank.
  EXPECT_EQ(rows[4], "     #P00003                 B Nov 14 22:16   12 Wages");
  EXPECT_EQ(rows[5], "     #P00001                   Nov 14 22:18    3 Sales");
  EXPECT_EQ(rows[6], "");
  rows = manager_rows(d[1]);
  EXPECT_EQ(rows[0], std::string(40, ' ') + "Total Reports =      3 Size =      3KAll");
  EXPECT_EQ(rows[4], "     #P00002                 Y Nov 14 22:15      Stock");
  EXPECT_EQ(rows[5], "     #P00003                 B Nov 14 22:16   12 Wages");
  EXPECT_EQ(rows[6], "     #P00001                   Nov 14 22:18    3 Sales");
}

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

TEST_F(ListScreens, ADetailWindowForAReportOfNoPages) {
  spool("#P00001", ' ', "Sales", 0, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  RunResult r = run_keys({}, "text d\ndump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 1u) << r.err;
  size_t detail = d[0].find("=== window 16x60");
  ASSERT_NE(detail, std::string::npos) << d[0];
  std::vector<std::string> rows = manager_rows(d[0].substr(detail));
  ASSERT_EQ(rows.size(), 16u) << d[0];
  EXPECT_EQ(rows[2], "Name           :  #P00001   Sales");
  EXPECT_EQ(rows[5], "Report size    :  116 characters  (width=80, length=66)");
  EXPECT_EQ(rows[15], " Print Show Remove Flag Correct Other Xtra Window");
}

TEST_F(ListScreens, AnUnreadableReportWarns) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  spool("#P00003", ' ', "Wages", 1, 1700000300);
  chmod(report("#P00003").c_str(), 0);
  if (access(report("#P00003").c_str(), R_OK) == 0) {
    // Root reads every file: a directory of a report's name stands in.
    unlink(report("#P00003").c_str());
    mkdir(report("#P00003").c_str(), 0755);
  }
  RunResult r = run_keys({}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "WARNING: 1 reports are inaccessable. Statistics will be incorrect");
}

TEST_F(ListScreens, SigtermAndSigintEndTheList) {
  spool("#P00001", ' ', "Sales", 1, 1700000100);
  spool("#P00002", ' ', "Stock", 1, 1700000200);
  for (int sig : {SIGTERM, SIGINT}) {
    RunResult r = signalled_run(getenv("KORVEL"), "", sig);
    EXPECT_EQ(r.exit_code, sig) << r.err;
    EXPECT_HAS(kor_test::read_file(dir.file("work/dumps")), "Total Reports");
  }
}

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
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (names{"00042.xml", "10042.xml"}));
  EXPECT_EQ(rows[6], "");
  // A whole name goes straight to its own screen.
  rows = manager_rows(d[2]);
  ASSERT_EQ(rows.size(), 16u) << d[2];
  EXPECT_EQ(rows[2], "Name           :  10042.xml Refunds");
}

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
  ASSERT_EQ(chown(report("#P00001").c_str(), 100000001, 0), 0);
  ASSERT_EQ(chown(report("#P00002").c_str(), 100000002, 0), 0);
  ASSERT_EQ(chown(report("#P00003").c_str(), 1000000091, 0), 0);
  ASSERT_EQ(chown(report("#P00004").c_str(), 1000000092, 0), 0);
  RunResult r = run_keys({}, "dump dumps\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = manager_rows(dumps()[0]);
  std::vector<std::string> order;
  for (int i = 4; i < 8; ++i) order.push_back(rows[size_t(i)].substr(5, 7));
  EXPECT_EQ(order, (names{"#P00001", "#P00002", "#P00004", "#P00003"}));
}

}  // namespace

namespace {

using kor_test::RunResult;

class PrinterScreens : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    own.write("lib/printers", "lp1,\n\tsysname=lp1,\nlp2,\n\tsysname=queue2,\nlp3,\n\tdev=/dev/null,\n"
                              "term,\n\tdev=slave,\nzz9,\n\tsysname=zz9,\n");
  }
  RunResult own_run(std::vector<std::string> args, const std::string& keys,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"TZ", "UTC"});
    return screen_run(std::move(args), keys, own.root(), env);
  }
  // The names of the printer chooser in a dump, and the one marked current.
    static std::vector<std::string> chooser_rows(const std::string& dump) {
    size_t at = dump.find("=== window 14x52");
    if (at == std::string::npos) return {};
    return rows_of(dump.substr(at), "KORVEL Printers");
  }
    static std::string marked_name(const std::string& dump) {
    size_t at = dump.find("=== window 14x52");
    if (at == std::string::npos) return "";
    size_t mark = dump.find(" 0x1000 ", at);
    if (mark == std::string::npos) return "";
    size_t end = dump.find('\n', mark);
    std::string name = dump.substr(mark + 8, end - mark - 8);
    return name.substr(0, name.find(' '));
  }
  kor_test::TestInstall own;
};

TEST_F(PrinterScreens, TheChooserOfKorprinters) {
  spool("#P00001", ' ', "Sales");
  // Correct enters the form again; a double click on the printer field
  // opens the chooser, Down and Enter take lp2.
  RunResult r = own_run({}, "text c\nkey enter\nkey enter\ndclick 8 20\ndump dumps\n"
                            "key down\nkey enter\ndump dumps\nkey esc\nkey esc\n",
                        {{"KORPRINTERS", "LP1, Lp2:lp3"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = chooser_rows(d[0]);
  ASSERT_EQ(rows.size(), 14u) << d[0];
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 6),
            (names{" lp1", " lp2", " lp3", ""}));
  EXPECT_EQ(rows[13], " <RETURN> to select printer");
  EXPECT_EQ(marked_name(d[0]), "lp1");
  EXPECT_EQ(manager_rows(d[1])[8], "Printer        :  lp2");
}

TEST_F(PrinterScreens, TheSortedChooserTypesAhead) {
  spool("#P00001", ' ', "Sales");
  own.write("lib/printers", "zz9,\n\tsysname=zz9,\nlp2,\n\tsysname=q2,\nlp1,\n\tsysname=lp1,\n"
                            "xa,\n\tsysname=xa,\nmm,\n\tsysname=mm,\n");
  // Other opens the sorted chooser first.
  RunResult r = own_run({}, "text o\ndump dumps\ntext lp\ndump dumps\nclock 1\ntext x\n"
                            "dump dumps\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 3u) << r.err;
  std::vector<std::string> rows = chooser_rows(d[0]);
  ASSERT_EQ(rows.size(), 14u) << d[0];
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 7),
            (names{" lp1", " lp2", " mm", " xa", " zz9"}));
  EXPECT_EQ(marked_name(d[1]), "lp1");
  EXPECT_EQ(marked_name(d[2]), "xa");
  EXPECT_HAS(r.err, "Type in name to position on entry");
}

TEST_F(PrinterScreens, TypedPrinters) {
  spool("#P00001", ' ', "Sales");
  RunResult r = own_run({}, "text c\nkey enter\nkey enter\nkey clear\ntext zz\nkey enter\n"
                            "key enter\ndump dumps\nkey clear\ntext slave\nkey enter\ndump dumps\n"
                            "key esc\nkey esc\nkey esc\n");
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  EXPECT_HAS(r.err, "Report Manager: Printer 'zz' is not defined or invalid in the printers file\n");
  EXPECT_EQ(manager_rows(d[0])[8], "Printer        :  lp1");
  EXPECT_HAS(r.err, "Report Manager: WARNING: slave printer must be attached to your terminal\n");
  EXPECT_HAS(d[1], " slave\n");
}

TEST_F(PrinterScreens, FormTypeMaintenance) {
  // No report: the Form button of the empty screen opens the dialog.
  auto set = [&](const std::string& printer, const std::string& form) {
    return own_run({}, "key enter\nkey enter\nkey enter\nkey clear\ntext " + printer +
                           "\nkey enter\nkey clear\ntext " + form +
                           "\nkey enter\nkey enter\nkey enter\nkey esc\nkey esc\nkey esc\n");
  };
  auto record = [](const std::string& key, const std::string& form) {
    std::string r = key + std::string(30 - key.size(), '\0') + form;
    return r + std::string(80 - r.size(), '\0');
  };
  RunResult r = set("lp1", "invoice");
  EXPECT_HAS(r.err, "Report Manager: Form type changed\n");
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), record("lp1", "invoice"));
  set("lp2", "labels");
  r = set("lp1", "statement");
  EXPECT_HAS(r.err, "Report Manager: Form type changed\n");
  std::string want = record("lp1", "statement") + record("queue2", "labels");
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
  // The printing run's own form check finds the form: nothing is added.
  std::string shared = getenv("KORVEL");
  setenv("KORVEL", own.root().c_str(), 1);
  kor::reset_install_dirs();
  EXPECT_EQ(kor::check_form_type("lp1", "statement"), 0);
  setenv("KORVEL", shared.c_str(), 1);
  kor::reset_install_dirs();
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
  // A printer at the terminal is refused.
  r = set("term", "invoice");
  EXPECT_HAS(r.err, "Report Manager: Slave printers may not be linked to a form\n");
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
}

// The forms screens, reached from the empty screen's Forms-Maint button.
class FormsScreens : public PrinterScreens {
 protected:
  // Keys that open the personal default forms screen.
  static constexpr const char *kToPersonal = "key enter\nkey enter\ntext i\n";
  std::string forms() { return kor_test::read_file(own.path("lib/forms")); }
  std::string personal() { return kor_test::read_file(own.path("lib/korvel_root.ini")); }
  static std::vector<std::string> window_rows(const std::string& dump, const std::string& title) {
    size_t at = dump.rfind(": " + title + "\n");
    if (at == std::string::npos) return {};
    size_t start = dump.rfind("=== window", at);
    return rows_of(dump.substr(start), title);
  }
};

TEST_F(FormsScreens, RemovingOneOfTwoMakesTheOtherTheDefault) {
  own.write("lib/forms", "1,invoice,lp1,\"Plain\",Y\n2,invoice,lp2,\"Blue\"\n3,labels,lp3\n");
  RunResult r = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\ntext r\ndump dumps\n"
                            "key esc\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  std::vector<std::string> rows = window_rows(d[0], "KORVEL System Forms");
  ASSERT_EQ(rows.size(), 14u) << d[0];
  EXPECT_EQ(rows[0], std::string(59, ' ') + "S = System Wide");
  EXPECT_EQ(rows[2], "   Form                    Printer         Description");
  EXPECT_EQ(rows[3], " S invoice                 lp1             Plain");
  EXPECT_EQ(rows[4], "   invoice                 lp2             Blue");
  EXPECT_EQ(rows[5], "   labels                  lp3");
  EXPECT_EQ(rows[13], " Add Correct Remove Next-Scr Prev-Scr All Default");
  rows = window_rows(d[1], "KORVEL System Forms");
  EXPECT_EQ(rows[3], " S invoice                 lp2             Blue");
  EXPECT_EQ(forms(), "2,invoice,lp2,\"Blue\",Y\n3,labels,lp3\n");
}

TEST_F(FormsScreens, AddRefusesTheSameFormPrinterAndPreprinted) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  RunResult r = own_run({}, std::string(kToPersonal) +
                                "text a\ntext a\ntext invoice\nkey enter\ntext lp1\nkey enter\n"
                                "key enter\nkey enter\nkey enter\nkey enter\n"
                                "text a\ntext statement\nkey enter\ntext lp2\nkey enter\n"
                                "key enter\ntext Monthly\nkey enter\nkey enter\n"
                                "key esc\nkey esc\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Report Manager: The combination of form, printer and preprinted form "
                    "should be unique\n");
  EXPECT_EQ(forms(), "1,invoice,lp1,,Y\n2,statement,lp2,\"Monthly\",Y\n");
  // The next run's start-up reads the new file whole.
  r = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\nkey esc\nkey esc\nkey esc\n"
                                             "key esc\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = window_rows(dumps()[0], "KORVEL System Forms");
  EXPECT_EQ(rows[4], " S statement               lp2             Monthly");
}

TEST_F(FormsScreens, APersonalDefaultFormOnAnotherPrinter) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n2,invoice,lp2\n");
  RunResult r = own_run({}, std::string(kToPersonal) + "dump dumps\ntext m\ndump dumps\n"
                            "key down\nkey enter\ndump dumps\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 3u) << r.err;
  std::vector<std::string> rows = window_rows(d[0], "Personal Default Forms");
  ASSERT_EQ(rows.size(), 15u) << d[0];
  EXPECT_EQ(rows[0], std::string(50, ' ') + "Defaults " + "S = System Wide");
  EXPECT_EQ(rows[2], "Printer Name: lp1");
  EXPECT_EQ(rows[5], " S invoice                 lp1");
  rows = window_rows(d[1], "KORVEL System Form - 'invoice'");
  ASSERT_EQ(rows.size(), 18u) << d[1];
  EXPECT_EQ(rows[3], " S lp1");
  EXPECT_EQ(rows[4], "   lp2");
  EXPECT_EQ(window_rows(d[2], "Personal Default Forms")[5], " U invoice                 lp2");
  EXPECT_HAS(personal(), "Form Id=2\n");
  EXPECT_HAS(personal(), "Form Name=invoice\n");
  // Back to the system default: both keys go.
  r = own_run({}, std::string(kToPersonal) + "text m\nkey enter\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS_NOT(personal(), "Form Id");
  EXPECT_HAS_NOT(personal(), "Form Name");
  EXPECT_HAS(personal(), "Printer=lp1\n");
}

TEST_F(FormsScreens, AdministrationWaitsForTheOneInIt) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  ASSERT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "set", "0", "0", "alice",
                           "1700000000"}).exit_code, 0);
  RunResult r = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\ntext c\n"
                            "key esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  EXPECT_HAS(dumps()[0], "'alice' has been in the Admin screen since Tue Nov 14 22:13:20 2023");
  EXPECT_HAS_NOT(dumps()[0], ": KORVEL System Forms\n");
  EXPECT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out,
            "size 32 readers 0 writer 0 login 'alice' time 1700000000\n");
}

TEST_F(FormsScreens, ASignalInTheAdministrationScreenLeavesNoHold) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  RunResult r = signalled_run(own.root(), std::string(kToPersonal) + "text a\n", SIGTERM);
  EXPECT_EQ(r.exit_code, SIGTERM) << r.err;
  EXPECT_HAS(kor_test::read_file(dir.file("work/dumps")), ": KORVEL System Forms\n");
  EXPECT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out,
            "size 32 readers 0 writer 0 login '' time 0\n");
}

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
            (names{"", " Delete all or only printed reports ?", "", "                      Printed All"}));
  std::vector<std::string> days = rows_of(d[1], "Delete reports older than this number of days");
  ASSERT_EQ(days.size(), 4u) << d[1];
  EXPECT_EQ(days[1], "Number of days : 0");
  EXPECT_HAS(r.err, "Report Manager: 2 reports deleted\n");
  EXPECT_EQ(left(), names{"#P00002"});
  EXPECT_EQ(list_rows(d[2])[4], "     #P00002                   Nov 14 22:16    1 Open");
}

// A report directory on the file-server stand-in.
class RemoteDirectory : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    root = dir.file("served");
    mkdir(root.c_str(), 0755);
    mkdir((root + "/spool").c_str(), 0755);
    start("/spool");
  }
  void start(const std::string& report_dir) {
    server = std::make_unique<remote_test::Standin>(
        std::vector<std::string>{"--root", root, "--env", "REPORTDIR=" + report_dir});
  }
  RunResult remote_run(std::vector<std::string> args, const std::string& keys) {
    return run_keys(std::move(args), keys, {{"KORSERVERPORT", std::to_string(server->port())}});
  }
  void served(const std::string& name, const std::string& title, long when) {
    std::string path = root + "/spool/" + name;
    kor_test::write_file(path, " " + title + "\n66,80\n0000000002\n\n" + std::string(80, ' ') +
                                   "\n\fpage one\n\fpage two\n");
    struct timespec t[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
  }
  std::string root;
  std::unique_ptr<remote_test::Standin> server;
};

TEST_F(RemoteDirectory, TheListOfTheServersReports) {
  served("#P00001", "Sales", 1700000100);
  served("#P00002", "Stock", 1700000200);
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = list_rows(dumps()[0]);
  ASSERT_EQ(rows.size(), 23u) << dumps()[0];
  EXPECT_EQ(rows[4], "     #P00001                   Nov 14 22:15    2 Sales");
  EXPECT_EQ(rows[5], "     #P00002                   Nov 14 22:16    2 Stock");
}

TEST_F(RemoteDirectory, OneReportShownAndRemoved) {
  served("#P00001", "Sales", 1700000100);
  RunResult r = remote_run({"-h", "127.0.0.1:/x"},
                           "dump dumps\ntext s\ndump dumps\nkey esc\ntext y\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  // Row 0: the host, a colon and the server's report directory.
  EXPECT_EQ(manager_rows(d[0])[0], std::string(70 - 16, ' ') + "127.0.0.1:/spool");
  EXPECT_EQ(rows_of(d[1], "Show")[1], "page one");
  EXPECT_FALSE(std::filesystem::exists(root + "/spool/#P00001"));
}

TEST_F(RemoteDirectory, NoPathLeavesTheRoot) {
  mkdir(dir.file("outside").c_str(), 0755);
  dir.write("outside/#P00001", text_spool("\fsecret\n"));
  start("/../outside");
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, "dump dumps\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_HAS(r.err, "Report Manager: Can't change to report directory '/../outside' (errno=2)\n");
  EXPECT_HAS_NOT(kor_test::read_file(dir.file("work/dumps")), "#P00001");
  EXPECT_TRUE(std::filesystem::exists(dir.file("outside/#P00001")));
}

TEST_F(RemoteDirectory, TextFileCreateOfAnXmlReport) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", root + "/spool"}, {"KORXMLREPORTS", "spool"}};
  RunResult w = kor_test::run({"korprobe", "report", "--title", "X & Y", "--line", "first <line>",
                               "--page", "--line", "page two"}, o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  // Xtra, Text File Create, the name, the two flags kept, Accept, and
  // Enter on the box that says the file was made.
  std::string keys = "text x\nkey enter\ntext out.txt\nkey enter\nkey enter\nkey enter\n"
                     "key enter\nkey enter\nkey esc\nkey esc\n";
  RunResult r = remote_run({"-h", "127.0.0.1:/x"}, keys);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string remote_text = kor_test::read_file(dir.file("work/out.txt"));
  EXPECT_EQ(remote_text, "first <line>\n\npage two\n");
  EXPECT_HAS(r.err, "Report Manager: Text file '" + dir.file("work/out.txt") + "' created\n");
  EXPECT_HAS_NOT(r.err, "Report Manager: Now converting");
  // The same report in a local directory gives the same text.
  for (auto& e : std::filesystem::directory_iterator(root + "/spool"))
    std::filesystem::copy(e.path(), dir.file("reports") + "/" + e.path().filename().string());
  unlink(dir.file("work/out.txt").c_str());
  r = run_keys({}, keys);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(dir.file("work/out.txt")), remote_text);
  for (auto& e : std::filesystem::directory_iterator(dir.file("work")))
    EXPECT_EQ(e.path().filename().string().rfind("korprint", 0), std::string::npos)
        << "a copy left behind: " << e.path();
}

}  // namespace
