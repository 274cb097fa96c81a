// The expression collector: operands, operators, sets, fields and
// built-in functions read through the paint scanner into the expression
// state.
#include <algorithm>

#include "runtime/base/verbs.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"

namespace kor::paint {

// One state serves the whole process. Code that scans an expression inside another must save and
// restore what the outer one still needs, as scan_subscript and expr_function do.
ExprState& expr_state() {
  static ExprState e;
  return e;
}

namespace {

bool is_token(uint32_t code, uint32_t verb) { return code == verb; }

// "in" is an operator only when the caller of scan_expr allowed it; otherwise it ends the
// expression and is left for the caller.
bool is_operator(uint32_t code, bool in_allowed) {
  switch (code) {
    case VERB_OP_DIV: case VERB_OP_EQ: case VERB_OP_GT: case VERB_OP_GE: case VERB_OP_LT:
    case VERB_OP_LE: case VERB_OP_SUB: case VERB_OP_MUL: case VERB_OP_NE: case VERB_OP_ADD:
    case VERB_OP_MOD: case VERB_BETWEEN: case VERB_AND: case VERB_OR:
      return true;
    default:
      return in_allowed && code == VERB_IN;
  }
}

bool is_statement(uint32_t code) {
  return (code & TOK_PUSH_BACK) == 0 && has_class(code, scan_settings().statement_class);
}

// The type of a single value raises the running sizes.
void raise_sizes(ExprState& e, type_word t) {
  // Digits and decimals rise separately: 123.4 and 1.2345 together give 3 and 4. A type that is
  // not numeric is its own length, so 0x0014 stands for 20 characters.
  if (tw_numeric(t)) {
    e.int_digits = std::max(e.int_digits, tw_int_digits(t));
    e.decimals = std::max(e.decimals, tw_decimals(t));
  } else {
    e.alpha_length = std::max(e.alpha_length, static_cast<int>(t));
  }
}

}  // namespace

void add_expr_word(const std::string& word, bool blank) {
  // A hook takes over completely: neither the text nor the running length is touched here.
  if (kit_hooks().add_expr_word) {
    kit_hooks().add_expr_word(word, blank);
    return;
  }
  ExprState& e = expr_state();
  int n = static_cast<int>(word.size()) + 1;
  // The length grows even when the word is dropped, so the text ends at a whole token instead of
  // going on after a gap. At 505 a word of five still fits (511); a word of three is then dropped
  // and the length becomes 515, which shuts out what follows until scan_expr sets the length anew.
  if (e.text_length + n <= static_cast<int>(kExprTextMax)) {
    e.text += word;
    if (blank) e.text += ' ';
  }
  e.text_length += n;
}

void add_expr_text(const std::string& text) {
  ExprState& e = expr_state();
  int n = static_cast<int>(text.size());
  if (e.text_length + n <= static_cast<int>(kExprTextMax)) e.text += text;
  e.text_length += n;
}

int scan_expr(int flag) {
  ExprState& e = expr_state();
  e.in_allowed = flag == 0;
  e.terms = e.constants = e.literal = 0;
  e.names = 0;
  e.stop = false;
  e.alpha_length = e.decimals = e.int_digits = 0;
  e.sign = 0;
  // Text already present is kept as a prefix and counted. The lookup flags, last constant and last
  // literal text are not reset, so last_constant means something only when constants is above 0.
  e.text_length = static_cast<int>(e.text.size());
  e.letter = 'N';
  return expr_item();
}

int expr_item() {
  // Operand and operator call each other to the right without precedence, which is enough for
  // collecting sizes: "a + b * 2" is a, then + with the item "b * 2", and counts five terms.
  if (expr_operand()) return 1;
  return expr_operator();
}

int expr_operand() {
  ExprState& e = expr_state();
  ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  // An end here is no error; terms stays 0, which is how coord_part notices a missing part.
  if (code == TOK_END) return 0;
  add_expr_word(s.text, !(is_token(code, VERB_OP_LPAREN) || is_token(code, VERB_OP_RBRACKET)));
  switch (code) {
    case TOK_NUMBER:
      ++e.terms;
      ++e.constants;
      e.last_constant = s.number;
      raise_sizes(e, static_cast<type_word>(s.number_type));
      return 0;
    case TOK_LITERAL:
    case TOK_REPEAT:
      e.literal = code == TOK_REPEAT ? 2 : 1;
      e.alpha_length = std::max<int>(e.alpha_length, s.number_type);
      e.letter = 'A';
      e.literal_text = s.text;
      e.literal_quote = s.quote;
      return 0;
    case TOK_WORD:
      ++e.terms;
      ++e.names;
      expr_field();
      return 0;
    case TOK_DEFINED:
      ++e.terms;
      ++e.names;
      // A defined name that is also a field is sized as the field. Otherwise its argument list is
      // skipped and adds no sizes.
      if (lookup_field(s.text).found)
        expr_field();
      else
        skip_argument_list();
      return 0;
    default:
      break;
  }
  // Parentheses, braces, signs and functions count as terms too, so "(5)" has two terms and is not
  // taken for a lone constant.
  ++e.terms;
  // A word that is in both the function and the statement class is not read as a function.
  if (has_class(code, scan_settings().function_class) && !is_statement(code)) {
    ++e.names;
    expr_function(code);
    return 0;
  }
  if (code == VERB_OP_LPAREN) {
    if (expr_item()) return 1;
    if (scan_paint_token() != VERB_OP_RPAREN) {
      paint_error(kErrInvalidOperator, s.text);
      return 1;
    }
    add_expr_text(") ");
    return 0;
  }
  if (code == VERB_OP_LBRACE) {
    expr_set();
    if (scan_paint_token() != VERB_OP_RBRACE) {
      paint_error(kErrInvalidOperator, s.text);
      return 1;
    }
    add_expr_text("} ");
    return 0;
  }
  if (code == VERB_OP_SUB) {
    e.sign = TW_SIGNED;
    return expr_item();
  }
  if (code == VERB_NOT) return expr_item();
  if (code == VERB_INPUT && kit_hooks().parse_type_clause) {
    kit_hooks().parse_type_clause();  // the clauses of "input" (the report painter's)
    return 0;
  }
  e.int_digits = std::max(e.int_digits, 1);
  return 0;
}

int expr_operator() {
  ExprState& e = expr_state();
  ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (code == VERB_NOT) {
    add_expr_text("not ");
    code = scan_paint_token();
  }
  if (!is_operator(code, e.in_allowed)) {
    // The token that ends the expression goes back, because the caller tests it next, for instance
    // for a closing parenthesis or bracket.
    push_back_token();
    return 0;
  }
  ++e.terms;
  add_expr_text(s.text + " ");
  return expr_item();
}

int expr_set() {
  for (int guard = 0; guard < 100000; ++guard) {
    // Only a look ahead: the token goes back so that expr_operand can read it, or so that the
    // caller can check the closing brace.
    uint32_t code = scan_paint_token();
    push_back_token();
    if (code == VERB_OP_RBRACE || code == TOK_END || is_statement(code)) break;
    if (expr_operand()) return 1;
  }
  return 0;
}

void expr_field() {
  ExprState& e = expr_state();
  // The name is taken from the scanner's current text, so the lookup must come before the
  // subscript, which reads further tokens.
  FieldType f = lookup_field(scan_state().text);
  e.statement_flags |= f.flags & (SF_DEFINED_IN_CODE | SF_UNKNOWN_NAME);
  e.letter = f.letter;
  raise_sizes(e, f.type);
  if (tw_numeric(f.type) && tw_signed(f.type)) e.sign = TW_SIGNED;
  parse_field_subscript();
}

void expr_function(uint32_t token) {
  ExprState& e = expr_state();
  FunctionRow& row = function_row(token);
  // Reading the arguments overwrites the sizes and the letter, so those of the expression so far
  // are set aside and then raised by the result alone. The counts of terms, constants and names do
  // keep what the arguments added.
  int int_digits = e.int_digits, decimals = e.decimals, alpha = e.alpha_length;
  char letter = e.letter;
  if (kit_hooks().expr_func_args)
    kit_hooks().expr_func_args(row);
  else
    expr_func_args(row);
  e.int_digits = int_digits;
  e.decimals = decimals;
  e.alpha_length = alpha;
  e.letter = letter;
  // The row is read after the arguments, since they may have changed its result. A numeric result
  // leaves the letter alone, so an expression already marked 'A' stays 'A'.
  raise_sizes(e, row.result);
  if (row.letter != 'N') e.letter = row.letter;
}

void expr_func_args(FunctionRow& row) {
  ExprState& e = expr_state();
  ScanState& s = scan_state();
  if (scan_paint_token() != VERB_OP_LPAREN) {
    push_back_token();
    return;
  }
  add_expr_text("(");
  uint32_t code = scan_paint_token();
  if (code == VERB_OP_RPAREN) {
    add_expr_text(")");
    return;
  }
  int kind_index = 0, sized = 0;
  int run_int = 0, run_dec = 0, run_alpha = 0;
  char run_letter = 'N';
  auto kind = [&] { return kind_index < 4 ? row.kinds[kind_index] : 0; };
  for (int guard = 0; guard < 10000; ++guard) {
    // Gives back the token read ahead, at first the one after "(" and later the one after the
    // previous argument, so that expr_item starts with it.
    push_back_token();
    e.int_digits = e.decimals = e.alpha_length = 0;
    e.letter = 'N';
    expr_item();
    if (kind() == 3 || kind() == -3) {
      // The first sizing argument sets the run and later ones raise it: 123.4 and 1.25 end as 3
      // digits and 2 decimals.
      if (sized++ == 0) {
        run_int = e.int_digits;
        run_dec = e.decimals;
        run_alpha = e.alpha_length;
        run_letter = e.letter;
      } else {
        run_int = std::max(run_int, e.int_digits);
        run_dec = std::max(run_dec, e.decimals);
        run_alpha = std::max(run_alpha, e.alpha_length);
        if (e.letter != 'N') run_letter = e.letter;
      }
    }
    // Only a positive kind moves on. A negative one stays in force for the arguments that follow,
    // and a 0 stays as well.
    if (kind() > 0) ++kind_index;
    code = scan_paint_token();
    if (code == VERB_OP_RPAREN || code == TOK_END || is_statement(code)) break;
  }
  if (code != TOK_END) add_expr_text(s.text);
  // The result is left as it was when no argument sized it, or when the kind in force after the
  // last argument is not a sizing one.
  if (sized == 0 || (kind() != 3 && kind() != -3)) return;
  if (run_int || run_dec) {
    // Digits and decimals share 18 places and the digits come first: 15 and 6 become 15 and 3, and
    // 20 digits leave no decimals. Any numeric size outweighs the alpha length.
    run_dec = std::min(run_dec, std::max(0, 18 - run_int));
    row.result = make_type_word(TW_FLOAT, false, std::min(run_int, 31), run_dec);
  } else {
    row.result = static_cast<type_word>(std::min(run_alpha, 0x7fff));
  }
  row.letter = run_letter;
}

}  // namespace kor::paint
