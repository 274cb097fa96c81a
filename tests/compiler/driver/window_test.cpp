// korcmp in window mode, run headless: the message window's title and
// program line, messages on rows 4 to 22 page by page, the summary on the
// window, the acknowledgements a key script gives (or that answer at once
// once the script has run out), -x 99 over a whole run, and the language
// pass after a written table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/language/language.h"
#include "runtime/base/install/user.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using kor_test::read_file;
using kor_test::RunResult;

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

int count_of(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// The cell rows of the first dumped window "KORCMP" in a dump text.
std::vector<std::string> window_rows(const std::string& dump, int which = 0) {
  std::vector<std::string> rows;
  std::istringstream in(dump);
  std::string line;
  int seen = -1;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("=== window", 0) == 0 && contains(line, ": KORCMP")) {
      inside = ++seen == which;
      if (inside) rows.clear();
      continue;
    }
    if (inside && !line.empty() && line[0] == '|') rows.push_back(line.substr(1));
    else if (inside) inside = false;
  }
  return rows;
}

std::string trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A procedure with n statements the compiler refuses, one a line from
// line 2.
std::string erroneous(int n) {
  std::string s = "PROCEDURE main\n";
  for (int i = 0; i < n; ++i) s += "go_to x\n";
  return s + "END-PROCEDURE\n";
}

const char kClean[] = "PROCEDURE main\nPAUSE\nEND-PROCEDURE\n";

class KorcmpWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new kor_test::TestInstall; }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  kor_test::TestInstall& install() { return own_ ? *own_ : *shared_; }
  kor_test::TestInstall& own_install() {
    if (!own_) own_ = std::make_unique<kor_test::TestInstall>();
    return *own_;
  }

  // korcmp without -l; keys (when given) as its key script.
  RunResult korcmp(std::vector<std::string> args, const std::string& keys = "",
                   std::vector<std::pair<std::string, std::string>> env = {},
                   const std::string& cwd = "") {
    args.insert(args.begin(), "korcmp");
    kor_test::RunOptions o;
    o.cwd = cwd.empty() ? src.path() : cwd;
    o.env = {{"KORVEL", install().root()}, {"TMPDIR", tmp.path()}, {"KORCMPINC", ""},
             {"KORLANGUAGE", ""},          {"KORLANGDIR", ""},     {"KORVEL_KEYS", ""},
             {"SOURCE_DATE_EPOCH", "1700000000"}};
    if (!keys.empty()) {
      src.write("keys", keys);
      o.env.push_back({"KORVEL_KEYS", src.file("keys")});
    }
    for (auto& e : env) o.env.push_back(e);
    return kor_test::run(args, o);
  }

  static kor_test::TestInstall *shared_;
  std::unique_ptr<kor_test::TestInstall> own_;
  kor_test::TempDir src, tmp;
};

kor_test::TestInstall *KorcmpWindow::shared_ = nullptr;

TEST_F(KorcmpWindow, ACleanProgramShowsTitleProgramAndSummary) {
  src.write("p.spl", kClean);
  RunResult r = korcmp({"-n", "-s", "p.spl"}, "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> rows = window_rows(r.err);
  ASSERT_EQ(rows.size(), 23u) << r.err;
  EXPECT_EQ(rows[0].substr(0, 48), "KORVEL-4GL Release 6.5 v1.5 Compiler   Program :");
  EXPECT_EQ(trim(rows[0]), "KORVEL-4GL Release 6.5 v1.5 Compiler   Program : p.spl");
  EXPECT_TRUE(contains(r.err, "- text 0 0 0 1 36 0x1 KORVEL-4GL Release 6.5 v1.5 Compiler"))
      << r.err;  // the title is a framed text
  std::map<std::string, int> at;
  for (int i = 0; i < int(rows.size()); ++i) at[trim(rows[i])] = i;
  EXPECT_EQ(at["     COMPILATION SUMMARY"], 4) << r.err;
  EXPECT_EQ(at["     No errors found"], 5);
  EXPECT_EQ(at["     Initial screen = \"main\""], 6);
  EXPECT_TRUE(at.count("     Operations table version = 6.3")) << r.err;
  EXPECT_TRUE(at.count("     Source Lines = 3")) << r.err;
  EXPECT_TRUE(fs::exists(src.file("p.op6")));
  // The lines also reach standard error as they are written.
  EXPECT_TRUE(contains(r.err, "\n     COMPILATION SUMMARY\n     No errors found\n")) << r.err;
}

TEST_F(KorcmpWindow, WithoutKeysOrInputItEndsAtOnce) {
  src.write("p.spl", kClean);
  RunResult r = korcmp({"-n", "-s", "p.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "KORVEL-4GL Release 6.5 v1.5 Compiler\nProgram : p.spl\n"));
  EXPECT_TRUE(contains(r.err, "     No errors found\n")) << r.err;
  EXPECT_EQ(r.out, "");
  // A file with errors and a missing one wait for nothing either.
  src.write("bad.spl", erroneous(3));
  r = korcmp({"-n", "bad.spl", "none.spl"});
  EXPECT_EQ(r.exit_code, 255) << r.err;  // the last file's error has no line
  EXPECT_TRUE(contains(r.err, "ERROR  Can't open source file - 'none.spl'")) << r.err;
}

TEST_F(KorcmpWindow, TwentyFiveErrorsTakeOnePageWait) {
  src.write("p.spl", erroneous(25));
  RunResult r = korcmp({"-n", "p.spl"}, "dump\nkey enter\ndump\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // The first page: messages 1 to 19 on rows 4 to 22 (the acknowledge
  // button sits on the last row).
  std::vector<std::string> page = window_rows(r.err, 0);
  ASSERT_EQ(page.size(), 23u) << r.err;
  EXPECT_EQ(trim(page[3]), "");
  EXPECT_EQ(page[4].substr(0, 17), "p.spl, line 2: ER") << r.err;
  EXPECT_TRUE(contains(page[21], "line 19: ERROR")) << page[21];
  EXPECT_TRUE(contains(page[22], "line 20: ERROR")) << page[22];
  // After Enter the next page starts on row 4 with the 20th message.
  std::vector<std::string> next = window_rows(r.err, 1);
  ASSERT_EQ(next.size(), 23u) << r.err;
  EXPECT_TRUE(contains(next[4], "line 21: ERROR")) << next[4];
  EXPECT_TRUE(contains(next[9], "line 26: ERROR")) << next[9];
  EXPECT_EQ(trim(next[10]), "");
  EXPECT_EQ(count_of(read_file(src.file("p.err")), "ERROR  Statement no longer supported"), 25);
}

TEST_F(KorcmpWindow, EscapeAtThePageWaitAbandonsThatFileOnly) {
  src.write("a.spl", erroneous(25));
  src.write("b.spl", kClean);
  RunResult r = korcmp({"-n", "a.spl", "b.spl"}, "key esc\n");
  EXPECT_EQ(count_of(read_file(src.file("a.err")), "ERROR  Statement no longer supported"), 19);
  EXPECT_FALSE(fs::exists(src.file("a.op6")));
  EXPECT_TRUE(fs::exists(src.file("b.op6"))) << r.err;
  EXPECT_EQ(r.exit_code, 2) << r.err;
}

TEST_F(KorcmpWindow, ASummaryWithFewRowsLeftStartsANewPage) {
  src.write("p.spl", erroneous(10));
  RunResult r = korcmp({"-n", "-s", "p.spl"}, "dump\nkey enter\ndump\n");
  std::vector<std::string> before = window_rows(r.err, 0), after = window_rows(r.err, 1);
  ASSERT_EQ(before.size(), 23u) << r.err;
  ASSERT_EQ(after.size(), 23u) << r.err;
  EXPECT_TRUE(contains(before[13], "line 11: ERROR")) << r.err;
  EXPECT_EQ(trim(before[14]), "");
  EXPECT_EQ(trim(after[4]), "     COMPILATION SUMMARY");
  EXPECT_EQ(trim(after[5]), "     Errors found = 10");
  // With few messages the summary stays on the page.
  src.write("q.spl", erroneous(2));
  r = korcmp({"-n", "-s", "q.spl"}, "dump\n");
  std::vector<std::string> one = window_rows(r.err, 0);
  ASSERT_EQ(one.size(), 23u) << r.err;
  EXPECT_EQ(trim(one[6]), "     COMPILATION SUMMARY") << r.err;
}

TEST_F(KorcmpWindow, OperationCountsOverTheWholeRun) {
  src.write("a.spl", kClean);
  src.write("b.spl", "PROCEDURE main\nPAUSE\nPAUSE\nEND-PROCEDURE\n");
  auto op73 = [&](const std::vector<std::string>& files) {
    std::vector<std::string> args{"-n", "-s", "-x", "99"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = korcmp(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(src.file("korcmp.out"));
  };
  EXPECT_TRUE(contains(op73({"a.spl"}), "op=73, cnt=1\n"));
  EXPECT_TRUE(contains(op73({"b.spl"}), "op=73, cnt=2\n"));
  EXPECT_TRUE(contains(op73({"a.spl", "b.spl"}), "op=73, cnt=3\n"));
  // Line mode has no summary.
  RunResult l = korcmp({"-l", "-n", "-s", "a.spl"});
  EXPECT_FALSE(contains(l.out + l.err, "COMPILATION SUMMARY")) << l.out;
}

TEST_F(KorcmpWindow, CountsThatCannotBeWrittenAreReported) {
  src.write("p.spl", kClean);
  fs::create_directory(src.file("korcmp.out"));  // no file can be made under this name
  RunResult r = korcmp({"-n", "-s", "-x", "99", "p.spl"});
  EXPECT_TRUE(contains(r.err, "\nCount not create korcmp.out\n")) << r.err;
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(KorcmpWindow, HotKeysAtAnAcknowledgementGetTheCompilersAnswers) {
  src.write("p.spl", kClean);
  // Each answer is a box of its own that Enter closes; the last Enter
  // acknowledges the end of the run.
  RunResult r = korcmp({"-n", "p.spl"},
                       "key f7\nkey enter\nkey f9\nkey enter\nkey f1\nkey enter\n"
                       "key help\nkey enter\nkey enter\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string user = "USER=" + kor::login_name() + ", CWD=" + fs::canonical(src.path()).string();
  size_t customise = r.err.find("Sorry, this screen cannot be customized\n");
  size_t info = r.err.find(user + "\n");
  size_t help = r.err.find("Sorry, no more help available\n");
  ASSERT_NE(customise, std::string::npos) << r.err;
  ASSERT_NE(info, std::string::npos) << r.err;
  ASSERT_NE(help, std::string::npos) << r.err;
  EXPECT_LT(customise, info);
  EXPECT_LT(info, help);
  EXPECT_EQ(count_of(r.err, "Sorry, no more help available"), 2) << r.err;
  EXPECT_FALSE(contains(r.err, "TTY=")) << r.err;
  EXPECT_FALSE(contains(r.err, "PROGRAM :")) << r.err;  // not the runtime's window
}

TEST_F(KorcmpWindow, TheLanguagePassRunsAfterAWrittenTable) {
  src.write("p.spl", kClean);
  kor_test::TempDir lang;
  std::vector<std::pair<std::string, std::string>> env{{"KORLANGUAGE", "fr"},
                                                       {"KORLANGDIR", lang.path()}};
  RunResult r = korcmp({"-l", "-n", "p.spl"}, "", env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(fs::exists(src.file("p_fr.nls"))) << r.out;  // the pass had the table's path
  EXPECT_TRUE(fs::exists(lang.file("LANGPROG.btr")));
  EXPECT_TRUE(fs::exists(lang.file("LANGfr1.btr")));
  // A failing pass (a directory stands where its file must go): its
  // message, the table kept, the exit code unchanged.
  fs::remove(src.file("p_fr.nls"));
  fs::create_directory(src.file("p_fr.nls"));
  r = korcmp({"-l", "-n", "p.spl"}, "", env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "\nErrors during NLS processing\n")) << r.out;
  EXPECT_TRUE(fs::exists(src.file("p.op6")));
  fs::remove(src.file("p_fr.nls"));
  // Without KORLANGDIR it does not run.
  r = korcmp({"-l", "-n", "p.spl"}, "", {{"KORLANGUAGE", "fr"}});
  EXPECT_FALSE(fs::exists(src.file("p_fr.nls")));
  EXPECT_FALSE(contains(r.out, "NLS"));
}

TEST_F(KorcmpWindow, TwoRunsAtOnceRegisterProgramsUnderDifferentNumbers) {
  kor_test::TempDir lang;
  std::vector<std::string> runs[2];
  for (int run = 0; run < 2; ++run) {
    runs[run] = {"-l", "-n", "-t"};
    for (int i = 0; i < 8; ++i) {
      std::string name = "r" + std::to_string(run) + "p" + std::to_string(i) + ".spl";
      src.write(name, kClean);
      runs[run].push_back(name);
    }
  }
  std::vector<std::pair<std::string, std::string>> env{{"KORLANGUAGE", "fr"},
                                                       {"KORLANGDIR", lang.path()}};
  auto first = std::async(std::launch::async, [&] { return korcmp(runs[0], "", env); });
  RunResult second = korcmp(runs[1], "", env);
  EXPECT_EQ(first.get().exit_code, 0);
  EXPECT_EQ(second.exit_code, 0) << second.out;
  // Each program is registered once under its source directory's name.
  setenv("KORLANGUAGE", "fr", 1);
  setenv("KORLANGDIR", lang.path().c_str(), 1);
  ASSERT_EQ(kor::lang_open(), 1);
  std::set<int> numbers;
  for (int run = 0; run < 2; ++run)
    for (std::size_t i = 3; i < runs[run].size(); ++i) {
      kor::lang_set_program("", src.file(runs[run][i]));
      numbers.insert(kor::lang_program_number());
    }
  kor::lang_close();
  unsetenv("KORLANGUAGE");
  unsetenv("KORLANGDIR");
  EXPECT_EQ(numbers.size(), 16u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 16);
}

TEST_F(KorcmpWindow, ABadLanguageCodeStillCompiles) {
  src.write("p.spl", kClean);
  kor_test::TempDir lang;
  for (const char *code : {"fren", "fr1"}) {
    RunResult r = korcmp({"-l", "-n", "p.spl"}, "",
                         {{"KORLANGUAGE", code}, {"KORLANGDIR", lang.path()}});
    EXPECT_EQ(r.exit_code, 0) << code;
    EXPECT_TRUE(contains(r.out, "Invalid foreign language code in KORLANGUAGE")) << r.out;
    EXPECT_TRUE(fs::exists(src.file("p.op6")));
  }
}

}  // namespace
