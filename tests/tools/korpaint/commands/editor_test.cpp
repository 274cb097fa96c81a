// The external editor: what it is started with, and how its changes come
// back into the work file; printing a screen's text to a spool file.
#include <sys/stat.h>

#include "runtime/base/install/install.h"
#include "tests/support/run.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using kor_test::read_file;
using painter_test::names_in;
using painter_test::PainterTest;
namespace kp = kor::korpaint;

// The recorder logs its own path, its arguments and a closing "--", one to a line; recorded()
// reads them back.
std::string recorder() { return kor_test::build_bin() + "/standin-recorder"; }

class Editor : public PainterTest {
 protected:
  void SetUp() override {
    PainterTest::SetUp();
    log = tmp_out.file("editor.log");
    // The recorder runs as a program of its own, so the place of its log reaches it through the
    // environment.
    setenv("RECORDER_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    // Environment variables outlive the fixture; a leftover EDIT or RECORDER_WRITE_FROM would
    // steer the next test in the same process.
    for (const char *v : {"RECORDER_LOG", "RECORDER_COPY_ARG", "RECORDER_WRITE_FROM", "EDIT"})
      unsetenv(v);
    PainterTest::TearDown();
  }
  // The editor's text after the run: what the recorder writes into the
  // file it is given.
  void editor_writes(const std::string& text) {
    // Has to be called before the editor is started, because the recorder finds both settings in
    // the environment it inherits.
    tmp_out.write("new", text);
    setenv("RECORDER_COPY_ARG", "1", 1);
    setenv("RECORDER_WRITE_FROM", tmp_out.file("new").c_str(), 1);
  }
  // The editor as the painter takes it from EDIT.
  void use_editor(const std::string& program) {
    setenv("EDIT", program.c_str(), 1);
    // Comes after setenv, so that the painter picks up the new value of EDIT.
    kp::check_environment();
  }
  // Splits the log at newlines and keeps empty lines; text after the last newline is dropped.
  // "a\n--\n" gives two entries, and a log that was never written gives none.
  std::vector<std::string> recorded() {
    std::vector<std::string> out;
    std::string text = read_file(log), line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return out;
  }

  // Kept apart from tmp, whose listing the tests check for leftover P1 and P2 files; the log in
  // there would make those checks fail.
  kor_test::TempDir tmp_out;
  std::string log;
};

// Seven lines ending in CRLF, so line ends altered on the way to the editor and back would show.
// The last screen has no end_screen.
const char *kSource =
    "screen one\r\n  display 'a' @ 1,1\r\nend_screen\r\nscreen two\r\n  display 'b' @ 2,2\r\n"
    "end_screen\r\nscreen three\r\n";

// The numbers are start lines counted from 1: the first two screens take three lines each, which
// puts the next ones at 4 and 7.
std::vector<kp::ScreenEntry> entries_of_source() { return {{"one", 1}, {"two", 4}, {"three", 7}}; }

TEST_F(Editor, GetsTheScreensTextAsItsOnlyArgument) {
  start(kSource, entries_of_source());
  use_editor(recorder());
  kp::session().current = 1;
  EXPECT_EQ(kp::edit_in_editor(0), 1);
  std::string p1 = kp::temp_path(kp::Temp::p1);
  EXPECT_EQ(recorded(), (std::vector<std::string>{recorder(), p1, "--"}));
  // Unchanged: nothing changes, P1 (the screen's text) stays for the run.
  EXPECT_EQ(read_file(p1), "screen two\r\n  display 'b' @ 2,2\r\nend_screen\r\n");
  EXPECT_EQ(work(), kSource);
  EXPECT_FALSE(kp::work_file_changed());
}

TEST_F(Editor, ARewriteWithinTheSameSecondIsTaken) {
  start(kSource, entries_of_source());
  use_editor(recorder());
  // Four lines with bare newlines replace three with CRLF, and the neighbours keep their own line
  // ends. The recorder is done at once, so comparing file times in whole seconds could miss the
  // change.
  editor_writes("screen two\n  display 'new' @ 3,3\n  display 'more' @ 4,4\nend_screen\n");
  kp::session().current = 1;
  EXPECT_EQ(kp::edit_in_editor(0), 1);
  EXPECT_EQ(work(),
            "screen one\r\n  display 'a' @ 1,1\r\nend_screen\r\n"
            "screen two\n  display 'new' @ 3,3\n  display 'more' @ 4,4\nend_screen\n"
            "screen three\r\n");
  EXPECT_TRUE(kp::work_file_changed());
  EXPECT_TRUE(names_in(tmp.path()).empty());  // P1 and P2 merged back and removed
}

TEST_F(Editor, TheWholeWorkFileCanBeEdited) {
  start(kSource, entries_of_source());
  use_editor(recorder());
  editor_writes("screen only\n");
  // With 1 the work file itself is handed to the editor, not a temporary copy of one screen.
  EXPECT_EQ(kp::edit_in_editor(1), 1);
  EXPECT_EQ(recorded()[1], kp::files().work_path);
  EXPECT_EQ(work(), "screen only\n");
  EXPECT_TRUE(kp::work_file_changed());
}

TEST_F(Editor, WithoutEditTheInstallationsKorwpIsStarted) {
  // An installation of its own whose korwp is the recorder.
  kor_test::TempDir root;
  // The placeholder file brings the bin directory into being, which symlink would not create.
  kor_test::write_file(root.file("bin/.keep"), "");
  ASSERT_EQ(symlink(recorder().c_str(), root.file("bin/korwp").c_str()), 0);
  std::string saved = std::getenv("KORVEL") ? std::getenv("KORVEL") : "";
  setenv("KORVEL", (root.path() + "/").c_str(), 1);
  // The directories are worked out again from the new KORVEL, and once more at the end, so that
  // later tests get the earlier root back.
  kor::reset_install_dirs();
  start(kSource, entries_of_source());
  unsetenv("EDIT");
  kp::check_environment();
  EXPECT_FALSE(kp::files().editor_from_env);
  kp::session().current = 0;
  EXPECT_EQ(kp::edit_in_editor(0), 1);
  std::vector<std::string> args = recorded();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], kor::install_dirs().root + "bin/korwp");
  EXPECT_EQ(args[1], kp::temp_path(kp::Temp::p1));
  setenv("KORVEL", saved.c_str(), 1);
  kor::reset_install_dirs();
}

TEST_F(Editor, AnEditorThatCannotStartCountsAsUnchanged) {
  start(kSource, entries_of_source());
  use_editor(dir.file("no-such-editor"));
  kp::session().current = 0;
  testing::internal::CaptureStderr();
  // The result is 1, just as after a normal run; the message on stderr is what tells the two
  // apart.
  EXPECT_EQ(kp::edit_in_editor(0), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't execute '" +
                                                        dir.file("no-such-editor") + "'"),
            std::string::npos);
  EXPECT_EQ(work(), kSource);
  EXPECT_FALSE(kp::work_file_changed());
}

TEST_F(Editor, AnEditorNamedWithoutADirectoryIsLookedUpOnThePath) {
  start(kSource, entries_of_source());
  std::string bin = tmp_out.file("bin");
  mkdir(bin.c_str(), 0700);
  ASSERT_EQ(symlink(recorder().c_str(), (bin + "/myeditor").c_str()), 0);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  use_editor("myeditor");
  kp::session().current = 0;
  EXPECT_EQ(kp::edit_in_editor(0), 1);
  // Restored before the assertions, because a failing ASSERT leaves the test at once and would
  // pass the changed PATH on to later tests.
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(recorded().empty());
  // The program is started by the full path found in the search, not by the bare name.
  EXPECT_EQ(recorded()[0], bin + "/myeditor");
}

TEST_F(Editor, WithNoCurrentScreenNothingIsStarted) {
  start(kSource, entries_of_source());
  use_editor(recorder());
  // Three entries have the indexes 0 to 2, so 3 is just past the end. Editing answers this with
  // -1, printing with 0.
  kp::session().current = 3;
  EXPECT_EQ(kp::edit_in_editor(0), -1);
  EXPECT_EQ(kp::print_work_file(), 0);
  EXPECT_EQ(read_file(log), "");
  EXPECT_TRUE(names_in(tmp.path()).empty());
}

using Printing = PainterTest;

TEST_F(Printing, TheScreensTextGoesToASpoolFile) {
  kor_test::TempDir reports;
  setenv("REPORTDIR", reports.path().c_str(), 1);
  start("screen one\n\tdisplay 'a'\t@ 1,1\r\nend_screen\nscreen two\n", {{"one", 1}, {"two", 4}});
  kp::session().current = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kp::print_work_file(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("REPORTDIR");
  std::vector<std::string> spools = names_in(reports.path());
  ASSERT_EQ(spools.size(), 1u);
  std::string spool = reports.path() + "/" + spools[0];
  EXPECT_EQ(spools[0].substr(0, 2), "#P");
  EXPECT_NE(err.find("Spool file '" + spool + "' created"), std::string::npos) << err;
  std::string raw = read_file(spool);
  // 21 is the length of this heading with its leading blank and its newline.
  EXPECT_EQ(raw.substr(0, 21), " KORPAINT FILE PRINT\n");
  std::string text_file = reports.file("text");
  // The text is checked through korprint, which turns the spool file back into plain text.
  auto r = kor_test::run({kor_test::build_bin() + "/korprint", "-t", spool, text_file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(text_file), "screen one\n        display 'a'        @ 1,1\nend_screen\n");
  for (const std::string& name : names_in(tmp.path())) EXPECT_NE(name[0], 'P') << name;
  EXPECT_EQ(work(), source());
}

}  // namespace
