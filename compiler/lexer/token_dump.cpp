// The token dump of the lexer.
#include "compiler/lexer/token_dump.h"

#include <cstdio>

#include "compiler/lexer/lexer.h"

namespace kor {

// Turns the lexer's shared current token into text: dump_tokens moves it forward with get_token,
// and token_line formats what it holds without advancing.
std::string token_line() {
  char buf[80];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(token.code));
  std::string line = std::string(buf) + " '" + token.text + "'";
  // The range test relies on the literal codes lying together from TOK_ALPHA to TOK_TIME; an alpha
  // gets a type but no value.
  bool literal = token.code >= TOK_ALPHA && token.code <= TOK_TIME;
  if (literal) {
    std::snprintf(buf, sizeof buf, " type=0x%04X", static_cast<unsigned>(token.lit_type));
    line += buf;
  }
  if (literal && token.code != TOK_ALPHA) {
    std::snprintf(buf, sizeof buf, " value=%.10g", token.value);
    line += buf;
  }
  if (token.state & TOK_TRANSLATABLE) line += " translatable";
  line += " line=" + std::to_string(token.line);
  return line;
}

std::string dump_tokens() {
  lex_set_compiler_masks();
  std::string out;
  while (get_token() != TOK_EOF) {
    out += token_line() + "\n";
    if (is_statement(token.code)) consume_token();
  }
  return out;
}

}  // namespace kor
