// korprint as users and the other programs run it, from a test
// installation: the usage, start-up failures, -t on text spool files and
// XML reports, and -d on reports of several ages.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/korprint_fixture.h"

namespace {

namespace fs = std::filesystem;
using kor_test::read_file;
using kor_test::RunResult;

// Runs korprint as a child process with its own report and working directories, and compares exit
// code, standard error and the files it leaves. The tests go from refused arguments and start-up
// failures through conversion to text and HTML to the removal of old reports. Usage errors exit
// with 254 and other failures with 255, while finding no report is a success. Messages are mostly
// compared whole, so a change of wording in the program, this usage text included, must be made
// here too.
const char kUsage[] =
    "Usage: korprint\n"
    "       korprint [-?]\n"
    "       korprint [-d [-a | <days>]]\n"
    "       korprint [-h <host:directory>]\n"
    "       korprint [-t [-q] <spool-file> <text-file>]\n"
    "       korprint [-t -h [-q] <spool-file> <HTML -file>]\n"
    "       korprint [-p [<printer-name>]]\n"
    "       korprint [-b [<printer-name>]]\n"
    "       korprint [-b [-m <user-name> [<user-name...>]]]\n"
    "       korprint [spool-file [-m <user-name> [<user-name...>]]]\n"
    "       korprint [spool-file [<printer-name>]]\n";

TEST_F(Korprint, TheUsage) {
  RunResult r = korprint({"-?"});
  EXPECT_EQ(r.exit_code, 254);
  EXPECT_EQ(r.err, kUsage);
  EXPECT_EQ(r.out, "");
  // With this directory in place, reports/00042.txt is refused for its name and not for a missing
  // directory.
  mkdir(dir.file("work/reports").c_str(), 0755);
  // Some of these have too many or too few arguments: "-t -h -q x", for one, names a report but no
  // output file. Others have an unknown option or a name that is not a report's.
  for (const names& args : {names{"-s", "a", "b", "c"}, names{"-d", "1", "2", "3"},
                            names{"-t", "x"}, names{"-t", "-h", "-q", "x"},
                            names{"reports/00042.txt"}, names{"a.b.xml"}, names{"-h"},
                            names{"-s"}, names{"00042.xml", "-m"}, names{"-z"}}) {
    RunResult u = korprint(args);
    // The count is shown with the first argument because -d, -t or -s alone would not always tell
    // which case failed.
    EXPECT_EQ(u.exit_code, 254) << args[0] << " " << args.size();
    EXPECT_EQ(u.err, kUsage) << args[0] << " " << args.size();
  }
}

// A report directory on a file server that cannot be reached ends the run.
TEST_F(Korprint, NoFileServerToConnectTo) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port in the address is 0, so the system picks a free one, which getsockname then reads
  // back. The socket never listens, so a connection to that port is refused.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size), 0);
  std::string port = std::to_string(ntohs(a.sin_port));
  close(fd);  // nobody listens there now
  RunResult r = screen_run({"-h", "127.0.0.1:/x"}, "key esc\n", "", {{"KORSERVERPORT", port}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_HAS(r.err, "SERVER 127.0.0.1 CONNECTION (connect)");
}

TEST_F(Korprint, StartUpFailures) {
  // A private installation, because the steps below damage its printers and user files.
  kor_test::TestInstall own;
  unlink(own.path("lib/printers").c_str());
  RunResult r = korprint({"-d"}, own.root());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Can't open printers file '" + own.path("lib/printers") +
                       "'\nNo printers have been defined\n");

  own.write("lib/printers", "# none\n");
  // Even -? fails here, with 255 instead of 254: the printers are checked before the usage is
  // given.
  r = korprint({"-?"}, own.root());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "No printers have been defined\n");

  // A usable printer again, so that the start gets as far as the user check, which then fails
  // because koruser lists somebody else.
  own.write("lib/printers", "lp1,\n\tsysname=lp1,\n");
  own.write("lib/koruser", "someone-else:9::Other:::a:::\n");
  r = korprint({"-d"}, own.root());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Sorry, user is not registered in the system - " + kor::login_name() + "\n");

  // Back to the shared installation, where printers and user are in order and only the report
  // directory is missing. Error 2 is ENOENT.
  r = korprint({"-d"}, "", {{"REPORTDIR", dir.file("missing")}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Can't change to report directory '" + dir.file("missing") + "' (errno=2)\n");
  // With -q the message goes but the exit code still tells of the failure.
  r = korprint({"-t", "-q", "x", "y"}, "", {{"REPORTDIR", dir.file("missing")}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "") << "quiet";
}

// A text spool of two pages with attribute codes, a run, drawing codes, a
// literal control byte, and HTML's own characters in a line and the title.
const std::string kSpoolBody =
    "\fSales <report> & more\n"
    "\x01\x82" "Bold\x01\x80 and \x01\x81under\x01\x80\n"
    "\xA8-\n"
    "\x19 a \x1a\x1c b\n"
    "tab\x03\x09here\n"
    "\fPage 2\n";

TEST_F(Korprint, TextSpoolToText) {
  dir.write("reports/#P00042", text_spool(kSpoolBody, ' ', "Q1 <east> & west", "66,80"));
  RunResult r = korprint({"-t", "#P00042", "out.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The form feed that opens the first page is dropped and the one between pages is kept.
  // Attribute codes vanish, drawing codes become plain characters, and \xA8 with a dash becomes
  // forty dashes, 0xA8 less 0x80 being 40. The \x09 after \x03 comes out as a plus sign and not as
  // a tab.
  EXPECT_EQ(read_file(dir.file("work/out.txt")),
            "Sales <report> & more\n"
            "Bold and under\n" +
                std::string(40, '-') +
                "\n"
                "| a -- b\n"
                "tab+here\n"
                "\fPage 2\n");
  // The message gives the full path although the output name was relative to work/.
  EXPECT_EQ(r.err, "Now converting #P00042 - Q1 <east> & west\nText file '" +
                       dir.file("work/out.txt") + "' created\n");
}

TEST_F(Korprint, TextSpoolToHtml) {
  dir.write("reports/#P00042", text_spool(kSpoolBody, ' ', "Q1 <east> & west", "66,80"));
  // The report is given by its path this time, where the text test used its bare name.
  RunResult r = korprint({"-t", "-h", "-q", report("#P00042"), dir.file("out.html")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The same body with the attributes as tags, HTML's own characters escaped in the title as well
  // as in the lines, and three BR lines in place of the form feed between pages.
  EXPECT_EQ(read_file(dir.file("out.html")),
            "<HTML>\n"
            "<HEAD><TITLE>Q1 &lt;east&gt; &amp; west</TITLE></HEAD>\n"
            "<BODY><PRE>\n"
            "Sales &lt;report&gt; &amp; more\n"
            "<B>Bold</B> and <U>under</U>\n" +
                std::string(40, '-') +
                "\n"
                "| a -- b\n"
                "tab+here\n"
                "<BR>\n<BR>\n<BR>\n"
                "Page 2\n"
                "</PRE></BODY>\n"
                "</HTML>\n");
}

// An XML report as the report writer makes it, with its style sheet.
TEST_F(Korprint, XmlReportFromTheWriter) {
  kor_test::RunOptions o;
  o.env = {{"REPORTDIR", dir.file("reports")}, {"KORXMLREPORTS", "spool"}};
  // An attribute holds for the lines after it: 0x200 makes "bold one" bold, and 0 ends that before
  // the next page.
  RunResult w = kor_test::run({"korprobe", "report", "--title", "X & Y", "--width", "40",
                               "--line", "first <line>", "--attr", "0x200", "--line",
                               "bold one", "--attr", "0", "--page", "--line", "page two"},
                              o);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  // The first line of the writer's output is the path of the report.
  std::string xml = w.out.substr(0, w.out.find('\n'));
  // Plain text drops the bold and separates the pages with a form feed.
  RunResult r = korprint({"-t", "-q", xml, dir.file("out.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("out.txt")), "first <line>\nbold one\n\fpage two\n");

  r = korprint({"-t", "-h", xml, dir.file("out.html")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string html = read_file(dir.file("out.html"));
  EXPECT_NE(html.find("<pre>\nfirst &lt;line&gt;\n<b>bold one</b>\n</pre>"), std::string::npos)
      << html;
  // The message shows the bare file name, though the report was given by its path.
  std::string name = fs::path(xml).filename();
  EXPECT_EQ(r.err, "Now converting " + name + " - X & Y\nHTML file '" + dir.file("out.html") +
                       "' created\n");
  EXPECT_EQ(left().size(), 2u) << "the report and its style sheet";
  EXPECT_TRUE(fs::is_empty(dir.file("work"))) << "no temporary file left in TMPDIR";
}

TEST_F(Korprint, MissingReportsAndUnwritableOutput) {
  RunResult r = korprint({"-t", "-q", report("#P00099"), dir.file("out.txt")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "") << "quiet: no 'No reports found for user'";
  // No output file is made when there is nothing to convert.
  EXPECT_FALSE(fs::exists(dir.file("out.txt")));
  r = korprint({"-t", report("#P00099"), dir.file("out.txt")});
  EXPECT_EQ(r.err, "No reports found for user\n");

  dir.write("reports/#P00042", text_spool(kSpoolBody));
  // The directory no-dir does not exist, so creating the file fails with error 2.
  std::string unwritable = dir.file("no-dir/out.txt");
  r = korprint({"-t", "#P00042", unwritable});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Can't create file '" + unwritable + "' (errno=2)\n");
  r = korprint({"-t", "-q", "#P00042", unwritable});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "");

  // A report that is no report, and an XML report without its style sheet:
  // the conversion fails, and says so.
  dir.write("reports/#P00043", "no header");
  r = korprint({"-t", "#P00043", dir.file("bad.txt")});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Can't open the file '#P00043'\n");
  // Only the XML file is written, with no .xsl beside it.
  dir.write("reports/00044.xml", xml_report("<title>T</title>\r\n"));
  r = korprint({"-t", "-q", "00044.xml", dir.file("bad.txt")});
  EXPECT_EQ(r.exit_code, 255);
}

// The report argument of -t names one file: another user's report whose
// name ends in it is not converted with it.
TEST_F(Korprint, TheReportArgumentIsMatchedWhole) {
  dir.write("reports/#P00042", text_spool("\fmine\n"));
  dir.write("reports/#P100042", text_spool("\fsomeone else's\n"));
  dir.write("reports/x\\y.xml", "");
  RunResult r = korprint({"-t", "-q", "#P00042", "out.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("work/out.txt")), "mine\n");
  // As a pattern, ? would match the 2 of #P00042 and a file would be made.
  r = korprint({"-t", "-q", "#P0004?", "pattern.txt"});
  EXPECT_FALSE(fs::exists(dir.file("work/pattern.txt"))) << "no pattern characters";
  // The file is there but empty. "Can't open" instead of "No reports found" therefore shows that
  // the name with the backslash was found and only its content refused.
  r = korprint({"-t", "x\\y.xml", "back.txt"});
  EXPECT_EQ(r.err, "Can't open the file 'x\\y.xml'\n") << "a backslash is a character";

  // A name whose pattern the scan would cut short is never taken for
  // another that begins with it.
  std::string marks = "#P" + std::string(150, '?');
  dir.write("reports/" + marks + "-other", text_spool("\fother\n"));
  // Only the longer name with -other exists, so the right answer is that there is no such report.
  r = korprint({"-t", marks, "long.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "No reports found for user\n");
  EXPECT_FALSE(fs::exists(dir.file("work/long.txt")));
}

// Fills the report directory with six reports of known state and age for the tests of -d. age()
// sets each file's time back by the given days and a further minute, so a report of 5 days is just
// past that limit.
class RemoveOld : public Korprint {
 protected:
  void SetUp() override {
    Korprint::SetUp();
    // Printed and unprinted reports aged 1, 5 and 10 days; the printed
    // one of 10 days is an XML report with its companions.
    dir.write("reports/#P00001", text_spool("\fx\n", 'P'));
    dir.write("reports/#P00002", text_spool("\fx\n", 'P'));
    dir.write("reports/00003.xml", xml_report("<printed>Y</printed>\r\n"));
    // The companions keep today's time, so when they disappear it is because of their XML report
    // and not their own age.
    dir.write("reports/00003.xsl", "<x/>");
    dir.write("reports/00003.acl", "acl");
    dir.write("reports/#P00004", text_spool("\fx\n", ' '));
    // B marks a batched report, which the cases below treat like one not printed.
    dir.write("reports/#P00005", text_spool("\fx\n", 'B'));
    dir.write("reports/#P00006", text_spool("\fx\n", ' '));
    dir.write("reports/notes.txt", "not a report");
    // The first pair is spelled out so that the type of the whole list can be deduced.
    for (auto [name, days] : {std::pair{"#P00001", 1}, {"#P00002", 5}, {"00003.xml", 10},
                              {"#P00004", 1}, {"#P00005", 5}, {"#P00006", 10}})
      age(name, days);
  }
};

TEST_F(RemoveOld, Cases) {
  // Without -a only printed reports go, at any age unless days are given: "-d 3" takes those of 5
  // and 10 days, "-d 7" only that of 10. With -a unprinted ones go too, and if no days follow it,
  // those of 10 days go and those of 5 stay. A number before -a has no effect, and -5 works as if
  // no days were given. An XML report counts once, whatever its companions.
  struct {
    names args;
    names left;
    std::string said;
  } cases[] = {
      {{"-d"}, {"#P00004", "#P00005", "#P00006", "notes.txt"}, "3 reports deleted\n"},
      {{"-d", "-a"},
       {"#P00001", "#P00002", "#P00004", "#P00005", "notes.txt"}, "2 reports deleted\n"},
      {{"-d", "3", "-a"},
       {"#P00001", "#P00002", "#P00004", "#P00005", "notes.txt"}, "2 reports deleted\n"},
      {{"-d", "-a", "3"}, {"#P00001", "#P00004", "notes.txt"}, "4 reports deleted\n"},
      {{"-d", "3"},
       {"#P00001", "#P00004", "#P00005", "#P00006", "notes.txt"}, "2 reports deleted\n"},
      {{"-d", "7"},
       {"#P00001", "#P00002", "#P00004", "#P00005", "#P00006", "notes.txt"}, "1 report deleted\n"},
      {{"-d", "-5"}, {"#P00004", "#P00005", "#P00006", "notes.txt"}, "3 reports deleted\n"},
  };
  for (auto& c : cases) {
    // The run before has deleted some of the reports, so they are written and aged afresh.
    SetUp();  // the same reports again
    RunResult r = korprint(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args.back() << r.err;
    // left() sorts by byte value, so # comes before digits and digits before letters, and the
    // expected lists keep that order.
    EXPECT_EQ(left(), c.left) << c.args.size() << " " << c.args.back();
    EXPECT_EQ(r.err, c.said) << c.args.size() << " " << c.args.back();
  }
}

TEST_F(RemoveOld, NothingToRemove) {
  for (auto& e : fs::directory_iterator(dir.file("reports"))) fs::remove(e.path());
  RunResult r = korprint({"-d", "-a"});
  EXPECT_EQ(r.exit_code, 0);
  // An empty directory gets this message instead of a count of 0, and it is still a success.
  EXPECT_EQ(r.err, "No reports found for user\n");
}

}  // namespace
