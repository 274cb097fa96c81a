// The paint scanner: tokens of 4GL text read from a line store and from a
// source file, with their kinds, texts, values and places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/base/verb_codes.h"
#include "runtime/base/messages/messages.h"
#include "tests/support/install.h"
#include "tools/paintkit/directives.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kp = kor::paint;

namespace {

// Tokens are copied out because scan_state() holds only the current one and is overwritten by the
// next scan.
struct Tok {
  uint32_t code;
  std::string text;
};

std::vector<std::string> store_lines;
std::vector<std::string> errors;

// Replaces the text and starts a new pass over it. The callbacks return references into
// store_lines, so the vector must stay unchanged until the pass is over.
void use_store(std::vector<std::string> lines) {
  store_lines = std::move(lines);
  kp::ScanSettings& s = kp::scan_settings();
  s.store.count = [] { return static_cast<int>(store_lines.size()); };
  s.store.line = [](int i) -> const std::string& { return store_lines[static_cast<size_t>(i)]; };
  kp::start_store_pass();
}

// Every token up to the end, sticky keywords let go.
std::vector<Tok> tokens_of(std::vector<std::string> lines) {
  use_store(std::move(lines));
  std::vector<Tok> out;
  // The bound turns a scanner that never reaches TOK_END into a failing test instead of a hanging
  // one.
  for (int guard = 0; guard < 1000; ++guard) {
    uint32_t c = kp::scan_paint_token();
    if (c == kp::TOK_END) break;
    out.push_back({c, kp::scan_state().text});
    // Without this a statement keyword such as display would be returned again on each scan and
    // the loop would run to its bound.
    kp::clear_token_flags();
  }
  return out;
}

// The program's own text of the include error, as a painter has it.
const kor::msg_default kTexts[] = {{19110, "Can't open include file"}};

class ScannerTest : public ::testing::Test {
 protected:
  // Sets up the process-wide state that the scanner tests share. The message table gives error
  // 19110 its text. The statement and function classes are not reset here, so a test that changes
  // them must put them back.
  void SetUp() override {
    kor::set_program_messages(kTexts, 1);
    errors.clear();
    kp::clear_directive_lists();
    kp::scan_settings().skip_includes = false;
    kp::scan_state().keep_quotes = false;
    kp::kit_hooks().error = [](int n, const std::string& text, const std::string& arg) {
      // Errors are kept as "number:argument", or as "text:argument" when the number is 0. The
      // include error arrives in the second form, as "Can't open include file:missing.h".
      errors.push_back((n ? std::to_string(n) : text) + ":" + arg);
    };
  }
  void TearDown() override { kp::kit_hooks().error = nullptr; }
};

TEST_F(ScannerTest, WordsLiteralsNumbersAndPunctuation) {
  // The comma between 5 and 10 and the final semicolon only separate: nine tokens come out, none
  // of them for these two characters.
  auto t = tokens_of({"display \"Name:\" @ 5,10 x[1];\n"});
  ASSERT_EQ(t.size(), 9u);
  EXPECT_EQ(t[0].code, kor::VERB_DISPLAY);
  EXPECT_EQ(t[1].code, kp::TOK_LITERAL);
  EXPECT_EQ(t[1].text, "Name:");
  EXPECT_EQ(t[2].code, kor::VERB_OP_AT);
  EXPECT_EQ(t[3].code, kp::TOK_NUMBER);
  EXPECT_EQ(t[3].text, "5");
  EXPECT_EQ(t[4].text, "10");
  EXPECT_EQ(t[5].code, kp::TOK_WORD);
  EXPECT_EQ(t[5].text, "x");
  EXPECT_EQ(t[6].code, kor::VERB_OP_LBRACKET);
  EXPECT_EQ(t[7].text, "1");
  EXPECT_EQ(t[8].code, kor::VERB_OP_RBRACKET);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ScannerTest, TokensCarryTheirLineAndColumns) {
  use_store({"screen s1\n", "  accept amount @ 3,4\n"});
  kp::scan_paint_token();
  // The word screen is a statement keyword and would be returned again in place of s1.
  kp::clear_token_flags();
  kp::scan_paint_token();  // s1
  EXPECT_EQ(kp::scan_state().line, 0);
  // Columns count from 0 and end_column is the one after the token: s1 fills columns 7 and 8.
  // Lines of a store also count from 0.
  EXPECT_EQ(kp::scan_state().column, 7);
  EXPECT_EQ(kp::scan_state().end_column, 9);
  kp::scan_paint_token();  // accept
  EXPECT_EQ(kp::scan_state().code, kor::VERB_ACCEPT);
  EXPECT_EQ(kp::scan_state().line, 1);
  EXPECT_EQ(kp::scan_state().column, 2);
  // prev_text reaches back across the line break to the last token of the line before.
  EXPECT_EQ(kp::scan_state().prev_text, "s1");
}

TEST_F(ScannerTest, StatementKeywordSticksUntilTheFlagsAreCleared) {
  use_store({"display x\n"});
  EXPECT_EQ(kp::scan_paint_token(), kor::VERB_DISPLAY);
  EXPECT_EQ(kp::scan_paint_token(), kor::VERB_DISPLAY);
  EXPECT_EQ(kp::scan_paint_token(), kor::VERB_DISPLAY);
  kp::clear_token_flags();
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  // A pushed-back token is delivered once more with the same code and text, and the scan after
  // that moves on.
  kp::push_back_token();
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text, "x");
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_END);
}

// The value is compared for TOK_NUMBER only, so the 0 in the other cases is not an expectation.
struct OneToken {
  std::string line;
  uint32_t code;
  std::string text;
  double value;
  int type;  // type word of a number, length of a literal; -1 not checked
};

class OneTokenTest : public ScannerTest, public ::testing::WithParamInterface<OneToken> {};

TEST_P(OneTokenTest, Kinds) {
  const OneToken& c = GetParam();
  auto t = tokens_of({c.line + "\n"});
  ASSERT_FALSE(t.empty()) << c.line;
  EXPECT_EQ(t[0].code, c.code) << c.line;
  EXPECT_EQ(t[0].text, c.text) << c.line;
  if (c.code == kp::TOK_NUMBER) {
    // By now tokens_of has run to the end of the text. The number and its type are still those of
    // the last token that set them, which is why the trailing x in "5' ' x" doesn't disturb the
    // checked length.
    EXPECT_EQ(kp::scan_state().number, c.value) << c.line;
  }
  if (c.type >= 0) {
    EXPECT_EQ(kp::scan_state().number_type, c.type) << c.line;
  }
}

// A number's value is its digits without the decimal point: 12.50 is 1250 with type 0x4042, two
// integer digits and two decimals. The sign adds 0x400, so -42 has type 0x4440. Words and keywords
// are lower-cased, but yes and no become the literals "Y" and "N".
INSTANTIATE_TEST_SUITE_P(
    Cases, OneTokenTest,
    ::testing::Values(
        OneToken{"30'-'", kp::TOK_REPEAT, std::string(30, '-'), 0, 30},
        OneToken{"5' ' x", kp::TOK_REPEAT, "     ", 0, 5},
        OneToken{"3'X'", kp::TOK_REPEAT, "XXX", 0, 3},
        OneToken{"12.50", kp::TOK_NUMBER, "12.50", 1250, 0x4000 | (2 << 5) | 2},
        OneToken{"-42", kp::TOK_NUMBER, "-42", -42, 0x4000 | 0x400 | (2 << 5)},
        OneToken{"true", kp::TOK_NUMBER, "true", 1, 0x4020},
        OneToken{"zeros", kp::TOK_NUMBER, "zeros", 0, 0x4020},
        OneToken{"FALSE", kp::TOK_NUMBER, "false", 0, 0x4020},
        OneToken{"spaces", kp::TOK_LITERAL, " ", 0, 1},
        OneToken{"yes", kp::TOK_LITERAL, "Y", 0, 1},
        OneToken{"no", kp::TOK_LITERAL, "N", 0, 1},
        OneToken{"'Name: '", kp::TOK_LITERAL, "Name: ", 0, 6},
        OneToken{"Amount", kp::TOK_WORD, "amount", 0, -1},
        OneToken{"End-If", kor::VERB_END_IF, "end-if", 0, -1}));

TEST_F(ScannerTest, ADateIsItsDayNumber) {
  auto t = tokens_of({"15/03/1990\n"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, kp::TOK_NUMBER);
  // 0x40A0 is an unsigned number of five integer digits without decimals, wide enough for the day
  // number. The day comes first in the text: 1 January 1990 is day 32872, and 15 March is 73 days
  // later.
  EXPECT_EQ(kp::scan_state().number_type, 0x40A0);
  // 15 March 1990 is day 32945 counted from 1 January 1900.
  EXPECT_EQ(kp::scan_state().number, 32945);
}

TEST_F(ScannerTest, CommasSplitWordsButNotInPictureMode) {
  auto t = tokens_of({"a,b\n"});
  ASSERT_EQ(t.size(), 2u);
  use_store({"zz,zz9.99 x\n"});
  // In picture mode the comma belongs to the word, so the picture runs on to the blank. In the
  // ordinary mode above the comma ended the word a.
  kp::scan_state().flags = kp::kPictureMode;
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text, "zz,zz9.99");
}

TEST_F(ScannerTest, CommentsAreDropped) {
  // The block comment opens in one store line and closes in the next, so the scanner must carry
  // that state across lines. The backslash at the end of a line yields no token of its own.
  auto t = tokens_of({"a // all of this\n", "b /* one\n", "two */ c\n", "d\\\n", "e\n"});
  std::vector<std::string> words;
  for (const Tok& x : t) words.push_back(x.text);
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// The errors of all three passes collect in one list, since only SetUp clears it. An unclosed
// literal is error 68, while an empty one and one followed directly by a letter are both error 69.
TEST_F(ScannerTest, LiteralErrors) {
  tokens_of({"\"open\n"});
  tokens_of({"''\n"});
  tokens_of({"'a'b\n"});
  EXPECT_EQ(errors, (std::vector<std::string>{"68:open", "69:", "69:a"}));
}

TEST_F(ScannerTest, ControlCharacterInAWordIsInvalid) {
  // The string is split because a hexadecimal escape takes every hex digit that follows: "\x01c"
  // would be one character instead of the control character and a c.
  auto t = tokens_of({std::string("ab\x01") + "c\n"});
  ASSERT_EQ(t.size(), 1u);
  // The control character is dropped and the word goes on, so one bad byte costs an error but
  // doesn't split the word.
  EXPECT_EQ(t[0].text, "abc");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].substr(0, 3), "69:");
}

TEST_F(ScannerTest, QuoteKeepingModeKeepsTheQuotes) {
  kp::scan_state().keep_quotes = true;
  auto t = tokens_of({"'Total' 3'='\n"});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "'Total'");
  // In this mode a repeat is also expanded and then quoted, so its text has the same form as that
  // of an ordinary literal.
  EXPECT_EQ(t[1].text, "'==='");
}

// The token keeps its kind after the error, so a caller still sees a repeat in that place.
TEST_F(ScannerTest, ARepeatOf300IsRefusedButStaysARepeat) {
  auto t = tokens_of({"300'*'\n"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, kp::TOK_REPEAT);
  EXPECT_EQ(errors, (std::vector<std::string>{"68:300'*'"}));
}

TEST_F(ScannerTest, DefineLinesMakeDefinedNames) {
  auto t = tokens_of({"#DEFINE MaxRows 20\n", "MaxRows maxrows\n", "# define Other 1\n", "Other\n"});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].code, kp::TOK_DEFINED);  // compared before lower-casing
  EXPECT_EQ(t[1].code, kp::TOK_WORD);
  // "# define" with a blank is a skipped line of the source: no name.
  EXPECT_EQ(t[2].code, kp::TOK_WORD);
  // The name is stored in the case it was written in, and its value 20 is not part of the entry.
  EXPECT_EQ(kp::directive_lists().macros, (std::vector<std::string>{"MaxRows"}));
}

TEST_F(ScannerTest, ABackslashContinuesADirectiveLine) {
  // The second store line is swallowed whole as part of the directive, so the only token comes
  // from the third.
  auto t = tokens_of({"#define A \\\n", "still the define\n", "after\n"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, "after");
}

TEST_F(ScannerTest, IncludeFilesAreReadForTheirDefines) {
  kor_test::TempDir dir;
  // Here the blanks after # don't matter: in an include file "#  define" does make a name, unlike
  // in the program's own lines. Other text in the file yields no tokens.
  dir.write("inc/one.h", "#  define FromOne 1\nignored text\n#include \"../two.h\"\n");
  // The two files include each other, so reading ends only because a file already in the list is
  // not read again.
  dir.write("two.h", "#define FromTwo\n#include \"inc/one.h\"\n");
  // Include names are resolved from the directory of this stem. Inside an included file they start
  // from that file's own directory, so "../two.h" in inc/one.h is two.h beside prog.
  kp::scan_settings().source_stem = dir.file("prog");
  auto t = tokens_of({"#include \"inc/one.h\"\n", "#include missing.h\n", "FromOne FromTwo\n"});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].code, kp::TOK_DEFINED);
  EXPECT_EQ(t[1].code, kp::TOK_DEFINED);
  // Nested files are listed before the next directive of the program is reached. The missing file
  // is entered too, although it can't be opened, and its name is accepted without quotes.
  EXPECT_EQ(kp::directive_lists().includes,
            (std::vector<std::string>{dir.file("inc/one.h"), dir.file("two.h"),
                                      dir.file("missing.h")}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Can't open include file:missing.h");
}

TEST_F(ScannerTest, SkippedIncludesLeaveTheirNamesUnknown) {
  kor_test::TempDir dir;
  dir.write("one.h", "#define FromOne 1\n");
  kp::scan_settings().source_stem = dir.file("prog");
  kp::scan_settings().skip_includes = true;
  auto t = tokens_of({"#include \"one.h\"\n", "FromOne\n"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].code, kp::TOK_WORD);
  // A skipped include is not even listed, and no error is expected for it.
  EXPECT_TRUE(kp::directive_lists().includes.empty());
}

TEST_F(ScannerTest, NormalisedIncludePathKeepsSlashes) {
  // The path is rewritten in place: "./" drops out and "inc/.." cancels itself, leaving one slash
  // between the parts.
  std::string p = "/src/app/./inc/../defs.h";
  kp::normalise_include_path(p);
  EXPECT_EQ(p, "/src/app/defs.h");
}

// Each CR LF pair ends one line, and the last line counts although it has no line end. Lines of a
// file pass count from 1, unlike those of a store pass. The 700 characters form a single token:
// what was cut off does not come back as a second word.
TEST_F(ScannerTest, FilePassCountsRealLinesOfAnyLength) {
  kor_test::TempDir dir;
  std::string long_line(700, 'a');
  dir.write("w.pnt", long_line + "\r\nzz2\r\nzz3");
  int fd = open(dir.file("w.pnt").c_str(), O_RDONLY);
  kp::start_file_pass(fd);
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text.size(), kp::kTokenMax);  // the token text is cut, the line is not
  EXPECT_EQ(kp::scan_state().line, 1);
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text, "zz2");
  EXPECT_EQ(kp::scan_state().line, 2);
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().line, 3);
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_END);
  close(fd);
}

// The keyword found is left pending so that the caller's next scan would deliver it. Here
// clear_token_flags consumes it first, and the scan goes on with z. The first line is passed over
// without a stop because it holds no statement keyword.
TEST_F(ScannerTest, SkipToKeywordLeavesTheKeywordPushedBack) {
  use_store({"x = 1 + y\n", "display z\n"});
  EXPECT_EQ(kp::skip_to_keyword(kp::CLASS_STATEMENT), kor::VERB_DISPLAY);
  kp::clear_token_flags();
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text, "z");
  EXPECT_EQ(kp::skip_to_keyword(kp::CLASS_STATEMENT), kp::TOK_END);
}

TEST_F(ScannerTest, ALineStoreLineMayHoldSeveralSourceLines) {
  // A comment or a directive ends at the line break inside the store line, not at the end of the
  // store line. Otherwise b, C and d would be lost.
  auto t = tokens_of({"a // comment\nb\n#define C\nC d\n", "e\n"});
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].text, "b");
  EXPECT_EQ(t[2].code, kp::TOK_DEFINED);
  EXPECT_EQ(t[3].text, "d");
  EXPECT_EQ(t[4].text, "e");
}

TEST_F(ScannerTest, RescanFromAPlaceOfTheLineStore) {
  use_store({"display a\n", "display b c\n"});
  kp::rescan_from(1, 10);
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_WORD);
  EXPECT_EQ(kp::scan_state().text, "c");
  EXPECT_EQ(kp::scan_paint_token(), kp::TOK_END);
}

}  // namespace

namespace {

// An enquiry's keyword classes are bits of the attribute byte: its
// statement words stay current until consumed, and skip_to_keyword stops
// at its clause words.
using kor::VERB_FONT;
using kor::VERB_FORMAT;
using kor::VERB_WIDTH;

// Uses plain bit masks in place of the default classes. The word width has the statement bit and
// so repeats until the flags are cleared, and skip_to_keyword then passes over x to reach font.
TEST(ScannerClasses, AnEnquirysStatementWordsAndClauses) {
  kp::ScanSettings& s = kp::scan_settings();
  s.statement_class = 0x400000u;
  s.function_class = 0x100000u;
  use_store({"width 80 x font 3\n"});
  EXPECT_EQ(kp::scan_paint_token(), VERB_WIDTH);
  EXPECT_EQ(kp::scan_paint_token(), VERB_WIDTH);  // still current
  kp::clear_token_flags();
  EXPECT_EQ(kp::skip_to_keyword(0x200000u), VERB_FONT);
  EXPECT_EQ(kp::scan_paint_token(), VERB_FONT);
  EXPECT_TRUE(kp::has_class(VERB_WIDTH, 0x400000u));
  EXPECT_FALSE(kp::has_class(VERB_FORMAT, 0x400000u));
  // The end of the text belongs to no class, even when the mask has all its bits set.
  EXPECT_FALSE(kp::has_class(kp::TOK_END, 0xffffffffu));
  // These settings outlive the test, and the ScannerTest fixture doesn't reset them. Left as they
  // are, later tests would look for the wrong statement keywords.
  s.statement_class = kp::CLASS_STATEMENT;
  s.function_class = kp::CLASS_FUNCTION;
  kp::clear_token_flags();
}

}  // namespace
