// korlst as users run it, from a test installation, headless: its
// arguments, the check of a layout (-c) with its diagnostics, exit codes
// and error file, and the layout clauses' errors, over extraction files
// the tests write and over what korsql -x keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sql/reports/enquiry_fixture.h"
#include "tests/sql/reports/extraction_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// cname A 10, amount N 6.2 (4 bytes), qty N 4 three times.
std::vector<kor_test::XtrColumn> columns() {
  // A record takes 10 + 4 + 3 * 2 = 20 bytes, and record() must write the values in this order.
  // Because qty repeats, a layout has to name it with a subscript, which several error cases rely
  // on.
  return {{"cname", 10, 10, 'A', 1, "Customer"},
          {"amount", kor_test::xtr_number(6, 2), 4, 'N'},
          {"qty", kor_test::xtr_number(4, 0, false), 2, 'N', 3}};
}

// The three occurrences of qty get q, q + 1 and q + 2, so they can be told apart: with 1234 and 1
// the amount is 12.34 and qty holds 1, 2, 3.
std::string record(const std::string &name, long long cents, int q) {
  return kor_test::xtr_alpha(name, 10) + kor_test::xtr_binary(cents, 4) +
         kor_test::xtr_binary(q, 2) + kor_test::xtr_binary(q + 1, 2) +
         kor_test::xtr_binary(q + 2, 2);
}

// The enquiry's lines before its layout.
const char *kHead = "select cname, amount, qty\nfrom t\nformat is lst\n";
// Must equal the number of line ends in kHead. Expected line numbers and exit codes are built from
// it, and some tests write out 4, 12 or 13 on the same basis.
constexpr int kHeadLines = 3;

// Gives a test a ready extraction file but no enquiry, so a test that needs one writes it first.
class KorlstStart : public ::testing::Test {
 protected:
  // One installation serves the whole class, made when the first test asks for it.
  static kor_test::TestInstall &inst() {
    static kor_test::TestInstall shared;
    return shared;
  }
  // Runs before each test. One record is enough, as the tests look at arguments and layouts rather
  // than at printed data.
  void SetUp() override {
    kor_test::write_xtr(app.file("t.xtr"), columns(), {record("alpha", 1234, 1)});
  }
  kor_test::RunOptions options(const std::string &keys = "") const {
    app.write("run.keys", keys);
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},
             {"TMPDIR", app.path()},
             {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", app.file("run.keys")}};
    return o;
  }
  // The full path, which is also the name the program puts into its usage text and its messages
  // about files. Expected texts must use it and not the bare name.
  std::string korlst() const { return inst().path("bin/korlst"); }
  // Passes the words on exactly as given, because their order is itself under test. The member
  // hides the function of the same name, hence the qualified call.
  RunResult run(std::vector<std::string> words, const std::string &keys = "") const {
    words.insert(words.begin(), korlst());
    return kor_test::run(words, options(keys));
  }
  // A layout after the head, checked in batch (no wait at the end).
  RunResult check(const std::string &layout) const {
    app.write("q.enq", kHead + layout);
    // The spool name is needed even though a check writes no listing: -b without one is refused
    // before the layout is looked at.
    return run({"-b", "-c", "q.enq", "t.xtr", "sp.lst"});
  }
  // Two blanks follow ERROR. Callers search for the result inside the output, so the text may be
  // just the beginning of a message, or empty to match a line number alone.
  std::string diagnostic(int line, const std::string &text) const {
    return "q.enq, line " + std::to_string(line) + ": ERROR  " + text;
  }

  kor_test::TempDir app;
};

// The program name stands at the head of all three lines, so it must be the path the run was
// started with.
std::string usage(const std::string &program) {
  std::string head = "Usage: " + program;
  return head + " [-b] file.enq file.xtr [spool-file]\n" + head +
         " [-h|H] file.enq file.xtr [output-file-name]\n" + head +
         " [-h|H] file.enq file.xtr [output-file-name][html_format_file]\n";
}

TEST_F(KorlstStart, ArgumentsThatEndTheRun) {
  app.write("q.enq", kHead);
  struct Case {
    std::vector<std::string> words;
    std::string err;  // all it says
  };
  const std::string no_screen = "Can't display to screen if batched\n";
  // The format file is accepted as a fourth name just with -h or -H, so four plain names give the
  // usage text. -b, -B, -h and -H all need an output name, and -c does not lift that rule.
  const Case cases[] = {
      {{}, usage(korlst())},
      {{"q.enq"}, usage(korlst())},
      {{"q.enq", "t.xtr", "sp.lst", "fmt.ini"}, usage(korlst())},
      {{"-b", "q.enq", "t.xtr", "sp.lst", "fmt.ini", "x"}, usage(korlst())},
      {{"-b", "q.enq", "t.xtr"}, no_screen},
      {{"-B", "-c", "q.enq", "t.xtr"}, no_screen},
      {{"-h", "q.enq", "t.xtr"}, no_screen},
      {{"-H", "-f", "rep", "q.enq", "t.xtr"}, no_screen},
      {{"-c", "-b", "q.enq", "t.xtr"}, "korlst: can't open '-b'\n"},  // -b out of order is a file
  };
  for (const Case &c : cases) {
    RunResult r = run(c.words);
    EXPECT_EQ(r.exit_code, 255) << testing::PrintToString(c.words);
    std::string err = c.err;
    // The table writes the bare name, and the path replaces it here. Cutting 6 characters takes
    // off "korlst" and leaves the colon, so the rest of the message stays as written.
    if (err.rfind("korlst:", 0) == 0) err = korlst() + err.substr(6);
    EXPECT_EQ(r.err, err) << testing::PrintToString(c.words);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(app.file("sp.lst")));
  }
}

// Uses many clauses together to show that a correct layout passes in silence. The run is not in
// batch and gets no keys, so it must also end without waiting for an acknowledgement.
TEST_F(KorlstStart, CheckOfACorrectLayout) {
  app.write("q.enq",
            std::string(kHead) +
                "field order is qty[2] cname\nsuppress qty[1]\nsort on desc amount cname\n"
                "total on amount\nset w += amount % 7\nset v = - amount\n"
                "if amount > 10 set w = 1 else_if amount < 0 set w = 2 else set w = 3 end\n"
                "title line 2 \"Sales\" today pic \"dd/mm/yyyy\"\n"
                "display type of amount is money\nreport width 80\n");
  RunResult r = run({"-c", "q.enq", "t.xtr", "sp.lst"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(exists(app.file("q.err")));
  EXPECT_FALSE(exists(app.file("sp.lst"))) << "no output is opened";
}

TEST_F(KorlstStart, ErrorLineIsTheExitCodeAfterTheAcknowledgement) {
  std::string layout;
  for (int line = kHeadLines + 1; line < 12; ++line) layout += "suppress amount\n";
  app.write("q.enq", kHead + layout + "total on cname\nsuppress qty\n");
  // the end waits on the screen: the dump shows its OK button
  RunResult r = run({"-c", "q.enq", "t.xtr"}, "dump\nkey enter\n");
  EXPECT_EQ(r.exit_code, 12) << r.err;
  std::string first = diagnostic(12, "Field must be numeric - 'cname'");
  std::string second = diagnostic(13, "Field requires a subscript - 'qty'");
  EXPECT_NE(r.err.find("\n" + first + "\n" + second), std::string::npos) << r.err;
  std::size_t dump = r.err.find("=== window");
  ASSERT_NE(dump, std::string::npos) << r.err;
  // The dump comes after the second diagnostic, so the wait takes place once, when the whole
  // layout has been checked.
  EXPECT_GT(dump, r.err.find(second));
  EXPECT_NE(r.err.find("- button", dump), std::string::npos) << r.err;
  // The error file begins with an empty line, as the screen output does, and has one line per
  // diagnostic.
  EXPECT_EQ(read_file(app.file("q.err")), "\n" + first + "\n" + second + "\n");
}

TEST_F(KorlstStart, ReportNameGivesTheErrorFile) {
  app.write("q.enq", std::string(kHead) + "total on cname\n");
  kor_test::TempDir other;
  std::string name = other.path() + "/a/rep";
  RunResult r = run({"-b", "-c", "-f", name, "q.enq", "t.xtr", "sp.lst"});
  EXPECT_EQ(r.exit_code, kHeadLines + 1) << r.err;
  EXPECT_FALSE(exists(app.file("q.err")));
  // the directory is not there: the diagnostics still reach the screen
  EXPECT_NE(r.err.find(diagnostic(4, "Field must be numeric")), std::string::npos) << r.err;
  // An ASSERT, because the second run can leave its error file just when this directory exists.
  ASSERT_EQ(mkdir((other.path() + "/a").c_str(), 0700), 0);
  r = run({"-b", "-c", "-F", name + ".enq", "q.enq", "t.xtr", "sp.lst"});
  EXPECT_EQ(r.exit_code, kHeadLines + 1) << r.err;
  EXPECT_EQ(read_file(name + ".err"),
            "\n" + diagnostic(4, "Field must be numeric - 'cname'") + "\n");
}

// Both inputs are tried in turn: first an enquiry that is not there, then an extraction file whose
// header is wrong. Neither run uses -c, so a listing would be printed if the failure were passed
// over.
TEST_F(KorlstStart, UnreadableEnquiryIsReported) {
  RunResult r = run({"missing.enq", "t.xtr", "sp.lst"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, korlst() + ": can't open 'missing.enq'\n");
  EXPECT_FALSE(exists(app.file("sp.lst"))) << "never a listing";
  app.write("q.enq", kHead);
  app.write("bad.xtr", "not an extraction file");
  r = run({"q.enq", "bad.xtr", "sp.lst"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "invalid extraction header magic number\n");
}

TEST_F(KorlstStart, ClauseErrors) {
  struct Case {
    std::string layout;
    int line;  // of the layout
    std::string text;
  };
  const std::string forty(40, 'x');
  const Case cases[] = {
      {"set cname = \"x\"", 1, "Can't change an extracted field - 'cname'"},
      {"total on cname", 1, "Field must be numeric - 'cname'"},
      {"total on amount\ntotal on amount", 2, "Duplicate or incompatible clause - 'amount'"},
      {"sub_total on amount\nsuppress cname", 1, "WITH BREAKS needed for a subtotal - 'amount'"},
      {"sub_total on amount with breaks qty[1] within 200 100", 1,
       "Break list must be in ascending order - '100'"},
      {"sub_total on amount with breaks cname qty[1] within 100", 1,
       "WITHIN only valid for one field"},
      {"field title of cname is \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" \"9\" \"10\"", 1,
       "Too many title lines for field"},
      {"field title cname \"" + forty + "\"", 1, "Field title too large - '" + forty + "'"},
      {"title line 0 \"x\"", 1, "Numeric value invalid or out of range - '0'"},
      {"title line 10 \"x\"", 1, "Numeric value invalid or out of range - '10'"},
      {"title line 3 \"x\"\nfield title amount \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\"", 2,
       "Too many title lines specified"},
      {"report width 3000", 1, "Numeric value invalid or out of range - '3000'"},
      {"suppress qty", 1, "Field requires a subscript - 'qty'"},
      {"suppress qty[0]", 1, "Literal subscript is out of range - '0'"},
      {"suppress amount[1]", 1, "Field should not be subscripted - '['"},
      {"else", 1, "Incorrect nesting of conditional statements - 'else'"},
      {"if amount > 1 set x = 1\nsort on cname\nend", 2,
       "END missing or statment invalid within an IF - 'sort'"},
      {"if amount > 1\nset x = 1", 2, "END missing - '1'"},
      {"title line 1 \"x\"\nlabel line 2 \"y\"", 2,
       "LABEL LINE and TITLE LINE statements incompatible - '2'"},
      {"set x = sum(amount)", 1, "Aggregate functions invalid here - 'sum'"},
      {"set x = abs(distinct amount)", 1, "DISTINCT invalid for this function - 'distinct'"},
      {"set x = total of qty[1]", 1, "Field not totalled - 'qty'"},
      {"set x = sub_total amount", 1, "Field not subtotalled - 'amount'"},
      {"if amount > 0 set total t = 1 end", 1, "Statement is not conditional - 'total'"},
      {"set x ! 1", 1, "Syntax error - '!'"},
      {"set cname -= 1", 1, "Can't change an extracted field - 'cname'"},
      {"set y = cname\nset y += 1", 2, "Invalid operator - '+='"},
      {"display type of cname is date", 1, "PICTURE & TYPE not compatible - 'date'"},
      {"display type of amount is colour", 1, "Invalid TYPE - 'colour'"},
      {"display picture of amount is \"x(5)\"", 1,
       "PICTURE not compatible with field/expression - 'x(5)'"},
      {"label width 100 repeating 30", 1, "Title/Label line overflow"},
      {"frobnicate cname", 1, "Statement is invalid or not known - 'frobnicate'"},
      {"set x = nosuch + 1", 1, "Field not defined - 'nosuch'"},
  };
  for (const Case &c : cases) {
    RunResult r = check(c.layout + "\n");
    int line = kHeadLines + c.line;
    EXPECT_EQ(r.exit_code, line) << c.layout << "\n" << r.err;
    EXPECT_NE(r.err.find(diagnostic(line, c.text)), std::string::npos) << c.layout << "\n" << r.err;
    // Removes the error file so that the next case starts without the diagnostics of this one.
    unlink(app.file("q.err").c_str());
  }
}

TEST_F(KorlstStart, FortyOneErrorsEndTheCheck) {
  std::string layout;
  for (int i = 0; i < 45; ++i) layout += "total on cname\n";
  RunResult r = check(layout);
  EXPECT_EQ(r.exit_code, kHeadLines + 1);
  std::string last = diagnostic(kHeadLines + 41, "Field must be numeric - 'cname'");
  std::size_t at = r.err.find(last);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(at + last.size()), "\nError limit exceeded - aborting");
  EXPECT_EQ(r.err.find(diagnostic(kHeadLines + 42, "")), std::string::npos);
}

// korsql -x keeps the preprocessed enquiry and the extraction file of an
// enquiry over a file the demo's way loads: they are korlst's input, and
// its diagnostics name the enquiry itself.
TEST_F(KorlstStart, InputFromTheEnquiryRunner) {
  // The options that come back carry the dictionary, and extract_shops() needs them to find the
  // file shops.
  kor_test::RunOptions o = kor_test::load_shops(inst(), app, options(), {{1, "North", "12.5"}});
  kor_test::extract_shops(inst(), app, o,
                          "select shop-no, shop-name, amount\nfrom shops\nformat is lst\n"
                          "sort on desc amount\ntotal on amount\nset w += amount\n");
  RunResult r = run({"-c", "Spreproc", "Sextract"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  kor_test::extract_shops(inst(), app, o,
                          "select shop-no, shop-name, amount\nfrom shops\nformat is lst\n"
                          "sort on desc amount\ntotal on shop-name\n",
                          255);
  r = run({"-b", "-c", "Spreproc", "Sextract", "sp.lst"});
  EXPECT_EQ(r.exit_code, 5) << r.err;
  // The message gives the path and line of shop.enq, where the user can correct the clause, while
  // the error file is named after the argument, Spreproc.
  EXPECT_NE(
      r.err.find(app.file("shop.enq") + ", line 5: ERROR  Field must be numeric - 'shop-name'"),
      std::string::npos)
      << r.err;
  EXPECT_TRUE(exists(app.file("Spreproc.err")));
}

}  // namespace
