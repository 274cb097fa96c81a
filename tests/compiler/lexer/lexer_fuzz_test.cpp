// Random input through the lexer: arbitrary bytes and runs of the
// characters the scans treat specially, in every lexer mode, with raw
// requests, held tokens and pushed texts.  The lexer must end every input
// without a crash, never give a token longer than its buffer, and keep
// every message line within its bound.
#include <algorithm>
#include <random>
#include <string>

#include "compiler/lexer/lexer.h"
#include "tests/compiler/lexer/lex_fixture.h"

namespace {

using kor_test::CompilerTest;

const char kSpecial[] = "'\"`$#@/.-+*%=<>!;, \t\r\n\x01\x7f()[]{}0123456789aZ_";

std::string random_text(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 3000), byte(0, 255), pick(0, sizeof kSpecial - 2),
      kind(0, 3);
  std::string s;
  int n = len(rng);
  int k = kind(rng);
  for (int i = 0; i < n; i++) {
    if (k == 0) s += static_cast<char>(byte(rng));            // any bytes
    else if (k == 1) s += kSpecial[pick(rng)];                 // the scans' characters
    else if (k == 2) s += (i % 97 == 96) ? '\n' : kSpecial[pick(rng)];  // short lines
    else s += (byte(rng) < 8) ? static_cast<char>(byte(rng)) : kSpecial[pick(rng)];
  }
  return s;
}

class LexerFuzz : public CompilerTest {
 protected:
  // Read the whole text; false when a token broke a bound.
  bool run_lexer(const std::string& text, std::mt19937& rng) {
    std::uniform_int_distribution<int> coin(0, 15);
    kor::lex_open_text(text, "fuzz.spl");
    kor::lex_set_compiler_masks();
    bool pushed = false;
    try {
      for (long steps = 0; steps < 100000; steps++) {
        int c = coin(rng);
        if (c == 0) kor::token.state = kor::TOK_STATE_RAW;
        if (c == 1 && !pushed) {
          pushed = true;
          std::string extra = random_text(rng).substr(0, 200);
          kor::lex_push([extra, done = false](std::string& line) mutable {
            if (done) return -1;
            done = true;
            line = extra;
            return 1;
          });
        }
        std::uint32_t code = kor::get_token();
        if (kor::token.text.size() > kor::kTokenTextMax) return false;
        if (code == kor::TOK_EOF) return true;
        if (kor::is_statement(code) || c == 2) kor::consume_token();
        if (c == 3) kor::hold_token();
      }
      return false;  // never reached the end
    } catch (const kor::CompileAbort&) {
      return true;  // the error limit ended the file
    }
  }
};

TEST_F(LexerFuzz, RandomInputEndsCleanly) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 1500; round++) {
    kor::diag = kor::DiagState();
    kor::lex_modes = kor::LexModes();
    std::uniform_int_distribution<int> bits(0, 63);
    int m = bits(rng);
    kor::lex_modes.comma_token = m & 1;
    kor::lex_modes.op_split = m & 2;
    kor::lex_modes.allow_control = m & 4;
    kor::lex_modes.keep_quotes = m & 8;
    if (m & 16) {
      kor::lex_modes.param_count = 2;
      kor::lex_modes.params = {std::string(600, 'p'), ""};
    }
    kor::diag.compact = m & 32;  // no error limit: the whole input is read
    std::size_t longest = 0;
    kor::set_diag_output([&longest](const std::string& piece) {
      longest = std::max(longest, piece.size());
    });
    std::string text = random_text(rng);
    ASSERT_TRUE(run_lexer(text, rng)) << "round " << round;
    ASSERT_LT(longest, kor::kMessageMax) << "round " << round;  // every message fits its buffer
  }
}

}  // namespace
