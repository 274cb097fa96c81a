// Report files: the header of a text spool file and of an XML report, the
// lines and pages the reader gives, the page index, and the printed
// status rewritten in place.
#include <sys/stat.h>

#include "runtime/base/text/dyn_array.h"
#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/line_decode.h"

namespace {

namespace rm = kor::report_manager;
using kor_test::read_file;

// Writes a report file, opens it through open_report and looks at the one current report that it
// fills. Opening also reads the first line of page 1, so shown() has a line at once. The reference
// opened() returns is to that shared report: the next open, seek or read changes what it shows.
class ReportFile : public ManagerTest {
 protected:
  // Writes the file and opens it; the current report.
  const rm::current_report& opened(const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_GE(rm::open_report(name, true), 0) << name;
    return rm::report();
  }
  // The current line as the review screen shows it.
  static std::string shown() { return rm::decode_line(rm::report().line); }
};

TEST_F(ReportFile, TextHeaderFields) {
  struct {
    std::string status_and_title, geometry, form;
    int status;
    std::string title;
    int length, width;
    std::string form_type;
  } cases[] = {
      {"PMonth end", "66,132", "INVOICE", 1, "Month end", 66, 132, "INVOICE"},
      {"pMonth end", "66", "", 1, "Month end", 66, 0, "<none>"},
      {"BBatch", "20,40", "   ", 2, "Batch", 20, 40, "<none>"},
      {"bBatch", "20,40", "", 2, "Batch", 20, 40, "<none>"},
      {"SStill", "20,40", "", -1, "Still", 20, 40, "<none>"},
      {" Closed", "20,40", "", 0, "Closed", 20, 40, "<none>"},
      {"YNot a letter", "20,40", "", 0, "Not a letter", 20, 40, "<none>"},
  };
  for (auto& c : cases) {
    // The five header lines in order: status and title, length and width, page count, form type,
    // and a line of 80 blanks. The body starts with the form feed after them.
    std::string head = c.status_and_title + "\n" + c.geometry + "\n0000000003\n" + c.form + "\n" +
                       std::string(80, ' ') + "\n\fline\n";
    const rm::current_report& r = opened("#P1", head);
    EXPECT_EQ(r.status, c.status) << c.status_and_title;
    EXPECT_EQ(r.title, c.title) << c.status_and_title;
    EXPECT_EQ(r.length, c.length) << c.geometry;
    EXPECT_EQ(r.width, c.width) << c.geometry;
    EXPECT_EQ(r.form_type, c.form_type) << "'" << c.form << "'";
    EXPECT_EQ(r.page_count, 3);
    EXPECT_TRUE(r.form_feeds);
    EXPECT_FALSE(r.xml);
    EXPECT_EQ(shown(), "line") << "the first line of page 1 is current";
  }
  // A longer title is cut, not refused: 49 of the 60 characters are kept.
  std::string title(60, 't');
  EXPECT_EQ(opened("#P2", text_spool("\fx\n", ' ', title)).title, title.substr(0, 49));
}

// The second argument of open_report decides whether a failure puts up a message; the result is -1
// either way.
TEST_F(ReportFile, ReportsThatDoNotOpen) {
  dir.write("#P3", "P only one line");
  EXPECT_EQ(rm::open_report("#P3", true), -1) << "no second header line";
  EXPECT_EQ(rm::open_report("#P4", true), -1);
  dir.write("#P5", text_spool("\fx\n"));
  chmod(dir.file("#P5").c_str(), 0);
  int denied = rm::open_report("#P5", true);
  // Root can read a file of mode 0, so the refusal and its message are expected only for other
  // users.
  if (geteuid() != 0) {
    EXPECT_EQ(denied, -1);
  }
  std::vector<std::string> expected = {"Can't open the file '#P3'", "Can't open the file '#P4'"};
  if (geteuid() != 0) expected.push_back("Insufficient privileges to access the file '#P5'");
  EXPECT_EQ(messages(), expected);
  // Drops the three failures' messages, or the check for silence below would find them.
  services.screen.calls.clear();
  EXPECT_EQ(rm::open_report("#P6", false), -1);
  EXPECT_TRUE(messages().empty()) << "quietly";
}

TEST_F(ReportFile, XmlHeaderFields) {
  struct {
    std::string info;
    std::string title;
    int status;
    std::string form_type;
  } cases[] = {
      {"<title>A &amp; B</title>\r\n<printed>N</printed>\r\n", "A & B", 0, "<none>"},
      {"<title>&lt;x&gt; &quot;q&quot; &foo; &amp</title>\r\n", "<x> \"q\" &foo; &amp", 0, "<none>"},
      {"<printed>Y</printed><title>Done</title>\r\n", "Done", 1, "<none>"},
      {"<printed>p</printed>\r\n<form_type>CHEQUE</form_type>\r\n", "", 1, "CHEQUE"},
      {"<printed>B</printed>\r\n", "", 2, "<none>"},
      {"<printed>S</printed>\r\n", "", -1, "<none>"},
      {"<printed>Q</printed>\r\n", "", 0, "<none>"},
  };
  for (auto& c : cases) {
    const rm::current_report& r =
        opened("00001.xml", xml_report("<page_count>00000007</page_count>\r\n" + c.info +
                                       "<length>0066</length>\r\n<width>0132</width>\r\n"));
    EXPECT_TRUE(r.xml);
    EXPECT_EQ(r.title, c.title) << c.info;
    EXPECT_EQ(r.status, c.status) << c.info;
    EXPECT_EQ(r.form_type, c.form_type) << c.info;
    EXPECT_EQ(r.page_count, 7);
    EXPECT_EQ(r.length, 66);
    EXPECT_EQ(r.width, 132);
  }
  // The header ends at </report_info>: a title after it is not read.
  EXPECT_EQ(opened("00002.XML", xml_report("", "<title>late</title>\r\n")).title, "");
  dir.write("00003.xml", "<?xml version=\"1.0\"?>\r\n<report>\r\n");
  EXPECT_EQ(rm::open_report("00003.xml", false), -1) << "no end of the header";
}

// Marking replaces a single byte in the file and then reads the header again, so the file and the
// current report agree. The length may not change, since whatever follows the status would have to
// move.
TEST_F(ReportFile, MarkingPrintedRewritesInPlace) {
  std::string xml = xml_report("<page_count>00000001</page_count>\r\n<printed>N</printed>\r\n"
                               "<title>T</title>\r\n");
  opened("00001.xml", xml);
  ASSERT_EQ(rm::set_printed_flag(true), 1);
  std::string after = read_file(dir.file("00001.xml"));
  EXPECT_EQ(after.size(), xml.size()) << "the file length is kept";
  EXPECT_NE(after.find("<printed>Y</printed>"), std::string::npos);
  EXPECT_EQ(rm::report().status, 1) << "the header read again";
  // Y goes back to N, so the whole file must equal the one first written.
  ASSERT_EQ(rm::set_printed_flag(false), 1);
  EXPECT_EQ(read_file(dir.file("00001.xml")), xml);

  // Clearing the mark writes a blank, whatever was there: B is lost, and marking the report again
  // gives P, not B.
  std::string text = text_spool("\fbody\n", 'B', "Batched");
  opened("#P7", text);
  EXPECT_EQ(rm::report().status, 2);
  ASSERT_EQ(rm::set_printed_flag(false), 1);
  EXPECT_EQ(read_file(dir.file("#P7")), " " + text.substr(1)) << "a blank over the first byte";
  EXPECT_EQ(rm::report().status, 0) << "a batched report now reads as not printed";
  ASSERT_EQ(rm::set_printed_flag(true), 1);
  EXPECT_EQ(read_file(dir.file("#P7")), "P" + text.substr(1));
  EXPECT_EQ(rm::report().status, 1);

  // A report still being spooled is refused before anything is written, so its S stays for the
  // program that is writing it.
  opened("#P8", text_spool("\fbody\n", 'S'));
  EXPECT_EQ(rm::set_printed_flag(true), -1) << "still being spooled: not marked";
  EXPECT_EQ(read_file(dir.file("#P8"))[0], 'S');
}

// Pages of a report without form feeds go by the page length.
TEST_F(ReportFile, PagesByLineCountWithoutFormFeeds) {
  rm::manager().page_length = 60;
  std::string body;
  for (int i = 1; i <= 150; ++i) body += "line " + std::to_string(i) + "\n";
  const rm::current_report& r = opened("#P9", text_spool(body, ' ', "T", "0,80"));
  EXPECT_FALSE(r.form_feeds);
  EXPECT_EQ(shown(), "line 1");
  struct {
    int page;
    int found;
    std::string first;
  } seeks[] = {{2, 1, "line 61"}, {3, 1, "line 121"}, {1, 1, "line 1"}, {4, 0, ""}};
  for (auto& s : seeks) {
    EXPECT_EQ(rm::seek_page(s.page), s.found) << s.page;
    if (s.found) {
      EXPECT_EQ(shown(), s.first) << s.page;
    }
  }
  EXPECT_EQ(rm::report().page_index->count, 3);
}

// The index holds the start of each page reached so far. Seeking a page beyond it reads forward
// and adds the pages passed, so the count goes from 4 to 10; seeking one inside it jumps there and
// adds nothing.
TEST_F(ReportFile, SeekingPagesThroughTheIndex) {
  std::string body;
  for (int p = 1; p <= 12; ++p) body += "\fpage " + std::to_string(p) + "\nsecond line\n";
  opened("#P10", text_spool(body));
  EXPECT_EQ(rm::seek_page(4), 1);
  EXPECT_EQ(shown(), "page 4");
  EXPECT_EQ(rm::report().page_index->count, 4);
  EXPECT_EQ(rm::seek_page(10), 1) << "read forward from page 4";
  EXPECT_EQ(shown(), "page 10");
  EXPECT_EQ(rm::report().page_index->count, 10);
  EXPECT_EQ(rm::seek_page(2), 1) << "straight to its indexed place";
  EXPECT_EQ(shown(), "page 2");
  // The result counts the line feed: 11 characters and 1.
  EXPECT_EQ(rm::read_spool_line(), 12);
  EXPECT_EQ(shown(), "second line");
  EXPECT_EQ(rm::seek_page(13), 0) << "beyond the end";
  // A page number below 1 goes to page 1.
  EXPECT_EQ(rm::seek_page(0), 1);
  EXPECT_EQ(shown(), "page 1");
}

// A page's lines across the 1024-byte blocks of the reader, and a code's
// argument byte that is a line feed, form feed or repeat count.
TEST_F(ReportFile, LinesAcrossBlocksAndCodeArguments) {
  std::string body = "\f";
  // The rows alone take 2290 bytes, so lines must be put together over at least two block
  // boundaries.
  for (int i = 0; i < 300; ++i) body += "row " + std::to_string(i) + "\n";
  // Byte 3 makes the next byte a literal, so this line feed and form feed end neither the line nor
  // the page, and each is shown as '+'. The literals are split because a hex escape takes in all
  // the hex digits after it: "\x80d" would be read as one escape.
  body += "a\x03\nb\x03\fc\x01\x80" "d\x04" "7e\n";
  body += "\fnext\n";
  opened("#P11", text_spool(body));
  std::vector<std::string> lines;
  // Opening the report has already read the first line, so it is kept before the first call to
  // read on.
  do lines.push_back(shown());
  while (rm::read_spool_line() > 0);
  ASSERT_EQ(lines.size(), 302u);
  EXPECT_EQ(lines[0], "row 0");
  EXPECT_EQ(lines[299], "row 299");
  EXPECT_EQ(lines[300], "a+b+cde") << "literal LF and FF, attributes off, level 7";
  EXPECT_EQ(lines[301], "next");
  EXPECT_EQ(rm::report().page, 2);
}

// With its form feed and line feed the line is 708 bytes. The first piece holds 499 and line_cut
// says that more follows; the other 209 come with later reads. The raw pieces are joined, not the
// decoded ones, so that the codes are compared as well.
TEST_F(ReportFile, LongLinesComeInPieces) {
  std::string longest(700, 'x');
  longest += "\x01\x82" "bold\n";
  opened("#P12", text_spool("\f" + longest));
  std::string all = rm::report().line;
  EXPECT_EQ(all.size(), 499u);
  EXPECT_TRUE(rm::report().line_cut);
  while (rm::read_spool_line() > 0) all += rm::report().line;
  EXPECT_EQ(all, "\f" + longest) << "no byte lost or added";
}

// The value counts only if all of it is a positive number: "66a" gives the default of 70 and not
// 66, as do an empty, a negative and an unset value.
TEST(PageLength, FromKorlength) {
  struct {
    const char *value;
    int length;
  } cases[] = {{"66", 66}, {"66a", 70}, {"", 70}, {nullptr, 70}, {"-5", 70}};
  for (auto& c : cases) {
    if (c.value) setenv("KORLENGTH", c.value, 1);
    else unsetenv("KORLENGTH");
    // The null pointer of the unset case must not reach the stream, so a word is printed for it.
    EXPECT_EQ(rm::page_length_from_env(), c.length) << (c.value ? c.value : "unset");
  }
  // The environment belongs to the whole process, so a value left here would reach the tests that
  // run after this one.
  unsetenv("KORLENGTH");
}

}  // namespace
