// Built-in function calls, checked against the one built-in function
// table; aggregates where a SELECT allows them; if_then_else.
#include <algorithm>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "compiler/expressions/expr_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/driver/options.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/functions.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

// These match the code field of a function table row. They are compared as numbers, so they have
// to agree with the table.
constexpr int kCodeAverage = 8, kCodeChar = 11, kCodeCount = 14, kCodeFormatPic = 31,
              kCodeStr = 84, kCodeSum = 88, kCodeSumArray = 89;
constexpr int kArgsMax = 255;  // byte 6 of a call

// A function call being compiled.
struct Call {
  const BuiltinFunction *row = nullptr;
  // Token the call was written with, passed on to the output next to the row's code.
  std::uint32_t verb = 0;
  bool aggregate = false;
  bool distinct = false;
  // Arguments compiled so far, and so also the position whose kind is looked up next.
  int argc = 0;
  std::uint32_t agg_argument = 0;  // the aggregate's argument chain
  // Starts as the row's result type. compile_func_call replaces it when the result follows the
  // arguments.
  type_word result = 0;
  char letter = 0;
  // merged type of the x arguments
  ExprType merged;
  int x_class = 0;  // 0 none yet, 1 numeric, 2 alpha
};

// These kinds take a bare name, read by name_argument. Other kinds take a whole expression, read
// by value_argument.
bool name_kind(char k) { return k == 'f' || k == 'v' || k == 'g' || k == 'o' || k == 'r'; }

// A 4-byte value of type 0x2100 identifying a field, object or report.
void emit_ident(int opcode, std::uint32_t ident) { expr_output().ident(opcode, ident); }

// The merged type of x (or v) arguments as a type word.
type_word merged_type(const ExprType& t) {
  // A positive width marks an alpha value, and then digits and decimals no longer count.
  if (t.width > 0) return static_cast<type_word>(t.width & TW_ALPHA_LEN);
  int digits = t.digits, decimals = t.decimals;
  // Digits and decimals together are kept to 18, at the cost of the decimals: 12 digits and 9
  // decimals become 12 and 6, while 20 digits become 18 with no decimals.
  if (digits + decimals > 18) decimals = std::max(0, 18 - digits);
  if (digits > 18) digits = 18;
  bool is_signed = t.letter != TL_DATE && t.letter != TL_TIME;
  return make_type_word(TW_FLOAT, is_signed, digits, decimals);
}

// A name argument (kinds f v g o r).
int name_argument(Call& c, char kind) {
  std::uint32_t code = get_token();
  if (code != TOK_NAME) {
    if (kind == 'o') return stmt_error(11);
    if (kind == 'r') return stmt_error(117);
    return stmt_error(13);
  }
  std::string name = token.text;
  std::uint32_t ident = 0;
  // With this hook set, the hook deals with the name alone: no identifier is emitted here, and its
  // type matters only for a first v argument.
  if (expr_hooks.reference_argument) {
    type_word type = 0;
    char letter = 0;
    if (expr_hooks.reference_argument(kind, name, type, letter)) return -1;
    // one_argument has just cleared expr_type, so after the fold it holds this argument's type
    // alone. Later v arguments leave the merged type as it is.
    if (kind == 'v' && c.argc == 0) {
      fold_type(type, letter);
      c.merged = expr_type;
      c.x_class = expr_type.width > 0 ? 2 : 1;
    }
    return 0;
  }
  if (kind == 'o' || kind == 'r') {
    auto& hook = kind == 'o' ? expr_hooks.object_argument : expr_hooks.report_argument;
    if (!hook) return stmt_error(kind == 'o' ? 11 : 117);
    if (hook(name, ident)) return -1;
    emit_ident(kind == 'o' ? L::op::OBJECT_NAME : L::op::LITERAL, ident);
    return 0;
  }
  type_word type = 0;
  char letter = 0;
  bool no_joins = false;
  if (!expr_hooks.field_argument) {
    diag.lookup_name = name;
    return stmt_error(16);
  }
  if (expr_hooks.field_argument(name, ident, type, letter, no_joins)) return -1;
  if (no_joins) warning_str("Function does not support NO-JOINS fields", name);
  // Only the bare field name is accepted. One token is read ahead to refuse a bracket, and any
  // other token is held for the argument loop.
  if (get_token() == VERB_OP_LBRACKET) return stmt_error_text("Subscripting not allowed here");
  hold_token();
  if (kind == 'g' && !tw_numeric(type)) return stmt_error(57);
  emit_ident(L::op::FIELD_NAME, ident);
  if (kind == 'v' && c.argc == 0) {
    fold_type(type, letter);  // the argument's own bookkeeping: the field's type
    c.merged = expr_type;
    c.x_class = expr_type.width > 0 ? 2 : 1;
  }
  return 0;
}

// An expression argument: its type checked against the kind.
int value_argument(Call& c, char kind) {
  cur_level().flags = 0;
  // The expression is compiled between a pushed pair of parentheses. Each step returns nonzero on
  // failure, so the first one that fails stops the rest.
  if (pushop(VERB_OP_LPAREN) || parse_operand(kPfPlain) || parse_rest(kPfPlain) ||
      pushop(VERB_OP_RPAREN) || end_expr())
    return -1;
  bool alpha = expr_type.width > 0;
  if ((kind == 'n' || kind == 'g') && alpha) return stmt_error(57);
  if (kind == 'a' && !alpha) return stmt_error(57);
  if (kind == 'x') {
    int cls = alpha ? 2 : 1;
    // All x arguments must be of one class: a number followed by an alpha value sets class 1, then
    // meets class 2 and gets diagnostic 57.
    if (c.x_class && c.x_class != cls) return stmt_error(57);
    c.x_class = cls;
    // Each part grows on its own: 5 digits with 2 decimals and 3 digits with 4 decimals merge to 5
    // digits with 4 decimals.
    c.merged.width = std::max(c.merged.width, expr_type.width);
    c.merged.digits = std::max(c.merged.digits, expr_type.digits);
    c.merged.decimals = std::max(c.merged.decimals, expr_type.decimals);
    // The last argument with a letter other than 'N' or alpha decides, so a date merged with plain
    // numbers keeps the date's letter.
    if (expr_type.letter != 'N' && expr_type.letter != TL_ALPHA) c.merged.letter = expr_type.letter;
  }
  return 0;
}

// A DISTINCT argument is a single field without a subscript.
int check_distinct(std::uint32_t chain) {
  int kind = expr_output().single_field(chain);
  if (kind == 1) return stmt_error_text("DISTINCT only applies to fields");
  if (kind == 2) return stmt_error_text("DISTINCT field cannot be subscripted");
  return 0;
}

// One argument in its own level; its chain becomes operation 12, or the
// aggregate's argument.
int one_argument(Call& c, char kind) {
  push_level();
  // Each argument is typed from scratch. The type of the surrounding expression is not lost, as
  // compile_function saves it and puts it back.
  expr_type = ExprType();
  int rc = name_kind(kind) ? name_argument(c, kind) : value_argument(c, kind);
  // The chain has to be read before the pop, which makes another level current. The pop comes
  // before the test of rc, so a failed argument leaves no level behind.
  std::uint32_t chain = cur_level().first;
  pop_level();
  if (rc) return -1;
  if (c.distinct && check_distinct(chain)) return -1;
  // An aggregate carries its argument chain inside its own operation, so the chain waits here for
  // emit_call.
  if (c.aggregate) {
    c.agg_argument = chain;
  } else {
    expr_output().argument(chain);
  }
  c.argc++;
  return 0;
}

// count, count() and count(*): the row count.
int count_rows() {
  // The opening parenthesis is already consumed. Only ")" or "*)" may follow, and argc and
  // agg_argument stay 0.
  std::uint32_t code = get_token();
  if (code == VERB_OP_MUL) code = get_token();
  if (code != VERB_OP_RPAREN) return stmt_error(56);
  return 0;
}

// Reads the argument list and settles the result type and letter in c. Arguments are put out on
// the way, the call itself only later by emit_call.
int compile_func_call(Call& c) {
  const BuiltinFunction& row = *c.row;
  bool is_count = row.code == kCodeCount;
  char first = builtin_kind(row, 0);
  if (get_token() != VERB_OP_LPAREN) {
    hold_token();
    // Without a parenthesis the call is complete only for count, for a function with no arguments,
    // or for one whose first argument is a report name.
    if (is_count || first == 0 || first == 'r') return 0;
    return stmt_error(55);
  }
  std::uint32_t code = get_token();
  if (code == VERB_DISTINCT) {
    if (!is_count && row.code != kCodeSum && row.code != kCodeAverage)
      return stmt_error_text("DISTINCT invalid for this function");
    c.distinct = true;
  } else {
    hold_token();
    // Without DISTINCT, count takes no field: anything but "*" before the closing parenthesis is
    // refused.
    if (is_count) return count_rows();
  }
  BuiltinArity arity = builtin_arity(row);
  for (;;) {
    code = get_token();
    if (code == VERB_OP_RPAREN) break;
    // A statement word or the end of the source means the closing parenthesis is missing. Stopping
    // here keeps the loop from running into the next statement.
    if (code == TOK_EOF || is_statement(code)) return stmt_error(56);
    char kind = builtin_kind(row, c.argc);
    if (is_count) kind = 'x';
    // A kind of 0 means the row has no argument at this position, which is how too many arguments
    // are noticed. Too few are caught after the loop.
    if (!kind || c.argc >= kArgsMax || (is_count && c.argc >= 1)) return stmt_error(56);
    hold_token();
    if (one_argument(c, kind)) return -1;
  }
  if (c.argc < arity.min_args) return stmt_error(56);
  // the result takes the merged type of x or v arguments: those at the
  // first position, or any of a function whose row gives no result type
  char k0 = builtin_kind(row, 0);
  bool merged = k0 == 'x' || k0 == 'v' || (row.result == 0 && c.x_class != 0);
  if (merged && c.argc > 0 && !is_count && row.code != kCodeFormatPic) {
    c.result = merged_type(c.merged);
    // A letter given by the row wins over the one from the arguments.
    if (!c.letter) c.letter = c.merged.width > 0 ? TL_ALPHA : c.merged.letter;
  }
  return 0;
}

// Must run after the arguments are compiled: an ordinary call passes only their number, since
// one_argument has already put out their chains.
void emit_call(const Call& c) {
  if (c.aggregate)
    expr_output().aggregate(c.verb, c.result, c.agg_argument, c.distinct);
  else
    expr_output().call(c.row->code, c.argc, c.verb);
}

// Clears the aggregate mark however the call ends.
struct AggregateMark {
  // Remembered so that an ordinary function inside an aggregate's argument does not clear the mark
  // of the aggregate around it.
  bool on;
  explicit AggregateMark(bool o) : on(o) {
    if (on) aggregate_state.active = true;
  }
  ~AggregateMark() {
    if (on) aggregate_state.active = false;
  }
};

}  // namespace

// Finds the table row, compiles the arguments, emits the call and folds its result type into
// expr_type. Returns 0, or -1 after a diagnostic.
int compile_function(std::uint32_t code) {
  const BuiltinFunction *row = builtin_by_token(code);
  if (row && row->code == kCodeChar) {
    warning_str("CHAR function is replaced by STR", "");
    row = builtin_by_code(kCodeStr);
  }
  if (!row || !(row->flags & (kBuiltinRuntime | kBuiltinAggregate))) {
    if (expr_dialect.runner) fatal_str("Function not implemented", token.text);
    error_str("Function not implemented", token.text);
    skip_statement();
    return -1;
  }
  if (expr_dialect.runner && row->code == kCodeSumArray)
    warning_str("SUM-ARRAY not implemented for SELECT", "");
  Call c;
  c.row = row;
  // Still the token as written: a CHAR call has the row of STR but keeps its own verb.
  c.verb = code;
  c.aggregate = (row->flags & kBuiltinAggregate) != 0;
  c.result = row->result;
  c.letter = row->letter;
  if (c.aggregate) {
    // Tested before the mark is set below, as otherwise each aggregate would refuse itself. An
    // active mark means this call stands within another aggregate's argument.
    if (aggregate_state.active) return stmt_error(106);
    if (!aggregate_state.allowed) return stmt_error(91);
  }
  ExprType saved = expr_type;
  int rc;
  {
    AggregateMark mark(c.aggregate);
    rc = compile_func_call(c);
  }
  // Argument types must not leak into the surrounding expression, which sees only the result type
  // folded in below.
  expr_type = saved;
  if (rc) return -1;
  emit_call(c);
  fold_type(c.result, c.letter);
  return 0;
}

int compile_if_then_else() {
  max_opt_ver(4);
  if (get_token() != VERB_OP_LPAREN) return expr_error(0);
  // The operation is created before its three parts are compiled, and their chains are filled in
  // through op once all are known.
  std::uint32_t op = expr_output().if_then_else();
  ExprType saved = expr_type;
  std::uint32_t chains[3] = {};
  ExprType types[3];
  // Part 0 is the condition, 1 the value when true and 2 the value otherwise. Each has its own
  // level, popped before a failure is acted on.
  for (int i = 0; i < 3; ++i) {
    push_level();
    int rc;
    if (i == 0) {
      cur_level().flags = kLvIfElse;
      rc = compile_condition() || end_expr();
    } else {
      rc = compile_expr() || end_expr();
    }
    chains[i] = cur_level().first;
    types[i] = expr_type;
    pop_level();
    if (rc) {
      expr_type = saved;
      return -1;
    }
  }
  if (get_token() != VERB_OP_RPAREN) {
    expr_type = saved;
    return expr_error(0);
  }
  expr_output().set_if_then_else(op, chains);
  expr_type = saved;
  // Only the two values shape the result, not the condition: alpha values of width 5 and 10 give a
  // width of at least 10.
  expr_type.width = std::max({expr_type.width, types[1].width, types[2].width});
  expr_type.digits = std::max({expr_type.digits, types[1].digits, types[2].digits});
  expr_type.decimals = std::max({expr_type.decimals, types[1].decimals, types[2].decimals});
  // The first value's letter wins unless it is 'N', then the second's. If both are 'N', the
  // surrounding letter stays.
  char letter = types[1].letter != 'N' ? types[1].letter : types[2].letter;
  if (letter != 'N') expr_type.letter = letter;
  return 0;
}

}  // namespace kor
