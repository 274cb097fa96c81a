// STRING field [subscript] part {part}: an alpha field edited in place.
// Each part is an entry of the STRING operation's list, in source order:
// INSERTING value AT position, REPLACING value AT position, DELETING [AT]
// position [TO end], APPEND or APPENDING value.
#include "compiler/assign/assign.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace SP = oprec::string_part;

// The operation keeps 16 bits of the target's object_desc offset.
constexpr std::uint32_t kObjectOffsetLimit = 0x10000;

int part_kind(std::uint32_t c) {
  switch (c) {
    case VERB_INSERTING: return SP::INSERTING;
    case VERB_REPLACING: return SP::REPLACING;
    case VERB_DELETING: return SP::DELETING;
    case VERB_APPEND:
    case VERB_APPENDING: return SP::APPENDING;
    default: return 0;
  }
}

// The target field: 0, or -1 after an error that skipped the statement.
int string_target(std::uint32_t op) {
  std::uint32_t c = get_token();
  std::string name = token.text;
  if (c != TOK_NAME || !is_field(name)) {
    error_num(13);
    return skip_statement();
  }
  std::uint32_t object = 0;
  std::uint32_t field = find_field(name, &object);
  if (!field) return skip_statement();
  if (tw_numeric(field_type(field))) {
    error_str("Field must be alpha-numeric", name);
    return skip_statement();
  }
  if (object >= kObjectOffsetLimit) {
    error_str("STRING of a field of an object beyond 64K of the table is not supported", name);
    return skip_statement();
  }
  std::uint32_t subscript = 0;
  bool all = false;
  if (check_subscript(field_occurs(field), false, &subscript, &all)) return -1;
  rec_put(op, R::op_string::object, object);
  rec_put(op, R::op_string::field, field);
  rec_put(op, R::op_string::subscript, subscript);
  return 0;
}

// A numeric position into the part's field: error 10 for alpha operands.
void position_into(std::uint32_t part, L::Field f) {
  std::uint32_t chain = expression_chain();
  if (expr_type.width > 0) error_num(10);
  rec_put(part, f, chain);
}

// One part after its keyword: 0, or -1 after an error that skipped the
// statement.
int string_part(std::uint32_t part, int kind) {
  rec_put(part, SP::kind, static_cast<std::uint32_t>(kind));
  if (kind != SP::DELETING) {
    std::uint32_t chain = expression_chain();
    if (expr_type.digits || expr_type.decimals) error_num(51);
    rec_put(part, SP::value, chain);
  }
  bool at = take_word(VERB_AT);
  if (kind == SP::APPENDING) {
    if (!at) return 0;
    error_num(0);
    return skip_statement();
  }
  if (!at && kind != SP::DELETING) error_str_token("AT required");
  position_into(part, SP::position);
  if (take_word(VERB_TO)) {
    if (kind != SP::DELETING) error_num(0);
    position_into(part, SP::end);
  }
  return 0;
}

int compile_string() {
  put_stmt_header(VERB_STRING);
  add_op(R::STRING);
  std::uint32_t op = last_op();
  if (string_target(op)) return -1;
  std::uint32_t last_part = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (last_part && (c == TOK_EOF || is_statement(c))) return 0;
    int kind = part_kind(c);
    if (!kind) {
      error_num(0);
      return skip_statement();
    }
    std::uint32_t part = op_offset(op_alloc(SP::size));
    rec_put(last_part ? last_part : op, last_part ? SP::next : R::op_string::parts, part);
    last_part = part;
    if (string_part(part, kind)) return -1;
  }
}

StatementRegistrar reg_string("string", compile_string);

}  // namespace

}  // namespace kor
