// Statement chains of the report runners' clause parsers: operations
// appended one after another outside the expression compiler's levels,
// and IF / ELSE_IF / ELSE / END built into them with IF (15) and jump
// (18) operations whose targets are no-operations.
#pragma once
#include <cstdint>
#include <vector>

#include "sql/reports/calc/calc.h"

namespace kor::reports {

class CalcChain {
 public:
  // A new zero-filled operation at the end of the chain.
  query_op *add(std::uint8_t opcode, std::uint16_t operand = 0);
  query_op *first() const { return first_; }
  bool empty() const { return !first_; }

 private:
  query_op *first_ = nullptr;
  query_op *last_ = nullptr;
};

// The conditional statements open in a chain, innermost last.
class CalcConditions {
 public:
  // IF c: the condition's test; the body follows.
  void open_if(CalcChain &chain, query_op *condition);
  // ELSE_IF c and ELSE: the body before jumps to the end; false: no IF
  // is open (or ELSE was given already).
  bool else_if(CalcChain &chain, query_op *condition);
  bool else_part(CalcChain &chain);
  // END: false when no IF is open.
  bool end(CalcChain &chain);
  int depth() const { return static_cast<int>(open_.size()); }

 private:
  struct Open {
    query_op *test = nullptr;        // the IF whose false branch is not placed yet
    std::vector<query_op *> to_end;  // jumps to the end
    bool in_else = false;
  };
  void place_false_branch(CalcChain &chain, Open &o);
  std::vector<Open> open_;
};

}  // namespace kor::reports
