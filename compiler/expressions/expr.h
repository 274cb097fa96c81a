// The expression compiler: expressions and conditions become chains of
// operations for the runtime's evaluation stack (postfix order) at the
// current emission level.  Operands are read by parse_operand, operators
// by parse_operator; operators wait on the operator stack until one of
// lower or equal binding strength arrives.  The running type of the
// expression (alpha width, integer digits, decimals, letter) is kept in
// expr_type for the statement compilers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor {

struct BuiltinFunction;

// The type bookkeeping of the expression being compiled.
struct ExprType {
  int width = 0;       // largest alpha operand
  int digits = 0;      // largest integer digits
  int decimals = 0;    // largest decimals
  char letter = 'N';   // 'N' 'A' 'D' 'T' or a function's result letter
};
extern ExprType expr_type;

// Level flags of the expression compiler (EmitLevel::flags).
inline constexpr unsigned kLvBetween = 0x08;      // a BETWEEN waits for its AND
inline constexpr unsigned kLvSetNext = 0x10;      // the next operand must be a set
inline constexpr unsigned kLvInverted = 0x20;     // a NOT is in force
inline constexpr unsigned kLvNeedCond = 0x40;     // a condition is required, none seen
inline constexpr unsigned kLvTruth = 0x80;        // the value so far is a truth value
inline constexpr unsigned kLvSubquery = 0x100;    // a SELECT sub-query was an operand
inline constexpr unsigned kLvArith = 0x200;       // arithmetic or set operator seen
inline constexpr unsigned kLvWantSelect = 0x3C00; // a SELECT sub-query is expected:
inline constexpr unsigned kLvWantExists = 0x0400; //   after EXISTS,
inline constexpr unsigned kLvWantAny = 0x0800;    //   ANY or SOME,
inline constexpr unsigned kLvWantAll = 0x1000;    //   ALL,
inline constexpr unsigned kLvWantIn = 0x2000;     //   IN (SELECT
inline constexpr unsigned kLvAscii = 0x4000;      // ASCII order for the comparisons
inline constexpr unsigned kLvCollate = 0x8000;    // COLLATE order for the comparisons
inline constexpr unsigned kLvIfElse = 0x10000;    // the condition of an if_then_else

// Parse flags passed along the operand/operator chain.
inline constexpr unsigned kPfMinus = 0x01;        // operand of a unary minus
inline constexpr unsigned kPfPlain = 0x02;        // no comparisons or logical operators
inline constexpr unsigned kPfCompared = 0x04;     // a comparison made in this conjunct
inline constexpr unsigned kPfOrder = 0x10000;     // COLLATE or ASCII just read

// Internal operator tokens.
inline constexpr std::uint32_t kTokUnaryMinus = 4510;
inline constexpr std::uint32_t kTokBetweenAnd = 360;
inline constexpr std::uint32_t kTokSetSep = 2210;
inline constexpr std::uint32_t kTokEnd = 0x7FFFFFFF;

// Where the statement compilers allow aggregates, and whether one is
// being compiled.
struct AggregateState {
  bool allowed = false;
  bool active = false;
};
extern AggregateState aggregate_state;

// What the expression compiler asks of the declaration, field and SQL
// compilers.  Each returns 0, or non-zero after it reported an error (and
// skipped).  Unset hooks give the plain answers noted.
struct ExprHooks {
  // A field operand named by the current token (a name): emit its
  // operation (opcode 10) and fold its type into expr_type.  Unset: error
  // 16 "Field not defined".
  std::function<int(const std::string& name)> field_operand;
  // A word that names a screen mode: true with its value.  Unset: only
  // show (-1).
  std::function<bool(std::uint32_t token, const std::string& word, std::int32_t& value)> mode_value;
  // The identifying number of a field named as a function argument (kinds
  // f, v, g), with its type word and letter and whether its object is
  // NO-JOINS.  Unset: error 16.
  std::function<int(const std::string& name, std::uint32_t& ident, type_word& type, char& letter,
                    bool& no_joins)>
      field_argument;
  // The identifying number of an object (kind o) or of a report (kind r).
  // Unset: error 11 "Object name expected" / 117 "REPORT name not defined".
  std::function<int(const std::string& name, std::uint32_t& ident)> object_argument;
  std::function<int(const std::string& name, std::uint32_t& ident)> report_argument;
  // An aggregate entry was made (offset): the SQL compiler chains it.
  std::function<void(std::uint32_t entry)> aggregate_made;
  // A SELECT word where an operand is expected: compile the sub-query as
  // the operand, clear the level's kLvWantSelect bits and set kLvSubquery.
  // Unset: error 13.
  std::function<int()> subquery_operand;

  // The runners' stages (unset in the compiler).  INPUT as an operand.
  std::function<int()> input_operand;
  // A word the host takes as an operand: *taken tells whether it did.
  std::function<int(std::uint32_t token, bool *taken)> host_operand;
  // A name argument of a reference kind (f v g o r): emit its operand and
  // give its type and letter.
  std::function<int(char kind, const std::string& name, type_word& type, char& letter)>
      reference_argument;
};
extern ExprHooks expr_hooks;

// The dialect of the enquiry runner and the report runners, which the
// compiler leaves off: no translatable literals, screen-mode values or
// if_then_else; EXISTS, ANY, SOME and ALL before a sub-query and IN
// (SELECT ...); an unknown function word is fatal; SUM-ARRAY warns.
struct ExprDialect {
  bool runner = false;
};
extern ExprDialect expr_dialect;

// Compile a condition at the current level; a value that is not a
// comparison is compared with 0.  0, or non-zero after an error (the
// statement or clause has been skipped).
int compile_condition();
// Compile a plain expression (no comparisons or logical operators).
int compile_expr();
// As compile_expr, when the caller has already read the first operand, a
// field name.
int compile_expr_from(const std::string& name);
// Finish the current level's expression; every caller ends a level with it.
int end_expr();

// An optional subscript in square brackets: its chain, or 0 when there is
// none (the token is held).  With allow_all, [*] is accepted and *all set.
// *error is set after an error (the statement has been skipped).
std::uint32_t parse_subscript(bool allow_all, bool *all, bool *error);
// parse_subscript with the checks for a field of n occurrences; where
// allow_all, a missing subscript names all occurrences.
int check_subscript(int occurrences, bool allow_all, std::uint32_t *chain, bool *all);

// The operator stack.
int pushop(std::uint32_t token);
void putop(std::uint32_t top, std::uint32_t causer);
int op_priority(std::uint32_t token);
// A comparison code adjusted for the level (inversion, COLLATE/ASCII,
// if_then_else).
std::uint16_t compare_code(std::uint16_t code);

// Fold a type word and letter into expr_type as an operand would.
void fold_type(type_word t, char letter);

// The value of a numeric literal operation (opcode 11); false for
// anything else.
bool literal_number(const unsigned char *op, double *value);
// The value of a numeric literal's bytes: its scaled whole value, big
// endian in value_size(t) bytes of the binary type word t.
double literal_bytes_value(const unsigned char *bytes, type_word t);

// Between programs and after an abandoned file: nothing pending.
void reset_expr();

}  // namespace kor
