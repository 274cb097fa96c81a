// The enquiry runner's operand and function stages: a name is a field of
// the query model, SELECT a sub-query, INPUT a value asked for before
// the run, a field argument by reference a column of the select list.
#include "sql/runner/query/query_expr.h"

#include <algorithm>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/runner/batch/input_answers.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// Supplies the operands that the shared expression compiler cannot handle alone when it compiles
// an enquiry. install_query_expressions registers put_query_field, parse_subquery, parse_input and
// reference_argument as hooks, and compile_query_chain then runs the compiler, which calls back
// into them. Each hook adds an operator to query_output() or reports an error and skips the
// statement; the operand hooks also fold their type into expr_type, from which expr_result_type
// makes the final type word. What is permitted at a given place is read from state and
// aggregate_state, which the clause parser sets beforehand and a sub-query saves and restores.
constexpr int kErrSyntax = 0, kErrAlphaLiteral = 8, kErrNumericLiteral = 9, kErrRange = 10,
              kErrIncompatible = 41, kErrTypes = 57, kErrNested = 106, kErrAggregateHere = 91;
constexpr int kJustifyMax = 60;

ExprState state;

// Returns -1 so that a caller can report, skip and fail in a single return statement.
int skip_error() {
  skip_statement();
  return -1;
}
int num_error(int n) {
  error_num(n);
  return skip_error();
}
int text_error(const std::string& text) {
  error_str_token(text);
  return skip_error();
}

// The query field of a written name: null after an error (not skipped).
query_field *named_field(const std::string& written) {
  // The line is fetched before qualified_name reads further tokens, and NameLine applies it to
  // errors raised by the two lookups.
  int line = name_line();
  std::string prefix, name;
  split_query_name(qualified_name(written), prefix, name);
  NameLine at(line);
  query_object *object = nullptr;
  if (!prefix.empty()) {
    object = get_query_object(prefix.c_str(), nullptr, true);
    if (!object) return nullptr;
  }
  return find_query_field(object, name.c_str(), false);
}

// The aggregate rules of a field operand: 0, or -1 after the error.
int aggregate_rules(query_field *f) {
  bool aggregate_column = (f->f_flags & F_AGGREGATE) != 0;
  // Inside an aggregate's argument an ordinary field is right and an aggregate column would be
  // nested. Outside one the rule turns round for HAVING, which accepts just aggregate columns.
  // With T = SUM(QTY) selected, HAVING T > 5 passes, WHERE T > 5 gives kErrAggregateHere and
  // HAVING QTY > 5 is refused.
  if (aggregate_state.active) {
    f->f_flags |= F_IN_AGGREGATE;
    if (aggregate_column) return num_error(kErrNested);
    return 0;
  }
  if (state.in_having && !aggregate_column)
    return text_error("HAVING may only contain aggregates and literals");
  if (!state.in_having && !state.in_select_list && aggregate_column) {
    return num_error(kErrAggregateHere);
  }
  return 0;
}

// Adds a field operand with its subscript, if it has one. The bracket is only peeked at and held
// again, because check_subscript reads it itself.
int put_query_field(const std::string& written) {
  query_field *f = named_field(written);
  if (!f) return skip_error();
  if (aggregate_rules(f)) return -1;
  bool bracket = get_token() == VERB_OP_LBRACKET;
  hold_token();
  std::uint32_t sub = 0;
  if (f->f_occurs > 1 && !bracket) {
    // One unsubscripted array is let through in a select-list item and remembered in whole_array.
    // Whether it really stood alone is known after the whole item is compiled, so the select-list
    // parser decides then. A second one in the same item is refused at once.
    if (!state.bare_array_ok || state.whole_array) {
      error_str(get_msg(MSG_ENTIRE_ARRAY), f->f_name ? f->f_name : "");
      return skip_error();
    }
    state.whole_array = f;
  } else if (check_subscript(f->f_occurs, false, &sub, nullptr)) {
    return -1;
  }
  query_op *op = query_output().add(QOP_FIELD, f->f_type);
  // The operator points to the field itself and not to a copy, so the offset and object that
  // resolve_fields fills in later are seen through it.
  op->q_second = op_word(f);
  op->q_third = op_word(query_output().op(sub));
  fold_type(f->f_type, f->f_letter);
  return 0;
}

// The kind of a sub-query from the word before it.
std::uint16_t subquery_kind(unsigned flags) {
  if (flags & kLvWantExists) return SQ_EXISTS;
  if (flags & kLvWantAll) return SQ_ALL;
  if (flags & kLvWantAny) return SQ_ANY;
  if (flags & kLvWantIn) return SQ_IN;
  return SQ_VALUE;
}

// The sub-query's one column, or null after 21117.
const query_field *only_column(const query_header *h) {
  if (selected_count(h) == 1) return h->h_selected;
  error_str(get_msg(MSG_ONE_FIELD), "");
  return nullptr;
}

// Compiles a nested SELECT as one operand of the outer expression. The operator is added first and
// points to a new header; then the outer state is put aside, parse_select fills the new header,
// and the outer state returns before the result type is folded in.
int parse_subquery() {
  consume_token();  // SELECT holds itself
  EmitLevel& l = cur_level();
  unsigned want = l.flags & kLvWantSelect;
  // Where a condition is expected, a SELECT that no comparison or keyword has asked for yields no
  // truth value.
  if (!want && (l.flags & kLvNeedCond)) return text_error("EXISTS required");
  std::uint16_t kind = subquery_kind(l.flags);
  l.flags = (l.flags & ~kLvWantSelect) | kLvSubquery;
  query_header *parent = current_header;
  query_header *h = new_query_header(parent);
  h->h_flags |= H_SELECT;
  query_output().add(QOP_SUBQUERY, kind)->q_first = op_word(h);
  // The nested parse uses the same globals. Without these copies its types, HAVING flag and active
  // aggregate would leak into the outer expression.
  ExprType saved_type = expr_type;
  ExprState saved_state = state;
  AggregateState saved_aggregates = aggregate_state;
  int errors = diag.error_count;
  current_header = h;
  state = ExprState();
  aggregate_state = AggregateState();
  push_level();
  int rc = parse_select(true, false);
  pop_level();
  const query_field *column = nullptr;
  // parse_select returns 0 after errors as well, so the count is compared too. Resolution has to
  // happen while current_header is still the sub-query's, since resolve_fields walks the fields of
  // current_header.
  if (rc == 0 && diag.error_count == errors) {
    resolve_query(h);
    if (kind != SQ_EXISTS) column = only_column(h);  // EXISTS counts rows
  }
  current_header = parent;
  state = saved_state;
  state.has_input = state.has_input || saved_state.has_input;
  aggregate_state = saved_aggregates;
  expr_type = saved_type;
  if (rc) return -1;
  // Must follow the restoring of expr_type. EXISTS yields a row count, so room for one digit is
  // enough; otherwise the column's type joins the outer expression's.
  if (kind == SQ_EXISTS)
    expr_type.digits = std::max(expr_type.digits, 1);
  else if (column)
    fold_type(column->f_type, column->f_letter);
  return 0;
}

// The options and prompt of INPUT.
struct InputSpec {
  char kind = 0;
  int letter_case = 0;  // 1 upper, 2 lower
  int justify = 0;
  const char *prompt = nullptr;
  const char *help = nullptr;
};

// A quoted text after an optional IS: null after the error.
const char *quoted_text(int error) {
  if (get_token() != VERB_IS) hold_token();
  if (get_token() != TOK_ALPHA) {
    error_num(error);
    return nullptr;
  }
  // The text is saved because the next token overwrites token.text, while the operator keeps the
  // pointer.
  return bss_savestr(token.text.c_str());
}

// Handles one word after INPUT and sets done at the prompt or at a word that is no option, which
// is held. Options therefore have to stand before the prompt. When a type or case is given twice,
// the later one counts.
int input_option(std::uint32_t code, InputSpec& s, bool *done) {
  switch (code) {
    case VERB_ALPHA: case VERB_STRING: s.kind = 'A'; return 0;
    case VERB_DATE: s.kind = 'D'; return 0;
    case VERB_MONEY: case VERB_NUMBER: s.kind = 'N'; return 0;
    case VERB_TIME: s.kind = 'T'; return 0;
    case VERB_UPPER_CASE: s.letter_case = 1; return 0;
    case VERB_LOWER_CASE: s.letter_case = 2; return 0;
    case VERB_JUSTIFY: {
      if (get_token() != TOK_NUMBER) return num_error(kErrNumericLiteral);
      double v = token.value;
      if (v < 1 || v > kJustifyMax || v != static_cast<int>(v)) return num_error(kErrRange);
      s.justify = static_cast<int>(v);
      return 0;
    }
    case VERB_HELP:
      s.help = quoted_text(kErrAlphaLiteral);
      return s.help ? 0 : skip_error();
    case VERB_PROMPT:
      // Success is returned even if no text followed: the null prompt makes parse_input fail after
      // its loop.
      s.prompt = quoted_text(kErrSyntax);
      *done = true;
      return 0;
    case TOK_ALPHA:
      s.prompt = bss_savestr(token.text.c_str());
      *done = true;
      return 0;
    default:
      hold_token();
      *done = true;
      return 0;
  }
}

// The kind of an INPUT without a type option: the other side's.
char kind_from_expression() {
  // Uses what has been compiled so far, so the other side must come first. In QTY = INPUT "How
  // many" the digits of QTY give N; with no type known yet the result is 0 and parse_input asks
  // for a type option.
  if (expr_type.width > 0) return 'A';
  if (expr_type.letter == TL_DATE || expr_type.letter == TL_TIME) return expr_type.letter;
  if (expr_type.digits || expr_type.decimals) return 'N';
  return 0;
}

void fold_input(char kind) {
  if (kind == 'A') expr_type.width = std::max(expr_type.width, 1);
  else if (kind == 'D') fold_type(TW_DATE, TL_DATE);
  else if (kind == 'T') fold_type(TW_SECONDS, TL_TIME);
  else expr_type.digits = std::max(expr_type.digits, 1);
}

int parse_input() {
  // INPUT must stand directly on the level that compile_query_chain opened. A deeper level has a
  // higher emit.top, and an input_level of -1 matches no level.
  if (emit.top != state.input_level) return text_error("INPUT not allowed here");
  // The word count before and after the options gives note_input_operand the span of text that
  // belongs to this INPUT.
  long first_word = token.words;
  InputSpec s;
  bool done = false;
  while (!done)
    if (input_option(get_token(), s, &done)) return -1;
  if (!s.prompt) {
    error_str(get_msg(MSG_INPUT_PROMPT), "");
    return skip_error();
  }
  if (!s.kind) s.kind = kind_from_expression();
  if (!s.kind) {
    error_str(get_msg(MSG_INPUT_TYPE), "");
    return skip_error();
  }
  // Checked after the kind is settled, so UPPER CASE without a type option is accepted when the
  // other side is alpha.
  if ((s.letter_case || s.justify) && s.kind != 'A') return num_error(kErrIncompatible);
  query_op *op = query_output().add(QOP_INPUT, static_cast<std::uint8_t>(s.kind));
  op->q_first = op_word(s.prompt);
  op->q_second = op_word(s.help);
  // Case and width share one word, case in the high part: upper case with JUSTIFY 10 is 1 * 256 +
  // 10 = 266. The limit of 60 keeps the width clear of the case.
  op->q_third = static_cast<std::uintptr_t>(s.letter_case * 256 + s.justify);
  note_input_operand(op, first_word, token.words);
  fold_input(s.kind);
  state.has_input = true;
  return 0;
}

// Passes a field by reference rather than by value, so it must already be a field of this query,
// and its type and letter go back to the function's argument check. Kinds o and r have no meaning
// in an enquiry, and kind g demands a numeric field.
int reference_argument(char kind, const std::string& written, type_word& type, char& letter) {
  if (kind == 'o' || kind == 'r') return text_error("Function is invalid here");
  int line = name_line();
  std::string prefix, name;
  split_query_name(qualified_name(written), prefix, name);
  query_field *f = nullptr;
  {
    NameLine at(line);
    f = find_selected_field(prefix.empty() ? nullptr : prefix.c_str(), name.c_str(), true);
  }
  if (!f) return skip_error();
  if (get_token() == VERB_OP_LBRACKET) return text_error("Subscripting not allowed here");
  hold_token();
  if (kind == 'g' && !tw_numeric(f->f_type)) return num_error(kErrTypes);
  query_output().add(QOP_FIELD_REF)->q_first = op_word(f);
  type = f->f_type;
  letter = f->f_letter;
  return 0;
}

}  // namespace

ExprState& expr_state() { return state; }

// Assigning fresh hook and state objects first clears whatever an earlier user of the compiler had
// set. Call this before any chain is compiled, and remove_query_expressions once compiling is
// finished.
void install_query_expressions() {
  state = ExprState();
  query_output().reset();
  set_expr_output(&query_output());
  expr_dialect.runner = true;
  expr_hooks = ExprHooks();
  expr_hooks.field_operand = put_query_field;
  expr_hooks.subquery_operand = parse_subquery;
  expr_hooks.input_operand = parse_input;
  expr_hooks.reference_argument = reference_argument;
  reset_emitter();
  reset_expr();
}

void remove_query_expressions() {
  set_expr_output(nullptr);
  expr_dialect = ExprDialect();
  expr_hooks = ExprHooks();
}

// Opens a level, compiles into it and returns the level's first operator as the chain. A given
// first_name takes precedence over condition. The chain is set after a failure as well, so callers
// must test the return value before using it; expr_type keeps the result type for
// expr_result_type.
int compile_query_chain(bool condition, bool input_allowed, query_op **chain,
                        const std::string *first_name) {
  push_level();
  // Saved because chains can nest, and the outer one needs its own INPUT level back.
  int saved_input = state.input_level;
  state.input_level = input_allowed ? emit.top : -1;
  int rc;
  if (first_name)
    rc = compile_expr_from(*first_name);
  else
    rc = condition ? compile_condition() : compile_expr();
  if (rc == 0) rc = end_expr();
  *chain = query_output().op(cur_level().first);
  pop_level();
  state.input_level = saved_input;
  return rc;
}

// Alpha wins over everything, then date and time, and the rest becomes a float type of at most 18
// digits. Whole digits have priority over decimals: 15 digits with 6 decimals becomes 15 and 3,
// and 20 digits become 18 with none.
type_word expr_result_type() {
  if (expr_type.width > 0) return static_cast<type_word>(expr_type.width & TW_ALPHA_LEN);
  int digits = std::min(expr_type.digits, 18);
  int decimals = std::min(expr_type.decimals, std::max(0, 18 - digits));
  bool is_signed = expr_type.letter != TL_DATE && expr_type.letter != TL_TIME;
  if (expr_type.letter == TL_DATE) return TW_DATE;
  if (expr_type.letter == TL_TIME) return TW_SECONDS;
  return make_type_word(TW_FLOAT, is_signed, digits, decimals);
}

}  // namespace kor::sql
