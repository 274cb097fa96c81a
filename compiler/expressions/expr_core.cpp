// The operator-precedence parser of expressions and conditions: operands,
// operators, the operator stack, NOT inversion, comparison codes and the
// end of an expression.
#include <algorithm>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "compiler/expressions/expr_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/functions.h"
#include "runtime/optab/layout.h"

namespace kor {

ExprType expr_type;
AggregateState aggregate_state;
ExprHooks expr_hooks;
ExprDialect expr_dialect;

namespace {

namespace L = optab;

struct Priority {
  std::uint32_t token;
  int priority;
};

// Binding strength: a smaller number binds tighter.
const Priority kPriorities[] = {
    {VERB_OP_LPAREN, 1}, {kTokUnaryMinus, 2}, {VERB_OP_MUL, 3},   {VERB_OP_DIV, 3},
    {VERB_OP_MOD, 3},    {VERB_OP_ADD, 4},    {VERB_OP_SUB, 4},   {VERB_OP_EQ, 5},
    {VERB_OP_GT, 5},     {VERB_OP_LT, 5},     {VERB_OP_NE, 5},    {VERB_OP_LE, 5},
    {VERB_OP_GE, 5},     {VERB_LIKE, 5},      {VERB_BETWEEN, 5},  {kTokBetweenAnd, 5},
    {VERB_IN, 5},        {kTokSetSep, 6},     {VERB_NOT, 7},      {VERB_AND, 8},
    {VERB_OR, 9},        {VERB_OP_RPAREN, 10}, {kTokEnd, 9999},
};

// Larger than every listed priority; pushop refuses a token that has it with error 22.
constexpr int kNoPriority = 0xFFFF;

bool is_arith(std::uint32_t c) {
  return c == VERB_OP_MUL || c == VERB_OP_DIV || c == VERB_OP_MOD || c == VERB_OP_ADD ||
         c == VERB_OP_SUB;
}

bool is_compare(std::uint32_t c) {
  return c == VERB_OP_EQ || c == VERB_OP_GT || c == VERB_OP_GE || c == VERB_OP_LT ||
         c == VERB_OP_LE || c == VERB_OP_NE;
}

std::uint16_t compare_base(std::uint32_t c) {
  switch (c) {
    case VERB_OP_EQ: return L::op_compare::EQ;
    case VERB_OP_GT: return L::op_compare::GT;
    case VERB_OP_GE: return L::op_compare::GE;
    case VERB_OP_LT: return L::op_compare::LT;
    case VERB_OP_LE: return L::op_compare::LE;
    default: return L::op_compare::NE;
  }
}

// Alpha operands raise only the width and numeric ones only digits and decimals, so both being set
// means text and numbers met in one expression.
bool is_mixed() { return expr_type.width > 0 && (expr_type.digits || expr_type.decimals); }
bool is_numeric_value() { return expr_type.width == 0 && (expr_type.digits || expr_type.decimals); }

// A truth value counts as a number of one integer digit, which clears any alpha width left by the
// operands compared.
void truth_type() { expr_type = ExprType{0, 1, 0, 'N'}; }

void emit_compare(std::uint16_t code) { expr_output().compare(compare_code(code)); }

void emit_logical(int opcode) { expr_output().logical(opcode); }

bool inverted() { return (cur_level().flags & kLvInverted) != 0; }

// A word that names a screen mode, with its value.
bool mode_word(std::uint32_t code, std::int32_t& value) {
  if (code <= TOK_RAW || code == TOK_EOF) {
    if (code != TOK_NAME) return false;
  }
  if (expr_dialect.runner) return false;
  if (expr_hooks.mode_value) return expr_hooks.mode_value(code, token.text, value);
  if (code == VERB_SHOW) {
    value = -1;
    return true;
  }
  return false;
}

bool is_function_word(std::uint32_t code) {
  if (code <= TOK_RAW || code == TOK_EOF) return false;
  return (code & lex_masks.function) || builtin_by_token(code);
}

// The field operand named by the current token.
int field_operand(const std::string& name) {
  if (expr_hooks.field_operand) return expr_hooks.field_operand(name);
  diag.lookup_name = name;
  return stmt_error(16);
}

// The parenthesis stays on the operator stack as a barrier until its partner arrives. parse_rest
// holds the first token that is no operator, so the closing parenthesis is read here. pf is passed
// by value: a comparison inside does not count as one in the outer conjunct.
int paren_operand(unsigned pf) {
  if (pushop(VERB_OP_LPAREN)) return -1;
  if (parse_operand(pf) || parse_rest(pf)) return -1;
  std::uint32_t code = get_token();
  if (code == VERB_OP_RPAREN) return pushop(VERB_OP_RPAREN);
  if (is_end_word(code)) {
    // left open: the end of the expression reports it
    hold_token();
    return 0;
  }
  return expr_error(22);
}

int minus_operand(unsigned pf) {
  std::uint32_t code = get_token();
  if (code == TOK_NUMBER) {
    // A minus directly before a number becomes part of the literal, so -5 is one signed literal
    // without a negate operation.
    emit_number_literal(-token.value, static_cast<type_word>(token.lit_type | TW_SIGNED));
    return 0;
  }
  hold_token();
  if (pushop(kTokUnaryMinus)) return -1;
  return parse_operand(pf | kPfMinus);
}

// No operation exists for NOT. While kLvInverted is on, comparisons get inverted codes and AND and
// OR change places, so NOT (a = 1 AND b = 2) compiles as a <> 1 OR b <> 2. The push comes before
// the toggle because it may put out waiting operators, which belong to the old sense.
int not_operand(unsigned pf) {
  cur_level().flags |= kLvNeedCond | kLvTruth;
  if (pushop(VERB_NOT)) return -1;
  toggle_level_flag(kLvInverted);
  return parse_operand(pf & ~kPfMinus);
}

int operand_body(unsigned pf);

// EXISTS, ANY, SOME or ALL: the level waits for a sub-query, which the
// next operand (perhaps in parentheses) must be.
int quantified_operand(std::uint32_t code, unsigned pf) {
  EmitLevel& l = cur_level();
  if (l.flags & kLvWantSelect) return stmt_error(41);
  if (code == VERB_EXISTS && (pf & kPfCompared))
    return stmt_error_text("EXISTS is not a relational operand");
  l.flags |= code == VERB_EXISTS ? kLvWantExists : code == VERB_ALL ? kLvWantAll : kLvWantAny;
  // Reads on with the same flags, so the sub-query may stand in parentheses. If the operand was
  // something else, the bits set here are still on and after_operand rejects it.
  return operand_body(pf);
}

// The runners' own operands: 1 when the token is none of them.
int runner_operand(std::uint32_t code, unsigned pf) {
  if (code <= TOK_RAW && code != TOK_NAME) return 1;
  if (expr_hooks.host_operand) {
    bool taken = false;
    int rc = expr_hooks.host_operand(code, &taken);
    if (taken) return rc;
  }
  if (code == VERB_EXISTS || code == VERB_ANY || code == VERB_ALL)
    return quantified_operand(code, pf);
  if (code == VERB_INPUT && expr_hooks.input_operand) return expr_hooks.input_operand();
  return 1;
}

int operand_body(unsigned pf) {
  std::uint32_t code = get_token();
  // After IN the operand must be a set; its first token is given back for parse_set to read.
  if (cur_level().flags & kLvSetNext) {
    hold_token();
    return parse_set();
  }
  if (expr_dialect.runner && code != TOK_EOF) {
    int rc = runner_operand(code, pf);
    if (rc != 1) return rc;
  }
  if (code != TOK_EOF && (code & lex_masks.function) && builtin_constant(code)) return 0;
  std::int32_t mode = 0;
  switch (code) {
    case TOK_ALPHA:
      emit_alpha_literal(token.text,
                         !expr_dialect.runner && (token.state & TOK_TRANSLATABLE) != 0);
      return 0;
    case TOK_NUMBER:
      emit_number_literal(token.value, token.lit_type);
      return 0;
    case TOK_DATE:
      emit_datetime_literal(static_cast<std::uint32_t>(token.value), TW_DATE, TL_DATE);
      return 0;
    case TOK_TIME:
      emit_datetime_literal(static_cast<std::uint32_t>(token.value), TW_SECONDS, TL_TIME);
      return 0;
    default:
      break;
  }
  // Modes are tried before functions and fields, so a name the hook accepts as a mode never
  // reaches field_operand.
  if (mode_word(code, mode)) {
    emit_mode_value(mode);
    return 0;
  }
  if (code == VERB_IF_THEN_ELSE && !expr_dialect.runner) return compile_if_then_else();
  if (is_function_word(code)) return compile_function(code);
  switch (code) {
    // The minus flag is dropped inside the parentheses, but the parse_operand that set it still
    // checks the finished value, so a negated alpha value in parentheses gives error 23.
    case VERB_OP_LPAREN: return paren_operand(pf & ~kPfMinus);
    case VERB_OP_SUB: return minus_operand(pf);
    case VERB_NOT: return not_operand(pf);
    case VERB_OP_LBRACE: return put_datetime_literal();
    case TOK_NAME: return field_operand(token.text);
    default: break;
  }
  if (code == VERB_SELECT && expr_hooks.subquery_operand) return expr_hooks.subquery_operand();
  return stmt_error(13);
}

}  // namespace

// Skips only to the next clause, where stmt_error gives up the whole statement. Both return -1,
// which callers pass straight up without reporting again.
int expr_error(int n) {
  error_num(n);
  skip_to_clause();
  return -1;
}

int stmt_error(int n) {
  error_num(n);
  skip_statement();
  return -1;
}

int stmt_error_text(const char *text) {
  error_str_token(text);
  skip_statement();
  return -1;
}

bool is_end_word(std::uint32_t code) {
  return code == TOK_EOF || is_statement(code) || (code & lex_masks.clause) != 0;
}

int op_priority(std::uint32_t t) {
  for (const Priority& p : kPriorities)
    if (p.token == t) return p.priority;
  return kNoPriority;
}

std::uint16_t compare_code(std::uint16_t code) {
  unsigned f = cur_level().flags;
  // Inversion flips the three bits of 0x7000, keeps the low three and clears the others: 0x1001
  // becomes 0x6001. It must come first, or the mask would disturb the order and if_then_else marks
  // added below.
  if (f & kLvInverted) code = static_cast<std::uint16_t>((~code & 0x7000) | (code & 7));
  if (f & kLvCollate) code = static_cast<std::uint16_t>(code + L::op_compare::collate);
  if (f & kLvAscii) code = static_cast<std::uint16_t>(code + L::op_compare::ascii);
  if (f & kLvIfElse) code = static_cast<std::uint16_t>(code + L::op_compare::in_if_else);
  return code;
}

// Puts out every waiting operator that binds as tightly as t or tighter, then stacks t. In a + b *
// c the * goes on top of + and comes out first; in a - b - c the second minus puts out the first,
// which groups from the left. Operators below op_base belong to outer levels and are not touched.
int pushop(std::uint32_t t) {
  int priority = op_priority(t);
  if (priority == kNoPriority) return stmt_error(22);
  int base = cur_level().op_base;
  if (t != VERB_OP_LPAREN) {
    while (op_stack.top > base) {
      std::uint32_t top = op_stack.items[op_stack.top];
      if (priority < op_priority(top)) break;
      // With priority 1 an opening parenthesis never passes the test above as a looser operator,
      // so it is met here. Only a closing one removes it; anything else stops and is stacked on
      // top.
      if (top == VERB_OP_LPAREN) {
        if (t == VERB_OP_RPAREN) {
          op_stack.top--;
          return 0;
        }
        break;
      }
      op_stack.top--;
      putop(top, t);
    }
    // The closing parenthesis ran down to the level's base without meeting an opening one.
    if (t == VERB_OP_RPAREN) return stmt_error(21);
    // The end token is never stacked. An unclosed parenthesis stays behind for end_expr to find.
    if (t == kTokEnd) return 0;
  }
  if (op_stack.top + 1 >= kOperatorMax) return stmt_error(26);
  op_stack.items[++op_stack.top] = t;
  return 0;
}

// Emits the operation of an operator leaving the stack; its operands are already out, which gives
// postfix order. causer is the token that pushed it out and matters only for IN.
void putop(std::uint32_t top, std::uint32_t causer) {
  switch (top) {
    case VERB_OP_MUL: expr_output().arith(L::op::MUL); return;
    case VERB_OP_DIV: expr_output().arith(L::op::DIV); return;
    case VERB_OP_ADD: expr_output().arith(L::op::ADD); return;
    case VERB_OP_SUB: expr_output().arith(L::op::SUB); return;
    case VERB_OP_MOD: expr_output().arith(L::op::REM); return;
    case kTokUnaryMinus: expr_output().arith(L::op::NEG); return;
    case VERB_BETWEEN: emit_compare(L::op_compare::BETWEEN_LOW); return;
    // x BETWEEN 1 AND 5 comes out as x, 1, BETWEEN_LOW, 5, LE, AND: the low test was put out when
    // this token was pushed. Under NOT the joining AND becomes OR.
    case kTokBetweenAnd:
      emit_compare(L::op_compare::LE);
      emit_logical(inverted() ? L::op::OR : L::op::AND);
      return;
    case VERB_AND: emit_logical(inverted() ? L::op::OR : L::op::AND); return;
    case VERB_OR:
    case kTokSetSep: emit_logical(inverted() ? L::op::AND : L::op::OR); return;
    case VERB_IN:
      // A separator pushing out IN means that more members follow, so the comparison is marked
      // in_list; otherwise it is a plain EQ.
      emit_compare(causer == kTokSetSep ? L::op_compare::EQ | L::op_compare::in_list
                                        : L::op_compare::EQ);
      return;
    case VERB_LIKE: emit_compare(L::op_compare::LIKE); return;
    // Ends the reach of this NOT by switching the sense back; nothing is emitted.
    case VERB_NOT: toggle_level_flag(kLvInverted); return;
    default: break;
  }
  if (is_compare(top)) {
    emit_compare(compare_base(top));
    return;
  }
  fatal_str("Internal compiler error in putop", "");
}

// Each maximum is kept separately: operands of 5 digits and no decimals, and of 2 digits and 3
// decimals, give 5 digits and 3 decimals. The last letter other than 'N' wins.
void fold_type(type_word t, char letter) {
  if (tw_numeric(t)) {
    expr_type.digits = std::max(expr_type.digits, tw_int_digits(t));
    expr_type.decimals = std::max(expr_type.decimals, tw_decimals(t));
  } else {
    expr_type.width = std::max(expr_type.width, tw_alpha_len(t));
  }
  if (letter && letter != 'N') expr_type.letter = letter;
}

int after_operand(unsigned pf) {
  unsigned f = cur_level().flags;
  if (f & kLvWantSelect) return stmt_error_text("SELECT statement expected");
  // A sub-query may be compared but not calculated with. BETWEEN and LIKE also set kLvArith, so
  // they refuse one too, while a plain comparison clears the flag.
  if ((f & (kLvSubquery | kLvArith)) == (kLvSubquery | kLvArith))
    return stmt_error_text("Illegal use of SELECT statement");
  if (is_mixed() || (expr_type.width > 0 && (pf & kPfMinus))) return expr_error(23);
  return 0;
}

int parse_operand(unsigned pf) {
  if (operand_body(pf)) return -1;
  return after_operand(pf);
}

// Turns a bare numeric value into a test against 0. Pushing the comparison first puts out waiting
// arithmetic, so a + b becomes a, b, ADD, 0 with the comparison still on the stack. An alpha value
// has no such test and gives error 22.
int make_condition() {
  if (expr_type.width > 0) return expr_error(22);
  if (pushop(VERB_OP_NE)) return -1;
  emit_number_literal(0, 0x4020);
  EmitLevel& l = cur_level();
  l.flags = (l.flags | kLvTruth) & ~kLvNeedCond;
  truth_type();
  return 0;
}

// Reads operator and operand in turn until a token that is no operator, which is held for the
// caller. pf lasts across the loop and remembers a comparison in the current conjunct; opf adds an
// order word for the operator being read only.
int parse_rest(unsigned pf) {
  for (;;) {
    EmitLevel& l = cur_level();
    std::uint32_t code = get_token();
    bool after_not = false;
    unsigned opf = pf;
    if (code == VERB_NOT) {
      if (pushop(VERB_NOT)) return -1;
      toggle_level_flag(kLvInverted);
      after_not = true;
      code = get_token();
    }
    if (code == VERB_COLLATE || code == VERB_ASCII) {
      if (after_not || (pf & (kPfOrder | kPfCompared | kPfPlain))) return expr_error(22);
      l.flags |= code == VERB_COLLATE ? kLvCollate : kLvAscii;
      opf |= kPfOrder;
      code = get_token();
    }
    std::uint32_t push = code;
    bool logical = false;
    if (is_arith(code)) {
      if (expr_type.width > 0) return expr_error(23);
      if (after_not) return expr_error(22);
      if (opf & kPfOrder) return expr_error(21);
      l.flags |= kLvArith;
      // A quotient is given at least 4 decimals in the running type, even when both operands are
      // whole numbers.
      if (code == VERB_OP_DIV) expr_type.decimals = std::max(expr_type.decimals, 4);
    } else if (is_compare(code) || code == VERB_BETWEEN) {
      if (opf & (kPfPlain | kPfCompared)) return expr_error(22);
      l.flags &= ~kLvNeedCond;
      l.flags |= kLvTruth;
      if (code == VERB_BETWEEN)
        l.flags |= kLvBetween | kLvArith;
      else
        l.flags &= ~kLvArith;
      pf |= kPfCompared;
    } else if (code == VERB_AND && (l.flags & kLvBetween)) {
      if (after_not) return expr_error(22);
      // In a BETWEEN 1 AND 5 AND b = 2 the first AND lands here and clears kLvBetween, so the
      // second is taken as the logical one.
      push = kTokBetweenAnd;
      l.flags &= ~kLvBetween;
    } else if (code == VERB_AND || code == VERB_OR) {
      if (opf & kPfPlain) return expr_error(22);
      if (is_mixed()) return expr_error(23);
      if (after_not) return expr_error(22);
      if (opf & kPfOrder) return expr_error(21);
      // The conjunct just ended was a bare value, so it is made a condition before the logical
      // operator is pushed.
      if (((l.flags & kLvNeedCond) || !(l.flags & kLvTruth)) && make_condition()) return -1;
      // Each conjunct starts with a clean type; otherwise an alpha comparison followed by a
      // numeric one would be refused as mixed.
      expr_type = ExprType();
      l.flags |= kLvNeedCond | kLvTruth;
      l.flags &= ~(kLvSubquery | kLvArith);
      pf &= ~kPfCompared;
      logical = true;
    } else if (code == VERB_IN) {
      if (opf & (kPfPlain | kPfCompared)) return expr_error(22);
      l.flags &= ~kLvNeedCond;
      l.flags |= kLvSetNext | kLvTruth;
      // Zero skips the push below, and kLvSetNext sends the next operand to parse_set.
      push = 0;
    } else if (code == VERB_LIKE) {
      if (is_numeric_value()) return expr_error(23);
      if (opf & (kPfPlain | kPfCompared)) return expr_error(22);
      if (opf & kPfOrder) return expr_error(21);
      l.flags &= ~kLvNeedCond;
      l.flags |= kLvArith | kLvTruth;
      pf |= kPfCompared;
    } else {
      if (after_not) return expr_error(22);
      if (opf & kPfOrder) return expr_error(21);
      // A completed condition reports the type of its truth value, not that of the operands
      // compared.
      if ((l.flags & (kLvNeedCond | kLvTruth)) == kLvTruth) truth_type();
      hold_token();
      return 0;
    }
    if (push && pushop(push)) return -1;
    // COLLATE and ASCII hold for the comparisons of one conjunct
    if (logical) cur_level().flags &= ~(kLvCollate | kLvAscii);
    if (parse_operand(pf & ~kPfMinus)) return -1;
  }
}

// The end token, weaker than all others, puts out every operator down to the level's base. Only an
// opening parenthesis can hold it up, which leaves the stack above the base and gives error 21.
int end_expr() {
  EmitLevel& l = cur_level();
  if (l.flags & kLvBetween) return stmt_error_text("AND missing from BETWEEN test");
  if (pushop(kTokEnd)) return -1;
  if (op_stack.top == l.op_base) {
    // Each NOT switches the sense back when it leaves the stack, so an inversion left over at the
    // base means the toggles no longer pair up.
    if (l.flags & kLvInverted) fatal_str("Internal compiler error - invertion", "");
    expr_output().end_conditions();
    l.flags &= ~(kLvCollate | kLvAscii);
    return 0;
  }
  // A NOT beneath the unclosed parenthesis was never put out, so its inversion and the remaining
  // operators are dropped by hand.
  l.flags &= ~kLvInverted;
  op_stack.top = l.op_base;
  return stmt_error(21);
}

// Operators may still wait on the stack on return; end_expr must follow to put them out. Of the
// level's flags only kLvIfElse survives from before.
int compile_condition() {
  expr_type = ExprType();
  EmitLevel& l = cur_level();
  l.flags = (l.flags & kLvIfElse) | kLvNeedCond;
  if (parse_operand(0) || parse_rest(0)) return -1;
  if (cur_level().flags & kLvNeedCond) return make_condition();
  return 0;
}

int compile_expr() {
  expr_type = ExprType();
  cur_level().flags &= kLvIfElse;
  if (parse_operand(kPfPlain) || parse_rest(kPfPlain)) return -1;
  return 0;
}

int compile_expr_from(const std::string& name) {
  expr_type = ExprType();
  cur_level().flags &= kLvIfElse;
  // The name's token is already consumed, so the two halves of parse_operand are called directly,
  // without reading another token.
  if (field_operand(name) || after_operand(kPfPlain) || parse_rest(kPfPlain)) return -1;
  return 0;
}

bool literal_number(const unsigned char *op, double *value) {
  if (L::get_raw(op, L::op::opcode) != static_cast<std::uint32_t>(L::op::LITERAL)) return false;
  type_word t = static_cast<type_word>(L::get_raw(op, L::op_literal::type));
  if (!tw_numeric(t)) return false;
  std::uint32_t at = L::get_raw(op, L::op_literal::value);
  int n = value_size(t);
  // Only values of 1 to 8 bytes that end inside the operations area are read; otherwise *value is
  // left untouched.
  if (n < 1 || n > 8 || at + static_cast<std::size_t>(n) > op_break()) return false;
  *value = literal_bytes_value(op_start() + at, t);
  return true;
}

double literal_bytes_value(const unsigned char *bytes, type_word t) {
  int n = value_size(t);
  std::uint64_t raw = get_be_n(bytes, n);
  double v;
  // Values shorter than 8 bytes are sign-extended by hand: bytes FF FE are 65534, less 65536 gives
  // -2, and with one decimal the result is -0.2. Eight bytes need only the cast, as a shift by 64
  // would be undefined.
  if (tw_signed(t) && n < 8 && (raw >> (8 * n - 1)) & 1)
    v = static_cast<double>(static_cast<std::int64_t>(raw) - (static_cast<std::int64_t>(1) << (8 * n)));
  else if (tw_signed(t))
    v = static_cast<double>(static_cast<std::int64_t>(raw));
  else
    v = static_cast<double>(raw);
  return v / power_of_ten(tw_decimals(t));
}

// Hooks and dialect are settings of the whole run and are kept. A top of -1 is the empty stack,
// since top is the index of the last operator.
void reset_expr() {
  expr_type = ExprType();
  aggregate_state.active = false;
  op_stack.top = -1;
}

}  // namespace kor
