// Style sheets: the basic one byte for byte, print sizes, colours, lengths,
// drill-down arguments, and custom XSL and CSS files chosen by form type
// or title.
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/report/style_sheet.h"
#include "tests/runtime/base/report/report_fixture.h"
#include "tests/runtime/base/report/xml_check.h"

using kor::report_desc;
using kor_test::read_file;

// Produces style sheets by writing small XML reports and reading the sheet that lies beside the
// spool. basic_xsl and full_xsl cover the two kinds of sheet, and the tests search the result for
// the fragments they care about. Form type, colours and environment settings have to be in place
// before the report is opened.
class StyleSheet : public ReportTest {
 protected:
  // Opens and closes a basic report; its style sheet.
  std::string basic_xsl(int width, const char *title = "T", const char *form = "") {
    report_desc r;
    r.form_type = form;
    open(r, true, 66, width, title);
    line(r, "x");
    std::string path = r.spool_name;
    kor::report_close(&r);
    return read_file(kor::style_sheet_path(path));
  }
  std::string full_xsl(int width) {
    report_desc r;
    r.flags = kor::RF_FULL_XML;
    open(r, true, 66, width);
    // One field gives the full style sheet something to describe; column 1 and width 1 keep it as
    // small as possible.
    kor::xml_put_field(&r, r.section_path, "f", "v", 1, 0, 1, 0, 0, 0, nullptr);
    std::string path = r.spool_name;
    kor::report_close(&r);
    return read_file(kor::style_sheet_path(path));
  }
  static bool has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
  }
};

TEST_F(StyleSheet, BasicMatchesTheGoldenFile) {
  std::string golden = read_file(kor_test::source_dir() +
                                 "/tests/runtime/base/report/golden/basic-80.xsl");
  std::string crlf;
  // The golden file is kept with bare newlines, while the writer ends its lines with carriage
  // return and newline, so the golden text is converted before the comparison.
  for (char c : golden) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(basic_xsl(80), crlf);
}

TEST_F(StyleSheet, PrintSizeByWidthAndSetting) {
  struct {
    int width;
    const char *setting;
    const char *size;
    bool zoom;
  } cases[] = {{80, nullptr, "10pt", false}, {1, nullptr, "10pt", false},
               {81, nullptr, "6.7pt", true}, {132, nullptr, "6.7pt", true},
               {132, "10pt", "10pt", false}, {80, "12pt", "12pt", true}};
  for (auto& c : cases) {
    if (c.setting) setenv("KORXMLPRINTSIZE", c.setting, 1); else unsetenv("KORXMLPRINTSIZE");
    std::string print = "         font-size: " + std::string(c.size) + "; font-weight: 400;";
    EXPECT_TRUE(has(basic_xsl(c.width), print)) << c.width;
    std::string full = full_xsl(c.width);
    EXPECT_TRUE(has(full, print)) << c.width;
    EXPECT_EQ(has(full, "   IMG {zoom: 0.67}\r\n"), c.zoom) << c.width;
  }
}

TEST_F(StyleSheet, ColoursAndLengths) {
  struct {
    // Red is in the high five bits and blue in the low five. A channel is multiplied by 8, so 0x10
    // gives 0x80 and 1 gives 0x08, but a full 0x1F gives 0xFF and not 0xF8.
    uint32_t rgb15, rgb24;
  } colours[] = {{0x001F, 0x0000FF}, {0x7C00, 0xFF0000}, {0x7FFF, 0xFFFFFF},
                 {0x4210, 0x808080}, {0x0421, 0x080808}, {0, 0}};
  for (auto& c : colours) EXPECT_EQ(kor::css_colour(c.rgb15), c.rgb24) << c.rgb15;
  // A column is 1.2ex wide, so 10 columns give 12.0ex.
  EXPECT_EQ(kor::ex_units(10), "12.0ex");
  EXPECT_EQ(kor::ex_units(3), "3.6ex");
  EXPECT_EQ(kor::ex_units(0), "0.0ex");

  report_desc r;
  r.foreground = 0x001F;
  r.background = 0x7FFF;
  open(r, true);
  line(r, "x");
  std::string path = r.spool_name;
  kor::report_close(&r);
  std::string xsl = read_file(kor::style_sheet_path(path));
  EXPECT_TRUE(has(xsl, "         line-height: 1.8em; white-space: nowrap;\r\n"
                       "         color: #0000ff; background: #ffffff}"));
  EXPECT_TRUE(has(xsl, "      color: #0000ff; background: #ffffff; text-decoration: none}"));
  EXPECT_TRUE(has(xsl, "   SPAN {color: #0000ff; text-decoration: none}"));
}

TEST_F(StyleSheet, ScreenColoursFromTheEnvironment) {
  setenv("KORXMLDETAILFG", "navy", 1);
  setenv("KORXMLHEADERFG", "yellow", 1);
  // Not a real colour: the markup characters must be escaped, or the style sheet would no longer
  // be well-formed XML.
  setenv("KORXMLHEADERBG", "#<&>", 1);
  std::string xsl = basic_xsl(80);
  EXPECT_TRUE(has(xsl, "         line-height: 1.2em; white-space: nowrap; color: navy}"));
  EXPECT_TRUE(has(xsl, "       color:yellow; background-color: #&lt;&amp;&gt;; text-decoration"));
  EXPECT_TRUE(has(xsl, "   SPAN {color: yellow; text-decoration: none}"));
  EXPECT_TRUE(xml_check::well_formed(xsl));
}

// Makes a template for the field "cust" with the literals w0, w1 and so on, and puts it at the
// front of r.drills, through which the report reaches it from then on.
static kor::drill_template *drill(report_desc& r, int literals) {
  auto *d = new kor::drill_template;
  d->field_name = "cust";
  for (int k = 0; k < literals; k++) {
    d->kinds[k] = kor::DRILL_LITERAL;
    d->args[k] = "w" + std::to_string(k);
  }
  d->next = r.drills;
  r.drills = d;
  return d;
}

TEST_F(StyleSheet, DrillDownArgumentsArePaddedToFour) {
  struct {
    int literals;
    // The closing "</" in the second and third cases proves that nothing is added once there are
    // four arguments, and that a fifth is not cut off.
    const char *args;
  } cases[] = {{1, "\"w0\" \"\" \"\" \"\""},
               {4, "\"w0\" \"w1\" \"w2\" \"w3\"</"},
               {5, "\"w0\" \"w1\" \"w2\" \"w3\" \"w4\"</"}};
  for (auto& c : cases) {
    report_desc r;
    open(r, true);
    drill(r, c.literals);
    std::string path = r.spool_name;
    line(r, "x");
    // The template was added after the open, so the sheet is written again by a direct call. The
    // next test has it rewritten through RF_XSL_STALE instead.
    kor::write_basic_xsl(&r);
    std::string xsl = read_file(kor::style_sheet_path(path));
    std::string head = "<a href=\"#cust\"><xsl:attribute name=\"href\">korvel:"
                       "\"<xsl:value-of select=\"/report/report_info/data_dir\"/>\" ";
    EXPECT_TRUE(has(xsl, head + c.args)) << c.literals << "\n" << xsl;
    kor::report_close(&r);
  }
}

TEST_F(StyleSheet, DrillDownFieldsInTheBasicBody) {
  report_desc r;
  open(r, true);
  kor::drill_template *d = drill(r, 1);
  // The second argument is read from the XML at display time: value_text is written as a cust_no
  // element, and the link picks it up with value-of.
  d->kinds[1] = kor::DRILL_FIELD;
  d->args[1] = "cust_no";
  d->value_text = "C<1>";
  r.flags |= kor::RF_XSL_STALE;  // a new template outdates the style sheet
  place(r, 3, "Smith");
  // "Smith" starts in column 3, so it fills cells 2 to 6. Marking those cells with the template is
  // what wraps the word in a cust element.
  for (int i = 2; i < 7; i++) r.line_fields[i] = d;
  ASSERT_EQ(kor::report_line_out(&r), 0);
  ASSERT_EQ(kor::report_newlines(&r, 1), 0);
  std::string path = r.spool_name;
  kor::report_close(&r);
  std::string xml = read_file(path), xsl = read_file(kor::style_sheet_path(path));
  EXPECT_TRUE(has(xml, "<line><text>&#160; </text><cust><text>Smith</text>"
                       "<cust_no>C&lt;1&gt;</cust_no></cust></line>"))
      << xml;
  EXPECT_TRUE(has(xsl, "\"w0\" \"<xsl:value-of select=\"cust_no\"/>\" \"\" \"\"</xsl:attribute>"));
  // The two files must also work together, since the sheet selects elements by the names used in
  // the XML.
  EXPECT_FALSE(xml_check::transform(xsl, xml).empty());
}

TEST_F(StyleSheet, CustomStyleSheetByFormTypeThenTitle) {
  std::string cwd = dir.file("work");
  mkdir(cwd.c_str(), 0777);
  kor_test::write_file(cwd + "/x.xsl", "");
  mkdir((cwd + "/custom_xsl").c_str(), 0777);
  kor_test::write_file(cwd + "/custom_xsl/form1.xsl", "FORM");
  kor_test::write_file(cwd + "/custom_xsl/Sales.xsl", "TITLE");
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  // The custom_xsl directory is looked up from the working directory, so the test has to move
  // there.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  struct {
    // A null xsl means that the built-in sheet is expected. The form type is tried first, and
    // "none", which has no file, falls back to the title. Names that contain a path are not
    // followed, although x.xsl and Sales.xsl do exist where they lead.
    const char *form, *title, *xsl;
  } cases[] = {{"form1", "Sales", "FORM"}, {"", "Sales", "TITLE"},
               {"none", "Sales", "TITLE"}, {"../x", "", nullptr},
               {"custom_xsl/../x", "", nullptr}, {"", "../custom_xsl/Sales", nullptr}};
  for (auto& c : cases) {
    std::string xsl = basic_xsl(80, c.title, c.form);
    if (c.xsl)
      EXPECT_EQ(xsl, c.xsl) << c.form << "/" << c.title;
    else
      EXPECT_TRUE(has(xsl, "<xsl:template match=\"/report/page_detail\">")) << c.form;
  }
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(StyleSheet, CustomCssReplacesTheBlock) {
  std::string root = dir.path() + "/";
  mkdir((root + "custom_css").c_str(), 0777);
  kor_test::write_file(root + "custom_css/basic-xml.css", "BODY > PRE {color: red}\r\n");
  std::string xsl = basic_xsl(80);
  // The custom text is embedded in an XML file, which turns the > of the selector into &gt;.
  EXPECT_TRUE(has(xsl, " <style>\r\n  <!-- Custom CSS file : " + root +
                           "custom_css/basic-xml.css -->\r\nBODY &gt; PRE {color: red}\r\n"
                           " </style>\r\n <body"))
      << xsl;
  EXPECT_FALSE(has(xsl, "@media"));
  EXPECT_TRUE(xml_check::well_formed(xsl));
}

TEST_F(StyleSheet, FullStyleSheetTemplates) {
  setenv("KORXMLIMAGES", "http://host/korvel/images", 1);
  report_desc r;
  r.flags = kor::RF_FULL_XML;
  open(r, true);
  kor::xml_define_section(&r, "/detail", 0, 0x7C00, 0, 0, "");
  // The value is 4 wide at column 10. The nine columns before it give left 9 * 1.2 = 10.8ex, and
  // the width is 4 * 1.2 = 4.8ex.
  kor::xml_put_field(&r, r.section_path, "qty", "  12", 4, kor::XF_RIGHT | kor::RA_BOLD, 10,
                     0x001F, 0, 0, nullptr);
  kor::report_newlines(&r, 1);
  kor::xml_define_section(&r, "/detail/more", kor::XS_OPEN, 0, 0, 0, "extra{1}");
  kor::xml_put_field(&r, r.section_path, "note", "n", 1, 0, 2, 0, 0, 0, nullptr);
  kor::report_newlines(&r, 1);
  std::string path = r.spool_name;
  kor::report_close(&r);
  std::string xsl = read_file(kor::style_sheet_path(path)), xml = read_file(path);
  EXPECT_TRUE(has(xsl, "<!-- Section: /report/detail -->\r\n<xsl:template match=\"/report/detail\">"
                       "\r\n <div style=\"color:#ff0000\">\r\n"));
  EXPECT_TRUE(has(xsl, " <b><div style=\"left: 10.8ex; position: absolute; text-align:right; "
                       "width: 4.8ex;color:#0000ff\"><xsl:value-of select=\"./qty\"/></div></b>"));
  // The section starts open, so its image is the one that offers to close it.
  EXPECT_TRUE(has(xsl, "  <strong><img src=\"http://host/korvel/images/close.gif\">"));
  EXPECT_TRUE(has(xsl, "image_id.src = \"http://host/korvel/images/open.gif\" }"));
  // Braces in an XSLT attribute enclose an expression, so literal ones have to be doubled.
  EXPECT_TRUE(has(xsl, " <div class=\"extra{{1}}\">"));
  // The leading blanks are dropped from the data, since the sheet aligns the field to the right.
  EXPECT_TRUE(has(xml, "<qty>12</qty>"));
  EXPECT_FALSE(xml_check::transform(xsl, xml).empty());
}
