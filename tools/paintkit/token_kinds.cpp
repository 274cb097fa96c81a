// The kinds of token: words, quoted literals, numbers, repeated-character
// literals and the constant words (true, false, zero, space, yes, no).
#include <algorithm>
#include <cctype>

#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::paint {

namespace {

bool bracket(char c) {
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '@' || c == '{' || c == '}';
}

bool line_end(const ScanState& s, std::size_t i) {
  return i >= s.buffer.size() || s.buffer[i] == '\n' || s.buffer[i] == 0;
}

bool two(const ScanState& s, std::size_t i, char a, char b) {
  return i + 1 < s.buffer.size() && s.buffer[i] == a && s.buffer[i + 1] == b;
}

void add_char(std::string& text, char c) {
  // Characters past the limit are dropped while the caller's position moves on, so a long word is
  // cut and its tail does not become another token.
  if (text.size() < kTokenMax) text += c;
}

}  // namespace

void scan_word(bool picture) {
  ScanState& s = scan_state();
  bool in_comment = s.comment_state == 1;
  s.text.clear();
  s.capitals = false;
  std::size_t start = s.pos;
  while (!line_end(s, s.pos)) {
    char c = s.buffer[s.pos];
    if (two(s, s.pos, '/', '/') || c == ' ' || c == '\t' || c == '\r') break;
    if (c == '\\' && (line_end(s, s.pos + 1) || (s.buffer[s.pos + 1] == '\r' && line_end(s, s.pos + 2))))
      break;
    // In a picture commas, semicolons and brackets are part of the word, so (99,999) comes as one.
    if (!picture && (c == ',' || c == ';')) break;
    if (in_comment && two(s, s.pos, '*', '/')) {
      s.pos += 2;
      s.comment_state = 2;
      break;
    }
    if (two(s, s.pos, '/', '*')) {
      if (s.pos == start) {
        s.pos += 2;
        if (!in_comment) s.text = "/*";
      }
      break;
    }
    if (!picture && bracket(c)) {
      if (s.pos == start) {
        ++s.pos;
        if (!in_comment) s.text = std::string(1, c);
      }
      break;
    }
    ++s.pos;
    if (static_cast<unsigned char>(c) < 32) {
      if (!in_comment) paint_error(kErrInvalidCharacter, std::string(1, c));
      continue;
    }
    if (in_comment) continue;
    if (c >= 'A' && c <= 'Z') s.capitals = true;
    add_char(s.text, c);
  }
}

void scan_string() {
  ScanState& s = scan_state();
  char quote = s.buffer[s.pos++];
  s.quote = quote;
  std::string body;
  bool closed = false;
  while (!line_end(s, s.pos)) {
    char c = s.buffer[s.pos++];
    // There is no escape and no doubling: the next quote of the same kind ends the literal, and
    // the other kind is plain text.
    if (c == quote) {
      closed = true;
      break;
    }
    if (static_cast<unsigned char>(c) < 32 && c != '\t') {
      paint_error(kErrInvalidCharacter, std::string(1, c));
      continue;
    }
    add_char(body, c);
  }
  // The length of the body alone, also when the text carries its quotes.
  s.number_type = static_cast<int16_t>(body.size());
  s.text = s.keep_quotes ? std::string(1, quote) + body + (closed ? std::string(1, quote) : "")
                         : body;
  // The errors from here on only report; the scan loop still gives a TOK_LITERAL with this text.
  if (!closed) {
    paint_error(kErrInvalidLiteral, s.text);
    return;
  }
  if (body.empty()) {
    paint_error(kErrInvalidCharacter, s.text);
    return;
  }
  // A closing quote must be followed by a line end, //, a separator or a bracket; "ab"x is
  // reported.
  if (line_end(s, s.pos) || two(s, s.pos, '/', '/')) return;
  char next = s.buffer[s.pos];
  if (next == ' ' || next == '\t' || next == '\r' || next == ',' || next == ';' || bracket(next))
    return;
  paint_error(kErrInvalidCharacter, s.text);
}

bool scan_number(const std::string& word, double& value, int16_t& type) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  int int_digits = 0, decimals = 0;
  bool point = false;
  double v = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    if (c == '.') {
      point = true;
    } else if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      (point ? decimals : int_digits)++;
    } else {
      return false;
    }
  }
  // A lone sign or point has no digit and stays a word.
  if (int_digits + decimals == 0) return false;
  value = negative ? -v : v;
  // Only a minus marks the type as negative: -12.50 gives the mark, 2 integer digits and 2
  // decimals, while +12 goes without it. Counts past 31 are cut to 31.
  type = static_cast<int16_t>(make_type_word(TW_FLOAT, negative, std::min(int_digits, 31),
                                             std::min(decimals, 31)));
  return true;
}

// count, quote, character, the same quote: 30'-'.  A blank as the
// character was split off by the word reader: count and quote, and the
// blank, the quote and a separator are still on the line.
bool scan_repeat_literal(const std::string& word) {
  ScanState& s = scan_state();
  std::size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
  if (digits == 0 || digits >= word.size()) return false;
  char quote = word[digits];
  if (quote != '\'' && quote != '"') return false;
  char fill;
  // 30'-' has 2 digits and 5 characters, so it is whole. 30' ' arrives as 30' because the word
  // reader stopped at the blank; the second branch takes the blank and the quote from the line and
  // moves end_column, which the scan loop has set already.
  if (word.size() == digits + 3 && word[digits + 2] == quote) {
    fill = word[digits + 1];
  } else if (word.size() == digits + 1 && s.pos + 1 < s.buffer.size() &&
             s.buffer[s.pos] == ' ' && s.buffer[s.pos + 1] == quote &&
             (line_end(s, s.pos + 2) || std::string(" \t\r,;").find(s.buffer[s.pos + 2]) !=
                                            std::string::npos)) {
    fill = ' ';
    s.pos += 2;
    s.end_column = static_cast<int>(s.pos);
  } else {
    return false;
  }
  long count = 0;
  // Stopping once the count reaches 100000 keeps it from overflowing on a long row of digits.
  for (std::size_t i = 0; i < digits && count < 100000; ++i) count = count * 10 + (word[i] - '0');
  if (count <= 0) return false;
  if (count >= 300) paint_error(kErrInvalidLiteral, word);
  // Two places are kept free for the quotes, so the quoted text stays within kTokenMax.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count),
                                        kTokenMax - (s.keep_quotes ? 2 : 0));
  s.text = std::string(n, fill);
  if (s.keep_quotes) s.text = std::string(1, quote) + s.text + std::string(1, quote);
  s.quote = quote;
  // This is the count asked for, not the length built: 600'-' gives 511 characters and 600 here.
  s.number_type = static_cast<int16_t>(std::min(count, 32767L));
  return true;
}

// Expects a lower-case word. On a match it overwrites code and the token's values, and word_token
// returns that code; otherwise the state is left as it was.
bool constant_word(const std::string& word) {
  ScanState& s = scan_state();
  auto number = [&](double v) {
    s.code = TOK_NUMBER;
    s.number = v;
    s.number_type = 0x4020;
    return true;
  };
  auto literal = [&](const char *text) {
    s.code = TOK_LITERAL;
    s.quote = '"';
    s.text = s.keep_quotes ? std::string("\"") + text + "\"" : text;
    s.number_type = 1;
    return true;
  };
  if (word == "true") return number(1);
  if (word == "false" || word == "zero" || word == "zeros") return number(0);
  if (word == "space" || word == "spaces") return literal(" ");
  if (word == "yes") return literal("Y");
  if (word == "no") return literal("N");
  return false;
}

}  // namespace kor::paint
