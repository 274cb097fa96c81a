// The printer choosers, the typed printers, Form Type Maintenance and the
// forms screens, as users reach them from the report manager's screens.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/print/printer.h"
#include "tests/tools/report_manager/list_screens_fixture.h"

namespace {

// The chooser keeps the order of KORPRINTERS and shows the names in lower case, with the comma and
// the colon both separating them.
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
  // The names start at row 2. The fourth row taken is the empty one after lp3, which shows that
  // the list ends there.
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 2, rows.begin() + 6),
            (names{" lp1", " lp2", " lp3", ""}));
  EXPECT_EQ(rows[13], " <RETURN> to select printer");
  EXPECT_EQ(marked_name(d[0]), "lp1");
  // Down moves the mark from lp1 to lp2 and Enter puts that name into the form's printer field, so
  // the second dump is of the form and no longer of the chooser.
  EXPECT_EQ(manager_rows(d[1])[8], "Printer        :  lp2");
}

TEST_F(PrinterScreens, TheSortedChooserTypesAhead) {
  spool("#P00001", ' ', "Sales");
  // The entries are deliberately out of order, so the sorted rows cannot come from the order of
  // the file.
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
  // Had the x been added to "lp", the first name at or after "lpx" would be mm. The mark on xa
  // shows that after the clock step the x was searched for by itself.
  EXPECT_EQ(marked_name(d[2]), "xa");
  EXPECT_HAS(r.err, "Type in name to position on entry");
}

// Both outcomes of a typed name in one run: zz is refused and the field goes back to lp1, while
// slave brings a warning only and is kept, as the second dump shows.
TEST_F(PrinterScreens, TypedPrinters) {
  spool("#P00001", ' ', "Sales");
  RunResult r = own_run({}, "text c\nkey enter\nkey enter\nkey clear\ntext zz\nkey enter\n"
                            "key enter\ndump dumps\nkey clear\ntext slave\nkey enter\ndump dumps\n"
                            "key esc\nkey esc\nkey esc\n");
  std::vector<std::string> d = dumps();
  ASSERT_EQ(d.size(), 2u) << r.err;
  EXPECT_HAS(r.err,
             "Report Manager: Printer 'zz' is not defined or invalid in the printers file\n");
  EXPECT_EQ(manager_rows(d[0])[8], "Printer        :  lp1");
  EXPECT_HAS(r.err, "Report Manager: WARNING: slave printer must be attached to your terminal\n");
  EXPECT_HAS(d[1], " slave\n");
}

TEST_F(PrinterScreens, FormTypeMaintenance) {
  // No report: the Form button of the empty screen opens the dialog.
  auto set = [&](const std::string& printer, const std::string& form) {
    // Each call is a korprint run of its own, so what one call changes reaches the next through
    // the formtype file alone.
    return own_run({}, "key enter\nkey enter\nkey enter\nkey clear\ntext " + printer +
                           "\nkey enter\nkey clear\ntext " + form +
                           "\nkey enter\nkey enter\nkey enter\nkey esc\nkey esc\nkey esc\n");
  };
  // Builds the 80 bytes of one formtype record: the key padded with NULs to 30 bytes, then the
  // form padded to the end. For lp1 and invoice that is 3 + 27 bytes, then 7 + 43. The paddings
  // are unsigned differences, so the key must fit in 30 bytes and the form in 50.
  auto record = [](const std::string& key, const std::string& form) {
    std::string r = key + std::string(30 - key.size(), '\0') + form;
    return r + std::string(80 - r.size(), '\0');
  };
  RunResult r = set("lp1", "invoice");
  EXPECT_HAS(r.err, "Report Manager: Form type changed\n");
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), record("lp1", "invoice"));
  set("lp2", "labels");
  // Setting lp1 a second time has to overwrite its record where it stands. The file stays at two
  // records with lp1 first, and the shorter "invoice" leaves nothing behind.
  r = set("lp1", "statement");
  EXPECT_HAS(r.err, "Report Manager: Form type changed\n");
  // The second record is keyed queue2 although the printer typed was lp2, so a record is not
  // always found under the printer's own name.
  std::string want = record("lp1", "statement") + record("queue2", "labels");
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
  // The printing run's own form check finds the form: nothing is added.
  std::string shared = getenv("KORVEL");
  // check_form_type runs inside the test process and not in a korprint run, so the process's own
  // KORVEL has to point at this installation for the call. The directories are reset after each
  // change, and the old value is put back for the tests that follow. It was copied into a string
  // because setenv may invalidate what getenv returned.
  setenv("KORVEL", own.root().c_str(), 1);
  kor::reset_install_dirs();
  EXPECT_EQ(kor::check_form_type("lp1", "statement"), 0);
  setenv("KORVEL", shared.c_str(), 1);
  kor::reset_install_dirs();
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
  // A printer at the terminal is refused.
  r = set("term", "invoice");
  EXPECT_HAS(r.err, "Report Manager: Slave printers may not be linked to a form\n");
  // The refusal has to leave the file as it was, byte for byte.
  EXPECT_EQ(kor_test::read_file(own.path("lib/formtype")), want);
}

TEST_F(FormsScreens, RemovingOneOfTwoMakesTheOtherTheDefault) {
  // A line holds the number, the form, the printer, a quoted description and a Y for the
  // system-wide default; trailing fields may be left out. Here invoice has two printers with lp1
  // as the default, and labels has one printer and no default.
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
  // The S in the second column comes from the Y of the first line. The other two rows have a blank
  // there.
  EXPECT_EQ(rows[3], " S invoice                 lp1             Plain");
  EXPECT_EQ(rows[4], "   invoice                 lp2             Blue");
  EXPECT_EQ(rows[5], "   labels                  lp3");
  EXPECT_EQ(rows[13], " Add Correct Remove Next-Scr Prev-Scr All Default");
  rows = window_rows(d[1], "KORVEL System Forms");
  // The remaining invoice takes over the S while the screen is still open, before the run ends and
  // the file is read.
  EXPECT_EQ(rows[3], " S invoice                 lp2             Blue");
  // Number 2 gains the Y and the numbers are not closed up after the removal. The labels line
  // stays without a Y, since it was not touched.
  EXPECT_EQ(forms(), "2,invoice,lp2,\"Blue\",Y\n3,labels,lp3\n");
}

// The first add repeats invoice on lp1 and is refused; the second, in the same visit to the
// screen, is a new form and goes through. The refusal therefore must not end the screen or leave
// half an entry behind.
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
  // The new form gets the next number, 2, and a Y, being the only entry of its name. The
  // description typed is written in quotes, while the empty one of the first line stays an empty
  // field.
  EXPECT_EQ(forms(), "1,invoice,lp1,,Y\n2,statement,lp2,\"Monthly\",Y\n");
  // The next run's start-up reads the new file whole.
  r = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\nkey esc\nkey esc\nkey esc\n"
                                             "key esc\nkey esc\n");
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  std::vector<std::string> rows = window_rows(dumps()[0], "KORVEL System Forms");
  EXPECT_EQ(rows[4], " S statement               lp2             Monthly");
}

TEST_F(FormsScreens, APersonalDefaultFormOnAnotherPrinter) {
  // The system default for invoice is lp1, so choosing lp2 has to be recorded as the user's own
  // choice and not in the forms file.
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
  // The second dump shows the printers of this one form, with the S still on lp1. Down and Enter
  // then take lp2.
  ASSERT_EQ(rows.size(), 18u) << d[1];
  EXPECT_EQ(rows[3], " S lp1");
  EXPECT_EQ(rows[4], "   lp2");
  // The mark turns from S to U when the user's choice replaces the system default for the form.
  EXPECT_EQ(window_rows(d[2], "Personal Default Forms")[5], " U invoice                 lp2");
  // The choice is kept by the number in the forms file, here 2 for invoice on lp2, together with
  // the form's name.
  EXPECT_HAS(personal(), "Form Id=2\n");
  EXPECT_HAS(personal(), "Form Name=invoice\n");
  // Back to the system default: both keys go.
  r = own_run({}, std::string(kToPersonal) + "text m\nkey enter\nkey esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Choosing the system default is stored as no choice at all. Only the two form keys go; the
  // printer setting in the same file has to survive.
  EXPECT_HAS_NOT(personal(), "Form Id");
  EXPECT_HAS_NOT(personal(), "Form Name");
  EXPECT_HAS(personal(), "Printer=lp1\n");
}

TEST_F(FormsScreens, AdministrationWaitsForTheOneInIt) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  // Puts a hold in place without a second korprint. The arguments are no readers, no writer, a
  // login and an entry time, so it is the login alone that keeps others out.
  ASSERT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "set", "0", "0", "alice",
                           "1700000000"}).exit_code, 0);
  RunResult r = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\ntext c\n"
                            "key esc\nkey esc\nkey esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(dumps().size(), 1u) << r.err;
  // 1700000000 seconds after the epoch is 22:13:20 on 14 November 2023 in UTC, the time the
  // message must show.
  EXPECT_HAS(dumps()[0], "'alice' has been in the Admin screen since Tue Nov 14 22:13:20 2023");
  EXPECT_HAS_NOT(dumps()[0], ": KORVEL System Forms\n");
  // Cancel must leave the hold as it found it: alice and her time are still in the record.
  EXPECT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out,
            "size 32 readers 0 writer 0 login 'alice' time 1700000000\n");
}

TEST_F(FormsScreens, ASignalInTheAdministrationScreenLeavesNoHold) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  RunResult r = signalled_run(own.root(), std::string(kToPersonal) + "text a\n", SIGTERM);
  EXPECT_EQ(r.exit_code, SIGTERM) << r.err;
  // Proves that the screen had been reached. Without it the empty hold below would mean nothing,
  // since a run that never entered the screen leaves the same record.
  EXPECT_HAS(kor_test::read_file(dir.file("work/dumps")), ": KORVEL System Forms\n");
  // An empty login with time 0 is how a free screen looks, so the hold was given back although no
  // key left the screen.
  EXPECT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out,
            "size 32 readers 0 writer 0 login '' time 0\n");
}

// Two korprint runs: while the first is in the administration screen the
// second's Administration waits its tries and offers Retry or Cancel with
// the first's login and entry time; once the first has saved, a third
// run starts with the whole new forms file.
TEST_F(FormsScreens, ASecondRunWaitsForTheFirst) {
  own.write("lib/forms", "1,invoice,lp1,,Y\n");
  kor_test::RunOptions o;
  o.cwd = dir.file("work");
  o.env = {{"KORVEL", own.root()}, {"REPORTDIR", dir.file("reports")}, {"KORVEL_HEADLESS", "1"},
           {"KORVEL_KEYS", ""}, {"KORPRINTERS", ""}, {"ALTREPORTDIRS", ""}, {"TZ", "UTC"}};
  // The first run is a live process because its keys come in two parts, with the whole second run
  // between them.
  kor_test::LiveRun first({own.root() + "bin/korprint"}, o);
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.type(std::string(kToPersonal) + "text a\ndump\n"));
  // Waiting for the screen's title makes sure that the first run holds the administration before
  // the second one starts. Starting it at once would leave open which of them gets in.
  std::string seen = first.read_until(": KORVEL System Forms\n");
  ASSERT_NE(seen.find(": KORVEL System Forms\n"), std::string::npos) << seen;
  std::string held = kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out;
  const std::string login = kor::login_name();
  // Compares only the beginning, as the entry time is not known beforehand. The time is then read
  // from after the last blank, where atol stops at the line's end.
  ASSERT_EQ(held.rfind("size 32 readers 0 writer 0 login '" + login + "' time ", 0), 0u) << held;
  std::time_t entered = std::atol(held.substr(held.rfind(' ') + 1).c_str());
  std::tm tm{};
  gmtime_r(&entered, &tm);
  char when[64];
  // Gives the same layout as the message, for example "Tue Nov 14 22:13:20 2023"; %e pads a
  // one-digit day with a blank.
  std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &tm);

  RunResult second = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\ntext c\n"
                                                            "key esc\nkey esc\nkey esc\n");
  EXPECT_EQ(second.exit_code, 0) << second.err;
  ASSERT_EQ(dumps().size(), 1u) << second.err;
  EXPECT_HAS(dumps()[0], "'" + login + "' has been in the Admin screen since " + when);
  // The second run must not have slipped into the screen after its tries.
  EXPECT_HAS_NOT(dumps()[0], ": KORVEL System Forms\n");

  // The first adds a form, leaves the screen (which saves) and ends.
  ASSERT_TRUE(first.type("text a\ntext statement\nkey enter\ntext lp2\nkey enter\nkey enter\n"
                         "text Monthly\nkey enter\nkey enter\nkey esc\nkey esc\nkey esc\nkey esc\n"));
  int status = first.end_with(0);
  // WEXITSTATUS has a meaning only for a process that ended by itself, so that is asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The first run's new form is there whole and the hold is free again, so the second run's
  // waiting and cancelling disturbed neither.
  EXPECT_EQ(forms(), "1,invoice,lp1,,Y\n2,statement,lp2,\"Monthly\",Y\n");
  EXPECT_EQ(kor_test::run({"forms_lok", own.path("lib/forms.lok"), "show"}).out,
            "size 32 readers 0 writer 0 login '' time 0\n");

  // With the login empty, this run's Administration opens straight away, with no Retry or Cancel
  // to answer.
  RunResult third = own_run({}, std::string(kToPersonal) + "text a\ndump dumps\nkey esc\nkey esc\n"
                                                           "key esc\nkey esc\nkey esc\n");
  EXPECT_EQ(third.exit_code, 0) << third.err;
  ASSERT_EQ(dumps().size(), 1u) << third.err;
  std::vector<std::string> rows = window_rows(dumps()[0], "KORVEL System Forms");
  ASSERT_GE(rows.size(), 5u) << dumps()[0];
  EXPECT_EQ(rows[3], " S invoice                 lp1");
  EXPECT_EQ(rows[4], " S statement               lp2             Monthly");
}

}  // namespace
