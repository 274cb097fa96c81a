// The code emitter: every operation of a compiled program is appended by
// add_op to the chain of the current emission level.  A level is one
// chain under construction (a statement body, an expression, a condition,
// a subscript, an argument); the statement compilers open a level, emit
// into it and hang the finished chain on a record or operand by its
// offset.  The emitter also writes the debug statement headers, counts the
// operations by opcode and encodes numeric operands that may be a literal
// or an expression.
#pragma once
#include <array>
#include <cstdint>

namespace kor {

inline constexpr int kLevelMax = 200;     // the 200th open level is fatal
inline constexpr int kOpcodeCount = 255;  // opcodes 0..254 are counted

struct EmitLevel {
  std::uint32_t first = 0;    // first operation of the chain (0: empty)
  std::uint32_t last = 0;     // last operation (0: empty)
  unsigned flags = 0;         // the expression compiler's flag word
  int op_base = -1;           // operator-stack top when the level opened
  std::uint32_t pending = 0;  // newest condition operation without a consumer
};

struct EmitState {
  std::array<EmitLevel, kLevelMax> levels;
  int top = -1;                         // -1: no level open
  unsigned char *last_op = nullptr;     // the operation add_op made last
  std::array<std::uint32_t, kOpcodeCount> counts{};  // per opcode, whole run
  std::uint32_t last_header = 0;        // statement header of the current body
};

extern EmitState emit;

// The operator stack of the expression compiler: 200 token codes shared by
// all levels; each level remembers where its part begins.
inline constexpr int kOperatorMax = 200;
struct OperatorStack {
  std::array<std::uint32_t, kOperatorMax> items{};
  int top = -1;  // -1: empty
};
extern OperatorStack op_stack;

// The current level (a level must be open).
EmitLevel& cur_level();

// Open a level: empty chain, flags 0, operator base = the operator stack's
// top, nothing pending.  Returns its index.  The 200th level is fatal
// error 28.
int push_level();
// Close the current level and restore the operator-stack top it saved.
void pop_level();

// Append an operation of the opcode (its size by the table) to the
// current level's chain; returns the level index.  Opcode 19 is added only
// as the first operation of a chain.
int add_op(int opcode);

// With -d: a statement header (operation 81) for the verb, linked with the
// previous header of the body; returns its offset.  Without -d: 0.
std::uint32_t put_stmt_header(std::uint32_t verb);
// A new screen or procedure body: no previous statement header.
void start_body();

void toggle_level_flag(unsigned bits);

// Join a condition operation (comparison, AND, OR) just emitted into the
// current level's pending list.  An AND or OR takes the two newest pending
// operations as its operands: their links point at it (with bit 1 of byte
// 8 set when it is an OR).
void link_condition(unsigned char *op);
// End of an expression: the pending operation yields the final value, its
// link is cleared.
void end_conditions();

// A numeric operand of 3 bytes at dest: the value of a literal (bit 23
// clear) or the offset of an expression chain (bit 23 set).  The bound:
// above 0 the largest literal allowed; 0 no limit; -1 negative and large
// literals allowed as expressions; -2 decimal literals too.  put_num_operand
// tells whether the operand was a literal and its value.  0, or non-zero
// after an error.
int num_operand(unsigned char *dest, int bound);
int put_num_operand(unsigned char *dest, int bound, bool *was_literal, double *value);

// Raise the table's version (header bytes 4-5) to the level when it is
// lower; a level above 7 is an internal error (warning).
void max_opt_ver(int level);

// Between programs: no level open, the header chain restarted.  The
// operation counts run on.
void reset_emitter();

}  // namespace kor
