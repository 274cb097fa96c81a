// XML reports: the mode, escaping, the head and its patch, the basic body
// against the text spool of the same report, random bytes through the
// basic and the full body, full-report element names and limits, and the
// live view.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "runtime/base/report/print_link.h"
#include "runtime/base/install/user.h"
#include "tests/runtime/base/report/report_fixture.h"
#include "tests/runtime/base/report/xml_check.h"
#include "tests/support/run.h"

using kor::report_desc;
using kor_test::read_file;

// Every close in this fixture is followed by a read of the spool, as the file is complete only
// then: the closing tags and the page count expected below are checked in the bytes left after
// report_close. The style sheet is a second file, found from the spool's path through
// style_sheet_path, so a test needs nothing but that path once the report is closed.
class XmlReport : public ReportTest {
 protected:
  // Closes the report; the bytes of its file.
  static std::string close_and_read(report_desc& r) {
    // The path is copied before the close, so the read does not depend on what report_close leaves
    // in the descriptor.
    std::string path = r.spool_name;
    kor::report_close(&r);
    return read_file(path);
  }
  static std::string xsl_of(const std::string& spool) {
    return read_file(kor::style_sheet_path(spool));
  }
};

// Unset, empty and unknown values all give 3, and case and an "-only" ending make no difference.
// Batch mode turns both the unset default (3) and "view" (2) into 1.
TEST_F(XmlReport, ModeFromTheEnvironment) {
  struct {
    const char *value;
    bool batch;
    int mode;
  } cases[] = {{nullptr, false, 3}, {"", false, 3},        {"no", false, 0},
               {"false", false, 0}, {"SPOOL-ONLY", false, 1}, {"spool", false, 1},
               {"view", false, 2},  {"View-Only", false, 2}, {"view", true, 1},
               {nullptr, true, 1},  {"xyz", false, 3}};
  for (auto& c : cases) {
    // A null value stands for an unset variable and must go through unsetenv, since setenv needs a
    // real string. The empty string is a case of its own.
    if (c.value) setenv("KORXMLREPORTS", c.value, 1); else unsetenv("KORXMLREPORTS");
    services.screen.state().batch_mode = c.batch;
    EXPECT_EQ(kor::xml_report_mode(), c.mode) << (c.value ? c.value : "unset") << c.batch;
  }
  services.screen.state().batch_mode = false;
}

// In mode 'S' each byte is one character, while 'M' first tries to read a UTF-8 sequence: C3 A9
// gives 195 and 169 in 'S', but (3 << 6) | 0x29 = 233 in 'M'. A sequence 'M' rejects falls back to
// the single-byte result, so C0 80 gives 192 and 8364, the same 8364 that a lone 80 gives in 'S'.
TEST_F(XmlReport, Escaping) {
  struct {
    char mode;
    // A std::string rather than a char pointer, because one case starts with a zero byte and needs
    // its explicit length of 8. Its bytes map one by one: 00 to a blank, 01 and 0c to '+', 19 to
    // '|', 1a and 1c to '-', 1b to '*', and 7f to a numeric reference.
    std::string bytes;
    std::string text;
  } cases[] = {
      {'S', "\"&<>", "&quot;&amp;&lt;&gt;"},
      {'S', "\x80", "&#8364;"},
      {'S', "\xE9", "&#233;"},
      {'S', "\xC3\xA9", "&#195;&#169;"},
      {'M', "\xC3\xA9", "&#233;"},
      {'M', "\xE2\x82\xAC", "&#8364;"},
      {'M', "a\xC3", "a&#195;"},               // a lead byte at the end of the value
      {'M', "\xE2\x82", "&#226;&#130;"},       // an incomplete sequence
      {'M', "\xC0\x80", "&#192;&#8364;"},     // an overlong form
      {'M', "\xED\xA0\x80", "&#237;&#160;&#8364;"},  // a surrogate
      {'M', "\xEF\xBF\xBE", "&#239;&#191;&#190;"},  // U+FFFE
      {'S', std::string("\x00\x01\x0c\x19\x1a\x1b\x1c\x7f", 8), " ++|-*-&#127;"},
      {'S', "\t\n\r", "&#9;&#10;&#13;"},
  };
  for (auto& c : cases) {
    kor::regional().char_mode = c.mode;
    std::string out;
    kor::xml_escape_append(out, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(out, c.text) << c.mode << " " << c.bytes;
  }
}

// A name that cannot start an element gets an underscore in front, and unfit characters become
// underscores. Both can hit the same byte: the leading E9 of the last case yields two underscores.
// An empty name still has to give a usable element, "_".
TEST_F(XmlReport, NamesFitForElements) {
  struct {
    const char *name, *element;
  } cases[] = {{"total", "total"}, {"a$b%", "a_b_"}, {"9x", "_9x"}, {"-x", "_-x"},
               {"", "_"},         {"a b:c", "a_b_c"}, {"\xE9t\xE9", "__t_"}};
  for (auto& c : cases) EXPECT_EQ(kor::xml_name(c.name), c.element) << c.name;
}

// Three pages written as an XML report and as a text spool.
static void three_pages(report_desc& r) {
  for (int page = 1; page <= 3; page++) {
    // The break comes before pages 2 and 3 only, so the report does not end in a break and the
    // page count is 3.
    if (page > 1) {
      ASSERT_EQ(kor::report_page(&r, 0), 0);
    }
    ReportTest::line(r, "Page " + std::to_string(page) + " <&> \"quoted\"", kor::RA_BOLD);
    ReportTest::line(r, "");
    ReportTest::place(r, 5, "indented");
    // "under" fills columns 20 to 24, further right than the 19 characters of the title line,
    // which is where the expected real_width of 0024 comes from. The 2 added to the underline
    // attribute comes out as the font2 element.
    ReportTest::place(r, 20, "under", kor::RA_UNDERLINE | 2);
    ASSERT_EQ(kor::report_line_out(&r), 0);
    ASSERT_EQ(kor::report_newlines(&r, 1), 0);
  }
}

// The same pages take two routes that must meet: the XML spool through xsltproc and pre_lines, and
// the text spool through korprint. Both run with batch mode off and on, which shows in the printed
// element as N or B.
TEST_F(XmlReport, ThreePagesMatchTheTextSpool) {
  for (bool batch : {false, true}) {
    services.screen.state().batch_mode = batch;
    report_desc x, t;
    open(x, true);
    three_pages(x);
    std::string xml_path = x.spool_name;
    kor::report_close(&x);
    open(t, false);
    three_pages(t);
    std::string text_path = t.spool_name;
    kor::report_close(&t);

    std::string xml = read_file(xml_path);
    EXPECT_NE(xml.find("<page_count>00000003</page_count>"), std::string::npos);
    EXPECT_NE(xml.find(batch ? "<printed>B</printed>" : "<printed>N</printed>"),
              std::string::npos);
    EXPECT_NE(xml.find("<real_length>0003</real_length>"), std::string::npos);
    EXPECT_NE(xml.find("<real_width>0024</real_width>"), std::string::npos);
    EXPECT_NE(xml.find("<line><b><text>Page 1 &lt;&amp;&gt; &quot;quoted&quot;</text></b></line>"),
              std::string::npos);
    // Columns 1 to 4 are blank, "indented" takes 5 to 12, and seven blanks fill 13 to 19. The
    // filler stays outside the underlined element, so only the word itself is underlined.
    EXPECT_NE(xml.find("<line><text>    indented       </text>"
                       "<u><font2><text>under</text></font2></u></line>"),
              std::string::npos);
    EXPECT_EQ(kor_test::run({"/usr/bin/xmllint", "--noout", xml_path}).exit_code, 0);
    std::string html_path = dir.file("out.html");
    // The shell is needed for the redirection. The three paths are passed as $0, $1 and $2 instead
    // of being pasted into the command, so no character in them is read as shell syntax.
    auto x2h = kor_test::run({"/bin/sh", "-c", "xsltproc \"$0\" \"$1\" > \"$2\"",
                              kor::style_sheet_path(xml_path), xml_path, html_path});
    ASSERT_EQ(x2h.exit_code, 0) << x2h.err;
    EXPECT_EQ(kor_test::run({"/usr/bin/xmllint", "--html", "--noout", html_path}).exit_code, 0);

    std::string text_out = dir.file("out.txt");
    // KORVEL must be set and end in a slash, as the program's relative path is appended directly.
    std::string korprint = std::string(getenv("KORVEL")) + "bin/korprint";
    auto kp = kor_test::run({korprint, "-t", text_path, text_out});
    ASSERT_EQ(kp.exit_code, 0) << kp.err;
    std::vector<std::string> text_lines;
    std::string text = read_file(text_out);
    // Page breaks reach the text output as form feeds, which have no counterpart in the lines
    // taken from the HTML, so they go before the comparison.
    std::erase(text, '\f');
    for (size_t s = 0; s < text.size();) {
      size_t e = text.find('\n', s);
      text_lines.push_back(text.substr(s, e - s));
      s = e + 1;
    }
    // pre_lines cuts trailing blanks but the text side is compared as it stands, so korprint must
    // not pad its lines. Three pages of three lines, the blank one included, make the 9.
    EXPECT_EQ(xml_check::pre_lines(read_file(html_path)), text_lines);
    EXPECT_EQ(text_lines.size(), 9u);
  }
  services.screen.state().batch_mode = false;
}

// Four breaks are asked for but only two page elements come out: the first has nothing before it
// and the last has nothing after it. The pair in the middle leaves a page holding a single
// no-break space, so the count is 3.
TEST_F(XmlReport, PageBreaksOfTheBasicBody) {
  report_desc r;
  open(r, true);
  ASSERT_EQ(kor::report_page(&r, 0), 0);  // nothing printed yet
  line(r, "a");
  ASSERT_EQ(kor::report_page(&r, 0), 0);
  ASSERT_EQ(kor::report_page(&r, 0), 0);  // two breaks: an empty page
  line(r, "b");
  ASSERT_EQ(kor::report_page(&r, 0), 0);  // withdrawn at close
  std::string xml = close_and_read(r);
  // The 16 skips the 14 characters of the closing tag and its CR LF, so the comparison covers the
  // whole body to the end of the file.
  EXPECT_EQ(xml.substr(xml.find("</report_info>\r\n") + 16),
            "<page_detail>\r\n<line><text>a</text></line>\r\n</page_detail>\r\n<page/>\r\n"
            "<page_detail>\r\n<line>&#160;</line>\r\n</page_detail>\r\n<page/>\r\n"
            "<page_detail>\r\n<line><text>b</text></line>\r\n</page_detail>\r\n</report>\r\n");
  EXPECT_NE(xml.find("<page_count>00000003</page_count>"), std::string::npos);
}

// The section depends on how the page begins. A first line under RF_PAGE_HEADER opens page_header,
// and clearing the flag makes the next line close it and open detail. On the second page the flag
// comes too late, so "head2" is an ordinary line of page_detail.
TEST_F(XmlReport, HeaderLinesAndSections) {
  report_desc r;
  open(r, true);
  r.flags |= kor::RF_PAGE_HEADER;
  line(r, "head");
  r.flags &= ~kor::RF_PAGE_HEADER;
  line(r, "body");
  ASSERT_EQ(kor::report_page(&r, 0), 0);
  line(r, "first");  // a page begun by a body line stays page_detail
  r.flags |= kor::RF_PAGE_HEADER;
  line(r, "head2");
  r.flags &= ~kor::RF_PAGE_HEADER;
  // The margin adds to the line's own blanks: 2 + 2 makes four before the x, of which the first is
  // written as a no-break space.
  r.left_margin = 2;
  line(r, "  x");
  std::string xml = close_and_read(r);
  EXPECT_EQ(xml.substr(xml.find("</report_info>\r\n") + 16),
            "<page_header>\r\n<line><text>head</text></line>\r\n</page_header>\r\n"
            "<detail>\r\n<line><text>body</text></line>\r\n</detail>\r\n<page/>\r\n"
            "<page_detail>\r\n<line><text>first</text></line>\r\n"
            "<line><text>head2</text></line>\r\n"
            "<line><text>&#160;   x</text></line>\r\n</page_detail>\r\n</report>\r\n");
}

static std::string random_bytes(std::mt19937& g, size_t max) {
  // Both ends are included, so a result may be empty or hold zero bytes. The bytes are drawn as
  // int because uniform_int_distribution is not defined for character types.
  std::uniform_int_distribution<int> len(0, static_cast<int>(max)), byte(0, 255);
  std::string s(static_cast<size_t>(len(g)), ' ');
  for (char& c : s) c = static_cast<char>(byte(g));
  return s;
}

TEST_F(XmlReport, RandomBytesStayWellFormed) {
  // The fixed seed makes a failing round come back on the next run with the same library.
  std::mt19937 g(31);
  for (int round = 0; round < 60; round++) {
    // The remainders by 2, 3 and 4 choose character mode, margin, kind of body and form type.
    // Together they repeat every 12 rounds, so 60 rounds run each combination five times, and a
    // third of them write the full body.
    kor::regional().char_mode = round % 2 ? 'M' : 'S';
    report_desc r;
    r.left_margin = static_cast<int16_t>(round % 3);
    r.flags = round % 3 == 2 ? kor::RF_FULL_XML : 0;
    r.form_type = round % 4 ? "" : random_bytes(g, 8);
    // The title is passed as a C string and so ends at its first zero byte, unlike the form type
    // and the printed values, which keep theirs.
    open(r, true, 66, 60, random_bytes(g, 20).c_str());
    for (int n = 0; n < 8; n++) {
      std::string v = random_bytes(g, 70);
      if (r.flags & kor::RF_FULL_XML) {
        // Odd steps add a second level to the path, so nested and single sections with random
        // names follow each other in one report.
        std::string path = "/" + random_bytes(g, 6) + (n % 2 ? "/" + random_bytes(g, 4) : "");
        kor::xml_define_section(&r, path, n % 3, n * 7u, 0, 0, random_bytes(g, 10));
        kor::xml_put_field(&r, r.section_path, random_bytes(g, 12), v.data(),
                           static_cast<int>(v.size()), n % 2 ? kor::XF_RIGHT : 0, 1 + n * 3,
                           0x1F, 0, 0, nullptr);
        kor::report_newlines(&r, 1);
      } else {
        // The multiplication binds first, giving attributes from 0 to 0x777 in steps of 0x111, so
        // the lines of a round run through different mixes of attribute bits.
        place(r, 1, v, n * 0x111 & 0x7FF);
        kor::report_line_out(&r);
        kor::report_newlines(&r, 1);
      }
      if (n == 4) kor::report_page(&r, n % 2);
    }
    std::string path = r.spool_name;
    kor::report_close(&r);
    std::string xml = read_file(path), xsl = xsl_of(path);
    ASSERT_TRUE(xml_check::well_formed(xml)) << round << "\n" << xml;
    ASSERT_TRUE(xml_check::well_formed(xsl)) << round << "\n" << xsl;
    // transform returns a single blank for a page without output, so an empty string here means
    // that parsing or the transformation itself failed.
    EXPECT_FALSE(xml_check::transform(xsl, xml).empty()) << round << "\n" << xsl;
    unlink(path.c_str());
    unlink(kor::style_sheet_path(path).c_str());
  }
}

TEST_F(XmlReport, LongValuesAreCutOnACharacterAndClosed) {
  report_desc r;
  r.flags = kor::RF_FULL_XML;
  open(r, true);
  // Each & is escaped to the five bytes "&amp;", so the value would need 10000 bytes and has to be
  // cut.
  std::string v(2000, '&');
  ASSERT_EQ(kor::xml_put_field(&r, r.section_path, "amount", v.data(), 2000, 0, 1, 0, 0, 0,
                               nullptr), 0);
  std::string path = r.spool_name;
  kor::report_close(&r);
  std::string xml = read_file(path);
  auto a = xml.find("<amount>"), b = xml.find("</amount>");
  ASSERT_NE(b, std::string::npos);
  std::string inner = xml.substr(a + 8, b - a - 8);
  // A multiple of 5 shows that no reference was split. With the two limits below, the text must be
  // 1045 or 1050 bytes, that is 209 or 210 whole references.
  EXPECT_EQ(inner.size() % 5, 0u);
  EXPECT_LE(inner.size() + 6, 1060u);
  EXPECT_GT(inner.size() + 6, 1050u);
  EXPECT_TRUE(xml_check::well_formed(xml));
}

// Keeps one open full report for the test. put writes into the section held in r.section_path, so
// a field lands in the section defined last. close_and_read hides the static one of XmlReport: it
// closes the member report, returns its XML and leaves the style sheet in xsl, which is therefore
// empty until it has run.
class FullReport : public XmlReport {
 protected:
  void SetUp() override {
    XmlReport::SetUp();
    // The flag has to be set before open, as the kind of body is settled when the report is
    // opened.
    r.flags = kor::RF_FULL_XML;
    open(r, true, 66, 80);
  }
  int put(const std::string& name, const std::string& value, int column) {
    return kor::xml_put_field(&r, r.section_path, name, value.data(),
                              static_cast<int>(value.size()), 0, column, 0, 0, 0, nullptr);
  }
  std::string close_and_read() {
    std::string path = r.spool_name;
    kor::report_close(&r);
    xsl = xsl_of(path);
    return read_file(path);
  }
  report_desc r;
  std::string xsl;
};

TEST_F(FullReport, ElementNames) {
  kor::xml_define_section(&r, "/detail", 0, 0, 0, 0, "");
  ASSERT_EQ(put("name", "Smith", 1), 0);
  kor::report_newlines(&r, 3);
  ASSERT_EQ(put("expr_x", "42", 10), 0);
  ASSERT_EQ(put("name", "Jones", 1), 0);
  ASSERT_EQ(put("a-b$", "z", 30), 0);
  std::string xml = close_and_read();
  EXPECT_NE(xml.find("<detail tag=\"0\">\r\n<name>Smith</name>\r\n<ln4_expr_x>42</ln4_expr_x>"
                     "<name_1>Jones</name_1><a_b_>z</a_b_>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xsl.find("<xsl:value-of select=\"./ln4_expr_x\"/>"), std::string::npos);
  EXPECT_NE(xsl.find("<xsl:value-of select=\"./name_1\"/>"), std::string::npos);
  EXPECT_TRUE(xml_check::well_formed(xml));
  EXPECT_FALSE(xml_check::transform(xsl, xml).empty());
}

// A field belongs to one column in its section. Columns 5 and 9 are both refused with -1, yet the
// message appears only once, and the refused values stay out of the spool.
TEST_F(FullReport, FieldPlacedTwiceAtAnotherColumn) {
  ASSERT_EQ(put("f", "one", 1), 0);
  EXPECT_EQ(put("f", "two", 5), -1);
  EXPECT_EQ(put("f", "three", 9), -1);
  EXPECT_EQ(put("f", "four", 1), 0);  // the same column widens it
  EXPECT_EQ(services.screen.calls_of("display_message"),
            std::vector<std::string>{
                "display_message|Field 'f' occurs multiple times in XML print line"});
  std::string xml = close_and_read();
  EXPECT_EQ(xml.find("two"), std::string::npos);
  EXPECT_TRUE(xml_check::well_formed(xml));
}

// Defining "/detail/lines" opens both levels, each with its own tag number. The page break closes
// them from the inside out before the page element, and the next definition opens them again with
// tags 2 and 3, so numbers are not reused. Only the break in the hidden section is warned about.
TEST_F(FullReport, NestedSectionsAndPageBreakWarnings) {
  kor::user_profile().security_level = 9;
  kor::xml_define_section(&r, "/detail/lines", kor::XS_HIDDEN, 0, 0, 0, "");
  ASSERT_EQ(put("item", "bolt", 3), 0);
  kor::report_newlines(&r, 1);
  kor::report_page(&r, 0);
  kor::xml_define_section(&r, "/detail/lines", 0, 0, 0, 0, "");
  ASSERT_EQ(put("item", "nut", 3), 0);
  kor::report_newlines(&r, 1);
  std::string xml = close_and_read();
  // The profile is shared by the whole process, so the level is put back for the tests that
  // follow.
  kor::user_profile().security_level = 0;
  EXPECT_NE(xml.find("<detail tag=\"0\">\r\n<lines tag=\"1\">\r\n<item>bolt</item>\r\n"
                     "</lines>\r\n</detail>\r\n<page/>\r\n<detail tag=\"2\">\r\n"
                     "<lines tag=\"3\">\r\n<item>nut</item>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(services.screen.calls_of("message_box"),
            std::vector<std::string>{
                "message_box|XML Report Warning|/detail/lines: Page break in hidden section"});
  EXPECT_NE(xsl.find("<div style=\"DISPLAY: none\">"), std::string::npos);
  EXPECT_NE(xsl.find(" <xsl:if test=\"./lines\">"), std::string::npos);
  EXPECT_TRUE(xml_check::well_formed(xml));
  EXPECT_FALSE(xml_check::transform(xsl, xml).empty());
}

// Runs a separate program because the fatal ending stops the process it happens in. Its exit code
// of -1 reaches the caller as 255.
TEST(FullReportProbe, SectionPastTheBodyDepthEndsTheProgram) {
  kor_test::TempDir d;
  kor_test::RunOptions o;
  o.env = {{"KORXMLREPORTS", "spool"}, {"REPORTDIR", d.path()}};
  std::vector<std::string> argv{"korprobe", "report", "--full", "--length", "20", "--depth",
                                "3", "--section", "/detail/rows"};
  // Five fields, each followed by a line advance, against a depth of 3.
  for (int i = 0; i < 5; i++) argv.insert(argv.end(), {"--field", "n@1=x", "--skip", "1"});
  auto res = kor_test::run(argv, o);
  EXPECT_EQ(res.exit_code, 255);
  EXPECT_NE(res.err.find("FATAL: Section '/detail/rows' has too many lines for report!"),
            std::string::npos)
      << res.err;
}

// A viewer that records its calls.
struct RecordingViewer : kor::ReportPrinting {
  std::vector<std::string> calls;
  // The viewer calls record page counts but not the spool path, so the expected lists do not
  // depend on temporary names. Returning 0 tells the report that the view has started.
  int pageglass_start(const std::string&, int pages) override {
    calls.push_back("start " + std::to_string(pages));
    return 0;
  }
  int pageglass_set_pages(const std::string&, int pages, int changed) override {
    calls.push_back("pages " + std::to_string(pages) + " " + std::to_string(changed));
    return 0;
  }
  int pageglass_end(const std::string&) override {
    calls.push_back("end");
    return 0;
  }
};

// The first break starts the view with 2 pages at time 0. The breaks at 4 and 8 seconds are too
// early, the one at 12 reports 5 pages, and those at 16 and 20 are again within ten seconds of it.
// The close reports all 7 pages with the changed argument at 1, then ends the view.
TEST_F(XmlReport, LiveViewRefreshesEveryTenSeconds) {
  RecordingViewer viewer;
  kor::set_report_printing(&viewer);
  report_desc r;
  setenv("KORXMLREPORTS", "on", 1);
  ASSERT_EQ(kor::report_open(&r, "T"), 0);
  ASSERT_TRUE(r.flags & kor::RF_LIVE_VIEW);
  for (int page = 1; page <= 6; page++) {
    line(r, "p" + std::to_string(page));
    kor::report_page(&r, 0);
    line(r, "x");
    kor::advance_clock(4);
  }
  std::string path = r.spool_name;
  kor::report_close(&r);
  // Only after the close, which still calls the viewer, and before the local viewer goes out of
  // scope and leaves the pointer dangling.
  kor::set_report_printing(nullptr);
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"start 2", "pages 5 0", "pages 7 1",
                                                     "end"}))
      << testing::PrintToString(viewer.calls);
  EXPECT_FALSE(kor::report_globals().live_view_open);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);  // spool and view: kept
}

// The spool of a view-only report may go only if a viewer has taken it. Without one, both ways of
// asking for a view, the environment and RF_SCREEN, must leave the file in place with its name
// still in the descriptor.
TEST_F(XmlReport, ViewOnlyReportWithoutAViewerStays) {
  for (const char *how : {"view", "screen"}) {
    report_desc r;
    setenv("KORXMLREPORTS", how[0] == 'v' ? "view" : "on", 1);
    if (how[0] == 's') r.flags = kor::RF_SCREEN;
    ASSERT_EQ(kor::report_open(&r, "T"), 0);
    line(r, "seen");
    std::string path = r.spool_name;
    kor::report_close(&r);
    EXPECT_EQ(r.spool_name, path) << how;
    EXPECT_NE(read_file(path).find("seen"), std::string::npos) << how;
    EXPECT_FALSE(kor::report_globals().live_view_open) << how;
  }
  {  // a view that failed to start leaves the next report free to be shown
    report_desc a, b;
    setenv("KORXMLREPORTS", "on", 1);
    ASSERT_EQ(kor::report_open(&a, "A"), 0);
    line(a, "1");
    kor::report_page(&a, 0);
    line(a, "2");
    kor::report_page(&a, 0);
    // The start was tried at a page break and failed, so the report gives up its live view. That
    // lets b take it while a is still open.
    EXPECT_FALSE(a.flags & kor::RF_LIVE_VIEW);
    ASSERT_EQ(kor::report_open(&b, "B"), 0);
    EXPECT_TRUE(b.flags & kor::RF_LIVE_VIEW);
    kor::report_close(&b);
    kor::report_close(&a);
  }
  RecordingViewer viewer;  // with a viewer that started, a view-only report goes
  kor::set_report_printing(&viewer);
  report_desc r;
  setenv("KORXMLREPORTS", "view", 1);
  ASSERT_EQ(kor::report_open(&r, "T"), 0);
  line(r, "seen");
  std::string path = r.spool_name;
  kor::report_close(&r);
  kor::set_report_printing(nullptr);
  // With no page break the start waits until the close, so all three calls come from there. The
  // spool and its style sheet are then both removed.
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"start 1", "pages 1 1", "end"}));
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_NE(access(kor::style_sheet_path(path).c_str(), F_OK), 0);
}

TEST_F(FullReport, SkipToClosesSectionsAndWritesLineBreaks) {
  ASSERT_EQ(put("a", "1", 1), 0);
  ASSERT_EQ(kor::xml_newlines(&r, 5, true), 0);
  EXPECT_EQ(r.line, 5);
  ASSERT_EQ(put("b", "2", 1), 0);
  std::string xml = close_and_read();
  EXPECT_NE(xml.find("<detail tag=\"0\">\r\n<a>1</a>\r\n</detail>\r\n<br/><br/><br/><br/>\r\n"
                     "<detail tag=\"1\">\r\n<b>2</b></detail>\r\n</report>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xsl.find("<xsl:template match=\"/report/br\">"), std::string::npos);
  EXPECT_FALSE(xml_check::transform(xsl, xml).empty());
}

// A report reopened with its own title (as a report restarted by its
// statement is): the head carries the title, in both kinds of spool.
TEST_F(XmlReport, OpenedWithItsOwnTitle) {
  for (bool xml : {true, false}) {
    report_desc r;
    r.title = "Orders by customer and region";
    // The argument points into r.title itself, so an open that cleared or replaced the title
    // before copying the argument would lose the text.
    open(r, xml, 66, 80, r.title.c_str());
    std::string file = close_and_read(r);
    std::string want = xml ? "<title>Orders by customer and region</title>"
                           : "Orders by customer and region\n";
    EXPECT_NE(file.find(want), std::string::npos) << xml << "\n" << file.substr(0, 400);
  }
}
