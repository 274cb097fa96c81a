// IF cond [THEN] body {ELSE-IF cond [THEN] body} [ELSE body] END-IF.
// Each branch is an IF operation whose false target is the last operation
// of its body; a branch that another follows ends with a jump to the end
// of the construct, patched when the closing word arrives.
#include "compiler/dispatch/compile.h"
#include "compiler/output/emit.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace R = oprec;

int compile_if() {
  ConstructScope scope(false);
  std::uint32_t patch = 0;      // jumps to the end of the construct
  std::uint32_t open_if = 0;    // the IF operation of the branch before
  std::uint32_t word = VERB_IF;
  std::uint32_t stop = 0;
  do {
    if (open_if) rec_put(open_if, R::op_if::if_false, emit_jump(patch));
    put_stmt_header(word);
    add_op(R::IF);
    open_if = last_op();
    rec_put(open_if, R::op_if::condition, condition_chain());
    take_word(VERB_THEN);
    stop = compile_branch(scope, {VERB_ELSE_IF, VERB_ELSE, VERB_END_IF});
    if (stop == VERB_ELSE_IF) consume_token();
    word = VERB_ELSE_IF;
  } while (stop == VERB_ELSE_IF);
  if (stop == VERB_ELSE) {
    consume_token();
    rec_put(open_if, R::op_if::if_false, emit_jump(patch));
    put_stmt_header(VERB_ELSE);
    stop = compile_branch(scope, {VERB_END_IF});
  } else {
    rec_put(open_if, R::op_if::if_false, chain_end());
  }
  if (take_closing_word(stop, VERB_END_IF, "END-IF missing")) {
    patch_jumps(patch, chain_end());
    put_stmt_header(VERB_END_IF);
  }
  settle_lock_states(0);
  return 0;
}

StatementRegistrar reg_if("if", compile_if);

}  // namespace

}  // namespace kor
