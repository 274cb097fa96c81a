// The painter's token steps: the next token, the classes the parsers
// test, and the skip to the next statement.
#include <cmath>

#include "runtime/base/verb_codes.h"
#include "tools/korpaint/source/objects.h"
#include "tools/paintkit/scanner.h"

namespace kor::korpaint {

using paint::scan_state;

// Feeds the statement parsers with tokens, sorts these by their class bits and skips to where the
// next statement begins. Token flags are cleared unless a pushed back token is waiting, because
// that token must come out again as it was. A parser that reads too far therefore hands the token
// back before it returns.
uint32_t next_token() {
  if (!(scan_state().flags & paint::TOK_PUSH_BACK)) paint::clear_token_flags();
  return paint::scan_paint_token();
}

bool is_statement_word(uint32_t c) {
  return c != paint::TOK_END && c > paint::TOK_DEFINED && (c & paint::CLASS_STATEMENT) != 0;
}

bool is_clause_word(uint32_t c) {
  return c != paint::TOK_END && c > paint::TOK_DEFINED && (c & paint::CLASS_CLAUSE) != 0;
}

bool is_name_token(uint32_t c) { return c == paint::TOK_WORD || c == paint::TOK_DEFINED; }

void optional_word(uint32_t word) {
  if (next_token() != word) paint::push_back_token();
}

// The value is written on success alone; with limits 1 to 80, both 2.5 and 81 leave it as it was.
bool whole_number(uint32_t c, int low, int high, int& value) {
  const paint::ScanState& s = scan_state();
  if (c != paint::TOK_NUMBER || s.number != std::floor(s.number)) return false;
  if (s.number < low || s.number > high) return false;
  value = static_cast<int>(s.number);
  return true;
}

bool is_key_word(uint32_t c) {
  return c == VERB_ERROR || c == VERB_HELP_KEY || c == VERB_UP_ARROW || c == VERB_DOWN_ARROW ||
         c == VERB_RIGHT_ARROW || c == VERB_LEFT_ARROW;
}

uint32_t skip_to_statement() {
  for (;;) {
    uint32_t c = next_token();
    if (c == paint::TOK_END) break;
    if (c == VERB_TYPE || c == VERB_LOCAL) {
      uint32_t follows = next_token();
      if ((c == VERB_TYPE && follows == VERB_STRING) || (c == VERB_LOCAL && follows == VERB_FIELD))
        continue;
      // TYPE STRING and LOCAL FIELD are passed over as pairs; any other second word is judged by
      // itself.
      paint::push_back_token();
      continue;
    }
    if (is_statement_word(c)) break;
    if (pass().walking && (c == VERB_ON || c == VERB_VALIDATION)) break;
  }
  paint::push_back_token();
  return scan_state().code;
}

}  // namespace kor::korpaint
