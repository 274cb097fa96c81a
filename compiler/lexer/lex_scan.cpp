// get_token and the two scans of the lexer: the word scan and the quoted
// scan of alpha literals, with the skipping of separators and comments.
#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lex_internal.h"

namespace kor {

namespace {

// Cuts the cursor's current line into tokens and fills the global token record with them.
// get_token either gives the current token again or calls scan, which skips separators and
// comments, fetches lines as needed and picks the word scan or the quoted scan by the first
// character. Words then go to lex_classify_word, while quoted text is an alpha literal at once.
// The state field links one call to the next: it tells whether to repeat the token and whether to
// read raw text.
enum class Scan { token, end_of_file, popped };

bool is_bracket(unsigned char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

bool is_separator(unsigned char c) {
  return c == ' ' || c == '\t' || c == ';' || (c == ',' && !lex_modes.comma_token);
}

// Operator classes of operator splitting: 1 for = < > !, 2 for - + / * %.
int operator_class(unsigned char c) {
  // The class numbers are an order: a run may go on with its own class or a lower one. So "+=" is
  // one token, but "=-" splits into "=" and "-".
  switch (c) {
    case '=': case '<': case '>': case '!': return 1;
    case '-': case '+': case '/': case '*': case '%': return 2;
    default: return 0;
  }
}

// Append a character to the token's text; false when it is full.
bool put(unsigned char c) {
  if (token.text.size() >= kTokenTextMax) return false;
  token.text += static_cast<char>(c);
  return true;
}

// A character below blank: dropped, with error 69 unless allowed.
bool drop_control(unsigned char c) {
  if (c >= ' ' || lex_modes.allow_control) return false;
  error_num(69);
  return true;
}

// The word scan; true when characters were lost because the text was full.
bool word_scan(bool raw) {
  const std::string& b = lex_cursor.buf;
  std::size_t& p = lex_cursor.pos;
  bool seen_quote = false, overflow = false;
  int op_class = 0;
  while (p < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[p]);
    if (c == ' ' || c == '\t') break;
    if (!raw && (c == ';' || (c == ',' && !lex_modes.comma_token))) break;
    // Such a character is a token by itself only at the start; otherwise it ends the word and
    // waits for the next scan. "f(x)" gives "f", "(", "x" and ")".
    if (!raw && (is_bracket(c) || c == '@' || (c == ',' && lex_modes.comma_token))) {
      if (token.text.empty()) {
        put(c);
        p++;
      }
      break;
    }
    if (lex_modes.op_split && !raw) {
      int cls = operator_class(c);
      if (op_class) {
        if (!cls || cls > op_class) break;
      } else if (cls && token.text.empty()) {
        op_class = cls;
      } else if (cls && !seen_quote) {
        break;
      }
    }
    p++;
    if (drop_control(c) || c == '`') continue;
    if (c == '\'' || c == '"') seen_quote = true;
    // Lower-casing stops at the first quote, so the fill character of 5'X' keeps its case.
    if (!seen_quote && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // The scan runs on after the text is full, so the rest of the word is not taken for another
    // token.
    if (!put(c)) overflow = true;
  }
  return overflow;
}

// The quoted scan of an alpha literal, from its opening quote.
void quoted_scan() {
  const std::string& b = lex_cursor.buf;
  std::size_t& p = lex_cursor.pos;
  unsigned char quote = static_cast<unsigned char>(b[p++]);
  if (lex_modes.keep_quotes) put(quote);
  bool closed = false, overflow = false;
  while (p < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[p++]);
    if (c == quote) {
      closed = true;
      break;
    }
    if (c != '\t' && drop_control(c)) continue;
    if (!put(c)) overflow = true;
  }
  if (closed && lex_modes.keep_quotes && !put(quote)) overflow = true;
  token.lit_type = static_cast<type_word>(token.text.size());
  // A literal cannot run over the line end. The rest of the line is given up, since after a
  // missing quote it can't be split reliably.
  if (!closed || overflow) {
    error_num(68);
    p = b.size();
    return;
  }
  std::size_t body = token.text.size() - (lex_modes.keep_quotes ? 2 : 0);
  if (body == 0) {
    error_num(69);
    return;
  }
  if (p < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[p]);
    // The comma is tested separately because is_separator refuses it when comma_token is on.
    if (!is_separator(c) && c != ',' && !is_bracket(c) && c != '@') error_num(69);
  }
}

// Scan the next token's text.  quoted tells which scan made it.
Scan scan(bool raw, bool& quoted, bool& overflow) {
  for (;;) {
    if (lex_cursor.pos >= lex_cursor.buf.size()) {
      int r = lex_next_line();
      if (r == 0) return Scan::end_of_file;
      if (r < 0) return Scan::popped;
      continue;
    }
    const std::string& b = lex_cursor.buf;
    while (lex_cursor.pos < b.size() && is_separator(static_cast<unsigned char>(b[lex_cursor.pos])))
      lex_cursor.pos++;
    if (lex_cursor.pos >= b.size()) continue;
    token.text.clear();
    token.line = lex_cursor.line_no;
    token.value = 0;
    token.lit_type = 0;
    unsigned char c = static_cast<unsigned char>(b[lex_cursor.pos]);
    quoted = c == '\'' || c == '"';
    overflow = false;
    if (quoted) {
      quoted_scan();
    } else {
      overflow = word_scan(raw);
      // Only words are tested, so a quoted text starting with "//" is no comment.
      if (token.text.compare(0, 2, "//") == 0) {
        token.text.clear();
        lex_cursor.pos = b.size();
      }
    }
    // The text is empty after a comment, after a word of dropped characters only, or after an
    // empty literal without kept quotes; scanning then goes on.
    if (!token.text.empty()) return Scan::token;
  }
}

// The current token is given again (held, a statement word, or the end).
bool repeats() {
  return (token.state & TOK_HELD) || is_statement(token.state) || lex_cursor.exhausted;
}

}  // namespace

std::uint32_t get_token() {
  if (repeats()) {
    // The held bit is dropped unless the code is a statement word, so a token held by hold_token
    // is given again once, while a statement word repeats until consume_token clears the state.
    token.state = token.code | (token.state & TOK_TRANSLATABLE) |
                  (is_statement(token.code) ? TOK_HELD : 0);
    return token.code;
  }
  bool raw = token.state == TOK_STATE_RAW;
  token.prev_text = token.text;
  token.prev_line = token.line;
  token.words++;
  bool quoted = false, overflow = false;
  switch (scan(raw, quoted, overflow)) {
    case Scan::popped:
      // The token that was current at lex_push is restored, and its code is what the caller gets.
      lex_pop();
      return token.code;
    case Scan::end_of_file:
      // From here on repeats() is true, so further calls return TOK_EOF without reading.
      lex_cursor.exhausted = true;
      token.line = 0;
      token.code = TOK_EOF;
      token.text = "[EOF]";
      token.value = 0;
      token.lit_type = 0;
      token.state = TOK_EOF | (is_statement(TOK_EOF) ? TOK_HELD : 0);
      return token.code;
    case Scan::token:
      break;
  }
  if (quoted) {
    token.code = TOK_ALPHA;
    token.state = TOK_ALPHA;
  } else {
    lex_classify_word(raw, overflow);
  }
  // The code is taken from the record because classifying "translate" reads a further token into
  // it.
  return token.code;
}

int skip_statement() {
  for (;;) {
    std::uint32_t c = get_token();
    // TOK_EOF needs its own test: with a statement mask of 0 is_statement is false for it, and the
    // loop would not end.
    if (is_statement(c) || c == TOK_EOF) break;
  }
  return -1;
}

int skip_to_clause() {
  for (;;) {
    std::uint32_t c = get_token();
    if (is_statement(c) || (c & lex_masks.clause) || c == TOK_EOF) break;
  }
  // Clause words do not hold themselves as statement words do, so the hold is set here.
  hold_token();
  return -1;
}

}  // namespace kor
