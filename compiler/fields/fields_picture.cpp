// PICTURE operands: a picture read as raw text (so that x(30) and
// 9(5).99 are one word) and scanned by the runtime's picture scanner, or
// an expression that yields the picture at run time.
#include <algorithm>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lex_internal.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/functions.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

constexpr type_word kRounded = 0x8000;
constexpr type_word kKindsCleared = 0x5000;  // float and zoned give way to binary
constexpr int kAlphaLengthMax = 0x07FF;      // an alpha type word's length below the kind bits

// Where the lexer stood before a raw word was read.
struct RawMark {
  std::size_t pos;
  int line_no;
};

RawMark mark_position() { return {lex_cursor.pos, lex_cursor.line_no}; }

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ';' || (c == ',' && !lex_modes.comma_token);
}

// Put the lexer back at the start of the raw word just read, to read it
// again as ordinary tokens.
void rewind_to_word(const RawMark& m) {
  const std::string& b = lex_cursor.buf;
  std::size_t p = lex_cursor.line_no == m.line_no ? std::min(m.pos, b.size()) : 0;
  while (p < b.size() && is_separator(b[p])) p++;
  lex_cursor.pos = p;
  token.state = 0;
}

// The next token read as raw text.  A raw word leaves the state that asks
// for raw text again; the words after it are read as usual.
std::uint32_t raw_token() {
  token.state = TOK_STATE_RAW;
  std::uint32_t c = get_token();
  if (token.state == TOK_STATE_RAW) token.state = 0;
  return c;
}

bool all_of_char(const std::string& t, char c) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [c](char x) { return x == c; });
}

// A raw word that names a field, or a built-in function called with (:
// the picture is an expression.
bool names_expression(const std::string& t) {
  if (all_of_char(t, 'x') || all_of_char(t, 'z')) return false;
  std::size_t cut = std::min(t.find_first_of("(["), kTokenTextMax);
  std::string prefix = t.substr(0, cut);
  if (prefix.empty()) return false;
  if (is_field(prefix)) return true;
  if (cut >= t.size() || t[cut] != '(') return false;
  std::uint32_t code = find_verb(prefix);
  return code && ((code & lex_masks.function) || builtin_by_token(code));
}

// An alpha picture of x characters and x(n) repeats only: its length
// (counted up to one more than a field's largest storage), or -1.
int alpha_run_length(const std::string& t) {
  constexpr long kCap = kFieldStorageMax + 1;
  long n = 0;
  std::size_t i = 0;
  if (t.empty()) return -1;
  while (i < t.size()) {
    if (t[i++] != 'x') return -1;
    long rep = 1;
    if (i < t.size() && t[i] == '(') {
      std::size_t close = t.find(')', i);
      if (close == std::string::npos || close == i + 1) return -1;
      rep = 0;
      for (std::size_t k = i + 1; k < close; ++k) {
        if (t[k] < '0' || t[k] > '9') return -1;
        rep = std::min(rep * 10 + (t[k] - '0'), kCap);
      }
      if (rep == 0) return -1;
      i = close + 1;
    }
    n = std::min(n + rep, kCap);
  }
  return static_cast<int>(n);
}

// The expression form.
int picture_expression(unsigned char *operand) {
  std::uint32_t chain = compile_alpha_chain();
  if (!chain) return -1;
  if (!operand) {
    error_num(139);
    return -1;
  }
  L::put(operand, L::Field{0, 3}, L::operand_expr_bit | chain);
  return 2;
}

}  // namespace

std::uint32_t compile_alpha_chain() {
  ExprType saved = expr_type;
  push_level();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  std::uint32_t chain = cur_level().first;
  bool alpha = expr_type.width > 0;
  pop_level();
  expr_type = saved;
  if (rc != 0 || !alpha || !chain) {
    error_num(51);
    return 0;
  }
  return chain;
}

int parse_picture(unsigned char *operand, type_word *type, bool declaration, std::string *text_out) {
  RawMark mark = mark_position();
  std::uint32_t c = raw_token();
  if (c == VERB_IS) {
    mark = mark_position();
    c = raw_token();
  }
  if (c != TOK_RAW && c != TOK_ALPHA) {
    error_num(42);
    hold_token();  // a word of what follows
    return -1;
  }
  std::string text = token.text;
  if (c == TOK_RAW && names_expression(text)) {
    rewind_to_word(mark);
    return picture_expression(operand);
  }
  Picture pic;
  int r = scan_picture(text, pic);
  type_word t = pic.type;
  if (r < 0 && declaration) {
    // Longer than a display picture: a field takes what its type word
    // can hold; more is storage the field cannot have.
    int n = alpha_run_length(text);
    if (n > kAlphaLengthMax) {
      error_num(79);
      *type = 0;
      return kPicturePlain;
    }
    if (n > 0) {
      r = kPicturePlain;
      t = static_cast<type_word>(n);
    }
  }
  if (r < 0) {
    error_num(42);
    return -1;
  }
  if (tw_numeric(t)) t = static_cast<type_word>((t & ~kKindsCleared) | TW_BINARY);
  if (get_token() == VERB_ROUNDED) {
    if (!tw_numeric(t)) {
      error_num(42);
      return -1;
    }
    t |= kRounded;
  } else {
    hold_token();
  }
  *type = t;
  if (text_out) *text_out = text;
  return r;
}

}  // namespace kor
