// The screen pass: the customer screen's objects from the demo source
// and dictionary, where they stand on the grid, and the statements that
// make no object or an error.
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "tests/tools/korpaint/loader_fixture.h"

namespace {

using loader_test::demo_file;
using loader_test::LoaderTest;
namespace kp = kor::korpaint;

// What a call writes to standard error.
std::string stderr_of(const std::function<void()>& fn) {
  // The capture works on descriptor 2 and not on a stream object, so it catches whatever the
  // process writes to standard error while fn runs. The text goes through a file in a temporary
  // directory that lives until the function returns.
  kor_test::TempDir d;
  std::string path = d.file("err");
  // Text buffered before the call must go to the old target, or it would end up in the captured
  // file.
  std::fflush(stderr);
  // This copy keeps the real standard error open while descriptor 2 points at the file.
  int saved = dup(2);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  // Descriptor 2 now refers to the file as well, so the first one is no longer needed.
  close(fd);
  fn();
  // Flushing has to come before the restore, otherwise output of fn still in the buffer would miss
  // the file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return kor_test::read_file(path);
}

using ScreenLoad = LoaderTest;

TEST_F(ScreenLoad, TheCustomerScreenHasItsFieldsTextAndExpression) {
  parse(demo_file("custmaint.spl"));
  // Entry 0 is the procedure main, so the customer screen is entry 1.
  ASSERT_EQ(load(1), 1) << all_diagnostics();
  EXPECT_TRUE(diagnostics.empty()) << all_diagnostics();
  const kp::ScreenEntry& e = kp::session().screens[1];
  ASSERT_EQ(e.used_objects.size(), 1u);
  EXPECT_EQ(e.used_objects[0].name, "customers");
  EXPECT_EQ(e.used_objects[0].dict_flag, 1);
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.fields.size(), 4u);
  std::vector<std::string> names;
  for (const kp::PaintField& f : t.fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cust-no", "cust-name", "city", "credit-limit"}));
  EXPECT_EQ(t.fields[0].prompt, "Customer");
  EXPECT_EQ(t.fields[0].width, 6);
  EXPECT_EQ(t.fields[0].order, 1);
  EXPECT_EQ(t.fields[3].order, 4);
  EXPECT_EQ(t.fields[3].width, 10);  // 7.2: seven digits, the point, two decimals
  // The section stands alone, without the 0x08 of a field defined in code or the 0x10 of an
  // unknown name.
  EXPECT_EQ(t.fields[0].flags, kp::SECTION_DETAIL);
  ASSERT_EQ(t.texts.size(), 1u);
  EXPECT_EQ(t.texts[0].text, "Balance");
  ASSERT_EQ(t.exprs.size(), 1u);
  EXPECT_EQ(t.exprs[0].text, "balance");
  // The sign takes one column more than credit-limit needs: 1 + 7 + 1 + 2 = 11.
  EXPECT_EQ(t.exprs[0].width, 11);  // signed 7.2
  // Screen rows count from 1 and grid rows from 0, so this is the grid row 4 that the next test
  // looks at.
  EXPECT_EQ(e.first_detail_row, 5);
}

TEST_F(ScreenLoad, APromptWithoutAPositionStandsAtTheFieldsPlace) {
  parse(demo_file("custmaint.spl"));
  ASSERT_EQ(load(1), 1);
  // "Customer" at grid row 4, column 23, cust-no's input after it.
  EXPECT_EQ(map_row(4, 22, 38), ".PPPPPPPPFFFFFF..");
  // A code joins the kind with the object's index in its table, and a prompt carries the index of
  // its field. The eight letters of "Customer" fill columns 23 to 30, so the input starts at 31.
  EXPECT_EQ(kp::top_codes().code[4][23], kp::KIND_PROMPT | 0);
  EXPECT_EQ(kp::top_codes().code[4][31], kp::KIND_FIELD | 0);
  // "Balance" @ 9,8 and balance @ 9,24.
  EXPECT_EQ(map_row(8, 6, 35), ".TTTTTTT.........EEEEEEEEEEE..");
  // The cell at screen position 9,24 holds one object, the expression.
  EXPECT_EQ(kp::paint_grid().at(8, 23).count(), 1);
}

TEST_F(ScreenLoad, ThePromptsOwnPositionKeepsTheFieldAtItsPlace) {
  // With a position of its own the prompt no longer pushes the field along: the input starts at
  // grid column 19, which is screen column 20.
  parse_and_load("SCREEN s\nACCEPT cust-no @ 3,20 PROMPT \"No\" @ 3,2\nEND-SCREEN\n");
  EXPECT_EQ(map_row(2, 0, 26), ".PP................FFFFFF..");
}

TEST_F(ScreenLoad, AWindowOriginMovesEveryObject) {
  // The origin is added to the position, and 1 is taken off for the grid: row 2 + 1 - 1 = 2,
  // column 10 + 1 - 1 = 10.
  parse_and_load("SCREEN s WINDOW RELATIVE TO @ 2,10\nDISPLAY \"Hi\" @ 1,1\nEND-SCREEN\n");
  EXPECT_EQ(map_row(2, 9, 13), ".TT..");
}

TEST_F(ScreenLoad, AnUnknownNameIsNumericOfOneDigitFlagged) {
  parse_and_load("SCREEN s\nACCEPT nowhere @ 2,2\nACCEPT named @ 3,2 PIC x(5)\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  // An unknown name still makes a field, so that it can be painted; the 0x10 flag is what records
  // that no definition was found.
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[0].letter, 'N');
  EXPECT_EQ(t.fields[0].type, 0x4020);
  EXPECT_EQ(t.fields[0].width, 1);
  EXPECT_EQ(t.fields[0].flags, kp::SECTION_DETAIL | 0x10);
  // An unknown name with an alphanumeric picture is alphanumeric.
  EXPECT_EQ(t.fields[1].letter, 'A');
  EXPECT_EQ(t.fields[1].flags & 0x10, 0x10);
}

TEST_F(ScreenLoad, AFieldDefinedInCodeIsFlaggedSo) {
  // One field comes from a DEFINE ahead of the screen, the other from the LOCAL of its header.
  // Both lookups must end in the same 0x08 flag, with the width taken from the picture.
  parse_and_load("DEFINE FIELD code-no PIC 9(4)\nSCREEN s LOCAL mark PIC x(3)\n"
                 "ACCEPT code-no @ 2,2\nACCEPT mark @ 3,2\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[0].flags, kp::SECTION_DETAIL | 0x08);
  EXPECT_EQ(t.fields[0].width, 4);
  EXPECT_EQ(t.fields[1].flags, kp::SECTION_DETAIL | 0x08);
  EXPECT_EQ(t.fields[1].width, 3);
}

TEST_F(ScreenLoad, SectionsOrderNumbersAndTheAfterSection) {
  parse_and_load("SCREEN s\nBEFORE\nDISPLAY \"Top\" @ 1,1\nDETAIL\n"
                 "DISPLAY \"One\" @ 2,1 \"Two\" @ 3,1\nAFTER\nDISPLAY \"Gone\" @ 4,1\n"
                 "ACCEPT cust-no @ 5,1\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.texts.size(), 3u);
  EXPECT_EQ(t.texts[0].flags, kp::SECTION_BEFORE);
  EXPECT_EQ(t.texts[0].order, 1);
  EXPECT_EQ(t.texts[1].flags, kp::SECTION_DETAIL);
  // Order numbers run separately in each section, so "One" starts again at 1 although "Top" came
  // before it.
  EXPECT_EQ(t.texts[1].order, 1);
  // Each item of a DISPLAY is an object with its own order number, so "Two" gets 2 from the same
  // statement.
  EXPECT_EQ(t.texts[2].order, 2);
  // The ACCEPT stands after AFTER, where neither it nor the DISPLAY "Gone" makes an object.
  EXPECT_TRUE(t.fields.empty());
}

TEST_F(ScreenLoad, ADisplayInsideConfirmMakesNoObject) {
  parse_and_load("SCREEN s\nACCEPT cust-no @ 2,2\nCONFIRM\n  DISPLAY \"Sure\" @ 20,1\n"
                 "END-CONFIRM\nDISPLAY \"Later\" @ 21,1\nEND-SCREEN\n");
  // "Later" is missing too: a DISPLAY that follows END-CONFIRM makes no object either. The ACCEPT
  // ahead of the CONFIRM is kept.
  EXPECT_TRUE(kp::tables().texts.empty());
  EXPECT_EQ(kp::tables().fields.size(), 1u);
}

TEST_F(ScreenLoad, ColumnOrInAndItemsWithoutAPositionMakeNoObject) {
  parse_and_load("SCREEN s\nDISPLAY \"A\" COLUMN 3\nDISPLAY \"B\"\nDISPLAY \"C\" @ 2,2\n"
                 "DISPLAY 30'-' @ 3,1 'quoted' @ 4,1\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.texts.size(), 3u);
  EXPECT_EQ(t.texts[0].text, "C");
  // The skipped items "A" and "B" use up no order number, so "C" is still the first.
  EXPECT_EQ(t.texts[0].order, 1);
  EXPECT_EQ(t.texts[1].text, std::string(30, '-'));
  // A repeated literal is stored expanded to its 30 characters, and 0x100 keeps the fact that it
  // was written with a count. The 0x400 below marks the text in single quotes.
  EXPECT_EQ(t.texts[1].flags & 0x100, 0x100);
  EXPECT_EQ(t.texts[2].flags & 0x400, 0x400);
}

TEST_F(ScreenLoad, LongTextsAndExpressionsAreCutAndTheSourceKeepsThem) {
  std::string text(140, 'x');
  std::string expr = "cust-name";
  // The expression grows to 9 + 10 * 12 = 129 characters, well past the 70 that are kept.
  for (int i = 0; i < 10; ++i) expr += " + cust-name";
  std::string source = "SCREEN s\nDISPLAY \"" + text + "\" @ 1,1\nDISPLAY " + expr +
                       " @ 2,1\nEND-SCREEN\n";
  parse_and_load(source);
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.texts.size(), 1u);
  EXPECT_EQ(t.texts[0].text, std::string(132, 'x'));
  ASSERT_EQ(t.exprs.size(), 1u);
  EXPECT_EQ(t.exprs[0].text.size(), 70u);
  EXPECT_EQ(t.exprs[0].text, expr.substr(0, 70));
  EXPECT_EQ(kor_test::read_file(dir.file("prog.pnt")), source);
  std::string store;
  // The cut applies to the object tables alone. The stored lines keep their line ends, so joining
  // them must give the source exactly; a shortened line here would lose text when the screen is
  // written back.
  for (const std::string& l : kp::line_store().lines) store += l;
  EXPECT_EQ(store, source);
}

TEST_F(ScreenLoad, ABoxIsWrittenAlongItsEdgesAndAWindowBoxFramesTheWindow) {
  parse_and_load("SCREEN s WINDOW @ 2,2 TO @ 5,9\nBOX @ 1,1 TO @ 3,4\nBOX\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.boxes.size(), 2u);
  // The first box covers grid rows 0 to 2 and columns 0 to 3. The BOX without positions takes the
  // window's corners, grid rows 1 to 4 and columns 1 to 8. Row 1 therefore joins the first box's
  // left side to the second one's top edge, and row 2 shows the first one's bottom edge and the
  // second one's right side at column 8.
  EXPECT_EQ(map_row(0, 0, 4), "BBBB.");
  EXPECT_EQ(map_row(1, 0, 9), "BBBBBBBBB.");
  EXPECT_EQ(map_row(2, 0, 9), "BBBB....B.");
  EXPECT_EQ(t.boxes[1].row2, 5);
  EXPECT_EQ(t.boxes[1].column2, 9);
}

TEST_F(ScreenLoad, MenuOptionsKeepTheirQuotes) {
  parse(demo_file("menu.spl"));
  ASSERT_EQ(load(0), 1) << all_diagnostics();
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.options.size(), 5u);
  // The quotes belong to the stored text but take no room on the grid: the text has 11 characters
  // and the row below shows 9 cells.
  EXPECT_EQ(t.options[0].text, "\"Customers\"");
  EXPECT_EQ(t.options[4].order, 5);
  EXPECT_EQ(t.options[0].attributes, 0x800);
  EXPECT_EQ(map_row(5, 22, 34), ".OOOOOOOOO...");
}

TEST_F(ScreenLoad, ABoxWithoutAPositionNeedsAWindow) {
  parse_and_load("SCREEN s\nBOX\nDISPLAY \"after\" @ 1,1\nEND-SCREEN\n");
  EXPECT_TRUE(kp::tables().boxes.empty());
  EXPECT_EQ(kp::tables().texts.size(), 1u);
  // The BOX is dropped without a message, and the statement after it still loads.
  EXPECT_TRUE(diagnostics.empty()) << all_diagnostics();
}

TEST_F(ScreenLoad, TheClausesOfAFoundAcceptAreInTheStatementState) {
  parse_and_load("SCREEN s\nACCEPT cust-no @ 2,2 HELP \"first  \" HELP 'second' DEFAULT 7 + 1\n"
                 "  ALLOWED 1 TO 5, 9 LOOK-UP NOT IN customers KEY IS cust-no UPPER_CASE BOLD\n"
                 "END-SCREEN\n");
  // The clause texts are read from the statement state, which find_statement fills for the
  // statement it stops on.
  ASSERT_EQ(kp::find_statement(0, kp::KIND_FIELD), 1);
  const kp::StatementState& st = kp::statement();
  // Two HELP clauses are joined, each keeping its own kind of quotes, and the blanks before the
  // closing quote are dropped.
  EXPECT_EQ(st.help, "\"first\"'second'");
  EXPECT_EQ(st.default_text, "7 + 1");
  // ALLOWED and LOOK-UP are rebuilt from their tokens in lower case with a blank after each, and
  // the comma is left out. DEFAULT keeps its expression unevaluated.
  EXPECT_EQ(st.allow, "1 to 5 9 ");
  EXPECT_EQ(st.look_up, "not in customers key is cust-no ");
  // UPPER_CASE goes to the input flags and BOLD to the attributes, two separate sets of bits.
  EXPECT_EQ(st.input_flags, 0x04);
  EXPECT_EQ(st.attributes, 0x800);
  EXPECT_EQ(st.row, 2);
}

TEST_F(ScreenLoad, TheSelectClauseListsItsFieldsAndObjects) {
  parse_and_load("SCREEN s SELECT cust-no cust-name FROM customers parts ORDER BY cust-no\n"
                 "ACCEPT cust-no @ 2,2\nEND-SCREEN\n");
  EXPECT_TRUE(diagnostics.empty()) << all_diagnostics();
  const kp::ScreenEntry& e = kp::session().screens[0];
  // The cust-no of ORDER BY is not added to the selected fields a second time.
  EXPECT_EQ(e.select_fields, (std::vector<std::string>{"cust-no", "cust-name"}));
  ASSERT_EQ(e.used_objects.size(), 2u);
  EXPECT_EQ(e.used_objects[0].name, "customers");
  EXPECT_EQ(e.used_objects[0].dict_flag, 1);
  // No dictionary holds it: flag 0.
  EXPECT_EQ(e.used_objects[1].name, "parts");
  EXPECT_EQ(e.used_objects[1].dict_flag, 0);
  // Selected fields make no painted field; the single one comes from the ACCEPT.
  EXPECT_EQ(kp::tables().fields.size(), 1u);
}

TEST_F(ScreenLoad, SelectClauseMessagesGoToTheCore) {
  parse("SCREEN s SELECT * cust-no FROM customers\nEND-SCREEN\n"
        "SCREEN t SELECT cust-no WHERE cust-no = 1\nEND-SCREEN\n");
  // Clearing after the parse leaves just the messages of the load to be counted.
  diagnostics.clear();
  load(0);
  ASSERT_EQ(diagnostics.size(), 1u) << all_diagnostics();
  EXPECT_NE(diagnostics[0].find("line 1: ERROR  No other selections allowed - 'cust-no'"),
            std::string::npos)
      << diagnostics[0];
  diagnostics.clear();
  load(1);
  ASSERT_EQ(diagnostics.size(), 1u) << all_diagnostics();
  EXPECT_NE(diagnostics[0].find("ERROR  FROM expected"), std::string::npos) << diagnostics[0];
}

TEST_F(ScreenLoad, ADisplayOnlyLoadFillsTheDisplayMapWithCharacters) {
  parse("SCREEN s\nDISPLAY \"Hi\" @ 1,1\nACCEPT cust-no @ 2,1\nBOX @ 3,1 TO @ 5,5\n"
        "END-SCREEN\n");
  // The flag has to be set before the objects are loaded, so the steps are made one by one here:
  // choose the entry, load its text, then its objects.
  kp::session().display_only = true;
  kp::session().current = 0;
  ASSERT_EQ(kp::load_screen_text(), 1);
  ASSERT_EQ(kp::painter_hooks().load_screen_objects(true), 1);
  const kp::DisplayCodeMap& d = kp::display_codes();
  // In this map a text cell carries its character in place of an index, while fields and boxes
  // still carry their index.
  EXPECT_EQ(d.code[0][0], kp::KIND_TEXT | 'H');
  EXPECT_EQ(d.code[0][1], kp::KIND_TEXT | 'i');
  EXPECT_EQ(d.code[1][0], kp::KIND_FIELD | 0);
  EXPECT_EQ(d.code[2][0], kp::KIND_BOX | 0);
  EXPECT_EQ(kp::tables().boxes[0].flags, kp::SECTION_DETAIL | 0x20 | 0x80);
  // The ordinary map stays empty, as this load writes to the display map instead.
  EXPECT_EQ(map_row(0, 0, 3), "....");
}

TEST_F(ScreenLoad, BoxCodesLeaveTheOutlineWhenTheBoxGoes) {
  parse_and_load("SCREEN s\nBOX @ 1,1 TO @ 3,4\nDISPLAY \"ab\" @ 1,2\nEND-SCREEN\n");
  EXPECT_EQ(map_row(0, 0, 4), "BTTB.");
  // The second argument is the code taken off the outline and the third the code put on. The two
  // cells covered by "ab" do not hold the box's code, so they stay as they are.
  kp::set_box_codes(0, kp::KIND_BOX | 0, 0);
  EXPECT_EQ(map_row(0, 0, 4), ".TT..");
  EXPECT_EQ(map_row(1, 0, 4), ".....");
  kp::set_box_codes(0, 0, kp::KIND_BOX | 0);
  EXPECT_EQ(map_row(2, 0, 4), "BBBB.");
}

struct LoadError {
  std::string body;     // statements of a screen "s" at line 1
  std::string message;  // the diagnostic's text
  int line;             // the work-file line it names
};

class LoadErrors : public LoaderTest, public ::testing::WithParamInterface<LoadError> {};

TEST_P(LoadErrors, AreReportedAtTheWorkFileLineAndMakeNoObject) {
  const LoadError& c = GetParam();
  parse("// first\nSCREEN s\n" + c.body + "END-SCREEN\n");
  // Unlike the file pass, the load returns 1 despite the error: the bad statement is skipped and
  // the screen still counts as loaded.
  EXPECT_EQ(load(0), 1);
  ASSERT_EQ(diagnostics.size(), 1u) << all_diagnostics();
  EXPECT_NE(diagnostics[0].find(c.message), std::string::npos) << diagnostics[0];
  EXPECT_NE(diagnostics[0].find("prog.pnt, line " + std::to_string(c.line) + ": ERROR"),
            std::string::npos)
      << diagnostics[0];
  // Texts are left out of this check because one case has a valid DISPLAY before its error.
  EXPECT_TRUE(kp::tables().fields.empty());
  EXPECT_TRUE(kp::tables().options.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    ::testing::Values(
        LoadError{"ACCEPT cust-no PROMPT \"No\"\n", "Row/Column coordinates are mandatory", 3},
        LoadError{"DISPLAY \"x\" @ 1,1\nACCEPT \"lit\" @ 2,2\n", "Name invalid or reserved word",
                  4},
        LoadError{"ACCEPT cust-no @ 2,2 PROMPT 12\n", "Alpha-literal expected", 3},
        LoadError{"ACCEPT cust-no @ 2,2 TITLE \"t\"\n", "Error: Unknown clause", 3},
        LoadError{"OPTION \"Go\" HELP \"h\"\n", "Row/Column coordinates are mandatory", 3},
        LoadError{"BOX @ 1,1 @ 3,3\n", "Syntax error", 3}));

TEST_F(ScreenLoad, AnEndWithNoOpenBlockNamesItsLineInTheText) {
  parse("SCREEN s\nACCEPT cust-no @ 2,2\nDISPLAY \"x\" @ 3,3\nEND-IF\nDISPLAY \"y\" @ 4,4\n"
        "END-SCREEN\n");
  std::string err = stderr_of([&] { EXPECT_EQ(load(0), 1); });
  EXPECT_NE(err.find("Processing level out - line 3"), std::string::npos) << err;
  EXPECT_EQ(kp::tables().texts.size(), 2u);
}

TEST_F(ScreenLoad, The513thObjectOfAKindIsRefused) {
  std::string source = "SCREEN s\n";
  // The rows cycle through 1 to 20, so every position is on the screen and the count is the one
  // thing that can refuse an object.
  for (int i = 0; i < 513; ++i) source += "DISPLAY \"t\" @ " + std::to_string(1 + i % 20) + ",1\n";
  source += "END-SCREEN\n";
  parse(source);
  std::string err = stderr_of([&] { load(0); });
  EXPECT_EQ(kp::tables().texts.size(), 512u);
  EXPECT_NE(err.find("Error: Memory is full"), std::string::npos) << err;
  for (int r = 0; r < kp::kGridRows; ++r)
    for (int c = 0; c < kp::kGridColumns; ++c)
      EXPECT_LT(kp::top_codes().code[r][c] & kp::INDEX_MASK, 512);
}

TEST_F(ScreenLoad, ScreenPassErrorsStartAgainWithEachPass) {
  std::string source = "SCREEN s\n";
  // An ACCEPT without a position gives one error each time, ten per load.
  for (int i = 0; i < 10; ++i) source += "ACCEPT cust-no\n";
  source += "END-SCREEN\n";
  parse(source);
  for (int n = 0; n < 5; ++n) {
    diagnostics.clear();
    // The same screen is loaded five times without a new parse, so the load itself must set the
    // error count back; otherwise it would grow by 10 each time.
    EXPECT_EQ(load(0), 1);
    EXPECT_EQ(diagnostics.size(), 10u);
    EXPECT_EQ(kor::diag.error_count, 10);
  }
}

}  // namespace
