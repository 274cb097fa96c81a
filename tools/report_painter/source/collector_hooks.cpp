// The painter's pieces of the expression collector.
#include "tools/report_painter/source/collector_hooks.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/base/verb_codes.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;

// Gives the paint kit's expression collector its functions for adding a word, reading a built-in
// function's arguments and reading the clauses of an input. install_collector_pieces enters them
// in the kit's hook table, through which the collector reaches them. They share the kit's scan and
// expression state: tokens are read one ahead, and one that belongs to the caller is pushed back.
// The clauses of the latest input stay in this record, which last_input_clauses hands out, until
// the next input is parsed.
InputClauses input_clauses;

// Argument kinds that size the result (either sign), and those after
// which the result takes the collected size.
bool sizing_kind(int kind) {
  // The sign plays no part in sizing; it tells painter_func_args whether the kind is used up by
  // one argument.
  int k = std::abs(kind);
  return k == 3 || k == 4 || k == 5;
}
bool result_kind(int kind) {
  int k = std::abs(kind);
  return k == 3 || k == 5;
}

struct Collected {
  int sized = 0, digits = 0, decimals = 0, alpha = 0;
  char letter = 'N';
  // Keeps the largest of each measure on its own: arguments of 5 digits with 2 decimals and 3
  // digits with 4 decimals give 5 digits and 4 decimals. The letter is the last one that is not
  // 'N'.
  void take(const paint::ExprState& e) {
    if (sized++ == 0) {
      digits = e.int_digits;
      decimals = e.decimals;
      alpha = e.alpha_length;
    } else {
      digits = std::max(digits, e.int_digits);
      decimals = std::max(decimals, e.decimals);
      alpha = std::max(alpha, e.alpha_length);
    }
    if (e.letter != 'N') letter = e.letter;
  }
  type_word result() const {
    if (digits == 0 && decimals == 0) return static_cast<type_word>(std::min(alpha, 0x7fff));
    // Eighteen digits in all, the integer part served first: 15 digits and 6 decimals become d =
    // 15 and dec = 3, so the word is 0x41e3 before the sign bit.
    int d = std::min(digits, 18), dec = std::min(decimals, 18 - d);
    type_word t = static_cast<type_word>(0x4000 | d << 5 | dec);
    if (letter != 'D' && letter != 'T') t |= TW_SIGNED;
    return t;
  }
};

// A statement word also ends the list, so an unclosed parenthesis does not swallow the next
// statement.
bool ends_arguments(uint32_t code) {
  return code == VERB_OP_RPAREN || code == paint::TOK_END || is_statement_word(code);
}

// A quoted text after an optional "is"; "" when none follows.
std::string quoted_text() {
  uint32_t code = scan_paint_token();
  if (code == VERB_IS) code = scan_paint_token();
  if (code == paint::TOK_LITERAL) return paint::scan_state().text;
  // Only the last token goes back; an "is" read before it stays consumed.
  paint::push_back_token();
  return "";
}

// The input's value as its first type word says (a number without one).
void take_input_type(const InputClauses& in) {
  paint::ExprState& e = paint::expr_state();
  // A string counts as alpha within the expression, while the clauses record keeps its 'S'.
  e.letter = in.letter ? (in.letter == 'S' ? 'A' : in.letter) : 'N';
  if (in.is_signed) e.sign = TW_SIGNED;
  // A size already in the expression state stays if it is larger; otherwise the value gets at
  // least one character or digit.
  if (e.letter == 'A')
    e.alpha_length = std::max(e.alpha_length, 1);
  else
    e.int_digits = std::max(e.int_digits, 1);
}

}  // namespace

const InputClauses& last_input_clauses() { return input_clauses; }

void painter_func_args(paint::FunctionRow& row) {
  paint::ExprState& e = paint::expr_state();
  paint::ScanState& s = paint::scan_state();
  // Kept now, because the scans below move the shared state on to later tokens.
  uint32_t function = s.code;
  // Without a parenthesis there are no arguments, and the row keeps its result as it was.
  if (scan_paint_token() != VERB_OP_LPAREN) {
    paint::push_back_token();
    return;
  }
  paint::add_expr_word("(", false);
  uint32_t code = scan_paint_token();
  if (function == VERB_COUNT && code == VERB_OP_MUL) {
    paint::add_expr_word(s.text, true);
    code = scan_paint_token();
  }
  if (code == VERB_DISTINCT) {
    paint::add_expr_word(s.text, true);
    code = scan_paint_token();
  }
  int kind_index = 0;
  // Past the fourth kind this yields 0, which neither sizes the result nor moves the index.
  auto kind = [&] { return kind_index < 4 ? row.kinds[kind_index] : 0; };
  Collected c;
  while (!ends_arguments(code)) {
    // The token was read only to test for the end of the list; expr_item has to read it again as
    // the start of the argument.
    paint::push_back_token();
    // Cleared for each argument, so that take() sees this argument's size alone.
    e.int_digits = e.decimals = e.alpha_length = 0;
    e.letter = 'N';
    paint::expr_item();
    if (sizing_kind(kind())) c.take(e);
    // A positive kind serves one argument; zero or a negative one stays for all that follow. With
    // kinds 3 and -4, the first argument is taken under 3 and every later one under -4.
    if (kind() > 0) ++kind_index;
    code = scan_paint_token();
  }
  if (code == VERB_OP_RPAREN)
    paint::add_expr_word(s.text, true);
  else
    paint::push_back_token();
  // The kind the index has now reached decides, not that of the last argument. With kinds 4 and 3,
  // one argument is sized under 4, the index moves to 3, and the result takes the size. A count
  // keeps the result its row came with.
  if (function != VERB_COUNT && c.sized > 0 && result_kind(kind())) {
    row.result = c.result();
    row.letter = c.letter;
  }
}


int parse_type_clause() {
  // Starts afresh, so that nothing said for an earlier input carries over.
  input_clauses = InputClauses{};
  struct TypeWord {
    uint32_t token;
    char letter;
    bool is_signed;
  };
  static constexpr TypeWord kTypeWords[] = {
      {VERB_ALPHA, 'A', false}, {VERB_DATE, 'D', false},  {VERB_MONEY, '1', true},
      {VERB_NUMBER, 'N', true}, {VERB_TIME, 'T', false},  {VERB_STRING, 'S', false}};
  paint::ScanState& s = paint::scan_state();
  for (;;) {
    uint32_t code = scan_paint_token();
    const TypeWord *type = nullptr;
    for (const TypeWord& t : kTypeWords)
      if (code == t.token) type = &t;
    if (type) {
      paint::clear_token_flags();
      // Later type words are read but change nothing: "alpha number" stays 'A' and unsigned.
      if (input_clauses.letter == 0) {
        input_clauses.letter = type->letter;
        input_clauses.is_signed = type->is_signed;
      }
    } else if (code == VERB_LOWER_CASE) {
      input_clauses.lower_case = true;
    } else if (code == VERB_UPPER_CASE) {
      input_clauses.upper_case = true;
    } else if (code == VERB_JUSTIFY) {
      if (scan_paint_token() == paint::TOK_NUMBER)
        input_clauses.justify_width = static_cast<int>(s.number);
      else
        paint::push_back_token();
    } else if (code == VERB_HELP) {
      input_clauses.help = quoted_text();
    } else {
      // A prompt is the last clause read, so whatever follows its text is left to the caller. A
      // token that is no clause at all goes back and ends the clauses too.
      if (code == VERB_PROMPT)
        input_clauses.prompt = quoted_text();
      else
        paint::push_back_token();
      take_input_type(input_clauses);
      return 0;
    }
  }
}

void painter_expr_word(const std::string& word, bool blank) {
  paint::add_expr_text(blank ? word + " " : word);
}

void install_collector_pieces() {
  paint::KitHooks& k = paint::kit_hooks();
  k.add_expr_word = painter_expr_word;
  k.expr_func_args = painter_func_args;
  k.parse_type_clause = parse_type_clause;
}

}  // namespace kor::rpaint
