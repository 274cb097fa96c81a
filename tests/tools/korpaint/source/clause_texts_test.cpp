// The painter's text rules: default and written-out pictures, attribute
// letters, help texts as clause values, coordinates, subscripts, the
// renumbering of later screens and the runs of the top-code map.
#include <gtest/gtest.h>

#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/code_map.h"
#include "tools/korpaint/run/painter.h"

namespace {

namespace kp = kor::korpaint;
using kor::type_word;

// Builds the type word of a number: 0x4000 marks it numeric, 0x400 the sign, the digits start at
// bit 5 and the decimals fill the bits below. numeric(true, 5, 2) is 0x44a2. Both counts must stay
// below 32, as 32 digits would already set the sign bit.
constexpr type_word numeric(bool sign, int digits, int decimals) {
  return static_cast<type_word>(0x4000 | (sign ? 0x400 : 0) | (digits << 5) | decimals);
}

// A value's type word and letter, the picture it already has, and whether repeats are to be
// written out as single characters.
struct PictureCase {
  type_word type;
  char letter;
  std::string picture;
  bool written_out;
  std::string result;
};

class DefaultPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DefaultPicture, ForAValue) {
  PictureCase c = GetParam();
  EXPECT_EQ(kp::default_picture(c.type, c.letter, c.picture, c.written_out), c.result)
      << c.picture;
}

// Without a picture, one is made from the type: five digits and two decimals give S9(5)V9(2), or
// S99999.99 written out. With no digits before the point that part is left out, and a text of
// length 0 gets no picture. A given picture takes the place of the default, in lower case when
// written out; one that cannot be used gives "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPicture,
    ::testing::Values(PictureCase{numeric(true, 5, 2), 'N', "", false, "S9(5)V9(2)"},
                      PictureCase{numeric(true, 5, 2), 'N', "", true, "S99999.99"},
                      PictureCase{numeric(false, 0, 2), 'N', "", false, "V9(2)"},
                      PictureCase{numeric(false, 0, 2), 'N', "", true, ".99"},
                      PictureCase{30, 'A', "", false, "x(30)"},
                      PictureCase{3, 'A', "", true, "xxx"},
                      PictureCase{0, 'A', "", false, ""},
                      PictureCase{0x2080, 'D', "dd/mm/yy", false, "dd/mm/yy"},
                      PictureCase{0x2080, 'D', "", false, "DD-MMM-YYYY"},
                      PictureCase{0x2100, 'T', "", false, "HH:MM:SS"},
                      PictureCase{0x2100, 'J', "", false, "HH:MM:SS"},
                      PictureCase{0x1020, 'B', "", false, "9"},
                      PictureCase{1, 'X', "", false, "x"},
                      PictureCase{numeric(false, 5, 0), 'N', "9(5)", true, "99999"},
                      PictureCase{numeric(false, 5, 0), 'N', "ZZ,ZZ9", true, "zz,zz9"},
                      PictureCase{numeric(false, 5, 0), 'D', "9(99999", false, "?"},
                      PictureCase{numeric(false, 5, 0), 'N', "x(5000)", false, "?"}));

TEST(ExpandPicture, WritesEveryRepeatOut) {
  // A count in parentheses repeats the character before it, so 9(5) becomes five nines, and the v
  // of a picture comes out as a point. Characters without a count pass through.
  EXPECT_EQ(kp::expand_picture("9(5).9(2)"), "99999.99");
  EXPECT_EQ(kp::expand_picture("x(3)-9(2)"), "xxx-99");
  EXPECT_EQ(kp::expand_picture("zz,zz9.99"), "zz,zz9.99");
  EXPECT_EQ(kp::expand_picture("9(3)"), "999");
  EXPECT_EQ(kp::expand_picture("9(5)v9(2)"), "99999.99");
  EXPECT_EQ(kp::expand_picture("9(1)"), "9");
  std::string s;
  // The reverse step: a count is put into the form that expand_picture takes apart.
  kp::put_repeat_count(s, 12);
  EXPECT_EQ(s, "(12)");
}

// Grid positions count from 0 and the statement text from 1, so 4, 9 is written @5,10. A subscript
// of 0 gives empty brackets, while 0x8000, the smallest int16_t, gives no subscript at all.
TEST(Coordinates, AndSubscripts) {
  EXPECT_EQ(kp::coord_text(0, 0), "@1,1");
  EXPECT_EQ(kp::coord_text(4, 9), "@5,10");
  EXPECT_EQ(kp::subscript_text(3), "[3]");
  EXPECT_EQ(kp::subscript_text(0), "[]");
  EXPECT_EQ(kp::subscript_text(static_cast<int16_t>(0x8000)), "");
}

struct HelpCase {
  std::string text;
  std::size_t limit;
  std::string result;
};

class QuoteHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(QuoteHelp, MakesAClauseValue) {
  // The text is changed in place, so the test works on a copy of the parameter.
  HelpCase c = GetParam();
  kp::quote_help_text(c.text, c.limit);
  EXPECT_EQ(c.text, c.result);
}

// Plain text gets single quotes, and a quote on one side only is completed. Text behind a closing
// quote is dropped. A name followed by a parenthesis, even after a blank, is taken as an
// expression and left unquoted. The limit counts the quotes: with 8, the opening quote and seven
// characters fit and the closing quote is cut off.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteHelp,
    ::testing::Values(HelpCase{"Enter the amount", 200, "'Enter the amount'"},
                      HelpCase{"  Enter it", 200, "'  Enter it'"},
                      HelpCase{"\"Amount\" due now", 200, "\"Amount\""},
                      HelpCase{"'open only", 200, "'open only'"},
                      HelpCase{"Amount due'", 200, "'Amount due'"},
                      HelpCase{"concat(a, b)", 200, "concat(a, b)"},
                      HelpCase{"Upper_Case (name)", 200, "Upper_Case (name)"},
                      HelpCase{"", 200, ""},
                      HelpCase{"Enter the amount", 8, "'Enter t"}));

// Only the outer quotes go; those inside the text stay. A quote at the start is removed even when
// no closing one follows.
TEST(StripQuotes, RemovesTheSurroundingQuotes) {
  std::string a = "'Total: '", b = "\"say \"hi\" now\"", c = "'open", d = "plain";
  kp::strip_quotes(a);
  kp::strip_quotes(b);
  kp::strip_quotes(c);
  kp::strip_quotes(d);
  EXPECT_EQ(a, "Total: ");
  EXPECT_EQ(b, "say \"hi\" now");
  EXPECT_EQ(c, "open");
  EXPECT_EQ(d, "plain");
}

TEST(Attributes, LettersAndFlags) {
  // The messages are set first because the refusal below is recognised by its text.
  kp::set_painter_messages();
  uint16_t flags = 0;
  std::string letters, answer = "uB";
  // The answer itself is turned to lower case, while the letters come back as capitals in a fixed
  // order, whatever order was typed: "uB" gives "BU".
  EXPECT_TRUE(kp::check_attributes(answer, flags, letters));
  EXPECT_EQ(answer, "ub");
  EXPECT_EQ(flags, kp::ATTR_BOLD | kp::ATTR_UNDERLINE);
  EXPECT_EQ(letters, "BU");
  answer = "fkidlub";
  EXPECT_TRUE(kp::check_attributes(answer, flags, letters));
  // All seven letters typed in another order: they come back in the fixed order, and seven bits
  // are set in the flags.
  EXPECT_EQ(letters, "BDLUIKF");
  EXPECT_EQ(flags, 0xfb0);
  // The blank is not an attribute letter, so the whole answer is refused, although b and u alone
  // would pass.
  answer = "b u";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kp::check_attributes(answer, flags, letters));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid display attribute specified"),
            std::string::npos);
  EXPECT_EQ(flags, 0xfb0);  // a refused answer changes nothing
}

// The value passed in has three digits and no decimals, yet the type returned for ZZ9.99 has two:
// a typed picture replaces the value's own type. With an empty answer the width comes from the
// value's type, and a broken picture gets width 1 instead of an error.
TEST(PictureAnswer, IsNeverRefused) {
  kp::PictureAnswer a = kp::check_picture("ZZ9.99", numeric(false, 3, 0), 'N');
  EXPECT_EQ(a.picture, "ZZ9.99");
  EXPECT_EQ(a.width, 6);
  EXPECT_EQ(kor::tw_int_digits(a.type), 3);  // the picture's own type word
  EXPECT_EQ(kor::tw_decimals(a.type), 2);
  a = kp::check_picture("", numeric(true, 4, 1), 'N');
  EXPECT_EQ(a.picture, "");
  EXPECT_EQ(a.width, 7);  // S9(4)V9(1): sign, four digits, point, one decimal
  a = kp::check_picture("9(", numeric(false, 3, 0), 'N');
  EXPECT_EQ(a.width, 1);
}

// The first argument is a screen's index, and only the screens after it move. With 1 the count is
// added, with -1 subtracted. With 0 the next screen starts at the given line and the later ones
// keep their distance: b goes from 11 to 5, so c goes from 21 to 15.
TEST(ShiftScreenLines, MovesTheLaterScreens) {
  kp::session().screens = {{"a", 1}, {"b", 10}, {"c", 20}};
  EXPECT_EQ(kp::shift_screen_lines(0, 3, 1), 1);
  EXPECT_EQ(kp::session().screens[0].line, 1);
  EXPECT_EQ(kp::session().screens[1].line, 13);
  EXPECT_EQ(kp::session().screens[2].line, 23);
  EXPECT_EQ(kp::shift_screen_lines(0, 2, -1), 1);
  EXPECT_EQ(kp::session().screens[1].line, 11);
  EXPECT_EQ(kp::shift_screen_lines(0, 5, 0), 1);
  EXPECT_EQ(kp::session().screens[1].line, 5);
  EXPECT_EQ(kp::session().screens[2].line, 15);
  // The flag was set by the moves above, so it is cleared to show that a call for the last screen
  // leaves it alone. Such a call has nothing to move and returns 0.
  kp::session().lines_moved = false;
  EXPECT_EQ(kp::shift_screen_lines(2, 4, 1), 0);
  EXPECT_EQ(kp::session().screens[2].line, 15);
  EXPECT_FALSE(kp::session().lines_moved);
  // The session is shared by all tests of the program, so the made-up screens must not stay in it.
  kp::session() = kp::PaintSession{};
}

TEST(LineStore, LinesFreedFromAnIndexAndCapitals) {
  kp::line_store().lines = {"a\n", "b\n", "c\n"};
  // An index past the end frees nothing.
  kp::free_lines_from(5);
  EXPECT_EQ(kp::line_store().lines.size(), 3u);
  kp::free_lines_from(1);
  EXPECT_EQ(kp::line_store().lines, std::vector<std::string>{"a\n"});
  kp::line_store().lines.clear();
  // The byte 0xe9 lies outside ASCII and must come through unchanged; only a to z become capitals.
  std::string t = "display 'x' @ 1,1 \xe9";
  kp::upper_case_text(t);
  EXPECT_EQ(t, "DISPLAY 'X' @ 1,1 \xe9");
}

// A run is a stretch of equal codes in one row, and run_end gives its last column, not the one
// after it. Here the field fills columns 4 to 9 and the text 10 to 13.
TEST(TopCodes, RunsAndClearedSpans) {
  kp::TopCodeMap& m = kp::top_codes();
  m = kp::TopCodeMap{};
  for (int c = 4; c < 10; ++c) m.code[2][c] = 0x4001;   // a field
  for (int c = 10; c < 14; ++c) m.code[2][c] = 0x2002;  // a text after it
  m.code[2][3] = kp::CODE_BOX | 1;
  EXPECT_EQ(kp::run_start(2, 7), 4);
  EXPECT_EQ(kp::run_end(2, 7), 9);
  EXPECT_EQ(kp::run_end(2, 10), 13);
  // A span from inside the field to inside the text clears both whole;
  // the box's code stays.
  EXPECT_EQ(kp::clear_span_codes(2, 2, 10), 14);
  for (int c = 4; c < 14; ++c) EXPECT_EQ(m.code[2][c], 0) << c;
  EXPECT_EQ(m.code[2][3], kp::CODE_BOX | 1);
  // At the right edge the length of 5 would run past column 131. The clearing stops there and
  // returns 132, and the run is also followed back to column 130, left of the start.
  m.code[0][130] = m.code[0][131] = 0x4003;
  EXPECT_EQ(kp::run_end(0, 130), 131);
  EXPECT_EQ(kp::clear_span_codes(0, 131, 5), 132);
  EXPECT_EQ(m.code[0][130], 0);
}

}  // namespace
