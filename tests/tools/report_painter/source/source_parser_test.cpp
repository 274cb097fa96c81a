// The source parser over enquiries and programs: the sections, the
// fields defined in code and in the SELECT list, the group, order and
// sort fields, the header values, and the errors it reports.
#include "tests/tools/report_painter/parse_fixture.h"
#include "tools/paintkit/expr.h"

namespace {

using rpaint_test::ParseTest;
namespace rp = kor::rpaint;

TEST_F(ParseTest, TheSelectListGroupAndOrderFields) {
  EXPECT_EQ(parse("q.enq", "select a, b = c * 2 from x group by a order by z format is rpt\n"), 1);
  const rp::ReportModel& m = rp::report_model();
  EXPECT_EQ(names(m.code_fields), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(m.group_by_list), std::vector<std::string>{"a"});
  // An order field that is not selected is left out of the list and announced in a box. It does
  // not count as an error, so the parse still returns 1.
  EXPECT_TRUE(m.order_by_list.empty());
  EXPECT_EQ(boxes(), std::vector<std::string>{"Order by field 'z' not in SELECT list"});
  // b is computed: one digit more than its operands, signed.
  EXPECT_EQ(field("b")->letter, 'N');
  // The type holds the digits from bit 5 upwards: a is 0x4000 plus 1 shifted by 5, giving 0x4020.
  // The product has 2 digits and the sign bit 0x400, giving 0x4440.
  EXPECT_EQ(field("b")->type, 0x4440);
  EXPECT_EQ(field("a")->type, 0x4020);
  // The source is a single line and no section follows, so the header ends one past the last line.
  EXPECT_EQ(m.header_end_line, 2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ParseTest, ComputedItemsTakeTheSizeOfTheirExpression) {
  // The sizes of count and idx come from the function table, so it is put back to its starting
  // content before the parse reads it.
  kor::paint::reset_function_table();
  EXPECT_EQ(parse("c.enq",
                  "select a = 123.45, c = count(*), m = idx('x', a), t = 'text',\n"
                  "d = input date prompt is 'When', n = input money help 'h'\n"
                  "from x format is rpt\n"),
            1);
  EXPECT_EQ(field("a")->type, 0x4062);  // three digits, two decimals
  EXPECT_EQ(field("c")->type, 0x4106);  // count keeps the table's size
  // idx takes its size from its second argument (signed); the function and
  // the field are two operands: one digit more.
  EXPECT_EQ(field("m")->letter, 'N');
  // Field a has 3 digits and 2 decimals. One digit more makes 4, the decimals stay at 2, and 0x400
  // is the sign.
  EXPECT_EQ(field("m")->type, 0x4000 | 4 << 5 | 2 | 0x400);
  EXPECT_EQ(field("d")->letter, 'D');
  EXPECT_EQ(field("n")->letter, '1');  // money
  EXPECT_TRUE(kor::tw_signed(field("n")->type));
  // For an alpha field the type is just the length, so the four letters of the literal give 4.
  EXPECT_EQ(field("t")->type, 4);
  EXPECT_EQ(field("t")->letter, 'A');
  EXPECT_TRUE(errors.empty());
}

// The three numbers are the whole outcome of a case: a value not set by the line keeps its
// default, 0 for width and margin and -1 for the font.
struct HeaderCase {
  const char *source;   // after the enquiry's head
  int width, margin, font;
  const char *error;    // "" none
};

class HeaderValues : public ParseTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderValues, SetOrRefused) {
  const HeaderCase& c = GetParam();
  int result = parse("h.enq", std::string("format is rpt\n") + c.source + "\n");
  const rp::ReportModel& m = rp::report_model();
  EXPECT_EQ(m.report_width, c.width);
  EXPECT_EQ(m.report_margin, c.margin);
  EXPECT_EQ(m.default_font, c.font);
  if (*c.error) {
    // Asserted because errors[0] is read next. One error is enough to turn the result into 0 and
    // to bring up the warning box, and the refused value leaves the default in place.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Warning: Errors found in code"});
  } else {
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderValues,
    ::testing::Values(HeaderCase{"margin 200", 0, 0, -1, ""},
                      HeaderCase{"margin is 12", 0, 12, -1, ""},
                      HeaderCase{"width 132", 132, 0, -1, ""},
                      HeaderCase{"width 3.5", 0, 0, -1, "Numeric value invalid or out of range - '3.5'"},
                      HeaderCase{"width -4", 0, 0, -1, "Numeric value invalid or out of range"},
                      HeaderCase{"default font 16", 0, 0, -1, "Numeric value invalid or out of range - '16'"},
                      HeaderCase{"default font is 2", 0, 0, 2, ""},
                      HeaderCase{"default printer", 0, 0, -1, ""}));

TEST_F(ParseTest, SectionsOfAnEnquiry) {
  EXPECT_EQ(parse("s.enq",
                  "select a, b from x\nformat is rpt\nreport header\nheader\nheading\n"
                  "before a b\n  print a\ndetail\nafter a\nfooting\nreport footer\n"),
            1);
  std::vector<std::pair<std::string, int>> got;
  for (const rp::ReportSection *s : rp::report_model().sections) {
    got.push_back({s->name, s->start_line});
    // The sections of an enquiry are all of the report kind, whatever their heading; only the name
    // tells them apart.
    EXPECT_EQ(s->kind, rp::kSectionReport);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"report header", 3},
                                                            {"header", 4},
                                                            {"heading", 5},
                                                            {"before a b", 6},
                                                            {"detail", 8},
                                                            {"after a", 9},
                                                            {"footing", 10},
                                                            {"report footer", 11}}));
  // In this enquiry the header ends on the line where the first section starts.
  EXPECT_EQ(rp::report_model().header_end_line, 3);
}

TEST_F(ParseTest, DefinitionsInCode) {
  int result = parse("d.enq",
                     "format is rpt\ndefine total\nwidth 10\ndefine total pic 9(5)\n"
                     "define name pic x(20)\ndefine x occurs 0\ndefine many occurs 3 times type date\n"
                     "define big Like total\n");
  // The bad occurrence count makes the result 0, but the parse carries on: the fields on the lines
  // after it are still defined.
  EXPECT_EQ(result, 0);
  // The second definition of total gives no second entry, and x is missing because its occurrence
  // count of 0 was refused.
  EXPECT_EQ(names(rp::report_model().code_fields),
            (std::vector<std::string>{"total", "name", "many", "big"}));
  const kor::paint::FieldDef *total = field("total");
  // The lookup can give null, and total is dereferenced from here on, so the test has to stop if
  // it was not found.
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->letter, 'N');
  EXPECT_EQ(kor::tw_int_digits(total->type), 5);
  EXPECT_EQ(kor::tw_decimals(total->type), 0);
  EXPECT_EQ(field("name")->letter, 'A');
  EXPECT_EQ(field("name")->type, 20);
  EXPECT_EQ(field("many")->letter, 'D');
  EXPECT_EQ(field("many")->occurs, 3);
  EXPECT_EQ(field("many")->type, kor::paint::kDefaultDateSize);
  // A field defined like another takes over its type, and the keyword is recognised with its
  // capital letter.
  EXPECT_EQ(field("big")->type, total->type);
  // The width stands between two definitions and is still read as a header value, not as a part of
  // the definition before it.
  EXPECT_EQ(rp::report_model().report_width, 10);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("line 6: ERROR  Invalid field occurrence - '0'"), std::string::npos)
      << errors[0];
}

TEST_F(ParseTest, SortFieldsAndTheirMessages) {
  parse("o.enq",
        "select a, b from x order by b desc\nformat is rpt\nsort on a ascending q b\n"
        "sort a by\n");
  const rp::ReportModel& m = rp::report_model();
  EXPECT_EQ(names(m.order_by_list), std::vector<std::string>{"b"});
  // Each sort statement adds to the one list; "by" is no word and ends it.
  EXPECT_EQ(names(m.sort_on_list), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(boxes(), std::vector<std::string>{"Sort on field 'q' not in SELECT list"});
  EXPECT_TRUE(errors.empty());
}

TEST_F(ParseTest, AProgramListsItsScreensMenusAndProcedures) {
  EXPECT_EQ(parse("p.spl",
                  "object cust record is c-name c-city\nscreen entry\n  display 'x' @ 1,1\n"
                  "menu main-menu\nprocedure tidy\nproc more\nreport \"R\" width 132 margin 4\n"),
            1);
  std::vector<std::tuple<std::string, int, int>> got;
  for (const rp::ReportSection *s : rp::report_model().sections)
    got.push_back({s->name, s->start_line, s->kind});
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, int>>{
                     {"entry", 2, 1}, {"main-menu", 4, 2}, {"tidy", 5, 4}, {"more", 6, 4}}));
  // The report statement gives its values to the model even though it comes after the procedures.
  EXPECT_EQ(rp::report_model().report_width, 132);
  EXPECT_EQ(rp::report_model().report_margin, 4);
  EXPECT_EQ(rp::report_model().header_end_line, 1);
}

TEST_F(ParseTest, TheDemoReportReadsClean) {
  // This reads the demo program from the source tree, so the line numbers, sizes and field names
  // below follow that file. Moving a procedure or adding a field there means changing them here.
  std::string text = kor_test::read_file(kor_test::source_dir() + "/tools/demo/report.spl");
  EXPECT_EQ(parse("report.spl", text), 1);
  const rp::ReportModel& m = rp::report_model();
  std::vector<std::tuple<std::string, int, int>> got;
  for (const rp::ReportSection *s : m.sections) got.push_back({s->name, s->start_line, s->kind});
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, int, int>>{
                     {"main", 9, 4}, {"rep-head", 45, 4}, {"rep-foot", 51, 4}}));
  EXPECT_EQ(m.report_width, 80);
  EXPECT_EQ(m.report_depth, 60);
  EXPECT_EQ(m.page_length, 66);
  EXPECT_EQ(m.report_margin, 0);
  EXPECT_EQ(m.default_font, -1);
  // The fields are listed in the order in which the parser met them, so the order matters as much
  // as the names.
  EXPECT_EQ(names(m.code_fields),
            (std::vector<std::string>{"n", "t", "cust-orders", "cust-total", "all-orders",
                                      "all-total", "from-cust", "to-cust"}));
  EXPECT_EQ(kor::tw_decimals(field("t")->type), 2);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ParseTest, AReparseReplacesTheListsOfThePreviousOne) {
  parse("r.enq", "select a from x format is rpt\ndetail\n");
  EXPECT_EQ(rp::report_model().sections.size(), 1u);
  // The file is replaced under the same name, because the reparse takes no name and reads again
  // the source that the parse had opened.
  dir.write("r.enq", "select b, c from x format is rpt\nheader\nfooter\n");
  rp::reparse_source();
  // If the old lists were kept, a would still be here and the section count below would be 3.
  EXPECT_EQ(names(rp::report_model().code_fields), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(rp::report_model().sections.size(), 2u);
}

}  // namespace
