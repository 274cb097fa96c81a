// Control-flow statements: IF with ELSE-IF and ELSE, WHILE, REPEAT with
// UNTIL, FOR, SWITCH with CASE, and the ON ERROR clause that database and
// other statements attach to themselves.  Each construct compiles its
// bodies through the dispatcher, so constructs nest as deep as the
// emission levels allow.
#pragma once
#include <cstdint>

namespace kor {

// What the statement compilers share about the constructs open around
// the statement being compiled.
struct FlowState {
  int cond_depth = 0;              // open conditional bodies (IF, SWITCH, ON ERROR, loops)
  std::uint32_t accept_chain = 0;  // newest field entry seen on the current path
  int query_loops = 0;             // open SELECT and EXTRACT loop bodies
};
extern FlowState flow_state;

// The start of a program, and of each section of a unit: no construct
// open, no field entry on the path.
void reset_flow_state();

// ON ERROR [codes] body [ELSE body] END-ON, the word ON just read by the
// owner statement.  slot 0: no code list; 1: its head at the owner's
// bytes 12-14; 2: at 15-17.  0, or -1 after an error that skipped the
// statement.
int compile_on_error(std::uint32_t owner, bool else_allowed, int slot);
// The status codes of an ON ERROR up to the next statement word.
int parse_error_list(std::uint32_t owner, int slot);

// One CASE list of values into the CASE operation's list.
void compile_case_values(std::uint32_t switch_op, std::uint32_t case_op, bool numeric);

// One field of a RETURNING list (DO, CALL), the token c just read: the
// field, its return entry record and whether a whole array was named.
// 0, or -1 after an error (the statement skipped where it was not a
// subscript's).
int return_field_entry(std::uint32_t c, std::uint32_t& field, std::uint32_t& entry, bool& all);

}  // namespace kor
