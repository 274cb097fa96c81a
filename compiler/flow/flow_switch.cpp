// SWITCH [ON] [ASCII | COLLATE] expression {CASE [OF] values body}
// [ELSE body] END-SWITCH.  The SWITCH operation names its first CASE and
// the target when no CASE matches; each CASE operation stands just ahead
// of its body, names the next CASE and holds its list of values.  Every
// body but the last ends with a jump past the construct.
#include "compiler/assign/assign.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/values/storage.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace R = oprec;
namespace CV = oprec::case_value;

// A new value entry at the head of the CASE operation's list.
std::uint32_t new_case_value(std::uint32_t case_op) {
  std::uint32_t entry = op_offset(op_alloc(CV::size));
  rec_put(entry, CV::next, rec_get(case_op, R::op_case::values));
  rec_put(case_op, R::op_case::values, entry);
  return entry;
}

void store_value(std::uint32_t entry, const void *bytes, std::size_t n, std::uint32_t type) {
  rec_put(entry, CV::value, op_offset(op_store(bytes, n)));
  rec_put(entry, CV::type, type);
}

// A numeric literal stored in the binary form of its digits.
void number_value(std::uint32_t entry) {
  type_word t = static_cast<type_word>((token.lit_type & ~0x5000) | TW_BINARY);
  unsigned char bytes[8] = {};
  double v = token.value;
  dbl_to_fld(&v, t, bytes);
  store_value(entry, bytes, static_cast<std::size_t>(value_size(t)), t);
}

// A screen mode: its mode_record, or -1 for show, as 4 bytes.
bool mode_case_value(std::uint32_t entry, bool numeric) {
  std::int32_t mode = mode_or_show(token.text);
  if (mode == 0) {
    error_num(47);
    return false;
  }
  if (!numeric) {
    error_num(103);
    return false;
  }
  std::uint32_t m = static_cast<std::uint32_t>(mode);
  unsigned char bytes[4] = {static_cast<unsigned char>(m >> 24), static_cast<unsigned char>(m >> 16),
                            static_cast<unsigned char>(m >> 8), static_cast<unsigned char>(m)};
  store_value(entry, bytes, sizeof bytes, mode < 0 ? R::case_value_type::show : R::case_value_type::mode);
  return true;
}

int compile_switch() {
  take_word(VERB_ON);
  std::uint16_t flags = 0;
  std::uint32_t c = get_token();
  if (c == VERB_ASCII)
    flags = R::op_switch::ascii;
  else if (c == VERB_COLLATE)
    flags = R::op_switch::collate;
  else
    hold_token();
  ConstructScope scope(false);
  put_stmt_header(VERB_SWITCH);
  add_op(R::SWITCH);
  std::uint32_t sw = last_op();
  rec_put(sw, R::op_switch::flags, flags);
  rec_put(sw, R::op_switch::value, expression_chain());
  bool numeric = expr_type.width == 0;
  std::uint32_t patch = 0, prev_case = 0;
  std::uint32_t stop = get_token();
  while (stop == VERB_CASE) {
    consume_token();
    if (prev_case) emit_jump(patch);
    take_word(VERB_OF);
    put_stmt_header(VERB_CASE);
    add_op(R::CASE);
    std::uint32_t case_op = last_op();
    rec_put(prev_case ? prev_case : sw, prev_case ? R::op_case::next_case : R::op_switch::first_case,
            case_op);
    compile_case_values(sw, case_op, numeric);
    stop = compile_branch(scope, {VERB_CASE, VERB_ELSE, VERB_END_SWITCH});
    prev_case = case_op;
  }
  if (stop == VERB_ELSE) {
    consume_token();
    rec_put(sw, R::op_switch::no_match, emit_jump(patch));
    put_stmt_header(VERB_ELSE);
    stop = compile_branch(scope, {VERB_END_SWITCH});
  } else {
    rec_put(sw, R::op_switch::no_match, chain_end());
  }
  if (take_closing_word(stop, VERB_END_SWITCH, "END-SWITCH missing")) {
    patch_jumps(patch, chain_end());
    put_stmt_header(VERB_END_SWITCH);
  }
  settle_lock_states(0);
  return 0;
}

StatementRegistrar reg_switch("switch", compile_switch);

}  // namespace

void compile_case_values(std::uint32_t, std::uint32_t case_op, bool numeric) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c & lex_masks.clause) {
      hold_token();
      return;
    }
    std::uint32_t entry = new_case_value(case_op);
    if (c == TOK_NUMBER) {
      if (numeric)
        number_value(entry);
      else
        error_num(103);
    } else if (c == TOK_ALPHA) {
      if (numeric)
        error_num(103);
      else
        store_value(entry, token.text.data(), token.text.size(), static_cast<std::uint32_t>(token.text.size()));
    } else {
      mode_case_value(entry, numeric);
    }
  }
}

}  // namespace kor
