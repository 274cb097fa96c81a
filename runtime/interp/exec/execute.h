// The statement executor: execute runs a chain of operation records of
// the current program, following their links, on the evaluation stack.
// Control flow follows the offsets inside the records: a jump names the
// last record of the part passed over and execution goes on with that
// record's link.  Operations that the screen runtime handles (field
// entry, options, CONFIRM, BREAK, CONTINUE, EXIT) stop the chain and are
// handed back to the caller.
#pragma once
#include <cstdint>

namespace kor {

// The executor's process-wide state.
struct ExecState {
  const char *io_statement = nullptr;  // the database statement being run (error reports)
  int16_t curr_sub = 0;                // element index of the last field address computed
  uint32_t debug_statement = 0;        // the debugger's current statement header
  int16_t stopped_by_do = 0;           // a DO ended the chain on the screen's stop request
  int depth = 0;                       // nested executions now running
  int signal_countdown = 0;            // statements until the next look at signals
};
extern ExecState g_exec_state;
inline ExecState& exec_state() { return g_exec_state; }

// Nested executions allowed (sub-expressions, blocks, loops, procedures);
// one more ends the run with "Internal operations stack overflow".
inline constexpr int kMaxExecDepth = 400;

// Run the chain at offset.  0 when it ran to its end, -1 when a nested
// block gave up, else the offset of the operation at which it stopped.
int32_t execute(uint32_t offset);

// The condition walk after a comparison, AND or OR with the given truth:
// the record after which execution goes on.
uint32_t skip_chain(uint32_t offset, int truth);

// 1 when the screen should be brought up to date after this screen-output
// operation, 0 when more screen output follows at once.
int refresh_after(uint32_t op);

// 1 when a failed file statement goes to its ON ERROR branch by its
// status list (list 0: no list).
int on_error_match(uint32_t list);

// SWITCH: the CASE record (or OTHERWISE/end record) to continue after.
uint32_t switch_target(uint32_t op);

// Assignment of one value to every element of a field.
void set_all_elements(uint32_t field, uint32_t value, uint32_t object);

// The conditional expression: the value of then or else on the stack.
void if_then_else(uint32_t condition, uint32_t then_chain, uint32_t else_chain);

// The record at offset as the executor reads it (checked), and its opcode.
int opcode_at(uint32_t offset);

}  // namespace kor
