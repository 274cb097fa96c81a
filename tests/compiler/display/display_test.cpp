// DISPLAY and PRINT: the operations and element records they write, the
// clause diagnostics, the element types and generated pictures, and the
// report bounds of PRINT.
#include "compiler/display/display.h"
#include "compiler/fields/fields.h"
#include "tests/compiler/display/output_fixture.h"

namespace kor_test {
namespace {

using DisplayTest = OutputTest;

// Both passes must give the same two elements, because -d may add statement headers to the chain
// but must not change the records that the operations name.
TEST_F(DisplayTest, SecondElementFollowsTheFirstWithoutCoordinates) {
  for (bool debug : {false, true}) {
    compile("DISPLAY 'a' @ 1,1 'b'", debug);
    ASSERT_TRUE(clean()) << messages;
    std::vector<std::uint32_t> ops = all_ops(R::DISPLAY);
    ASSERT_EQ(ops.size(), 2u) << debug;
    // With -d each operation follows a statement header of its own.
    for (std::uint32_t op : ops) {
      // The walk keeps the operation just ahead of op on the chain, and zero means op is the
      // first. A plain compile must give false for both: the first DISPLAY has no header before it
      // and the second has the first DISPLAY before it.
      std::uint32_t before = 0;
      for (std::uint32_t o = detail(); o != op; o = get(o, L::op::next)) before = o;
      EXPECT_EQ(before && opcode_of(before) == R::STMT_HEADER, debug);
    }
    EXPECT_EQ(get(element(ops[0]), E::row), 1u);
    EXPECT_EQ(get(element(ops[0]), E::column), 1u);
    // Row 0 and column 0 mark an element without coordinates of its own. The 1,1 of the first
    // element must not be copied into the second.
    EXPECT_EQ(get(element(ops[1]), E::row), 0u);
    EXPECT_EQ(get(element(ops[1]), E::column), 0u);
  }
}

// The REPORT statement comes after the PRINT that names it, so this also checks that a name used
// ahead of its REPORT ends up as that report's record.
TEST_F(DisplayTest, PrintOnNamesTheReportInEveryOperation) {
  for (bool debug : {false, true}) {
    compile("PRINT i n ON rep\nREPORT NAME rep", debug);
    ASSERT_TRUE(clean()) << messages;
    std::vector<std::uint32_t> ops = all_ops(R::PRINT);
    ASSERT_EQ(ops.size(), 2u);
    // The expected value is read from the REPORT operation and not written as a number, since
    // record offsets may differ between the plain and the -d compile.
    std::uint32_t rep = get(all_ops(R::REPORT)[0], R::op_report::record);
    EXPECT_NE(rep, 0u);
    for (std::uint32_t op : ops) EXPECT_EQ(get(op, R::op_print::report), rep);
    // Every PRINT element is long; the last one ends the line.
    EXPECT_EQ(get(element(ops[0]), E::flags), E::LONG);
    // An exact comparison of the whole flag word, so END_LINE on the first element or any stray
    // flag fails as well.
    EXPECT_EQ(get(element(ops[1]), E::flags), E::LONG | E::END_LINE);
  }
}

// SECTION is written once but applies to the whole statement. Equal nonzero offsets show that both
// elements refer to one stored value.
TEST_F(DisplayTest, PrintSectionGoesToEveryElement) {
  compile("PRINT i n SECTION 'totals'\nREPORT");
  ASSERT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> ops = all_ops(R::PRINT);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_NE(get(element(ops[0]), E::section), 0u);
  EXPECT_EQ(get(element(ops[0]), E::section), get(element(ops[1]), E::section));
}

// Both spellings must leave END_LINE off even the last element of the statement. Comparing with
// LONG alone proves that, where testing only for LONG would not.
TEST_F(DisplayTest, NoNewlineLeavesTheLineOpen) {
  for (const char *stmt : {"PRINT i NO-NEWLINE", "PRINT i NO NEW-LINE"}) {
    compile(std::string(stmt) + "\nREPORT");
    ASSERT_TRUE(clean()) << stmt << messages;
    EXPECT_EQ(get(nth_element(R::PRINT), E::flags), E::LONG) << stmt;
  }
}

// Each wrong clause must give its message exactly once and let the compile go on. Several rows
// probe limits: for PRINT, row 0 is a coordinate error while row 1000 is already refused as a
// number, and TAG is refused at both 0 and 70000.
TEST_F(DisplayTest, ClauseDiagnostics) {
  const Diagnosed cases[] = {
      {"DISPLAY 'a'", "Row/Column coordinates are mandatory"},
      {"PRINT i ON rep n\nREPORT NAME rep", "No further expressions can be printed"},
      {"PRINT i @ 5,1\nREPORT", "@ coordinates only valid for named FULL-PAGE reports"},
      {"PRINT i @ 0,1\nREPORT", "Row/Column is invalid or out of range"},
      {"PRINT i @ 1000,1\nREPORT", "Numeric value invalid or out of range"},
      {"DISPLAY i @ 1,300", "Row/Column is invalid or out of range"},
      {"DISPLAY i @ 256,1", "Row/Column is invalid or out of range"},
      {"DISPLAY i @ 1,1 COLOUR 3", "Not a valid color"},
      {"DISPLAY i @ 1,1 COLOUR red ON red", "Foreground/Background colors are the same"},
      {"DISPLAY s @ 1,1 BLANK-WHEN-ZERO", "Field must be numeric"},
      {"DISPLAY i @ 1,1 PICTURE 9(4) BLANK-WHEN-ZERO", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 BLANK-WHEN-ZERO BLANK-DECIMALS-WHEN-ZERO", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 RIGHT CENTRE", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 RIGHT-COORDINATE CENTRE", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 LEFT LEFT", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 DATA PROMPT", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 PROMPT SUNKEN", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 @ 2,2", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 FONT 3", "Duplicate or incompatible clause"},
      {"DISPLAY i @ 1,1 COLUMN 3", "Invalid clause"},
      {"DISPLAY i @ 1,1 PICTURE x(4)", "PICTURE not compatible with field/expression"},
      {"DISPLAY s @ 1,1 PICTURE 9(4)", "PICTURE not compatible with field/expression"},
      {"DISPLAY i @ 1,1 TAG 0", "Numeric value invalid or out of range"},
      {"DISPLAY i @ 1,1 TAG 70000", "Numeric value invalid or out of range"},
      {"DISPLAY i @ 1,1 TITLE 5", "Alphanumeric expression required"},
      {"PRINT i TAG 5\nREPORT", "Alphanumeric expression required"},
      {"PRINT i FONT 16\nREPORT", "Numeric value invalid or out of range"},
      {"PRINT i FONT x\nREPORT", "Numeric-literal expected"},
      {"PRINT i PITCH 10\nREPORT", "Clause not implemented"},
      {"PRINT i ON 5\nREPORT", "REPORT name not defined"},
      {"PRINT i NO BELL\nREPORT", "Syntax error"},
      {"DISPLAY 'a' + 1 @ 1,1", "Mixed numeric and alpha operands in expression"},
      {"DISPLAY i @ 1,1 HIDDEN", "Syntax error"},
  };
  for (const Diagnosed& c : cases) {
    // The SET puts a valid statement after the wrong one, so the compiler has to get past the bad
    // clause and carry on.
    compile(std::string(c.body) + "\nSET n = 1");
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_FALSE(aborted) << c.body;
  }
}

// Refusing a clause must cost neither the element it belongs to nor the one after it. In the TITLE
// 5 n case the 5 is used up by the clause, which leaves i and n as two elements; a third would
// mean the 5 had been taken for a value.
TEST_F(DisplayTest, ABadClauseKeepsItsElement) {
  // A refused clause still reads its operands, so they make no element.
  const char *cases[] = {
      "DISPLAY i @ 1,1 TAG 0",
      "DISPLAY i @ 1,1 @ 2,2 n",
      "DISPLAY i @ 1,1 FONT 3 n",
      "DISPLAY i @ 1,1 COLUMN 3 n",
      "DISPLAY i @ 1,1 TITLE 5 n",
  };
  for (const char *c : cases) {
    compile(std::string(c) + "\nSET n = 1");
    // The search runs on the case text alone, because the SET added for the compile also contains
    // " n" and would make every case expect two. TAG 0 has no second value and expects one.
    std::size_t expected = std::string(c).find(" n") != std::string::npos ? 2 : 1;
    EXPECT_EQ(all_ops(R::DISPLAY).size(), expected) << c << "\n" << messages;
    // One error in total, of whatever text, so a refused clause must not set off further errors
    // from its leftover operands.
    EXPECT_EQ(count("ERROR"), 1) << c << "\n" << messages;
  }
}

// These are the accepted neighbours of refused forms. Column 300 is fine for PRINT though DISPLAY
// refuses it, and COLOUR 0 passes where COLOUR 3 does not.
TEST_F(DisplayTest, PrintAndDisplayFormsThatAreAccepted) {
  const char *cases[] = {
      "PRINT i COLUMN 300\nREPORT",
      "PRINT i COL 5 BOLD ITALIC UNDERLINE\nREPORT",
      "DISPLAY i @ 1,1 COLOUR 0",
      "DISPLAY i @ 1,1 COLOUR red",
      "DISPLAY i @ 1,1 COLOUR IS red ON blue",
      "DISPLAY i @ 1,1 RIGHT-COORDINATE BOLD",
  };
  for (const char *c : cases) {
    compile(c);
    EXPECT_TRUE(clean()) << c << "\n" << messages;
  }
}

// The statement is skipped with a warning and makes no operation. The single ASSIGN comes from the
// SET after it, which shows that skipping stops at the end of the PRINT statement.
TEST_F(DisplayTest, PrintBoxAndBitmapAreNotImplemented) {
  for (const char *c : {"PRINT BOX @ 1,1 TO @ 5,5", "PRINT BITMAP 'a.bmp' @ 1,1"}) {
    compile(std::string(c) + "\nSET n = 1");
    EXPECT_EQ(count("WARNING  Statement not implemented"), 1) << c << messages;
    EXPECT_TRUE(all_ops(R::PRINT).empty());
    EXPECT_EQ(all_ops(R::ASSIGN).size(), 1u) << c;
  }
}

// Flags are compared whole, so each row also states what a word must not set. SUNKEN brings DATA
// with it, and TAG shows only as LONG because its value needs the long fields. There is no check
// for a clean compile, since the RIGHT CENTRE row gives a diagnostic on purpose.
TEST_F(DisplayTest, JustificationWordsAndFlags) {
  struct Case {
    const char *clauses;
    std::uint32_t flags;
  } cases[] = {
      {"RIGHT", E::RIGHT},
      {"CENTRE", E::CENTRE},
      {"LEFT", E::LEFT},
      {"RIGHT-COORDINATE", E::RIGHT_COORD},
      {"CENTER-COORDINATE", E::CENTRE_COORD},
      {"RIGHT CENTRE", E::RIGHT},  // the second is refused
      {"BOLD BLINK BELL", E::BOLD | E::BLINK | E::BELL},
      {"DATA", E::DATA},
      {"SUNKEN", E::DATA | E::SUNKEN},
      {"TAG 7", E::LONG},
  };
  for (const Case& c : cases) {
    compile(std::string("DISPLAY i @ 1,1 ") + c.clauses);
    // In the DETAIL the coordinates carry IN_BODY as well.
    EXPECT_EQ(get(nth_element(R::DISPLAY), E::flags), c.flags | E::IN_BODY) << c.clauses << messages;
  }
}

// An element grows its long part only when a clause needs it. The first DISPLAY has just
// coordinates and stays short, so the long fields may be read from the second one only.
TEST_F(DisplayTest, LongElementsCarryTheirLongFields) {
  compile("DISPLAY i @ 1,1\nDISPLAY n @ 2,2 TAG 5 COLOUR red ON blue SCALE 2.5");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t short_one = nth_element(R::DISPLAY, 0), long_one = nth_element(R::DISPLAY, 1);
  EXPECT_EQ(get(short_one, E::flags) & E::LONG, 0u);
  EXPECT_EQ(get(long_one, E::flags) & E::LONG, E::LONG);
  // A whole literal is stored directly as the operand, in contrast to the SCALE value below.
  EXPECT_EQ(get(long_one, E::tag), 5u);
  EXPECT_NE(get(long_one, E::foreground), get(long_one, E::background));
  EXPECT_TRUE(get(long_one, E::scale) & L::operand_expr_bit);  // a decimal stays an expression
}

TEST_F(DisplayTest, ElementTypes) {
  struct Case {
    const char *value;
    // The low five bits hold the decimals and the next five the whole digits. For amount, 5 digits
    // and 2 decimals give 0x2000 + 0xA0 + 2 = 0x20A2.
    std::uint32_t type;
    char letter;
    // Width in characters: amount takes 5 digits, the point and 2 decimals, which makes 8.
    std::uint32_t width;
  } cases[] = {
      {"amount", 0x2000 | (5 << 5) | 2, 'N', 8},  // the field's own type
      {"i + amount", 0x4400 | (6 << 5) | 2, 'N', 10},
      {"1 / 3", 0, 'N', 0},                     // filled in below
      {"d", 0, 'D', 11},
  };
  // A plain alpha literal: a 'D' text, type 0.
  compile("DISPLAY 'hello' @ 1,1");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t e = nth_element(R::DISPLAY);
  EXPECT_EQ(get(e, E::type), 0u);
  std::uint32_t item = text_item_of(get(e, E::value));
  // The helper gives 0 unless the value is a single text operation, so this stops the test before
  // an unrelated item is looked up.
  ASSERT_NE(item, 0u);
  EXPECT_EQ(static_cast<char>(L::get_raw(kor::text_item_entry(static_cast<int>(item)),
                                         L::text_item::kind)),
            'D');
  for (const Case& c : cases) {
    compile(std::string("DEFINE d TYPE DATE\nDISPLAY ") + c.value + " @ 1,1");
    // Only errors end the test here. The DEFINE is added to every case although just one of them
    // uses d, and a warning is allowed to pass.
    ASSERT_TRUE(messages.find("ERROR") == std::string::npos) << c.value << messages;
    e = nth_element(R::DISPLAY);
    std::uint32_t type = get(e, E::type);
    // The exact precision of a division is left open. Only the upper bits are fixed, together with
    // the rule that digits and decimals do not exceed 18 in total.
    if (std::string(c.value) == "1 / 3") {
      // Digits capped at 18 minus the decimals of the computed number.
      int decimals = static_cast<int>(type & 0x1F);
      int digits = static_cast<int>((type >> 5) & 0x1F);
      EXPECT_EQ(type & 0xFC00, 0x4400u) << c.value;
      EXPECT_LE(digits, 18 - decimals);
      continue;
    }
    if (c.letter == 'D') {
      // The date's type is taken from the field's own descriptor, so the 0 in its table row is not
      // used.
      EXPECT_EQ(type, static_cast<std::uint32_t>(kor::field_type(field_desc("d"))));
    } else {
      EXPECT_EQ(type, c.type) << c.value;
    }
    EXPECT_EQ(static_cast<char>(get(e, E::letter)), c.letter) << c.value;
    EXPECT_EQ(get(e, E::width), c.width) << c.value;
  }
}

// A computed number gets one whole digit more than asked for, with digits and decimals together
// held to 18. So 4,2 gives 5 digits; 17,4 would give 18 but is cut to 18 - 4 = 14; 30,0 is cut to
// 18.
TEST_F(DisplayTest, ComputedTypeCapsTheDigits) {
  EXPECT_EQ(kor::computed_numeric_type(4, 2), 0x4400 | (5 << 5) | 2);
  EXPECT_EQ(kor::computed_numeric_type(17, 4), 0x4400 | (14 << 5) | 4);
  EXPECT_EQ(kor::computed_numeric_type(30, 0), 0x4400 | (18 << 5));
}

// The pictures are derived from the field's type. For sa, five minus signs stand for the sign and
// four digits, and the 9 is the fifth, so a zero still shows its last whole digit. BLANK-WHEN-ZERO
// has no 9 at all, which lets the entire field go blank.
TEST_F(DisplayTest, BlankWhenZeroPictures) {
  compile("DEFINE sa PIC S9(5)V99\nDISPLAY sa @ 1,1 BLANK-DECIMALS-WHEN-ZERO\n"
          "DISPLAY amount @ 2,1 BLANK-WHEN-ZERO\nDISPLAY signed-n @ 3,1 BLANK-WHEN-ZERO");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(saved(get(nth_element(R::DISPLAY, 0), E::picture)), "-----9t99");
  EXPECT_EQ(saved(get(nth_element(R::DISPLAY, 1), E::picture)), "zzzzz.zz");
  EXPECT_EQ(saved(get(nth_element(R::DISPLAY, 2), E::picture)), "----z");
  // Direct calls with binary types give the same pictures as the fields above. The second argument
  // is true for BLANK-WHEN-ZERO and false for BLANK-DECIMALS-WHEN-ZERO.
  EXPECT_EQ(kor::blank_zero_picture(kor::make_type_word(kor::TW_BINARY, true, 5, 2), false),
            "-----9t99");
  EXPECT_EQ(kor::blank_zero_picture(kor::make_type_word(kor::TW_BINARY, false, 5, 2), true),
            "zzzzz.zz");
}

TEST_F(DisplayTest, NumericPictureIsSavedWithItsType) {
  compile("DISPLAY amount @ 1,1 PICTURE zzz9.99");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t e = nth_element(R::DISPLAY);
  EXPECT_EQ(saved(get(e, E::picture)), "zzz9.99");
  // The width follows the picture, whose 7 characters replace the 8 that amount has by its own
  // type.
  EXPECT_EQ(get(e, E::width), 7u);
  EXPECT_TRUE(get(e, E::type) & 0x7800);
}

TEST_F(DisplayTest, FractionalRowInAScreenStaysAnExpression) {
  compile_source(screen("", "DISPLAY i @ 2.5,1"));
  ASSERT_TRUE(clean()) << messages;
  // The screen's operations are on its own DETAIL chain, so that chain is passed in; the default
  // would search the one of main.
  std::uint32_t e = nth_element(R::DISPLAY, 0, detail("s"));
  EXPECT_TRUE(get(e, E::row) & L::operand_expr_bit);
  EXPECT_EQ(get(e, E::column), 1u);
  EXPECT_EQ(head(L::header::version), 7u);
}

// The first DISPLAY misses by its row alone (3 is above 5) and the second by its column alone (80
// is beyond 70), so two warnings show that each direction is checked.
TEST_F(DisplayTest, CoordinatesOutsideTheWindowWarn) {
  compile_source(screen("WINDOW @ 5,10 TO @ 20,70", "DISPLAY i @ 3,12\nDISPLAY n @ 6,80"));
  EXPECT_EQ(count("WARNING  Row/Column is invalid or out of range"), 2) << messages;
}

TEST_F(DisplayTest, BodySectionsFlagTheirCoordinates) {
  compile_source(screen("", "DISPLAY i @ 3,12") );
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(get(nth_element(R::DISPLAY, 0, detail("s")), E::flags) & E::IN_BODY, E::IN_BODY);
}

// Outside the DETAIL an element is DIM by default. DATA or FOREGROUND takes that away, and an
// explicit BACKGROUND brings it back even beside DATA.
TEST_F(DisplayTest, BackgroundOutsideTheDetailOfAScreen) {
  compile_source("SCREEN s\nDEFINE i PIC 9(4)\nBEFORE\nDISPLAY i @ 1,1\nDISPLAY i @ 2,1 DATA\n"
                 "DISPLAY i @ 3,1 FOREGROUND\nDISPLAY i @ 4,1 DATA BACKGROUND\nEND-SCREEN\n");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t before = get(unit("s"), L::proc::before);
  // The BEFORE section is a chain of its own. A zero head would make all_ops fall back to main's
  // DETAIL, and the count of four guards against reading the wrong chain.
  std::vector<std::uint32_t> ops = all_ops(R::DISPLAY, before);
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(get(element(ops[0]), E::flags) & E::DIM, E::DIM);
  EXPECT_EQ(get(element(ops[1]), E::flags) & E::DIM, 0u);
  EXPECT_EQ(get(element(ops[2]), E::flags) & E::DIM, 0u);
  EXPECT_EQ(get(element(ops[3]), E::flags) & E::DIM, E::DIM);
}

}  // namespace
}  // namespace kor_test
