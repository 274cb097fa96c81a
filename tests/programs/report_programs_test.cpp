// Report programs of tests/programs/reports compiled by korcmp and run by
// korspl -b: the bytes of the files they print, their spool files and XML
// reports, the errors that end them, and the run statistics they leave;
// and one run headless, not in batch, whose report is shown as HTML.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/program_dir.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;
using Env = std::vector<std::pair<std::string, std::string>>;

// Each test puts a report program into a scratch directory, compiles it, runs it there and reads
// back what it left: printed files, spool files, XML, statistics or messages. Larger expectations
// are .expect files beside the corpus sources, while short programs and their results stand in the
// tests themselves. The fixture's run does the write, compile and run steps in that order; tests
// that need no new compile, or a run without -b, call the directory's own run instead. Environment
// variables passed per run choose text or XML reports, the spool directory and the statistics.
std::string reports_dir() { return kor_test::source_dir() + "/tests/programs/reports"; }

// The size test must come first: with a shorter s the unsigned subtraction would wrap round and
// compare would throw.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Programs run with the scratch directory as their current one, so a relative name such as 'x.txt'
// in a REPORT statement lands where dir.file looks for it.
class ReportPrograms : public ::testing::Test {
 protected:
  // Compiles NAME.spl from the corpus (or the given source) and runs it.
  RunResult run(const std::string& name, const Env& env = {}, std::vector<std::string> args = {},
                const std::string& source = "") {
    dir.write(name + ".spl", source.empty() ? read_file(reports_dir() + "/" + name + ".spl") : source);
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    // ASSERT_EQ needs a function returning void, so a failed compile is only recorded here and
    // korspl is still started.
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    std::vector<std::string> argv = {"korspl", "-b"};
    // Options such as -p go before the program's name; words after the name are the program's own
    // arguments, as the statistics test uses them.
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(name);
    return dir.run(argv, env);
  }
  std::string expected(const std::string& file) {
    return read_file(reports_dir() + "/" + file + ".expect");
  }
  // A final newline adds no empty element: "a\nb\n" gives two lines, so the size can be compared
  // with a line count.
  std::vector<std::string> lines(const std::string& file) {
    std::istringstream in(read_file(dir.file(file)));
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  kor_test::ProgramDir dir;
  const Env text_mode = {{"KORXMLREPORTS", "no"}};
};

TEST_F(ReportPrograms, PagingIntoPlainFiles) {
  RunResult r = run("paging", text_mode);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("paging.txt")), expected("paging.txt"));
  EXPECT_EQ(read_file(dir.file("second.txt")), expected("second.txt"));
}

TEST_F(ReportPrograms, NeedNeverBreaksAReportWithoutDepth) {
  RunResult r = run("no_depth", text_mode);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("no_depth.txt")), expected("no_depth.txt"));
}

TEST_F(ReportPrograms, NumberedTextSpool) {
  mkdir(dir.file("spool").c_str(), 0755);
  RunResult r = run("spooled", {{"KORXMLREPORTS", "no"}, {"REPORTDIR", dir.file("spool")}}, {},
                    "PROCEDURE main\nREPORT 'Month end' NAME rep LENGTH 20 DEPTH 15 WIDTH 40\n"
                    "PRINT 'total' ON rep\nREPORT FINISHED ON rep\nEND-PROCEDURE\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string name;
  // The number in the spool file's name is not known beforehand, so the directory is searched for
  // the #P prefix.
  if (DIR *d = opendir(dir.file("spool").c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind("#P", 0) == 0) name = e->d_name;
    closedir(d);
  }
  // Seven characters are "#P" and five more; an empty name, when nothing was found, fails here
  // too.
  ASSERT_EQ(name.size(), 7u) << "one #Pnnnnn spool file";
  std::string path = dir.file("spool/" + name);
  EXPECT_NE((r.out + r.err).find("SPOOLING: " + path + " - Month end"), std::string::npos) << r.out;
  // The header holds the title after a B, then LENGTH and WIDTH as 20,40; the DEPTH of 15 does not
  // appear. The form feed ends it, and the report's text follows directly.
  std::string head = "BMonth end\n20,40\n0000000001\n\n" + std::string(80, ' ') + "\n\f";
  EXPECT_EQ(read_file(path), head + "total\n");
}

TEST_F(ReportPrograms, FullXmlReport) {
  RunResult r = run("fullxml");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string x = read_file(dir.file("fullxml.xml"));
  // Each part is looked for by itself, so the order of the parts in the file is not checked.
  for (const char *part :
       {"<page_header tag=\"0\">\r\n<ln1_expr_1>Head</ln1_expr_1>\r\n</page_header>",
        "<detail tag=\"1\">\r\n<lines tag=\"2\">\r\n<detail tag=\"3\">\r\n<arr_3>third</arr_3>"
        "<pageno>1</pageno><ln1_expr_20>14</ln1_expr_20><a_b_c>tagged</a_b_c>",
        "<page_footer tag=\"4\">\r\n<ln1_expr_1>Foot</ln1_expr_1>\r\n</page_footer>\r\n<page/>",
        "<ln1_expr_1>second page</ln1_expr_1>", "</report>"})
    EXPECT_NE(x.find(part), std::string::npos) << part << "\n" << x;
  // The substrings above would not notice an unclosed element elsewhere; xmllint parses the whole
  // file.
  RunResult lint = kor_test::run({"/usr/bin/xmllint", "--noout", dir.file("fullxml.xml")});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

TEST_F(ReportPrograms, ErrorsEndTheProgram) {
  std::string long_path(199, 's');
  // On Linux, errno 13 is EACCES, the answer to creating a file in /sys. /dev/full can be opened
  // but refuses data, so that case reaches the write error rather than the open error.
  struct Case {
    const char *name;
    std::string source;
    Env env;
    std::string message;
  } cases[] = {
      {"unnamed", "PROCEDURE main\nPRINT 'early'\nREPORT 'x' FILE 'x.txt'\nEND-PROCEDURE\n", text_mode,
       "No active report for report operation"},
      {"named", "PROCEDURE main\nPRINT 'early' ON rep\nREPORT 'x' NAME rep FILE 'x.txt'\nEND-PROCEDURE\n",
       text_mode, "Report 'rep' is not active"},
      {"spooldir", "PROCEDURE main\nREPORT 'x' NAME rep\nPRINT 'a' ON rep\nEND-PROCEDURE\n",
       {{"KORXMLREPORTS", "no"}, {"REPORTDIR", "/sys"}}, "CAN'T CREATE SPOOL FILE '/sys/' (errno=13)"},
      {"devfull",
       "PROCEDURE main\nDEFINE i PIC 9(3)\nREPORT 'x' NAME rep FILE '/dev/full' NO-MESSAGE\n"
       "FOR i = 1 TO 100\nPRINT 'a line that fills the buffer soon', i ON rep\nEND-FOR\nEND-PROCEDURE\n",
       text_mode, "Error writing to spool file - /dev/full"},
      {"longsection",
       "PROCEDURE main\nREPORT 'x' NAME rep FULL-XML FILE 'x.xml' NO-MESSAGE\nREPORT SECTION '" +
           long_path + "' ON rep\nEND-PROCEDURE\n",
       {}, "Report section path too long"},
      {"subsection",
       "PROCEDURE main\nREPORT 'x' NAME rep FULL-XML FILE 'x.xml' NO-MESSAGE\n"
       "PRINT 'a' SECTION 'a/b' ON rep\nEND-PROCEDURE\n",
       {}, "Only sub-sections allowed in PRINT (a/b)"},
  };
  // The cases share one directory, so their names must differ to keep each source and object
  // apart.
  for (const Case& c : cases) {
    RunResult r = run(c.name, c.env, {}, c.source);
    EXPECT_EQ(r.exit_code, 255) << c.name << r.out << r.err;
    std::string all = r.out + r.err;
    // The general heading and the case's own message must both appear, on either stream.
    EXPECT_NE(all.find("MISCELLANEOUS ERROR"), std::string::npos) << c.name << all;
    EXPECT_NE(all.find(c.message), std::string::npos) << c.name << all;
  }
}

// The same /sys directory that ends the spooldir case is handled here by ON ERROR: the program
// exits 0, returns errno 13 as its status, and 'branch' shows that the ELSE part was not taken.
TEST_F(ReportPrograms, ErrorBranchGetsTheStatus) {
  RunResult r = run("branch", {{"KORXMLREPORTS", "no"}, {"REPORTDIR", "/sys"}},
                    {"-p", dir.file("result")},
                    "PROCEDURE main RETURNING st PIC 9(3) path PIC X(10)\n"
                    "REPORT 'x' NAME rep ON ERROR\nSET st = FILE-STATUS\nSET path = 'branch'\n"
                    "ELSE\nSET path = 'opened'\nEND-ON\nEND-PROCEDURE\n");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("result")), "13\nbranch\n");
}

TEST_F(ReportPrograms, RunStatisticsLevels) {
  std::string s = dir.file("stats");
  RunResult r = run("stats", {{"KORRUNSTATS", s}, {"KORRUNSTATSLEVEL", "3"}, {"MY_PASSWORD", "hunter2"}},
                    {"-p", dir.file("result")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::vector<std::string> l = lines("stats");
  ASSERT_GE(l.size(), 5u);
  // The process id is taken from the first line and then required at the start of the others,
  // which ties them all to one run.
  std::string pid = l[0].substr(0, l[0].find('|'));
  std::string fields = "|" + dir.path() + "|P|B|C|stats|";
  EXPECT_EQ(l[0].find(pid + "|S|"), 0u);
  EXPECT_NE(l[0].find(fields), std::string::npos) << l[0];
  EXPECT_EQ(l[1], pid + "|2|main|1|0|0|0|0|0|0");
  EXPECT_EQ(l[2], pid + "|2|tally|3|0|0|0|0|0|0");
  bool secret = false;
  for (size_t i = 3; i + 1 < l.size(); i++) {
    EXPECT_EQ(l[i].find(pid + "|3|"), 0u) << l[i];
    if (l[i] == pid + "|3|MY_PASSWORD|****") secret = true;
    EXPECT_EQ(l[i].find("hunter2"), std::string::npos);
  }
  EXPECT_TRUE(secret);
  EXPECT_EQ(l.back().find(pid + "|E|"), 0u);
  // Eight zero counters are followed by the argument count, also 0 here; the run with a and b
  // below ends in 2|a|b| instead.
  EXPECT_TRUE(ends_with(l.back(), "|0|0|0|0|0|0|0|0|0|")) << l.back();

  // The next run uses the same path, so the old file goes first and the line count covers that run
  // alone.
  std::remove(s.c_str());
  r = dir.run({"korspl", "-b", "stats", "a", "b"}, {{"KORRUNSTATS", s}, {"KORRUNSTATSLEVEL", "0"}});
  l = lines("stats");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[0].find("|S|"), std::string::npos);
  EXPECT_TRUE(ends_with(l[1], "|0|0|0|0|0|0|0|0|2|a|b|")) << l[1];

  std::remove(s.c_str());
  r = dir.run({"korspl", "-b", "stats", "a", "b"}, {{"KORCPUSTATS", s}});
  l = lines("stats");
  ASSERT_EQ(l.size(), 1u);
  // A character that is no digit must come before the first bar. A line starting "1234|" would
  // give 4 on both sides and fail.
  EXPECT_LT(l[0].find_first_not_of("0123456789"), l[0].find('|')) << "no process id: " << l[0];
  EXPECT_NE(l[0].find(fields), std::string::npos) << l[0];
  // Seven zeros are followed by fourteen empty fields, then the argument count and the arguments.
  EXPECT_TRUE(ends_with(l[0], "|0|0|0|0|0|0|0|" + std::string(14, '|') + "2|a|b|")) << l[0];

  // Statistics that cannot be written must not change the program's exit code.
  r = dir.run({"korspl", "-b", "stats"}, {{"KORRUNSTATS", dir.file("no/such/dir/s")}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// An interactive run shows its XML report in the browser while it is
// written: korspl opens the XSLT library only then, and the HTML next to
// the spool holds every line, escaped.
TEST_F(ReportPrograms, LiveViewRendersTheReportAsHtml) {
  mkdir(dir.file("bin").c_str(), 0755);
  mkdir(dir.file("spool").c_str(), 0755);
  // This script stands in for the desktop's opener: it appends the name it is given to "opened",
  // and being first on PATH it is found before a real xdg-open.
  dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir.file("opened") + "'\n");
  chmod(dir.file("bin/xdg-open").c_str(), 0755);
  dir.write("live.spl",
            "PROCEDURE main\nDEFINE i PIC 9(3)\nREPORT 'Live' NAME rep LENGTH 66 DEPTH 60\n"
            "FOR i = 1 TO 150\n  PRINT 'row <', i, '> & more' ON rep\nEND-FOR\nEND-PROCEDURE\n");
  ASSERT_EQ(dir.run({"korcmp", "-l", "-n", "live.spl"}).exit_code, 0);
  dir.write("none.keys", "");
  // getenv may return null, which must not be made into a string, hence the fallback path.
  const char *path = getenv("PATH");
  RunResult r = dir.run({"korspl", "live"},
                        {{"KORXMLREPORTS", "on"}, {"REPORTDIR", dir.file("spool")},
                         {"PATH", dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin")},
                         {"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("none.keys")}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string html;
  // Up to 100 tries with 50 ms between them wait about five seconds; if nothing has come by then,
  // the .html check below fails on the empty text.
  for (int i = 0; i < 100 && html.empty(); ++i) {  // the opener runs without a wait
    html = read_file(dir.file("opened"));
    if (html.empty()) usleep(50000);
  }
  ASSERT_TRUE(ends_with(html, ".html\n")) << html;
  // The script ends the name with a newline, which must be cut off before the file can be opened.
  std::string page = read_file(html.substr(0, html.size() - 1));
  // The first and last of the 150 rows are looked for. The number takes three places after a
  // separating blank, so 1 has three blanks before it and 150 has one.
  for (const char *row : {"row &lt;   1 &gt; &amp; more", "row &lt; 150 &gt; &amp; more"})
    EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
}

}  // namespace
