// The file pass: the screens, menus and procedures of the demo sources
// with their header clauses, OBJECT statements and fields defined in
// code, and the header errors that leave an entry out.
#include "tests/tools/korpaint/loader_fixture.h"

namespace {

using loader_test::demo_file;
using loader_test::LoaderTest;
namespace kp = kor::korpaint;

using FilePass = LoaderTest;

// Procedures, screens and menus share one list in source order, and kind_flags tells them apart: 4
// is the procedure here and 1 the screen. Entry lines and window corners count from 1.
TEST_F(FilePass, CustomerMaintenanceHasItsProcedureAndItsWindowedScreen) {
  EXPECT_EQ(parse(demo_file("custmaint.spl")), 1) << all_diagnostics();
  const auto& s = kp::session().screens;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "main");
  EXPECT_EQ(s[0].kind_flags(), 4);
  EXPECT_EQ(s[0].line, 9);
  EXPECT_EQ(s[1].name, "customer");
  EXPECT_EQ(s[1].kind_flags(), 1);
  EXPECT_EQ(s[1].line, 14);
  EXPECT_EQ(s[1].top_row, 3);
  EXPECT_EQ(s[1].bottom_row, 13);
  EXPECT_EQ(s[1].left_column, 5);
  EXPECT_EQ(s[1].right_column, 66);
  EXPECT_EQ(s[1].row_offset, 0);
  EXPECT_EQ(s[1].column_offset, 0);
  EXPECT_TRUE(diagnostics.empty()) << all_diagnostics();
}

TEST_F(FilePass, TheMenuIsAMenu) {
  EXPECT_EQ(parse(demo_file("menu.spl")), 1) << all_diagnostics();
  const auto& s = kp::session().screens;
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "main");
  // Flag 2 marks a menu, distinct from the screen's 1 and the procedure's 4.
  EXPECT_EQ(s[0].kind_flags(), 2);
  EXPECT_EQ(s[0].line, 3);
}

TEST_F(FilePass, OrderEntryHasTheReviewScreenWithTwoOccurrences) {
  EXPECT_EQ(parse(demo_file("orderent.spl")), 1) << all_diagnostics();
  const auto& s = kp::session().screens;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "main");
  EXPECT_EQ(s[0].line, 14);
  EXPECT_EQ(s[0].kind_flags(), 1);
  EXPECT_EQ(s[1].name, "order_lines");
  EXPECT_EQ(s[1].line, 57);
  // The review bit 8 is added to the screen bit 1, so a kind has to be tested by its bit and not
  // by comparing the whole value.
  EXPECT_EQ(s[1].kind_flags(), 1 | 8);
  EXPECT_EQ(s[1].review_occurs, 2);
  EXPECT_EQ(s[1].review_step, 0);
  // The DEFINE before the first ACCEPT is a field defined in code.
  const auto& d = kp::tables().defined;
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].name, "order-total");
  EXPECT_EQ(d[0].letter, 'N');
  EXPECT_EQ(d[0].line, 19);
}

TEST_F(FilePass, TheReportListsItsProceduresAndNotItsReport) {
  EXPECT_EQ(parse(demo_file("report.spl")), 1) << all_diagnostics();
  std::vector<std::string> names;
  for (const kp::ScreenEntry& e : kp::session().screens) {
    names.push_back(e.name);
    EXPECT_EQ(e.kind_flags(), 4) << e.name;
  }
  // Comparing the whole vector checks count and order together, so a report that was listed as an
  // entry would show up as a fourth name.
  EXPECT_EQ(names, (std::vector<std::string>{"main", "rep-head", "rep-foot"}));
}

// The two record fields of the OBJECT enter the same defined table as the two DEFINE FIELD
// statements, in source order, which gives 2 + 2 = 4 entries. The object keeps its own list of two
// beside them.
TEST_F(FilePass, ObjectsTheirRecordFieldsAndDefinitionsAreListed) {
  EXPECT_EQ(parse("OBJECT parts RECORD IS part-no PIC 9(5) part-desc TYPE ALPHA\n"
                  "DEFINE FIELD amount-due LIKE balance OCCURS 3\n"
                  "DEFINE FIELD when-seen TYPE date\n"
                  "PROCEDURE main LOCAL i PIC 9(3)\n"
                  "END-PROCEDURE\n"),
            1)
      << all_diagnostics();
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.objects.size(), 1u);
  EXPECT_EQ(t.objects[0].name, "parts");
  EXPECT_EQ(t.objects[0].line, 1);
  ASSERT_EQ(t.objects[0].fields.size(), 2u);
  std::string names;
  // The names are gathered so that a wrong count prints what was defined.
  for (const auto& d : t.defined) names += d.name + " ";
  ASSERT_EQ(t.defined.size(), 4u) << names;
  EXPECT_EQ(t.defined[0].name, "part-no");
  EXPECT_TRUE(kor::tw_numeric(t.defined[0].type));
  EXPECT_EQ(kor::tw_int_digits(t.defined[0].type), 5);
  EXPECT_EQ(t.defined[0].letter, 'N');
  EXPECT_EQ(t.defined[1].name, "part-desc");
  EXPECT_EQ(t.defined[1].letter, 'A');
  EXPECT_EQ(t.defined[1].type, 40);
  // LIKE a dictionary field: its letter and size, the occurs given.
  EXPECT_EQ(t.defined[2].name, "amount-due");
  EXPECT_EQ(t.defined[2].letter, 'N');
  // balance: signed, seven integer digits and two decimals.
  EXPECT_TRUE(kor::tw_signed(t.defined[2].type));
  EXPECT_EQ(kor::tw_int_digits(t.defined[2].type), 7);
  EXPECT_EQ(kor::tw_decimals(t.defined[2].type), 2);
  EXPECT_EQ(t.defined[2].occurs, 3);
  // LIKE found balance in the dictionary, and the flag records that.
  EXPECT_EQ(t.defined[2].dict_flag, 1);
  EXPECT_EQ(t.defined[3].letter, 'D');
  EXPECT_EQ(t.defined[3].type, 0x40C0);
  ASSERT_EQ(kp::session().screens.size(), 1u);
  // A LOCAL belongs to the entry whose header declares it. It stays out of the shared defined
  // table, so the count above is 4 and not 5.
  ASSERT_EQ(kp::session().screens[0].local_fields.size(), 1u);
  EXPECT_EQ(kp::session().screens[0].local_fields[0].name, "i");
}

struct HeaderError {
  std::string source;
  std::string message;   // the diagnostic's text
  // A bad name leaves no entry, while a bad clause after a good name still leaves the entry
  // listed.
  std::size_t entries;   // entries listed
};

class HeaderErrors : public LoaderTest, public ::testing::WithParamInterface<HeaderError> {};

TEST_P(HeaderErrors, AreReportedWithTheWorkFileAndLine) {
  const HeaderError& c = GetParam();
  // The result is 0 for any header error, even when the entry itself was kept.
  EXPECT_EQ(parse(c.source), 0);
  EXPECT_EQ(kp::session().screens.size(), c.entries);
  // Exactly one message is expected: the END-SCREEN or END-MENU that follows a rejected header
  // must not add a second.
  ASSERT_EQ(diagnostics.size(), 1u) << all_diagnostics();
  EXPECT_NE(diagnostics[0].find(c.message), std::string::npos) << diagnostics[0];
  EXPECT_NE(diagnostics[0].find("prog.pnt, line 2: ERROR"), std::string::npos) << diagnostics[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderErrors,
    ::testing::Values(
        HeaderError{"// quoted\nSCREEN \"customer\"\nEND-SCREEN\n", "Invalid screen name", 0},
        HeaderError{"// a number\nSCREEN 12\nEND-SCREEN\n", "Invalid screen name", 0},
        HeaderError{"SCREEN order_lines\n  REVIEW 30\nEND-SCREEN\n", "Duplicate or incompatible clause",
                    1},
        HeaderError{"MENU m\n  BUTTON_SIZE 90\nEND-MENU\n", "Duplicate or incompatible clause", 1},
        HeaderError{"SCREEN s\n  WINDOW @ 3 TO @ 4 TO\nEND-SCREEN\n", "Row/Column coordinates expected",
                    1},
        HeaderError{"// object\nOBJECT \"x\"\n", "Object name expected", 0},
        HeaderError{"// type\nDEFINE FIELD f TYPE colour\n", "Invalid TYPE", 0}));

TEST_F(FilePass, ReviewWithAStepAndAWindowWithAnOrigin) {
  EXPECT_EQ(parse("SCREEN s\n  REVIEW 5 BY 2\n  WINDOW RELATIVE TO @ 2,3 @ 1,1 TO @ 10,40\n"
                  "END-SCREEN\nSCREEN t WINDOW\nEND-SCREEN\n"),
            1)
      << all_diagnostics();
  const auto& s = kp::session().screens;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].review_occurs, 5);
  EXPECT_EQ(s[0].review_step, 2);
  // The position after RELATIVE TO is the origin and is stored apart from the corners. The bottom
  // row therefore stays 10 as written and does not become 10 + 2.
  EXPECT_EQ(s[0].row_offset, 2);
  EXPECT_EQ(s[0].column_offset, 3);
  EXPECT_EQ(s[0].bottom_row, 10);
  EXPECT_EQ(s[0].right_column, 40);
  // A WINDOW without positions is the whole 24 x 80 screen.
  EXPECT_EQ(s[1].top_row, 1);
  EXPECT_EQ(s[1].left_column, 1);
  EXPECT_EQ(s[1].bottom_row, 24);
  EXPECT_EQ(s[1].right_column, 80);
}

TEST_F(FilePass, ErrorsStartAgainWithEachPass) {
  std::string source = "// ten errors\n";
  // A quoted name is an invalid header, so every line gives one error, ten in all.
  for (int i = 0; i < 10; ++i) source += "SCREEN \"s" + std::to_string(i) + "\"\n";
  parse(source);
  for (int n = 0; n < 5; ++n) {
    // The test empties just its own message list. The two error counters must be reset by the pass
    // itself, or they would read 20 after the next pass instead of 10.
    diagnostics.clear();
    kp::reparse_work_file();
    EXPECT_EQ(diagnostics.size(), 10u);
    EXPECT_EQ(kp::pass().errors, 10);
    EXPECT_EQ(kor::diag.error_count, 10);
  }
}

}  // namespace
