// The painter's scanner input: words and literals as the painter reads
// them from its source file, the errors of bad literals, bytes above 127,
// and lines of any length with their carriage returns.
#include "tests/tools/report_painter/parse_fixture.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/source/scanner_input.h"

namespace {

using rpaint_test::ParseTest;
namespace kp = kor::paint;
namespace rp = kor::rpaint;

// A copy of what the scanner holds for one token. The scanner keeps a single state that the next
// scan overwrites, so a list of tokens needs copies.
struct Token {
  uint32_t code;
  std::string text;
  int line;
  bool capitals;
};

class ScannerInput : public ParseTest {
 protected:
  std::vector<Token> scan(const std::string& text) {
    use_source("s.enq", text);
    rp::parse_state().report_mode = 1;
    rp::parse_state().error_count = 0;
    rp::open_scan_file();
    std::vector<Token> out;
    // The bound ends the loop even if the scanner never gives its end token, so such a failure
    // shows as a wrong token list and not as a test that hangs.
    for (int guard = 0; guard < 10000; ++guard) {
      uint32_t code = kp::scan_paint_token();
      if (code == kp::TOK_END) break;
      kp::clear_token_flags();
      const kp::ScanState& s = kp::scan_state();
      out.push_back({code, s.text, s.line, s.capitals});
    }
    rp::close_scan_file();
    rp::parse_state().report_mode = 0;
    return out;
  }
};

struct LiteralCase {
  const char *line;
  const char *text;   // the literal's text
  // Looked for as a part of the reported message, so it need not hold the line number or the
  // quoted text.
  const char *error;  // "" none
};

class Literals : public ScannerInput, public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(Literals, TextAndError) {
  const LiteralCase& c = GetParam();
  std::vector<Token> t = scan(c.line);
  ASSERT_FALSE(t.empty());
  // A bad literal still comes back as a literal, with the text read up to the fault: an open quote
  // gives "open", and one cut at the two slashes gives "http:". A control byte is dropped from the
  // text, while a tab is kept.
  EXPECT_EQ(t[0].code, kp::TOK_LITERAL);
  EXPECT_EQ(t[0].text, c.text);
  if (*c.error) {
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  } else {
    // The message after the check is only evaluated when the check fails, and then the list has an
    // entry, so errors[0] is not read from an empty list.
    EXPECT_TRUE(errors.empty()) << c.line << ": " << errors[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Literals,
    ::testing::Values(LiteralCase{"'Quoted Caps' x\n", "Quoted Caps", ""},
                      LiteralCase{"\"it's\"\n", "it's", ""},
                      LiteralCase{"'caf\xe9 cr\xe8me'\n", "caf\xe9 cr\xe8me", ""},
                      LiteralCase{"'tab\there'\n", "tab\there", ""},
                      LiteralCase{"'open\n", "open", "ERROR  Invalid alpha literal string"},
                      LiteralCase{"'http://x'\n", "http:", "ERROR  Invalid alpha literal string"},
                      LiteralCase{"''\n", "", "ERROR  Invalid character"},
                      LiteralCase{"'abc'x\n", "abc", "ERROR  Invalid character - 'abc'"},
                      LiteralCase{"'a\x01z'\n", "az", "ERROR  Invalid character"},
                      LiteralCase{"'abc'(\n", "abc", ""}));

TEST_F(ScannerInput, WordsAreSmallLettersAndNoteTheirCapitals) {
  std::vector<Token> t = scan("Total_Amount caf\xe9 lower\n");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "total_amount");
  EXPECT_TRUE(t[0].capitals);
  EXPECT_EQ(t[1].text, "caf\xe9");
  EXPECT_FALSE(t[2].capitals);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ScannerInput, ALongLineIsOneLineAndTheCountAfterItHolds) {
  std::string longline;
  while (longline.size() < 2000) longline += "word ";
  // Each word takes 5 characters, so 2000 characters hold exactly 400 words and none is cut.
  longline.resize(2000);
  std::vector<Token> t = scan("first\r\n" + longline + "\r\nlast\n");
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t.front().line, 1);
  for (std::size_t i = 1; i + 1 < t.size(); ++i) EXPECT_EQ(t[i].line, 2) << i;
  EXPECT_EQ(t[t.size() - 2].text, "word");
  EXPECT_EQ(t.back().text, "last");
  EXPECT_EQ(t.back().line, 3);
  EXPECT_EQ(t.size(), 2u + 400u);
}

TEST_F(ScannerInput, ALineIsReadWholeWithItsCarriageReturn) {
  std::string longline(1500, 'x');
  use_source("r.enq", longline + "\r\nnext\n");
  rp::open_scan_file();
  kp::scan_paint_token();
  // One token is enough to load the line, and the buffer must then hold all 1500 letters and both
  // end characters. It is checked before the file is closed.
  EXPECT_EQ(kp::scan_state().buffer, longline + "\r\n");
  rp::close_scan_file();
}

}  // namespace
