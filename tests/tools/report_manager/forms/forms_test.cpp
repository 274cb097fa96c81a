// The forms file: lines read into forms and written back, the forms on
// printers outside the list, the lookup with the user's personal default
// forms, the start-up read that makes a missing file, the check that
// drops personal default forms naming no form, and the rewrite.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_lock.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/settings.h"

namespace {

namespace rm = kor::report_manager;

// Calls the forms code directly in the test process, with KORVEL pointing at the test's own
// directory. Tests load forms from text or from lib/forms, look at them through form_at and
// find_form, and compare what forms_text or save_forms writes back. The lock tests take and
// release holds and decode forms.lok after each step. Lists, settings and the printer list belong
// to the program and outlive a test, so TearDown must free them before the next one starts.
class Forms : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    const char *k = std::getenv("KORVEL");
    // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
    saved_korvel = k ? k : "";
    setenv("KORVEL", (dir.path() + "/").c_str(), 1);
    // The install directories are reset after each change of KORVEL, here and in TearDown, so that
    // paths follow the new value.
    kor::reset_install_dirs();
    mkdir(dir.file("lib").c_str(), 0755);
    rm::manager().program_name = "korprint";
    rm::manager().batch = true;
    // Forms on printers other than these three, such as lp9, count as outside the list.
    for (const char *p : {"lp1", "lp2", "laser"}) rm::append_string(rm::manager().printer_list, p, 25, 10);
  }
  void TearDown() override {
    rm::free_forms();
    rm::free_personal_forms();
    rm::ini_drop();
    rm::free_strings(rm::manager().printer_list);
    setenv("KORVEL", saved_korvel.c_str(), 1);
    kor::reset_install_dirs();
    ManagerTest::TearDown();
  }
  std::string personal() const { return dir.file("lib/korvel_" + kor::login_name() + ".ini"); }
  // Gives number, name, printer, description ("-" for none), then system_default and user_choice
  // as two digits, printcap and preprinted. "10" is a system default that the user has not chosen,
  // and two blanks at the end mean that the last two fields are empty.
  static std::string describe(const rm::printer_form *f) {
    if (!f) return "none";
    return std::to_string(f->number) + " " + f->name + " " + f->printer + " [" +
           (f->has_description ? f->description : "-") + "] " + std::to_string(f->system_default) +
           std::to_string(f->user_choice) + " " + f->printcap + " " + f->preprinted;
  }
  std::string saved_korvel;
};

TEST_F(Forms, LinesReadAndWrittenBack) {
  rm::load_listed_forms(
      "3,invoice,laser,\"Invoice, plain\",Y,hplj,\n"
      "# a comment\n"
      " 9,indented,lp1\n"
      "5,cheque,lp1\r\n"
      "6,label,lp2,,,,/forms/label.frm\n");
  // The forms come in order of name, not of number or place in the text, and the carriage return
  // of this line is gone.
  EXPECT_EQ(describe(rm::form_at(rm::all_forms(), 0)), "5 cheque lp1 [-] 00  ");
  // With no personal default loaded, the system default is the user's choice too, hence 11.
  EXPECT_EQ(describe(rm::form_at(rm::all_forms(), 1)), "3 invoice laser [Invoice, plain] 11 hplj ");
  EXPECT_EQ(describe(rm::form_at(rm::all_forms(), 2)), "6 label lp2 [-] 00  /forms/label.frm");
  EXPECT_EQ(rm::form_at(rm::all_forms(), 3), nullptr) << "lines not starting with a letter or digit";
  // The comment and the indented line are lost in the rewrite, and empty fields at the end of a
  // line are dropped, while those before a later value keep their commas.
  EXPECT_EQ(rm::forms_text(),
            "5,cheque,lp1\n"
            "3,invoice,laser,\"Invoice, plain\",Y,hplj\n"
            "6,label,lp2,,,,/forms/label.frm\n");
}

TEST_F(Forms, OnlyFormsOnListedPrintersAreFound) {
  rm::load_listed_forms(
      "1,invoice,lp9,Far away,Y\n"
      "2,invoice,lp2\n"
      "3,invoice,LP1\n");
  // Printer names are compared with case, so LP1 is not lp1 and only form 2 counts. Form names are
  // not, so INVOICE finds invoice.
  EXPECT_EQ(rm::listed_forms()->count, 1);
  EXPECT_EQ(describe(rm::find_form("INVOICE", "")), "2 invoice lp2 [-] 00  ");
  EXPECT_EQ(describe(rm::find_form("invoice", "lp9")), "none");
  EXPECT_EQ(describe(rm::find_form("cheque", "")), "none");
  // Still in the file when it is written.
  EXPECT_EQ(rm::forms_text(), "1,invoice,lp9,\"Far away\",Y\n3,invoice,LP1\n2,invoice,lp2\n");
}

TEST_F(Forms, PersonalDefaultFormsChooseAndAreChecked) {
  const char kForms[] =
      "3,invoice,lp1,,Y\n"
      "4,invoice,lp2,Second tray\n"
      "5,cheque,lp1,,Y\n";
  // Form Id and Form Name are parallel lists: 4 is invoice, 7 is gone and 5 is cheque. No form has
  // number 7, so its entry must leave both lists while the rest of the file stays as it was.
  kor_test::write_file(personal(), "[Global]\nPrinter=lp2\n\n[korprint]\nList Sort=D\n"
                                   "Form Id=4,7,5\nForm Name=invoice,gone,cheque\n");
  // The personal defaults come first, since loading the forms is what checks them.
  rm::load_personal_defaults();
  rm::load_listed_forms(kForms);
  // Without a printer the personal choice, form 4, wins over the system default, form 3. Naming
  // lp1 below still gets form 3.
  EXPECT_EQ(describe(rm::find_form("invoice", "")), "4 invoice lp2 [Second tray] 01  ");
  EXPECT_EQ(describe(rm::find_form("invoice", "lp1")), "3 invoice lp1 [-] 10  ");
  EXPECT_EQ(messages(), std::vector<std::string>{}) << "batch: on standard error";
  EXPECT_EQ(kor_test::read_file(personal()),
            "[Global]\nPrinter=lp2\n\n[korprint]\nList Sort=D\nForm Id=4,5\nForm Name=invoice,cheque\n");

  // A personal default naming a form by number with another name is no
  // longer valid either; the message says how many went.
  rm::manager().batch = false;
  kor_test::write_file(personal(), "[korprint]\nForm Id=3\nForm Name=cheque\n");
  rm::load_personal_defaults();
  rm::load_listed_forms(kForms);
  EXPECT_EQ(messages(), std::vector<std::string>{
                            "There are 1 personal default forms now invalid, Please check"});
  // The only entry was invalid, so both keys go and the section heading stays.
  EXPECT_EQ(kor_test::read_file(personal()), "[korprint]\n");
  // With the personal default dropped, the system default is the user's choice again.
  EXPECT_EQ(describe(rm::find_form("invoice", "")), "3 invoice lp1 [-] 11  ");
}

TEST_F(Forms, TheStartUpReadAndTheRewrite) {
  rm::read_forms_file();
  struct stat st;
  ASSERT_EQ(stat(dir.file("lib/forms").c_str(), &st), 0) << "made when missing";
  EXPECT_EQ(st.st_size, 0);
  // The mask can only be read by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(kor_test::read_file(dir.file("lib/forms.lok")), std::string(32, '\0'))
      << "the reader counted out again";

  dir.write("lib/forms", "7,invoice,lp1,Plain,Y\n");
  // A fixed mode makes the check after the rewrite independent of the umask.
  chmod(dir.file("lib/forms").c_str(), 0644);
  rm::read_forms_file();
  EXPECT_EQ(describe(rm::find_form("invoice", "lp1")), "7 invoice lp1 [Plain] 11  ");
  // The comma makes the quotes in the written line necessary.
  rm::form_at(rm::all_forms(), 0)->description = "Plain, new";
  EXPECT_EQ(rm::save_forms(), 0);
  EXPECT_EQ(kor_test::read_file(dir.file("lib/forms")), "7,invoice,lp1,\"Plain, new\",Y\n");
  ASSERT_EQ(stat(dir.file("lib/forms").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the file's own mode kept";

  // A rewrite that cannot be made leaves the old file and says so.
  rm::manager().batch = false;
  std::string lib = dir.file("lib");
  unlink((lib + "/forms").c_str());
  mkdir((lib + "/forms").c_str(), 0755);
  // A directory that is not empty can be neither opened for writing nor replaced by a file, and
  // this one's content shows that nothing was removed.
  dir.write("lib/forms/keep", "x");
  EXPECT_NE(rm::save_forms(), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"ERROR - Unable to open to the " + lib +
                                                 "/forms file"});
  EXPECT_EQ(kor_test::read_file(lib + "/forms/keep"), "x");
}

TEST_F(Forms, TheLockRecordLayout) {
  rm::forms_lock_record r;
  r.readers = 2;
  r.writer = 1;
  r.login = "jim";
  // Four different bytes make the byte order visible: the lowest, 04, is stored first.
  r.entered = 0x01020304;
  unsigned char raw[rm::kLockRecordSize];
  rm::encode_lock_record(r, raw);
  // The length is given because the literal contains zero bytes, at which a plain conversion would
  // stop.
  std::string want("\x02\x00\x01\x00jim", 7);
  // Readers and writer take 2 bytes each, the login 20 (jim and 17 zeros), then come 4 zero bytes
  // and 4 of time, 32 in all.
  want += std::string(17, '\0') + std::string(4, '\0') + "\x04\x03\x02\x01";
  EXPECT_EQ(std::string(reinterpret_cast<char *>(raw), sizeof raw), want);
  rm::forms_lock_record back = rm::decode_lock_record(raw);
  EXPECT_EQ(back.readers, 2);
  EXPECT_EQ(back.writer, 1);
  EXPECT_EQ(back.login, "jim");
  EXPECT_EQ(back.entered, 0x01020304);
}

TEST_F(Forms, HoldsAreReleased) {
  auto lok = [&] {
    std::string raw = kor_test::read_file(dir.file("lib/forms.lok"));
    // A short or missing file is filled up with zeros, so decoding never reads past the end.
    raw.resize(rm::kLockRecordSize);
    return rm::decode_lock_record(reinterpret_cast<const unsigned char *>(raw.data()));
  };
  ASSERT_EQ(rm::forms_lock(rm::kLockRead, true), 0);
  ASSERT_EQ(rm::forms_lock(rm::kLockAdmin, true), 0);
  // The admin hold stands beside the reader hold without being counted as a reader.
  EXPECT_EQ(lok().readers, 1);
  // The login field has 20 bytes, which leaves 19 characters before the closing zero.
  EXPECT_EQ(lok().login, kor::login_name().substr(0, 19));
  EXPECT_NE(lok().entered, 0);
  EXPECT_EQ(rm::forms_lock(rm::kLockWrite, true), -1) << "a reader keeps the writer out";
  // One call gives up both holds.
  rm::forms_release_holds();
  EXPECT_EQ(lok().readers, 0);
  EXPECT_EQ(lok().login, "");
  EXPECT_EQ(lok().entered, 0);
  ASSERT_EQ(rm::forms_lock(rm::kLockWrite, true), 0);
  EXPECT_EQ(lok().writer, 1);
  rm::forms_unlock(rm::kLockWrite, true);
  EXPECT_EQ(lok().writer, 0);

  // A termination signal that comes while the reader hold stands waits
  // until the hold is released.
  pid_t pid = fork();
  // The child leaves through _exit so that it does not run the rest of the tests. Status 1 means
  // that the lock was refused, and 2 that the signal never ended it.
  if (pid == 0) {
    if (rm::forms_lock(rm::kLockRead, true) != 0) _exit(1);
    kill(getpid(), SIGTERM);
    rm::forms_unlock(rm::kLockRead, true);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  // This tells a delayed signal from an immediate one: both end the child with SIGTERM, but dying
  // at once would leave the reader counted.
  EXPECT_EQ(lok().readers, 0);
}

}  // namespace
