// The paint grid: stacks that keep overlapping objects, the map of the
// object shown at each position, and the drawing of the grid into the
// painter window (seen through the headless front end's dump).
#include <unistd.h>

#include <cstring>

#include "gui/headless/headless.h"
#include "runtime/base/services/screen.h"
#include "tests/tools/korpaint/loader_fixture.h"
#include "tests/tools/korpaint/painter_fixture.h"

namespace {

using loader_test::LoaderTest;
namespace kp = kor::korpaint;

using Grid = LoaderTest;

// Both indexes count from zero, while source coordinates count from one: "@ 1,4" is read here as
// row 0, column 3. A code joins the kind bits with the object's index in its table, so KIND_TEXT |
// 1 is the second text; 0 means no object is shown there.
uint16_t code_at(int row, int column) { return kp::top_codes().code[row][column]; }

TEST_F(Grid, OverlapMarksBothObjectsAndTheMapShowsOnlyWholeTops) {
  parse_and_load("SCREEN s\nDISPLAY \"abcdef\" @ 1,1\nDISPLAY \"xyz\" @ 1,4\nEND-SCREEN\n");
  const kp::PaintTables& t = kp::tables();
  ASSERT_EQ(t.texts.size(), 2u);
  EXPECT_EQ(t.texts[0].overlap, 1);
  EXPECT_EQ(t.texts[1].overlap, 1);
  // "abcdef" fills columns 0 to 5 and "xyz" lies over 3 to 5. The first text is partly hidden, so
  // even its free columns 0 to 2 stay blank in the map, although the grid still holds it there.
  EXPECT_EQ(map_row(0, 0, 7), "...TTT..");
  EXPECT_EQ(code_at(0, 3), kp::KIND_TEXT | 1);
  EXPECT_EQ(kp::paint_grid().at(0, 3).count(), 2);
  EXPECT_EQ(kp::paint_grid().at(0, 0).count(), 1);
}

TEST_F(Grid, RemovingTheUpperObjectShowsTheLowerOneAgain) {
  parse_and_load("SCREEN s\nDISPLAY \"abcdef\" @ 1,1\nDISPLAY \"xyz\" @ 1,4\nEND-SCREEN\n");
  kp::clear_span_codes(0, 3, 3);
  // Column 4 is the middle of "xyz", which starts at 3, so the object is found from a position
  // inside it. Its codes were cleared first; the map must then show the lower text over its full
  // length again.
  kp::remove_object_at(0, 4);
  EXPECT_EQ(map_row(0, 0, 7), "TTTTTT..");
  for (int c = 0; c < 6; ++c) EXPECT_EQ(code_at(0, c), kp::KIND_TEXT | 0) << c;
  EXPECT_EQ(kp::paint_grid().at(0, 3).count(), 1);
  EXPECT_EQ(kp::tables().texts[0].overlap, 0);
}

TEST_F(Grid, GOnALoneObjectChangesNothing) {
  parse_and_load("SCREEN s\nDISPLAY \"alone\" @ 2,3\nDISPLAY \"xyz\" @ 1,4\nEND-SCREEN\n");
  // This is a copy, not a reference, so the comparison after the call covers the whole map and
  // would also notice a change to the other text.
  kp::TopCodeMap before = kp::top_codes();
  kp::cycle_stacked_objects(1, 4);
  EXPECT_EQ(std::memcmp(&before, &kp::top_codes(), sizeof before), 0);
  EXPECT_EQ(kor::paint::cell_top(kp::paint_grid().at(1, 2)), kp::KIND_TEXT | 0);
}

TEST_F(Grid, GOnOverlappingObjectsBringsTheNextOneOnTop) {
  parse_and_load("SCREEN s\nDISPLAY \"abc\" @ 1,1\nDISPLAY \"xyz\" @ 1,1\nEND-SCREEN\n");
  EXPECT_EQ(code_at(0, 0), kp::KIND_TEXT | 1);
  // The position is the middle column, yet all three columns must change: the whole object comes
  // up, not one cell. With two objects in the stack, the second call restores the first order.
  kp::cycle_stacked_objects(0, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(code_at(0, c), kp::KIND_TEXT | 0) << c;
  kp::cycle_stacked_objects(0, 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(code_at(0, c), kp::KIND_TEXT | 1) << c;
}

TEST_F(Grid, AFieldPlacedAgainIsNotStackedTwice) {
  parse_and_load("SCREEN s\nACCEPT cust-no @ 3,3\nEND-SCREEN\n");
  // The call repeats the source's coordinates and the field's index 0. A second entry would raise
  // the count to 2 and make the field look overlapped by itself.
  kp::place_object(3, 3, kp::KIND_FIELD, 0);
  EXPECT_EQ(kp::paint_grid().at(2, 4).count(), 1);
  EXPECT_EQ(kp::tables().fields[0].overlap, 0);
}

TEST_F(Grid, ObjectsOutsideTheGridAreIgnored) {
  parse_and_load("SCREEN s\nDISPLAY \"far\" @ 30,1\nDISPLAY \"edge\" @ 1,130\nEND-SCREEN\n");
  // "edge" starts at zero-based column 129, so 128 is blank and 129 to 131 hold its first three
  // letters. "far" would begin in column 0, which is why the loop below checks that column in all
  // grid rows.
  EXPECT_EQ(map_row(0, 128, 131), ".TTT");
  for (int r = 0; r < kp::kGridRows; ++r) EXPECT_EQ(code_at(r, 0), 0);
}

// The drawing, in a child with the headless front end: the dump of the
// painter window after render_screen.
class Drawing : public LoaderTest {
 protected:
  // The child gets a copy of the fixture's memory, so windows, tables and paint state set there do
  // not reach the parent or a second draw in the same test. Only the standard error text comes
  // back. The before function runs after loading and ahead of rendering, the place to change state
  // that the drawing reads.
  std::string draw(const std::string& source, const std::function<void()>& before = [] {}) {
    kor_test::write_file(tmp.file("keys"), "dump\n");
    painter_test::ChildResult r = painter_test::in_child([&] {
      setenv("KORVEL_HEADLESS", "1", 1);
      setenv("KORVEL_KEYS", tmp.file("keys").c_str(), 1);
      kor::headless::install();
      kor::ScreenServices& s = kor::screen();
      s.init_root_window();
      kp::paint_state().window = s.new_window(nullptr, 0, s.state().screen_rows,
                                              s.state().screen_columns, 0, 0);
      s.show_window(kp::paint_state().window, "KORVEL Screen Painter");
      parse_and_load(source);
      before();
      kp::render_screen(0);
      s.free_root_window();
    });
    // A child killed by a signal leaves the code at -1, so a crash fails here too.
    EXPECT_EQ(r.code, 0) << r.err;
    return r.err;
  }
  // Row `row` of the dump's cells.
  static std::string cells(const std::string& dump, int row) {
    std::size_t at = dump.find("=== window");
    // Each step moves to the next line that starts with a bar, so row 0 takes one step and row 4
    // takes five. Searching from at + 1 lets blank rows, which follow one another directly, count
    // singly. A row that is not found gives an empty string, the same as a blank row.
    for (int i = 0; i <= row && at != std::string::npos; ++i) at = dump.find("\n|", at + 1);
    if (at == std::string::npos) return "";
    std::size_t end = dump.find('\n', at + 1);
    return dump.substr(at + 2, end - at - 2);
  }
};

TEST_F(Drawing, TheCustomerScreenShowsItsPromptsTextAndExpression) {
  // Cutting the source at this screen makes it entry 0, the one that parse_and_load takes by
  // default. If the name were missing from the demo, substr would throw.
  std::string d = draw(loader_test::demo_file("custmaint.spl").substr(
      loader_test::demo_file("custmaint.spl").find("SCREEN customer")));
  EXPECT_EQ(cells(d, 4), "                       Customer");
  EXPECT_EQ(cells(d, 8), "       Balance         balance");
  // After the first number, a record gives row, column, height, width, flags and text. The prompt
  // at column 23 is 8 wide, so its field starts at 31.
  EXPECT_NE(d.find("- text 0 4 23 1 8 0x0 Customer\n- field 0 4 31 1 6 0x0 \n"), std::string::npos)
      << d;
  EXPECT_NE(d.find("- field 0 7 35 1 10 0x0 \n"), std::string::npos) << d;
  EXPECT_NE(d.find("- text 0 8 23 1 11 0x1 balance\n"), std::string::npos) << d;
}

TEST_F(Drawing, AnOptionInSingleQuotesIsDrawnWithoutThem) {
  std::string d = draw("MENU m\nOPTION 'Customers' @ 3,5\nEND-MENU\n");
  EXPECT_EQ(cells(d, 2), "    Customers");
  EXPECT_NE(d.find("- text 0 2 4 1 9 0x40080 Customers\n"), std::string::npos) << d;
}

TEST_F(Drawing, AnOptionWidthOfFourShowsFourLetters) {
  std::string d = draw("MENU m BUTTON_SIZE 4\nOPTION \"Customers\" @ 3,5\nEND-MENU\n");
  EXPECT_EQ(cells(d, 2), "    Cust");
  EXPECT_NE(d.find("- text 0 2 4 1 4 0x40080 Cust\n"), std::string::npos) << d;
}

TEST_F(Drawing, ATextEndingInAColonIsRightAlignedThreeColumnsOn) {
  std::string d = draw("SCREEN s\nDISPLAY \"abcd   :\" @ 2,10\nEND-SCREEN\n");
  // The text has 8 characters from column 9, so its colon stands at 16. Closing the three blanks
  // leaves 5 characters, drawn from column 12, and the colon stays at 16.
  EXPECT_EQ(cells(d, 1), "            abcd:");
  EXPECT_NE(d.find("- text 0 1 12 1 5 0x20000 abcd:\n"), std::string::npos) << d;
}

TEST_F(Drawing, AHalfCoveredFieldIsHighlightedAndShowsItsPictureUpperCased) {
  // The field of width 10 is placed over the first half of a text.
  const std::string source =
      "SCREEN s\nDISPLAY \"cover\" @ 2,1\nACCEPT credit-limit @ 2,1 PIC zzzzzz9.99\n"
      "END-SCREEN\n";
  std::string d = draw(source);
  EXPECT_NE(d.find("- field 0 1 0 1 10 0x20 \n"), std::string::npos) << d;
  EXPECT_EQ(d.find("cover"), std::string::npos) << d;
  // The same source is drawn again with pictures on. The picture has ten characters and so fills
  // the field's ten columns.
  std::string p = draw(source, [] { kp::paint_state().show_pictures = true; });
  EXPECT_EQ(cells(p, 1), "ZZZZZZ9.99");
  EXPECT_NE(p.find(" 0x20 ZZZZZZ9.99\n"), std::string::npos) << p;
}

TEST_F(Drawing, ABoxPastColumnEightyIsCutThere) {
  std::string d = draw("SCREEN s\nBOX @ 2,70 TO @ 5,100\nEND-SCREEN\n");
  std::string top = cells(d, 1);
  ASSERT_EQ(top.size(), 80u) << d;
  // Columns 69 to 79 leave 11 of the box's 31 columns. The last one holds a plus, so the cut edge
  // still gets a corner.
  EXPECT_EQ(top.substr(69), std::string(11, '-').replace(0, 1, "+").replace(10, 1, "+"));
  EXPECT_NE(d.find("- box 0 1 69 1 11 "), std::string::npos) << d;
}

TEST_F(Drawing, TheRepeatedRowsOfAReviewScreenAreARegion) {
  std::string demo = loader_test::demo_file("orderent.spl");
  std::string d = draw(demo.substr(demo.find("SCREEN order_lines")));
  // Two rows from the first detail row, the width of the screen; the
  // fields and expressions of those rows drawn in it.
  EXPECT_NE(d.find("- region 0 7 0 2 80 0x0 \n"), std::string::npos) << d;
  // Rows and columns here count from zero within the dump, and the width is the fifth number: this
  // field takes columns 50 to 54.
  EXPECT_NE(d.find("- field 0 7 50 1 5 0x2040 \n"), std::string::npos) << d;
  EXPECT_NE(d.find("- field 0 7 37 1 8 0x2040 \n"), std::string::npos) << d;
  // The product's description lies over its number's input: marked.
  EXPECT_NE(d.find("- field 0 7 15 1 20 0x2020 \n"), std::string::npos) << d;
  EXPECT_EQ(cells(d, 7), "  Line  Product                                Qty");
}

}  // namespace
