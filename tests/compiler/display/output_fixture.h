// In-process compiles of the output statements: a body of statements in
// PROCEDURE main, or a whole source with screens, and readers of the
// operations they made with the records those operations name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/optab/op_layout.h"
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {

namespace E = R::display_element;

// A source text and the message it must give.
struct Diagnosed {
  const char *body;
  const char *message;
};

class OutputTest : public FlowTest {
 protected:
  // The operations of an opcode on a chain (main's DETAIL by default).
  std::vector<std::uint32_t> all_ops(int opcode, std::uint32_t chain = 0) const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t o = chain ? chain : detail(); o; o = get(o, L::op::next))
      if (opcode_of(o) == opcode) v.push_back(o);
    return v;
  }
  int opcode_of(std::uint32_t op) const { return static_cast<int>(get(op, L::op::opcode)); }
  // The element record of a DISPLAY or PRINT operation.
  static std::uint32_t element(std::uint32_t op) { return get(op, R::op_display::element); }
  // The n-th element of an opcode on main's DETAIL.
  std::uint32_t nth_element(int opcode, std::size_t n = 0, std::uint32_t chain = 0) const {
    std::vector<std::uint32_t> v = all_ops(opcode, chain);
    EXPECT_GT(v.size(), n) << messages;
    return v.size() > n ? element(v[n]) : 0;
  }
  // The DETAIL chain of a unit.
  std::uint32_t detail_of(const std::string& unit_name) const { return detail(unit_name); }
  // The text of a saved text (picture) at an offset.
  std::string saved(std::uint32_t off) const { return off ? text(off) : std::string(); }
  // A source of one SCREEN with a header and a DETAIL body.
  static std::string screen(const std::string& header, const std::string& body) {
    return std::string(kFlowFields) + "SCREEN s " + header + "\n" + body + "\nEND-SCREEN\n";
  }
  bool has(const std::string& text) const { return messages.find(text) != std::string::npos; }
  // The item of a text operation (87) standing alone in a chain.
  std::uint32_t text_item_of(std::uint32_t chain) const {
    return chain && opcode_of(chain) == L::op::TEXT ? get(chain, L::op_text::item) : 0;
  }
};

}  // namespace kor_test
