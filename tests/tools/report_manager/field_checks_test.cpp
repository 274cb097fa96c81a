// The field checks of the report manager's dialogs: what each accepts,
// how it rewrites the field, and the message the user sees.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/runtime/screen/screen_fixture.h"
#include "tests/support/install.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_file.h"

namespace {

namespace rm = kor::report_manager;

// Runs the checks on a modelled screen, with a temporary directory as the current one, so that the
// file checks can be given relative names.
class Checks : public ScreenModel {
 protected:
  void SetUp() override {
    ScreenModel::SetUp();
    rm::install_manager_messages();
    // The manager's state is process-wide and would otherwise carry over from the test before.
    rm::manager() = rm::manager_state{};
    // Sets the upper end of the page range, which is why the message for a from page of 5 says 0
    // to 3.
    rm::report().page_count = 3;
    char buf[4096];
    saved_cwd = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // The old directory is entered again before dir is destroyed, which happens only after
    // TearDown.
    if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cwd";
    ScreenModel::TearDown();
  }
  // Runs a check on text: its result, the field as left, the messages.
  struct outcome {
    int result;
    std::string field;
    std::vector<std::string> said;
  };
  // The check gets a writable buffer because it may rewrite the field in place. The buffer starts
  // zeroed and the copy stops one byte short, so the text is always terminated. Old message boxes
  // are cleared first, so that said holds this run's messages only.
  template <class Check>
  outcome run(Check check, const std::string& text) {
    char field[128] = {};
    std::strncpy(field, text.c_str(), sizeof field - 1);
    screen.boxes.clear();
    int r = check(field);
    std::vector<std::string> said;
    // The part up to the first bar is cut off. Without a bar, find returns npos, adding 1 wraps to
    // 0, and the whole text is kept.
    for (auto& b : screen.boxes) said.push_back(b.substr(b.find('|') + 1));
    return {r, field, said};
  }
  kor_test::TempDir dir;
  std::string saved_cwd;
};

using said = std::vector<std::string>;

// An empty message list means that no box may appear. A refused field isn't always left as typed:
// a from page of 5 is pulled back to 3, and "xyz" becomes "NYZ", upper-cased with its first letter
// set to N. A skip count may carry its minus in front or behind, but no plus.
TEST_F(Checks, NumbersAndLetters) {
  const std::string range3 = "Must be in range from 0 to 3 inclusive";
  struct {
    int (*check)(char *);
    const char *text;
    int result;
    const char *field;
    said messages;
  } cases[] = {
      {rm::check_from_page, "0", 0, "0", {}},
      {rm::check_from_page, "", 0, "", {}},
      {rm::check_from_page, "3", 0, "3", {}},
      {rm::check_from_page, "5", -1, "3", {range3}},
      {rm::check_from_page, "12a", -1, "12a", {"From page must be numeric"}},
      {rm::check_copies, "1", 0, "1", {}},
      {rm::check_copies, "999", 0, "999", {}},
      {rm::check_copies, "1000", -1, "1000", {"Number of copies must be between 1 and 999"}},
      {rm::check_copies, "x", -1, "x", {"Number of copies must be between 1 and 999"}},
      {rm::check_copies, "0", -1, "0", {"Number of copies must be between 1 and 999"}},
      {rm::check_skip, "-2", 0, "-2", {}},
      {rm::check_skip, "2-", 0, "2-", {}},
      {rm::check_skip, "+2", -1, "+2", {"Page to skip must be numeric"}},
      {rm::check_hold_lines, "20", 0, "20", {}},
      {rm::check_hold_lines, "0", 0, "0", {}},
      {rm::check_hold_lines, "21", -1, "21", {"Must be in range from 0 to 20 inclusive"}},
      {rm::check_hold_lines, "a", -1, "a", {"Invalid starting line number"}},
      {rm::check_scale, "49", -1, "49", {"Scale factor must be between 50 and 100"}},
      {rm::check_scale, "50", 0, "50", {}},
      {rm::check_scale, "100", 0, "100", {}},
      {rm::check_scale, "101", -1, "101", {"Scale factor must be between 50 and 100"}},
      {rm::check_scale, "8o", -1, "8o", {"scale factor must be numeric"}},
      {rm::check_page_length, "66", 0, "66", {}},
      {rm::check_page_length, "0", -1, "0", {"Length must be big than 0"}},
      {rm::check_page_length, "6x", -1, "6x", {"Page length must be numeric"}},
      {rm::check_days, "7", 0, "7", {}},
      {rm::check_days, "-7", -1, "-7", {"Invalid number of days"}},
      {rm::check_yes_no, "yes", 0, "YES", {}},
      {rm::check_yes_no, "", 0, "", {}},
      {rm::check_yes_no, "x", -1, "X", {"Enter a 'Y' or 'N' only"}},
      {rm::check_user_or_date, "d", 0, "D", {}},
      {rm::check_user_or_date, "n", -1, "N", {"Enter a 'U'ser or 'D'ate only"}},
      {rm::check_normal_wide, "w", 0, "W", {}},
      {rm::check_normal_wide, "xyz", -1, "NYZ", {"Enter a 'N'ormal or 'W'ide only"}},
  };
  for (auto& c : cases) {
    outcome o = run(c.check, c.text);
    EXPECT_EQ(o.result, c.result) << c.text;
    EXPECT_EQ(o.field, c.field) << c.text;
    EXPECT_EQ(o.said, c.messages) << c.text;
  }
}

TEST_F(Checks, ToPage) {
  // Fixes the from page at 5, since run() passes the check nothing but the field.
  auto after5 = [](char *v) { return rm::check_to_page(v, "5"); };
  EXPECT_EQ(run(after5, "3").said, said{"TO page must be greater than or equal to the FROM page"});
  EXPECT_EQ(run(after5, "3").result, -1);
  EXPECT_EQ(run(after5, "5").result, 0);
  // 0 is also below the from page, yet the message is the one about zero, so that test comes
  // first.
  EXPECT_EQ(run(after5, "0").said, said{"To page must be greater than zero"});
  EXPECT_EQ(run(after5, "x").said, said{"To page must be numeric"});
}

// An accepted name has its backslashes turned into slashes and also yields the form name:
// "a/b.prn" gives "a/b.frm", and "a/plain", having no extension, just gets ".frm" added.
TEST_F(Checks, PclAndFormFiles) {
  mkdir(dir.file("a").c_str(), 0755);
  dir.write("a/b.prn", "pcl");
  dir.write("a/plain", "pcl");
  std::string form;
  auto pcl = [&](char *v) { return rm::check_pcl_file(v, form); };
  outcome o = run(pcl, "a\\b.prn");
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.field, "a/b.prn");
  EXPECT_EQ(form, "a/b.frm");
  EXPECT_EQ(run(pcl, "a/plain").result, 0);
  EXPECT_EQ(form, "a/plain.frm");
  o = run(pcl, "a/none.prn");
  EXPECT_EQ(o.said, said{"HP PCL file 'a/none.prn' does not exist"});
  // The field is cut at the blank, but the result is still -1, so the shortened name has to be
  // entered again. A directory or a blank name empties the field instead.
  o = run(pcl, "a/b.prn more");
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.field, "a/b.prn");
  EXPECT_EQ(o.said, said{"Spaces are not allowed in the file name"});
  o = run(pcl, "a");
  EXPECT_EQ(o.field, "");
  EXPECT_EQ(o.said, said{"'a' is a directory"});
  o = run(pcl, "   ");
  EXPECT_EQ(o.field, "");
  EXPECT_EQ(o.said, said{"File name is mandatory"});

  // Binds the PCL name so that the form name can be compared with it. On a match the field is
  // emptied, while a form file that doesn't exist yet is accepted.
  auto form_file = [](char *v) { return rm::check_form_file(v, "a/b.prn"); };
  o = run(form_file, "a/b.prn");
  EXPECT_EQ(o.field, "");
  EXPECT_EQ(o.said, said{"HP PCL file and KORVEL file names may not be identical"});
  EXPECT_EQ(run(form_file, "a/new.frm").result, 0);
}

TEST_F(Checks, AnExistingOutputFile) {
  dir.write("x", "old");
  // At level 5 an existing file is refused without a question. A new file passes at the same
  // level.
  kor::user_profile().security_level = 5;
  outcome o = run(rm::check_output_file, "x");
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(o.said, said{"Sorry, file 'x' exists, Overwriting not allowed"});
  EXPECT_EQ(run(rm::check_output_file, "y").result, 0) << "a new file";
  EXPECT_EQ(run(rm::check_output_file, " ").said, said{"File name is mandatory"});

  // A user of level 9 is asked; Yes overwrites, No and Escape stay.
  kor::user_profile().security_level = 9;
  // The answer is queued before the check runs, because the question is asked and answered inside
  // that call.
  bridge.keys = {'Y'};
  EXPECT_EQ(run(rm::check_output_file, "x").result, 0);
  EXPECT_EQ(bridge.count("show Report Manager"), 1);
  bridge.keys = {'N'};
  EXPECT_EQ(run(rm::check_output_file, "x").result, -1);
  bridge.keys = {kor::KEY_ESCAPE};
  EXPECT_EQ(run(rm::check_output_file, "x").result, -1);
  // The check only decides. Even after the Yes above, the file still has its old content.
  EXPECT_EQ(kor_test::read_file(dir.file("x")), "old");
}

}  // namespace
