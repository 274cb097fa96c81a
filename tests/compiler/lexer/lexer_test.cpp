// The lexer through its token dump: words, literals, comments, keywords,
// markers, the held statement word, and bad input.
#include <string>
#include <vector>

#include "compiler/lexer/lex_internal.h"
#include "runtime/base/verb_codes.h"
#include "tests/compiler/lexer/lex_fixture.h"

namespace {

using kor_test::CompilerTest;

// Builds one expected message as the diagnostics print it: a newline in front and none behind, so
// the texts of two errors can simply be added together. The file name is fixed to the t.spl that
// dump() opens, so a test whose marker names another file must spell its message out.
std::string err(int line, const std::string& text) {
  return "\nt.spl, line " + std::to_string(line) + ": ERROR  " + text;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Case {
  const char *name;
  std::string source;
  // Compared whole, so an extra, missing or reordered token fails the row.
  std::string tokens;    // the token dump
  // Also compared whole: an empty text means that the source must give no message.
  std::string messages;  // the diagnostics shown
};

class LexerCases : public CompilerTest, public ::testing::WithParamInterface<Case> {};

// The dump has to run first, since reading the text is what fills messages.
TEST_P(LexerCases, DumpAndMessages) {
  const Case& c = GetParam();
  EXPECT_EQ(dump(c.source), c.tokens);
  EXPECT_EQ(messages, c.messages);
}

// The word that is too long and the 511 characters of it that the lexer keeps.
const std::string k600(600, 'w');
const std::string k511(511, 'w');

// An alpha literal's type is its length ('***' gives 0x0003); a refused repeat or parameter is
// empty with type 0. The last digit of a number's type counts decimals without trailing zeros:
// 0.50 gives 1, 1.00 gives 0. The date 01-jan-2000 is 100 * 365 + 24 leap days = 36524 days after
// 01-jan-1900, and 12:30 is 12 * 3600 + 30 * 60 = 45000 seconds. In word_too_long the second
// message is cut to 511 characters after its newline. In control_characters the literal is split
// because a hex escape would swallow the letters a, b and c as digits.
INSTANTIATE_TEST_SUITE_P(
    Tokens, LexerCases,
    ::testing::Values(
        Case{"repeat_literal", "3'*'\n", "0x00000001 '***' type=0x0003 line=1\n", ""},
        Case{"repeat_blank", "x = 5' ' y\n",
             "0x00000000 'x' line=1\n0x000005E6 '=' line=1\n"
             "0x00000001 '     ' type=0x0005 line=1\n0x00000000 'y' line=1\n",
             ""},
        Case{"repeat_too_long", "600'-'\n", "0x00000001 '' type=0x0000 line=1\n",
             err(1, "Invalid alpha literal string - '600'-''")},
        Case{"two_points", "1.2.3\n", "0x00000002 '1.2.3' type=0x4022 value=1.23 line=1\n",
             err(1, "Numeric value invalid or out of range - '1.2.3'")},
        Case{"decimals_less_trailing_zeros", "0.50 1.00 -007 +4\n",
             "0x00000002 '0.50' type=0x4021 value=0.5 line=1\n"
             "0x00000002 '1.00' type=0x4020 value=1 line=1\n"
             "0x00000002 '-007' type=0x4420 value=-7 line=1\n"
             "0x00000002 '+4' type=0x4020 value=4 line=1\n",
             ""},
        Case{"nineteen_digits", "1234567890123456789\n",
             "0x00000002 '1234567890123456789' type=0x4240 value=1.23456789e+18 line=1\n",
             err(1, "Numeric value invalid or out of range - '1234567890123456789'")},
        Case{"sign_alone_is_operator", "- +\n", "0x00000A8C '-' line=1\n0x00000CD0 '+' line=1\n",
             ""},
        Case{"case_kept_after_quote", "ABC'De'\n", "0x00000000 'abc'De'' line=1\n", ""},
        Case{"slashes_inside_word", "a//b\n", "0x00000000 'a//b' line=1\n", ""},
        Case{"comment", "a // b c\nd\n", "0x00000000 'a' line=1\n0x00000000 'd' line=2\n", ""},
        Case{"hyphen_keyword", "Back-To-Detail\n", "0x3000017C 'back-to-detail' line=1\n", ""},
        Case{"endif_finds_end_if", "endif END_IF End-If\n",
             "0x306C0550 'endif' line=1\n0x306C0550 'end_if' line=1\n"
             "0x306C0550 'end-if' line=1\n",
             ""},
        Case{"separators_and_brackets", "a;b,c(d)[e]{f}@g\n",
             "0x00000000 'a' line=1\n0x00000000 'b' line=1\n0x00000000 'c' line=1\n"
             "0x00000942 '(' line=1\n0x00000000 'd' line=1\n0x00000E92 ')' line=1\n"
             "0x00000A1E '[' line=1\n0x00000000 'e' line=1\n0x00000ED8 ']' line=1\n"
             "0x0000094C '{' line=1\n0x00000000 'f' line=1\n0x00000E9C '}' line=1\n"
             "0x10000320 '@' line=1\n0x00000000 'g' line=1\n",
             ""},
        Case{"backquote_dropped", "a`b\n", "0x00000000 'ab' line=1\n", ""},
        Case{"alpha_literals", "\"It's\" 'say \"hi\"'\n",
             "0x00000001 'It's' type=0x0004 line=1\n0x00000001 'say \"hi\"' type=0x0008 line=1\n",
             ""},
        Case{"unclosed_quote", "\"abc\nx\n",
             "0x00000001 'abc' type=0x0003 line=1\n0x00000000 'x' line=2\n",
             err(1, "Invalid alpha literal string - 'abc'")},
        Case{"empty_literal", "'' x\n", "0x00000000 'x' line=1\n", err(1, "Invalid character")},
        Case{"junk_after_quote", "'ab'c\n",
             "0x00000001 'ab' type=0x0002 line=1\n0x00000000 'c' line=1\n",
             err(1, "Invalid character - 'ab'")},
        Case{"translate", "translate 'Hello' translate x\n",
             "0x00000001 'Hello' type=0x0005 translatable line=1\n0x00000000 'x' line=1\n",
             err(1, "Alpha-literal expected - 'x'")},
        Case{"parameter_not_allowed", "$1\n", "0x00000001 '' type=0x0000 line=1\n",
             err(1, "Parameter substitution not allowed - '$1'")},
        Case{"date_and_time", "01-jan-2000 12:30\n",
             "0x00000003 '01-jan-2000' type=0x4080 value=36524 line=1\n"
             "0x00000004 '12:30' type=0x4100 value=45000 line=1\n",
             ""},
        Case{"word_too_long", k600 + "\n", "0x00000000 '" + k511 + "' line=1\n",
             err(1, "Source line too long") + "\n" + ("t.spl, line 1: ERROR  Name invalid or reserved word - '" + k511 + "'")
                          .substr(0, 511)},
        Case{"control_characters", std::string("\x01" "ab\x02" "c\n", 6),
             "0x00000000 'abc' line=1\n",
             err(1, "Invalid character") + err(1, "Invalid character - 'ab'")},
        Case{"marker_lines", "a\n# 40 inc.spl\nb\n#7\nc\n",
             "0x00000000 'a' line=1\n0x00000000 'b' line=40\n0x00000000 'c' line=7\n", ""},
        Case{"hash_line_that_is_no_marker", "#include x\n",
             "0x00000000 '#include' line=1\n0x00000000 'x' line=1\n", ""},
        Case{"crlf_lines", "a\r\nb\r\n", "0x00000000 'a' line=1\n0x00000000 'b' line=2\n", ""}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST_F(CompilerTest, MessagesNameTheFileOfTheMarker) {
  dump("# 40 inc.spl\n'open\n");
  EXPECT_EQ(messages, "\ninc.spl, line 40: ERROR  Invalid alpha literal string - 'open'");
}

TEST_F(CompilerTest, EndOfFileComesBackForEver) {
  kor::lex_open_text("a\n", "t.spl");
  kor::lex_set_compiler_masks();
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(kor::get_token(), kor::TOK_EOF);
    EXPECT_EQ(kor::token.text, "[EOF]");
    EXPECT_EQ(kor::token.line, 0);
  }
}

// A statement word is given again by each get_token() until consume_token() releases it, which
// lets nested clause loops all see where the next statement begins.
TEST_F(CompilerTest, StatementWordHoldsItselfUntilConsumed) {
  kor::lex_open_text("x display y\n", "t.spl");
  kor::lex_set_compiler_masks();
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
  EXPECT_EQ(kor::get_token(), kor::VERB_DISPLAY);
  EXPECT_EQ(kor::get_token(), kor::VERB_DISPLAY);  // a clause loop stops here
  // Giving the held word again does not move it into prev_text, which still names the word before
  // it.
  EXPECT_EQ(kor::token.prev_text, "x");
  kor::consume_token();
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
  EXPECT_EQ(kor::token.text, "y");
}

TEST_F(CompilerTest, ErrorAboutHeldTokenShowsThePreviousOne) {
  kor::lex_open_text("abc\n\nprint\n", "t.spl");
  kor::lex_set_compiler_masks();
  kor::get_token();
  kor::get_token();  // print, held
  kor::error_num(0);
  EXPECT_EQ(messages, "\nt.spl, line 1: ERROR  Syntax error - 'abc'");
  EXPECT_EQ(kor::diag.error_flag, 1);
}

// hold_token() works for an ordinary name too, but for a single repeat: a comes back once and then
// b is read, with no consume_token() in between.
TEST_F(CompilerTest, HeldTokenIsReturnedOnceMore) {
  kor::lex_open_text("a b\n", "t.spl");
  kor::get_token();
  kor::hold_token();
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
  EXPECT_EQ(kor::token.text, "a");
  kor::get_token();
  EXPECT_EQ(kor::token.text, "b");
}

// The raw state covers one request only. That token runs up to the blank, taking in the semicolon
// and brackets that would otherwise end a word, and the next request looks up keywords again and
// finds next.
TEST_F(CompilerTest, RawTextKeepsSeparatorsAndBrackets) {
  kor::lex_open_text("v1.2;x(3) next\n", "t.spl");
  kor::token.state = kor::TOK_STATE_RAW;
  EXPECT_EQ(kor::get_token(), kor::TOK_RAW);
  EXPECT_EQ(kor::token.text, "v1.2;x(3)");
  EXPECT_EQ(kor::get_token(), kor::VERB_NEXT);
}

// Names, literals and numbers are passed over. The return value is -1 here, with the statement
// word both current and held, so the caller's next get_token() gives display again.
TEST_F(CompilerTest, SkipStatementStopsAtTheNextStatementWord) {
  kor::lex_open_text("a b 'c' 12 display\n", "t.spl");
  kor::lex_set_compiler_masks();
  EXPECT_EQ(kor::skip_statement(), -1);
  EXPECT_EQ(kor::token.code, kor::VERB_DISPLAY);
  EXPECT_EQ(kor::get_token(), kor::VERB_DISPLAY);
}

// A clause word is held for one request only: picture comes back once and then x follows, unlike a
// statement word, which would repeat until consumed.
TEST_F(CompilerTest, SkipToClauseHoldsTheClauseWord) {
  kor::lex_open_text("a b picture x\n", "t.spl");
  kor::lex_set_compiler_masks();
  kor::skip_to_clause();
  EXPECT_EQ(kor::get_token(), kor::VERB_PICTURE);
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
}

TEST_F(CompilerTest, PushedTextIsReadThenTheFileAgain) {
  kor::lex_open_text("a b\n", "t.spl");
  kor::get_token();
  // The reader below captures these by reference, so they must stay alive while the pushed text is
  // being read.
  std::vector<std::string> lines{"x y"};
  std::size_t next = 0;
  // The reader's contract: store a line and return 1, or return -1 when there are no more lines.
  // The line needs no newline at its end.
  kor::lex_push([&](std::string& line) {
    if (next == lines.size()) return -1;
    line = lines[next++];
    return 1;
  });
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);
  EXPECT_EQ(kor::token.text, "x");
  kor::get_token();
  EXPECT_EQ(kor::token.text, "y");
  EXPECT_EQ(kor::get_token(), kor::TOK_NAME);  // the end of the text: the saved token
  EXPECT_EQ(kor::token.text, "a");
  // After the pushed text prev_text is the saved token itself and not y, the last word of that
  // text.
  EXPECT_EQ(kor::token.prev_text, "a");
  kor::get_token();
  EXPECT_EQ(kor::token.text, "b");
}

// The counted lines are "a b", "c" and the empty one at the end, which shows that a line without
// words still counts.
TEST_F(CompilerTest, LinesAndWordsAreCounted) {
  dump("a b\n# 9 x.spl\nc\n\n");
  EXPECT_EQ(kor::token.lines, 3);  // the marker is not a source line
  EXPECT_EQ(kor::token.words, 4);  // three words and the end
}

TEST_F(CompilerTest, OverlongLineIsRefused) {
  std::string line(10000, 'x');
  EXPECT_EQ(dump("a\n" + line + "\nb\n"),
            "0x00000000 'a' line=1\n0x00000000 '" + std::string(511, 'x') + "' line=2\n"
            "0x00000000 'b' line=3\n");
  EXPECT_NE(messages.find(err(2, "Source line too long")), std::string::npos);
  EXPECT_EQ(kor::diag.error_count, 2);  // the line and the word cut from it
}

// With these modes the comma is a token instead of a separator, and -1 comes as the operator '-'
// and the number 1, where the table above reads -007 as one number. Kept quotes count in the
// length, so 'q' has type 3, while the repeated 5'-' gets no quotes and has type 5.
TEST_F(CompilerTest, ComplementaryModesOfHosts) {
  kor::lex_modes.comma_token = true;
  kor::lex_modes.op_split = true;
  kor::lex_modes.keep_quotes = true;
  EXPECT_EQ(dump("a<=b,c+= -1 'q' 5'-'\n"),
            "0x00000000 'a' line=1\n0x0000096A '<=' line=1\n0x00000000 'b' line=1\n"
            "0x000002CB ',' line=1\n0x00000000 'c' line=1\n0x00000CDA '+=' line=1\n"
            "0x00000A8C '-' line=1\n0x00000002 '1' type=0x4020 value=1 line=1\n"
            "0x00000001 ''q'' type=0x0003 line=1\n0x00000001 '-----' type=0x0005 line=1\n");
  EXPECT_EQ(messages, "");
}

// A parameter becomes an alpha literal, here 9 characters long and so type 0x0009. With one
// parameter given, $2 is out of range, which is a different message from the one in the table for
// a host that gives none.
TEST_F(CompilerTest, ParametersOfAHost) {
  kor::lex_modes.param_count = 1;
  kor::lex_modes.params = {"value one"};
  EXPECT_EQ(dump("$1 $2\n"), "0x00000001 'value one' type=0x0009 line=1\n"
                             "0x00000001 '' type=0x0000 line=1\n");
  EXPECT_EQ(messages, err(1, "Parameter number invalid or not in range - '$2'"));
}

// $0 does not count among the parameters: with param_count 1 it is still refused until param_zero
// is set, and then gives its 11 characters as type 0x000B.
TEST_F(CompilerTest, ParameterZeroIsTheNameAHostGives) {
  kor::lex_modes.param_count = 1;
  kor::lex_modes.params = {"one"};
  EXPECT_EQ(dump("$0\n"), "0x00000001 '' type=0x0000 line=1\n");
  EXPECT_EQ(messages, err(1, "Parameter number invalid or not in range - '$0'"));
  // Messages pile up over all dumps of a test, so the expected error is removed before the second
  // dump is checked.
  messages.clear();
  kor::lex_modes.param_zero = "sales/north";
  EXPECT_EQ(dump("$0 $1\n"), "0x00000001 'sales/north' type=0x000B line=1\n"
                              "0x00000001 'one' type=0x0003 line=1\n");
  EXPECT_EQ(messages, "");
}

}  // namespace
