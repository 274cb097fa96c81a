// SET: a field (= or TO), a compound operator (x += e is x = x + (e)),
// every element of an array, and the report settings PAGE-NUMBER,
// DEFAULT FONT, PITCH and POINT and DRILL-DOWN-LEVEL.  The FOR statement
// compiles its start assignment here too.
#include <algorithm>

#include "compiler/assign/assign.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/storage.h"
#include "runtime/base/verbs.h"

namespace kor {

std::function<std::uint32_t(const std::string& name)> report_reference;

namespace {

namespace L = optab;
namespace R = oprec;
namespace RS = oprec::op_report_setting;

// The type of a report setting's value: an eight-digit integer.
constexpr type_word kSettingType = 0x2100;
// Built-in codes of the settings' current values.
constexpr int kCodePageNumber = 63, kCodeDrillDownLevel = 160;

struct Target {
  int setting = 0;  // RS::FONT .. R::SETTING_DRILL_DOWN_LEVEL, 0 for a field
  std::uint32_t field = 0, object = 0, subscript = 0;
  bool all = false;  // every element of an array
  type_word type = 0;
};

int skip_with(int n) {
  error_num(n);
  return skip_statement();
}

// The word after SET (or FOR) names the target: 0, 1 when the statement
// was an object copy (compiled or skipped), -1 after an error.
int read_target(bool for_form, Target& t) {
  std::uint32_t c = get_token();
  if (for_form && c != TOK_NAME) return skip_with(13);
  if (c == VERB_PAGE_NUMBER) {
    t.setting = RS::PAGE_NUMBER;
  } else if (c == VERB_DRILL_DOWN_LEVEL) {
    warning_str("Obsolete function", "");
    t.setting = R::SETTING_DRILL_DOWN_LEVEL;
  } else if (c == VERB_DEFAULT) {
    std::uint32_t w = get_token();
    t.setting = w == VERB_FONT ? RS::FONT : w == VERB_PITCH ? RS::PITCH : w == VERB_POINT ? RS::POINT : 0;
    if (!t.setting) return skip_with(0);
  } else if (c == VERB_OP_MUL) {
    compile_object_copy("*");
    return 1;
  } else if (c != TOK_NAME) {
    return skip_with(13);
  }
  if (t.setting) {
    t.type = kSettingType;
    return 0;
  }
  std::string name = token.text;
  if (!for_form && compile_object_copy(name)) return 1;
  t.field = find_field(name, &t.object);
  if (!t.field) return skip_statement();
  t.type = field_type(t.field);
  return check_subscript(field_occurs(t.field), !for_form, &t.subscript, &t.all);
}

// The operator: 0 for = or TO, else the arithmetic operator of a compound
// form; -1 for anything else.
std::int64_t read_operator() {
  std::uint32_t c = get_token();
  switch (c) {
    case VERB_OP_EQ:
    case VERB_TO: return 0;
    case VERB_OP_ADD_ASSIGN: return VERB_OP_ADD;
    case VERB_OP_SUB_ASSIGN: return VERB_OP_SUB;
    case VERB_OP_MUL_ASSIGN: return VERB_OP_MUL;
    case VERB_OP_DIV_ASSIGN: return VERB_OP_DIV;
    case VERB_OP_MOD_ASSIGN: return VERB_OP_MOD;
    default: return -1;
  }
}

// The assignment operation for the target.
std::uint32_t emit_assignment(const Target& t, bool compound) {
  put_stmt_header(VERB_SET);
  if (t.setting) {
    add_op(R::REPORT_SETTING);
    L::put(emit.last_op, RS::setting, static_cast<std::uint32_t>(t.setting));
    return op_offset(emit.last_op);
  }
  if (t.all && compound) error_num(22);
  add_op(t.all ? R::ASSIGN_ALL : R::ASSIGN);
  unsigned char *op = emit.last_op;
  L::put(op, R::op_assign::field, t.field);
  L::put(op, R::op_assign::object, t.object);
  if (!t.all) L::put(op, R::op_assign::subscript, t.subscript);
  return op_offset(op);
}

// The current value of a setting (operation 13 without arguments).
void emit_setting_value(int setting) {
  add_op(L::op::CALL_BUILTIN);
  unsigned char *op = emit.last_op;
  L::put(op, L::op_call::code, setting == RS::PAGE_NUMBER ? kCodePageNumber : kCodeDrillDownLevel);
  if (compiler_options.debug) {
    unsigned char verb[4];
    put_be32(verb, setting == RS::PAGE_NUMBER ? VERB_PAGE_NUMBER : VERB_DRILL_DOWN_LEVEL);
    L::put(op, L::op_call::verb, op_offset(op_store(verb, 4)));
  }
}

// The value chain at the current level: the expression, or for a
// compound operator target op (e).  0, or -1 after an error that skipped
// the statement.
int value_expression(const Target& t, std::uint32_t arith) {
  if (!arith) return compile_expr() || end_expr() ? -1 : 0;
  if (!tw_numeric(t.type)) return skip_with(22);
  if (t.setting >= RS::FONT && t.setting <= RS::POINT) return skip_with(0);
  if (t.setting)
    emit_setting_value(t.setting);
  else
    emit_field_ref(t.object, t.field, t.subscript);
  if (pushop(arith) || pushop(VERB_OP_LPAREN) || compile_expr() || pushop(VERB_OP_RPAREN) ||
      end_expr())
    return -1;
  return 0;
}

// The expression's type raised to the target's; mixed kinds are error 23.
void settle_type(const Target& t) {
  if (tw_numeric(t.type)) {
    expr_type.digits = std::max(expr_type.digits, tw_int_digits(t.type));
    expr_type.decimals = std::max(expr_type.decimals, tw_decimals(t.type));
  } else {
    expr_type.width = std::max(expr_type.width, tw_alpha_len(t.type));
  }
  if (expr_type.width > 0 && (expr_type.digits || expr_type.decimals)) error_num(23);
}

// Warnings about a single literal assigned with a plain operator.
void check_literal(const Target& t, std::uint32_t chain) {
  if (!chain || L::get_raw(op_at(chain), L::op::next)) return;
  const unsigned char *op = op_at(chain);
  std::uint32_t opcode = L::get_raw(op, L::op::opcode);
  if (opcode != static_cast<std::uint32_t>(L::op::LITERAL) &&
      opcode != static_cast<std::uint32_t>(L::op::DATE_LITERAL))
    return;
  type_word lt = static_cast<type_word>(L::get_raw(op, L::op_literal::type));
  if (tw_numeric(lt) != tw_numeric(t.type)) return;
  if (!tw_numeric(lt)) {
    if (tw_alpha_len(lt) > tw_alpha_len(t.type)) warning_num(108);
    return;
  }
  if (tw_signed(lt) && !tw_signed(t.type)) warning_num(48);
  if (tw_int_digits(lt) <= tw_int_digits(t.type) && tw_decimals(lt) <= tw_decimals(t.type)) return;
  double v = 0;
  std::uint32_t at = L::get_raw(op, L::op_literal::value);
  if (at + static_cast<std::size_t>(value_size(lt)) <= op_break()) key_to_dbl(op_at(at), lt, &v);
  if (v != 0) warning_num(108);
}

// ON report-name after a setting.
void setting_report(std::uint32_t op) {
  if (get_token() != VERB_ON) {
    hold_token();
    return;
  }
  std::uint32_t c = get_token();
  if (c != TOK_NAME || !report_reference) {
    error_num(117);
    return;
  }
  L::put(op_at(op), RS::report, report_reference(token.text));
}

}  // namespace

void emit_field_ref(std::uint32_t object, std::uint32_t field, std::uint32_t subscript) {
  add_op(L::op::FIELD);
  unsigned char *op = emit.last_op;
  L::put(op, R::op_field_ref::object, object);
  L::put(op, R::op_field_ref::type, field_type(field));
  L::put(op, R::op_field_ref::field, field);
  L::put(op, R::op_field_ref::subscript, subscript);
}

std::int32_t mode_or_show(const std::string& name) {
  if (std::uint32_t m = find_mode(name)) return static_cast<std::int32_t>(m);
  return name == "show" ? -1 : 0;
}

std::uint32_t compile_set(bool for_form) {
  Target t;
  if (read_target(for_form, t)) return 0;
  std::int64_t arith = read_operator();
  if (arith < 0) {
    skip_with(0);
    return 0;
  }
  std::uint32_t op = emit_assignment(t, arith != 0);
  if (t.all) arith = 0;  // every element: reported, then compiled as a plain assignment
  push_level();
  if (value_expression(t, static_cast<std::uint32_t>(arith))) {
    pop_level();
    return 0;
  }
  settle_type(t);
  std::uint32_t chain = cur_level().first;
  pop_level();
  L::put(op_at(op), R::op_assign::value, chain);
  if (!arith) check_literal(t, chain);
  if (t.setting) setting_report(op);
  return op;
}

namespace {

int compile_set_statement() {
  compile_set(false);
  return 0;
}

StatementRegistrar reg_set("set", compile_set_statement);

}  // namespace

}  // namespace kor
