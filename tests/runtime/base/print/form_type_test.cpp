// The form type file: records kept per printer, the stationery question,
// and two workstations changing the file at once.
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "tests/runtime/base/print/print_fixture.h"

namespace {

// Checks check_form_type, which remembers in lib/formtype the form each printer last held and
// tells by its result whether printing may go on. The expected bytes are built here: 80 per
// printer, filled with NULs, the printer's name at offset 0 and the form at 30, so a name must fit
// in 30 bytes and a form in 50. Tests write such records, make the call and compare the whole
// file. Batch mode, set by the base fixture, records without asking; the question test turns it
// off and feeds keys.
std::string record(const std::string& printer, const std::string& form) {
  std::string r(80, '\0');
  r.replace(0, printer.size(), printer);
  r.replace(30, form.size(), form);
  return r;
}

class FormType : public PrintTest {
 public:
  void SetUp() override {
    PrintTest::SetUp();
    install.write("lib/printcap", "dumb,\n");
    install.write("lib/printers", "x,\n\tlpr=lp $1, sysname=q,\n");
  }
  std::string formtype() const { return kor_test::read_file(install.path("lib/formtype")); }
};

TEST_F(FormType, MissingFileChecksNothing) {
  EXPECT_EQ(kor::check_form_type("q", "INVOICE"), 0);
  EXPECT_FALSE(std::filesystem::exists(install.path("lib/formtype")));
}

TEST_F(FormType, BatchModeRecordsTheWantedForm) {
  // The record for q comes second, so the rewrite has to hit offset 80 and leave the first record
  // alone.
  install.write("lib/formtype", record("other", "A") + record("q", "PLAIN"));
  EXPECT_EQ(kor::check_form_type("q", "INVOICE"), 0);
  EXPECT_EQ(formtype(), record("other", "A") + record("q", "INVOICE"));
  EXPECT_EQ(kor::check_form_type("new", ""), 0);
  EXPECT_EQ(formtype(), record("other", "A") + record("q", "INVOICE") + record("new", "<none>"));
  EXPECT_TRUE(services.screen.calls.empty());
}

TEST_F(FormType, TheStationeryQuestion) {
  auto& s = services.screen;
  s.state().batch_mode = false;
  s.init_root_window();
  // A wrong key brings a message and another read, so x then y counts one wrong answer. Any
  // refusal must leave PLAIN in the file.
  struct {
    std::deque<int> keys;
    int rc;
    const char *recorded;
    int wrong_answers;
  } cases[] = {
      {{'x', 'y'}, 0, "INVOICE", 1},
      {{'N'}, -1, "PLAIN", 0},
      {{}, -1, "PLAIN", 0},  // Escape
  };
  for (auto& c : cases) {
    install.write("lib/formtype", record("q", "PLAIN"));
    s.calls.clear();
    s.keys = c.keys;
    EXPECT_EQ(kor::check_form_type("q", "INVOICE"), c.rc);
    EXPECT_EQ(formtype(), record("q", c.recorded));
    EXPECT_EQ(s.calls_of("message_line|Answer 'Y' or 'N' only").size(),
              static_cast<size_t>(c.wrong_answers));
  }
  // Answered N, nothing prints.
  install.write("lib/formtype", record("q", "PLAIN"));
  s.keys = {'n'};
  EXPECT_EQ(kor::printer_open("x", 0, 80, 0, 0, 0, "INVOICE", "", ""), -1);
  EXPECT_FALSE(ran(1));
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(FormType, TwoWorkstationsKeepEachOthersRecords) {
  // The file has to exist, even empty, because a missing one turns the check off.
  install.write("lib/formtype", "");
  pid_t pids[2];
  for (int k = 0; k < 2; ++k) {
    pids[k] = fork();
    if (pids[k] == 0) {
      int bad = 0;
      for (int i = 0; i < 40; ++i)
        bad += kor::check_form_type("p" + std::to_string(k) + "-" + std::to_string(i), "F") != 0;
      // _exit skips the destructors of the fixture copy, which would remove directories the parent
      // still uses. The status is the number of failed calls, at most 40, so it fits an exit code.
      _exit(bad);
    }
  }
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string file = formtype();
  // Two processes with 40 records of 80 bytes each make 6400 bytes. An update lost between them
  // would leave the file shorter.
  ASSERT_EQ(file.size(), 80u * 80);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 40; ++i) {
      std::string name = "p" + std::to_string(k) + "-" + std::to_string(i);
      EXPECT_NE(file.find(record(name, "F")), std::string::npos) << name;
    }
}

}  // namespace
