// The pieces every control-flow construct is built from: its scope, the
// body loop, conditions at their own level and forward-jump patch lists.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

// Shared by all open constructs: each ConstructScope raises the depth count and remembers the
// accept chain, and compile_branch puts that chain back after each body.
FlowState flow_state;

void reset_flow_state() { flow_state = FlowState(); }

ConstructScope::ConstructScope(bool loop)
    : loop_(loop), saved_accepts_(flow_state.accept_chain) {
  // Constructs nest no deeper than the emission levels, whether or not
  // they open levels of their own.
  if (flow_state.cond_depth + 1 >= kLevelMax) fatal_num(28);
  flow_state.cond_depth++;
  if (loop_) compile_state.loop_depth++;
}

ConstructScope::~ConstructScope() {
  // The test keeps the count from going negative if reset_flow_state cleared it while this scope
  // was open.
  if (flow_state.cond_depth > 0) flow_state.cond_depth--;
  if (loop_ && compile_state.loop_depth > 0) compile_state.loop_depth--;
  flow_state.accept_chain = saved_accepts_;
}

void ConstructScope::restore_accepts() const { flow_state.accept_chain = saved_accepts_; }

// Closers are tested before dispatch, so a word such as ELSE reaches the construct that owns it.
// The stopping word is returned uncompiled, and a statement's error result does not end the body.
std::uint32_t compile_body(std::initializer_list<std::uint32_t> closers) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_unit_word(c) || c == VERB_END) return c;
    for (std::uint32_t w : closers)
      if (c == w) return c;
    compile_statement();
  }
}

std::uint32_t compile_branch(const ConstructScope& scope,
                             std::initializer_list<std::uint32_t> closers) {
  open_lock_block();
  std::uint32_t stop = compile_body(closers);
  close_lock_block();
  // An EXIT inside the branch ends only that branch; what follows it can still be reached.
  compile_state.path_ended = false;
  scope.restore_accepts();
  return stop;
}

bool take_word(std::uint32_t word) {
  if (get_token() == word) {
    consume_token();
    return true;
  }
  hold_token();
  return false;
}

namespace {

// The separate level keeps these operations out of the surrounding chain. Its head must be read
// before pop_level; 0 means the expression failed.
std::uint32_t chain_at_level(bool condition) {
  push_level();
  std::uint32_t first = 0;
  int rc = condition ? compile_condition() : compile_expr();
  if (rc == 0 && end_expr() == 0) first = cur_level().first;
  pop_level();
  return first;
}

}  // namespace

std::uint32_t condition_chain() { return chain_at_level(true); }
std::uint32_t expression_chain() { return chain_at_level(false); }

std::uint32_t last_op() { return op_offset(emit.last_op); }
std::uint32_t chain_end() { return cur_level().last; }

std::uint32_t rec_get(std::uint32_t rec, optab::Field f) { return optab::get_raw(op_at(rec), f); }
void rec_put(std::uint32_t rec, optab::Field f, std::uint32_t value) {
  optab::put(op_at(rec), f, value);
}

// Until patched, a jump's target field links to the previous jump of the list. Starting from 0,
// jump A stores 0, then jump B stores A and the list head is B.
std::uint32_t emit_jump(std::uint32_t& patch_list) {
  add_op(oprec::JUMP);
  std::uint32_t jump = last_op();
  rec_put(jump, oprec::op_jump::target, patch_list);
  patch_list = jump;
  return jump;
}

void patch_jumps(std::uint32_t patch_list, std::uint32_t target) {
  while (patch_list) {
    // Read the link before the target overwrites it. The caller's head is left unchanged, so
    // patching it again would follow real targets as links.
    std::uint32_t next = rec_get(patch_list, oprec::op_jump::target);
    rec_put(patch_list, oprec::op_jump::target, target);
    patch_list = next;
  }
}

bool take_closing_word(std::uint32_t stop, std::uint32_t end_word, const char *missing) {
  if (stop == VERB_END || stop == end_word) {
    consume_token();
    return true;
  }
  // The unexpected word is not consumed here.
  error_str_token(missing);
  return false;
}

}  // namespace kor
