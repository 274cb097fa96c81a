// ON ERROR [code, ...] body [ELSE body] END-ON, the clause a database or
// other statement compiles when it meets the word ON.  The error body
// follows the owner operation in the same chain; the owner's success
// target is the last operation of the error body (or the jump that ends
// it when an ELSE body follows), and its status list holds the codes the
// body handles.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace R = oprec;

}  // namespace

int parse_error_list(std::uint32_t owner, int slot) {
  optab::Field head = slot == 2 ? R::op_owner::list2 : R::op_owner::list1;
  for (;;) {
    std::uint32_t c = get_token();
    hold_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    std::uint32_t entry = op_offset(op_alloc(R::error_code::size));
    if (num_operand(op_at(entry) + R::error_code::code.at, 0)) return skip_statement();
    rec_put(entry, R::error_code::next, rec_get(owner, head));
    rec_put(owner, head, entry);
  }
}

int compile_on_error(std::uint32_t owner, bool else_allowed, int slot) {
  if (!take_word(VERB_ERROR)) {
    error_num(0);
    return skip_statement();
  }
  if (slot && parse_error_list(owner, slot)) return -1;
  ConstructScope scope(false);
  put_stmt_header(VERB_ON);
  std::uint32_t stop = compile_branch(scope, {VERB_END_ON, VERB_ELSE});
  if (stop == VERB_ELSE) {
    consume_token();
    if (!else_allowed) error_str_token("ELSE not allowed here");
    std::uint32_t patch = 0;
    rec_put(owner, R::op_owner::success, emit_jump(patch));
    put_stmt_header(VERB_ELSE);
    stop = compile_branch(scope, {VERB_END_ON});
    patch_jumps(patch, chain_end());
  } else {
    rec_put(owner, R::op_owner::success, chain_end());
  }
  // The word that stopped the body goes with the clause, unless it starts
  // the next unit or is the end of the source.
  if (!take_closing_word(stop, VERB_END_ON, "END-ON missing") && stop != TOK_EOF &&
      !is_unit_word(stop))
    consume_token();
  put_stmt_header(VERB_END_ON);
  settle_lock_states(0);
  return 0;
}

}  // namespace kor
