// In-process compiles of field-entry statements: screens with ACCEPT,
// CHECK-BOX, RADIO-BUTTON, CONFIRM and OPTION, and readers of the
// records their operations name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/display/display.h"
#include "compiler/flow/do_statement.h"
#include "tests/compiler/display/output_fixture.h"

namespace kor_test {

namespace A = R::accept_record;

class AcceptTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // Other tests of a run may have left hooks of their own.
    kor::find_accept = nullptr;
    kor::display_to_accept = nullptr;
  }
  // Compile statements as the DETAIL of a SCREEN with the header clauses.
  std::string in_screen(const std::string& header, const std::string& body) {
    return compile_source(screen(header, body));
  }
  std::vector<std::uint32_t> screen_ops(int opcode) const { return all_ops(opcode, detail("s")); }
  // The accept_record of the n-th op 25 of the screen's DETAIL and its
  // stored length.
  std::uint32_t accept_rec(std::size_t n = 0) const {
    std::vector<std::uint32_t> v = screen_ops(R::ACCEPT);
    EXPECT_GT(v.size(), n) << messages;
    return v.size() > n ? get(v[n], R::op_accept::record) : 0;
  }
  std::uint32_t accept_length(std::size_t n = 0) const {
    std::vector<std::uint32_t> v = screen_ops(R::ACCEPT);
    return v.size() > n ? get(v[n], R::op_accept::length) : 0;
  }
  std::uint32_t version() const { return head(L::header::version); }
};

}  // namespace kor_test
