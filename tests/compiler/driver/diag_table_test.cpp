// Every numbered diagnostic: its number, its text byte for byte and what
// it shows after the text.
#include <gtest/gtest.h>

#include <string>

#include "compiler/driver/diag_table.h"

namespace {

using kor::DiagShows;

// One diagnostic as users are to see it. The rows are a second, separate copy of the compiler's
// table, so a change to a message has to be made in both places on purpose.
struct Expected {
  // The key for the lookup, and also what a failing check prints to tell which diagnostic is
  // wrong.
  int number;
  // Compared in full, so case, punctuation and blanks count; the text of 121, for example, ends in
  // a space that has to stay.
  const char *text;
  char shows;  // 't' the token, 'n' the looked-up name
};

// The numbers run from 0 to 143 without a gap or a repeat, which makes 144 rows. Each row is
// looked up by its number, so the order here matters only to the reader, but a repeated number
// would let another diagnostic go unchecked. Some of the texts, such as those of 10 and 41, are
// also quoted in the display tests and have to change there too.
const Expected kExpected[] = {
    {0, "Syntax error", 't'},
    {1, "Statement is invalid or not known", 't'},
    {2, "Invalid screen name", 't'},
    {3, "Row/Column is invalid or out of range", 't'},
    {4, "Name already defined", 't'},
    {5, "Invalid clause", 't'},
    {6, "Primary object required for screen", 't'},
    {7, "Invalid screen mode", 't'},
    {8, "Alpha-literal expected", 't'},
    {9, "Numeric-literal expected", 't'},
    {10, "Numeric value invalid or out of range", 't'},
    {11, "Object name expected", 't'},
    {12, "Screen name expected", 't'},
    {13, "Field name expected", 't'},
    {14, "No such index for object", 't'},
    {15, "Object not defined in dictionary", 'n'},
    {16, "Field not defined", 'n'},
    {17, "Object contained in dictionary", 'n'},
    {18, "Record size for object is invalid", 't'},
    {19, "Operations nested too deeply", 't'},
    {20, "Statement is not conditional", 't'},
    {21, "Invalid expression", 't'},
    {22, "Invalid operator", 't'},
    {23, "Mixed numeric and alpha operands in expression", 't'},
    {24, "Incorrect nesting of conditional statements", 't'},
    {25, "END missing", 't'},
    {26, "Expression too complex", 't'},
    {27, "Invalid coordinates for BOX", 't'},
    {28, "Too many nested procedures", 't'},
    {29, "No current SCREEN, MENU or PROCEDURE", 't'},
    {30, "Screen/Procedure not defined", 'n'},
    {31, "No key fields ACCEPTed in Screen", 'n'},
    {32, "Dictionary field definitions are different", 'n'},
    {33, "Defined field is present in Object/s", 'n'},
    {34, "Row/Column coordinates expected", 't'},
    {35, "Value not compatible with field", 't'},
    {36, "Statement can't be used after a CONFIRM", 't'},
    {37, "Multiple CONFIRM statements are not allowed", 't'},
    {38, "Display/Print line overflow", 't'},
    {39, "Name invalid or reserved word", 't'},
    {40, "Field name already exists or defined", 't'},
    {41, "Duplicate or incompatible clause", 't'},
    {42, "Invalid PICTURE string", 't'},
    {43, "Invalid TYPE", 't'},
    {44, "PICTURE & TYPE not compatible", 't'},
    {45, "Invalid date", 't'},
    {46, "PICTURE not compatible with field/expression", 't'},
    {47, "Literal value expected", 't'},
    {48, "Literal value not compatible with field", 't'},
    {49, "Key values not compatible with key format required", 't'},
    {50, "I/O operation invalid for object's file type", 't'},
    {51, "Alphanumeric expression required", 't'},
    {52, "Too many parameters specified", 't'},
    {53, "Statement only valid within the DETAIL of a MENU/SCREEN", 't'},
    {54, "Statement only valid within the DETAIL of a SCREEN", 't'},
    {55, "Function requires a parameter list", 't'},
    {56, "Invalid parameter list for function", 't'},
    {57, "Parameters not of correct type", 't'},
    {58, "Too many LABELs in current procedure", 't'},
    {59, "LABEL not defined in current procedure", 'n'},
    {60, "LABEL name invalid or not present", 't'},
    {61, "LABEL name redefined", 't'},
    {62, "Command group invalid here", 't'},
    {63, "Can't leave an EXTRACT loop this way", 't'},
    {64, "LABEL cannot be placed here", 't'},
    {65, "Row/Column coordinates are mandatory", 't'},
    {66, "Coordinates are outside current row range", 't'},
    {67, "REVIEW field/expr. not at start of review area", 't'},
    {68, "Invalid alpha literal string", 't'},
    {69, "Invalid character", 't'},
    {70, "No previous ACCEPT statement in screen", 't'},
    {71, "Field not previously ACCEPTed in screen", 't'},
    {72, "WHEN only valid if PRIMARY object specified", 't'},
    {73, "Not in a looping section of code", 't'},
    {74, "Invalid subscript expression", 't'},
    {75, "Field requires a subscript", 't'},
    {76, "Field should not be subscripted", 't'},
    {77, "Literal subscript is out of range", 't'},
    {78, "Invalid field occurrence", 't'},
    {79, "Storage allocation for field too large", 't'},
    {80, "Incorrect number of fields in key", 't'},
    {81, "Field not contained in object", 't'},
    {82, "No fields defined for object", 't'},
    {83, "No keys defined for object", 't'},
    {84, "Too many keys defined", 't'},
    {85, "File cannot have keys", 't'},
    {86, "Field must be numeric", 't'},
    {87, "Field not contained in any objects referenced", 'n'},
    {88, "Mode not defined/known", 't'},
    {89, "ON INDEX must preceed KEY IS clause", 't'},
    {90, "All references must have all or no object prefixes", 'n'},
    {91, "Aggregate functions invalid here", 't'},
    {92, "Statement invalid in command group", 't'},
    {93, "Statement must be in a command group", 't'},
    {94, "LABEL LINE and TITLE LINE statements incompatible", 't'},
    {95, "Title/Label line overflow", 't'},
    {96, "Field title too large", 't'},
    {97, "Break list must be in ascending order", 't'},
    {98, "DEPTH cannot be greater than report LENGTH", 't'},
    {99, "WITH BREAKS needed for a subtotal", 't'},
    {100, "Invalid time", 't'},
    {101, "Clause cannot be specified in dictionary", 't'},
    {102, "SWITCH statement is not active", 't'},
    {103, "CASE value not compatible with expression in SWITCH", 't'},
    {104, "Incompatible field", 't'},
    {105, "Statement contained in conditional code", 't'},
    {106, "Aggregate functions cannot be nested", 't'},
    {107, "HAVING may only contain aggregates and literals", 't'},
    {108, "Literal value larger than field", 't'},
    {109, "Defined field not referenced", 'n'},
    {110, "Parameter list mismatch", 't'},
    {111, "Rows in DETAIL of REVIEW screen cannot be expressions", 't'},
    {112, "REPEAT statement is not active", 't'},
    {113, "Field not in SELECT list", 't'},
    {114, "Field cannot be preceded by a :", 'n'},
    {115, "Impossible field range", 'n'},
    {116, "REPORT NAME already defined", 't'},
    {117, "REPORT name not defined", 't'},
    {118, "Both upper & lower case specified, last specified used", 't'},
    {119, "Field not defined in object", 'n'},
    {120, "Object name prefix is not allowed here", 't'},
    {121, "Implementation of clause different in this release ", 't'},
    {122, "Clause not supported on relational databases", 't'},
    {123, "Object not declared as NO-JOINS", 't'},
    {124, "PRINTing outside report bounds", 't'},
    {125, "Previous PRINT statement/s exceeded report bounds", 't'},
    {126, "@ coordinates only valid for named FULL-PAGE reports", 't'},
    {127, "Previous PRINT statements used @ coordinates", 't'},
    {128, "FOR-UPDATE only allowed for single object SELECT", 't'},
    {129, "FOR-UPDATE not allowed with aggregates or groups", 't'},
    {130, "Must use GET to maintain locks", 't'},
    {131, "Only * or object.* allowed", 't'},
    {132, "Object prefixes are not consistent", 't'},
    {133, "You are not permitted access to this object", 'n'},
    {134, "FOR-UPDATE not allowed with DISTINCT", 't'},
    {135, "FOR-UPDATE not allowed in a UNION", 't'},
    {136, "Object not in FROM clause", 't'},
    {137, "JOIN type not supported", 't'},
    {138, "Invalid version number", 't'},
    {139, "Expression not allowed", 't'},
    {140, "Parameter has different field occurrence factor", 't'},
    {141, "Invalid array parameter", 't'},
    {142, "Statement not valid in REVIEW/DATA-GRID", 't'},
    {143, "Statement requires FORM-ENTRY screen", 't'},
};

// The size check and the loop work together. The loop proves that each row listed here exists with
// the right content, and equal sizes prove that the compiler's table has no further row that this
// list leaves out.
TEST(DiagTable, HoldsEveryTextAtItsNumber) {
  // The quotient is the number of rows, 144. This is an ASSERT because comparing single rows says
  // little once the two tables differ in length. A new diagnostic therefore needs its row above
  // before this test can pass again.
  ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], static_cast<std::size_t>(kor::kDiagCount));
  for (const Expected& e : kExpected) {
    // The lookup goes through the public function and not the array behind it, so the way a number
    // is turned into a row is tested along with the content.
    const kor::DiagRow *row = kor::diag_row(e.number);
    // A missing row ends the test here, since the next checks read through the pointer. The number
    // is printed because the loop gives no other sign of where it stopped.
    ASSERT_NE(row, nullptr) << e.number;
    // Making a std::string of the table's text compares the characters; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(std::string(row->text), e.text) << e.number;
    // The letter is turned into the enum: 't' means token and anything else means name, so a
    // mistyped letter in a row above would be read as name. The choice matters to users, as
    // diagnostic 16 shows the name that was looked up while 13 shows the token.
    EXPECT_EQ(row->shows, e.shows == 't' ? DiagShows::token : DiagShows::name) << e.number;
  }
}

// The two values lie directly outside the valid range of 0 to 143, where a wrong comparison in the
// bounds check would show first.
TEST(DiagTable, NumbersOutsideTheTableHaveNoRow) {
  // A negative number has to be refused before it is used as an index, so a check of the upper
  // bound alone is not enough.
  EXPECT_EQ(kor::diag_row(-1), nullptr);
  // This is the count itself, one past the last row, and catches a bound tested with "not greater
  // than" in place of "less than". The number is written out, so it has to go up with each
  // diagnostic added at the end; otherwise it would name a real row and the test would fail.
  EXPECT_EQ(kor::diag_row(144), nullptr);
}

}  // namespace
