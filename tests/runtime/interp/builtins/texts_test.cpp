// Texts and number texts: concat, sub_string, the justifications, case,
// string_length, str, fstr, zstr, format_picture, num and valid_num, idx,
// get_env; one row per case, with the letter the result carries.
#include <cstdlib>

#include "runtime/base/install/regional.h"
#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

// Checks the text built-ins through the dispatcher, mostly by rows of arguments and expected text.
// The later tests cover what such a row cannot show: date values, the 8000-byte limit, numbers
// read from text, type words, the environment and the regional signs. Calls that depend on process
// state set it first, and the regional settings are saved and put back.
struct TextCase {
  const char *what;
  int code;
  std::vector<Arg> args;
  std::string want;
  char letter = 0;  // 0: not checked
};

class Texts : public BuiltinTest {};

TEST_F(Texts, TextBuiltinsGiveTheirTexts) {
  // Three of these make 9000 bytes, which concat cuts to 8000.
  const std::string k3(3000, 'k');
  // sub_string takes a first and a last position: 2 and 4 give BCD, and a start of -3 counts as 1.
  // idx falls back to the nearest choice when its number is out of range. fstr(-5.5, 4, 2) has
  // four places before the point, two decimals and one for the sign, eight in all. Pictures that
  // do not fit the value give a question mark.
  const TextCase cases[] = {
      {"sub_string('ABCDEF', 2, 4)", 87, {"ABCDEF", 2, 4}, "BCD", 'A'},
      {"sub_string(s, 3, 0)", 87, {"ABCDEF", 3, 0}, ""},
      {"sub_string past the end", 87, {"ABCDEF", 5, 99}, "EF"},
      {"sub_string from below 1", 87, {"ABCDEF", -3, 2}, "AB"},
      {"sub_string from beyond the end", 87, {"ABCDEF", 9, 12}, ""},
      {"right_justify('AB ', 4)", 69, {"AB ", 4}, "  AB", 'S'},
      {"right_justify('ABCDEF', 3)", 69, {"ABCDEF", 3}, "DEF", 'S'},
      {"right_justify to width 0", 69, {"ABC", -2}, ""},
      {"left_justify('  AB ')", 45, {"  AB "}, "AB ", 'S'},
      {"str_concat('AB  ', 'CD')", 85, {"AB  ", "CD"}, "ABCD"},
      {"concat('AB  ', 'CD')", 13, {"AB  ", "CD"}, "AB  CD", 'A'},
      {"concat stops each part at a NUL", 13, {std::string("AB\0Z", 4), "CD"}, "ABCD"},
      {"lower_case", 48, {"AbC-9z"}, "abc-9z"},
      {"upper_case", 97, {"AbC-9z"}, "ABC-9Z"},
      {"ascii_char(65)", 7, {65}, "A", 'A'},
      {"ascii_char takes the low byte", 7, {256 + 66}, "B"},
      {"idx(2, 'a', 'b', 'c')", 40, {2, "a", "b", "c"}, "b"},
      {"idx(0, ...)", 40, {0, "a", "b", "c"}, "a"},
      {"idx(9, ...)", 40, {9, "a", "b", "c"}, "c"},
      {"idx(2.6, ...) rounds", 40, {2.6, "a", "b", "c"}, "c"},
      {"str(100)", 84, {100}, "100", 'A'},
      {"str(0.5)", 84, {0.5}, "0.5"},
      {"str(12.5)", 84, {12.5}, "12.5"},
      {"str(-0.25)", 84, {-0.25}, "-0.25"},
      {"str(0)", 84, {0}, "0"},
      {"str of a number beyond 18 digits keeps its exponent", 84, {1e20}, "1.0000000000000000000000E+20"},
      {"fstr(-5.5, 4, 2)", 33, {-5.5, 4, 2}, "   5.50-", 'A'},
      {"fstr(1, 20, 5): 18 digits, no decimals", 33, {1, 20, 5}, std::string(17, ' ') + "1"},
      {"zstr(42, 5, 0)", 101, {42, 5, 0}, "00042"},
      {"zstr(-3, 3, 1)", 101, {-3, 3, 1}, "003.0-"},
      {"format_picture(1234.5, '$$$,$$9.99')", 31, {1234.5, "$$$,$$9.99"}, " $1,234.50", 'A'},
      {"format_picture(1234.5, 'ZZZ,ZZ9.99')", 31, {1234.5, "ZZZ,ZZ9.99"}, "  1,234.50"},
      {"format_picture(1234.5, 'x(10)')", 31, {1234.5, "x(10)"}, "?"},
      {"format_picture('ABCDEF', 'x(3)')", 31, {"ABCDEF", "x(3)"}, "ABC"},
      {"format_picture('AB', 'x(3)')", 31, {"AB", "x(3)"}, "AB"},
      {"format_picture('AB', '99')", 31, {"AB", "99"}, "?"},
      {"format_picture with a malformed picture", 31, {12, "9(("}, "?"},
      {"concat of 3 texts of 3000", 13, {k3, k3, k3}, std::string(6000, 'k') + std::string(2000, 'k')},
  };
  for (const TextCase& c : cases) {
    Result r = call(c.code, c.args);
    // A call that ended the run has no result to inspect, so the test stops here instead of
    // reading the entry.
    ASSERT_FALSE(r.ended) << c.what;
    EXPECT_EQ(r.depth, 1) << c.what;
    EXPECT_FALSE(r.numeric()) << c.what;
    EXPECT_EQ(r.text(), c.want) << c.what;
    if (c.letter) {
      EXPECT_EQ(r.item.letter, c.letter) << c.what;
    }
  }
}

TEST_F(Texts, DateValuesFormatThroughDatePictures) {
  // The letter D makes 46371 a date; the picture letters then stand for day, month and year.
  Result r = call(31, {typed(46371, kor::TW_COMPUTED, 'D'), "dd/mm/yyyy"});
  EXPECT_EQ(r.text(), "17/12/2026");
}

TEST_F(Texts, RightJustifyWidthIsCutAtTheAreaSize) {
  Result r = call(69, {"AB", 9000});
  EXPECT_EQ(r.text().size(), 8000u);
  // The text stays at the right edge of the shortened width, in bytes 7998 and 7999.
  EXPECT_EQ(r.text().substr(7998), "AB");
}

TEST_F(Texts, NumbersReadFromTextOrNot) {
  struct Case {
    const char *text;
    double num, valid;
  };
  // num gives 0 for unreadable text, so valid_num is needed to tell that from a real zero. 1.2.3
  // is refused as a whole and not read up to its second point.
  const Case cases[] = {
      {"12,345.67", 12345.67, 1}, {"abc", 0, 0}, {"1.2.3", 0, 0}, {"12", 12, 1}, {"-4.5", -4.5, 1},
  };
  for (const Case& c : cases) {
    Result n = call(61, {c.text});
    EXPECT_NEAR(n.item.num, c.num, 1e-9) << c.text;
    EXPECT_EQ(call(99, {c.text}).item.num, c.valid) << c.text;
    EXPECT_EQ(n.item.letter, 'N');
  }
  // The last zero counts as a decimal: two digits before the point and two after it give 0x4042.
  EXPECT_EQ(call(61, {"12.50"}).item.type, 0x4000 | 2 << 5 | 2);  // as parse_number types it
  EXPECT_EQ(call(61, {"abc"}).item.type, 0x4000);
}

TEST_F(Texts, LengthsCodesAndTheEnvironment) {
  EXPECT_EQ(call(86, {"AB  "}).item.num, 2);
  // The string is built with a count of 4 so that the NUL and the tab reach the function; neither
  // adds to the length.
  EXPECT_EQ(call(86, {std::string("AB\0\t", 4)}).item.num, 2);
  EXPECT_EQ(call(86, {""}).item.num, 0);
  EXPECT_EQ(call(86, {"x"}).item.type, 0x4080);
  EXPECT_EQ(call(6, {"A"}).item.num, 65);
  EXPECT_EQ(call(6, {""}).item.num, 0);
  setenv("KOR_BUILTIN_TEST", "value x", 1);
  // Blanks behind the name are ignored, and a variable that is not set gives an empty text, not an
  // ending.
  EXPECT_EQ(call(34, {"KOR_BUILTIN_TEST   "}).text(), "value x");
  EXPECT_EQ(call(34, {"KOR_NOT_SET_ANYWHERE"}).text(), "");
  // the case functions keep the entry's type word and letter
  Result u = call(97, {Arg("ab")});
  // The type word of a text holds its length, 2 for ab.
  EXPECT_EQ(u.item.type, 2);
  EXPECT_EQ(u.item.letter, 'A');
}

TEST_F(Texts, TheRegionalDecimalPointEndsAWholeNumberText) {
  // The settings are shared by the process, so they are copied here and restored in the last line.
  // The checks between use EXPECT, which lets a failure still reach that line.
  kor::RegionalSettings saved = kor::regional();
  kor::regional().decimal_point = ',';
  kor::regional().thousands_sep = '.';
  EXPECT_EQ(call(84, {12.5}).text(), "12,5");
  // A whole number must lose its decimal sign in this setting too: 100 and not 100 with a comma
  // behind it.
  EXPECT_EQ(call(84, {100}).text(), "100");
  kor::regional() = saved;
}

}  // namespace

}  // namespace builtin_test
