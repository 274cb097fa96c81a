// In-process compiles of procedures with control flow: a body of
// statements wrapped in PROCEDURE main with a few fields, compiled as the
// compile loop does, and readers of the operation chains it left.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/expressions/chain_dump.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"
#include "tests/compiler/units/unit_fixture.h"

namespace kor_test {

namespace R = kor::oprec;

// Fields every test body may name.
inline const char kFlowFields[] =
    "DEFINE i PIC 9(4)\n"
    "DEFINE n PIC 9(4)\n"
    "DEFINE amount PIC 9(5)V99\n"
    "DEFINE tot PIC 9(7)V99\n"
    "DEFINE small PIC 9(3)\n"
    "DEFINE signed-n PIC S9(4)\n"
    "DEFINE s PIC X(8)\n"
    "DEFINE arr PIC 9(4) OCCURS 5\n"
    "DEFINE names PIC X(10) OCCURS 3\n";

class FlowTest : public UnitTest {
 protected:
  // Compile a whole source text; the messages it gave.
  std::string compile_source(const std::string& text, bool debug = false) {
    return UnitTest::compile(text, debug);
  }
  // Compile statements as the DETAIL of PROCEDURE main.
  std::string compile(const std::string& body, bool debug = false) {
    return UnitTest::compile(program(body), debug);
  }
  static std::string program(const std::string& body) {
    return std::string("PROCEDURE main\n") + kFlowFields + body + "\nEND-PROCEDURE\n";
  }

  // The DETAIL chain of a unit (main by default).
  std::uint32_t detail(const std::string& name = "main") const {
    std::uint32_t p = unit(name);
    return p ? L::get_raw(kor::op_at(p), L::proc::detail) : 0;
  }

  // The opcodes of a chain.
  std::vector<int> ops(std::uint32_t chain) const { return kor::chain_opcodes(table(), chain); }
  // The offsets of a chain's operations.
  std::vector<std::uint32_t> offsets(std::uint32_t chain) const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t o = chain; o; o = get(o, L::op::next)) v.push_back(o);
    return v;
  }
  // The first operation with the opcode on a chain (0 when none), and the
  // n-th (from 0).
  std::uint32_t find_op(std::uint32_t chain, int opcode, int n = 0) const {
    for (std::uint32_t o = chain; o; o = get(o, L::op::next))
      if (static_cast<int>(get(o, L::op::opcode)) == opcode && n-- == 0) return o;
    return 0;
  }
  std::uint32_t last(std::uint32_t chain) const {
    std::uint32_t l = 0;
    for (std::uint32_t o = chain; o; o = get(o, L::op::next)) l = o;
    return l;
  }
  static std::uint32_t get(std::uint32_t rec, L::Field f) { return L::get_raw(kor::op_at(rec), f); }
  int opcode(std::uint32_t op) const { return static_cast<int>(get(op, L::op::opcode)); }
  // The field_desc of a program field by name.
  std::uint32_t field_desc(const std::string& name) const {
    std::uint32_t found = 0;
    table().walk(head(L::header::first_field), L::field::size, L::field::next, [&](const L::Rec& f) {
      if (std::string(table().text(f.get(L::field::name))) == name) found = f.offset();
    });
    return found;
  }
  // How many times a text occurs in the messages.
  int count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = messages.find(text); at != std::string::npos; at = messages.find(text, at + 1))
      n++;
    return n;
  }
  bool clean() const { return messages.find("ERROR") == std::string::npos && !aborted; }
};

}  // namespace kor_test
