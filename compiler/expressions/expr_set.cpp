// Sets of IN tests and the subscripts of fields.
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "compiler/expressions/expr_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

// Reads the set from its opening bracket through the matching closing one. Returns 0, or -1 after
// a diagnostic.
int parse_set() {
  EmitLevel& l = cur_level();
  l.flags &= ~kLvSetNext;
  std::uint32_t open = get_token();
  if (open != VERB_OP_LBRACE && open != VERB_OP_LPAREN)
    return stmt_error_text("Sets must be enclosed in {} or ()");
  const char *missing = open == VERB_OP_LBRACE ? "} missing" : ") missing";
  if (expr_dialect.runner && open == VERB_OP_LPAREN) {
    // IN (SELECT ...): an '=' comparison with the sub-query
    bool select = get_token() == VERB_SELECT;
    // Only a look ahead: the word goes back so that parse_operand meets SELECT itself, or the loop
    // below its first element.
    hold_token();
    if (select) {
      l.flags = (l.flags & ~kLvArith) | kLvWantIn;
      if (pushop(VERB_IN) || parse_operand(0)) return -1;
      if (get_token() != VERB_OP_RPAREN) return stmt_error_text(missing);
      return 0;
    }
  }
  std::uint32_t close = open == VERB_OP_LBRACE ? VERB_OP_RBRACE : VERB_OP_RPAREN;
  l.flags |= kLvArith;
  int elements = 0;
  for (;;) {
    std::uint32_t code = get_token();
    if (code == VERB_OP_RBRACE || code == VERB_OP_RPAREN) {
      // Either closing bracket ends the set but must match the opening one: "{1 2)" reports "}
      // missing".
      if (code != close) return stmt_error_text(missing);
      break;
    }
    if (code == TOK_EOF || is_statement(code)) return stmt_error_text(missing);
    hold_token();
    // A separator goes before each element but the first, so three elements make two separators
    // and three VERB_IN.
    if (elements > 0 && pushop(kTokSetSep)) return -1;
    if (pushop(VERB_IN) || parse_operand(0)) return -1;
    elements++;
  }
  if (elements == 0) return stmt_error_text("Invalid set of values");
  return 0;
}

// Returns 0 for no subscript, for [*] and for an error alike. Callers tell these apart by all and
// error, either of which may be null.
std::uint32_t parse_subscript(bool allow_all, bool *all, bool *error) {
  if (all) *all = false;
  if (error) *error = false;
  auto fail = [&](int n) {
    stmt_error(n);
    if (error) *error = true;
    return 0u;
  };
  if (get_token() != VERB_OP_LBRACKET) {
    hold_token();
    return 0;
  }
  if (allow_all) {
    if (get_token() == VERB_OP_MUL) {
      if (get_token() != VERB_OP_RBRACKET) return fail(74);
      if (all) *all = true;
      return 0;
    }
    hold_token();
  }
  ExprType saved = expr_type;
  push_level();
  expr_type = ExprType();
  bool bad = pushop(VERB_OP_LPAREN) || parse_operand(kPfPlain) || parse_rest(kPfPlain) ||
             pushop(VERB_OP_RPAREN) || end_expr();
  std::uint32_t chain = cur_level().first;
  ExprType sub = expr_type;
  pop_level();
  // Restored before bad is tested, so the subscript's type never reaches the field's expression,
  // even on failure.
  expr_type = saved;
  if (bad) {
    if (error) *error = true;
    return 0;
  }
  if (get_token() != VERB_OP_RBRACKET || sub.width > 0) return fail(74);
  return chain;
}

int check_subscript(int occurrences, bool allow_all, std::uint32_t *chain, bool *all) {
  bool every = false, error = false;
  std::uint32_t c = parse_subscript(allow_all, &every, &error);
  if (chain) *chain = c;
  if (all) *all = every;
  if (error) return -1;
  if (every) return 0;
  // A field with a single occurrence takes no subscript, though [*] was already accepted above.
  if (c && occurrences <= 1) return stmt_error(76);
  if (!c && occurrences > 1) {
    if (allow_all) {
      // Where all occurrences are allowed, leaving out the subscript means the same as [*].
      if (all) *all = true;
      return 0;
    }
    return stmt_error(75);
  }
  double v = 0;
  // Only a literal can be checked here. With 12 occurrences, 2.5 gets diagnostic 74, while 0 and
  // 13 get 77.
  if (expr_output().literal_value(c, &v)) {
    if (v != static_cast<double>(static_cast<long long>(v))) return stmt_error(74);
    if (v < 1 || v > occurrences) return stmt_error(77);
  }
  return 0;
}

}  // namespace kor
