// The lists of the start-up: printers from the printers file or from
// KORPRINTERS, the printer capability entries, the report directories.
#include <sys/stat.h>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/print/printer.h"
#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/printer_lists.h"

namespace {

namespace rm = kor::report_manager;
using names = std::vector<std::string>;

// Copies the list's items out so they can be compared with a braced list of names. A null list
// gives an empty vector, so a list that was not made and one without items compare alike.
names strings(const kor::dyn_array *a) {
  names out;
  for (int i = 0; a && i < a->count; ++i) out.push_back(*rm::string_item(a, i));
  return out;
}

// Two directories are in play: the installation in install, which KORVEL names, and the inherited
// dir, which is the report directory and the working directory.
class PrinterLists : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    setenv("KORVEL", root().c_str(), 1);
    unsetenv("NETKORVEL");
    for (const char *v : {"KORPRINTERS", "REPORTDIR", "SPOOLDIR", "ALTREPORTDIRS"}) unsetenv(v);
    // Both resets come after the environment is set, so that nothing remembered from an earlier
    // test's installation or printers file answers for this one.
    kor::reset_install_dirs();
    kor::reset_printers();
    kor::user_profile().security_level = 9;
    // Each kind of line the loader has to tell apart: a name with an alias, an indented
    // continuation that looks like an entry, a comment, a name of 21 characters, an entry on one
    // line, and a name beginning with "-". Only the first, the long one and net2 can come out as
    // printers.
    install.write("lib/printers",
                  "LP1|alias,\n\tsysname=q,\n"
                  "\tcontinued, sysname=x,\n"
                  "#comment\n"
                  "VeryLongPrinterName16,\n\tsysname=x,\n"
                  "net2, sysname=z\n"
                  "-odd, sysname=z\n");
  }
  void TearDown() override {
    for (const char *v : {"KORPRINTERS", "REPORTDIR", "SPOOLDIR", "ALTREPORTDIRS"}) unsetenv(v);
    // SetUp replaces the whole manager state, so the lists are freed here, while the state still
    // points to them.
    rm::free_strings(rm::manager().printer_list);
    rm::free_strings(rm::manager().report_dirs);
    kor::reset_printers();
    kor::reset_install_dirs();
    ManagerTest::TearDown();
  }
  std::string root() const { return install.path() + "/"; }
  kor_test::TempDir install;  // the installation's lib/
};

TEST_F(PrinterLists, FromThePrintersFile) {
  rm::load_printer_list();
  EXPECT_EQ(strings(rm::manager().printer_list), (names{"lp1", "net2"}));
  EXPECT_EQ(messages(),
            names{"Printer name 'VeryLongPrinterName16' exceeds 15 characters. Ignored."});
  rm::manager().batch = true;
  rm::manager().quiet = true;
  // Loading again replaces the list and does not add to it: lp1 and net2 appear once. The long
  // name now stays, in lower case like the others.
  rm::load_printer_list();
  EXPECT_EQ(strings(rm::manager().printer_list), (names{"lp1", "verylongprintername16", "net2"}))
      << "any length in batch mode";
}

TEST_F(PrinterLists, FromKorprinters) {
  // The comma and the colon both separate names, and case does not matter. The name nope is
  // dropped because the printers file has no such entry.
  setenv("KORPRINTERS", "LP1, Net2:nope", 1);
  rm::load_printer_list();
  EXPECT_EQ(strings(rm::manager().printer_list), (names{"lp1", "net2"}))
      << "only those the printers file defines";
}

TEST_F(PrinterLists, WithoutAPrintersFile) {
  unlink((root() + "lib/printers").c_str());
  rm::load_printer_list();
  EXPECT_EQ(strings(rm::manager().printer_list), names{});
  EXPECT_EQ(messages(), names{"Can't open printers file '" + root() + "lib/printers'"});
  // The recorded calls are cleared so that the next check sees the printcap message alone.
  services.screen.calls.clear();
  rm::load_printcap_list();
  EXPECT_EQ(messages(), names{"Can't open printcap file '" + root() + "lib/printcap'"});
}

// Each step adds a source that wins over the ones before: the working directory, its reports
// subdirectory, SPOOLDIR, then REPORTDIR followed by the directories of ALTREPORTDIRS. SPOOLDIR is
// still set at the last step, yet /spool is no longer in the list. Leading blanks are dropped, and
// both ";" and "," separate the alternatives.
TEST_F(PrinterLists, ReportDirectories) {
  rm::load_report_dirs();
  EXPECT_EQ(strings(rm::manager().report_dirs), names{dir.path()}) << "the working directory";
  mkdir(dir.file("reports").c_str(), 0755);
  rm::load_report_dirs();
  EXPECT_EQ(strings(rm::manager().report_dirs), names{dir.path() + "/reports"});
  setenv("SPOOLDIR", "/spool", 1);
  rm::load_report_dirs();
  EXPECT_EQ(strings(rm::manager().report_dirs), names{"/spool"});
  setenv("REPORTDIR", "  /reports", 1);
  setenv("ALTREPORTDIRS", "/a;/b, /c", 1);
  rm::load_report_dirs();
  EXPECT_EQ(strings(rm::manager().report_dirs), (names{"/reports", "/a", "/b", "/c"}));
}

}  // namespace
