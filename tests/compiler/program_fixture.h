// In-process compiles of whole source texts: the program compiled as the
// compile loop does, its diagnostics collected, and readers of the header
// and units left in the operations area, through the table layout's
// checked reads.  The unit, field and flow tests build on it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "compiler/dispatch/compile.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "runtime/optab/layout.h"
#include "tests/compiler/lexer/lex_fixture.h"

namespace kor_test {

namespace L = kor::optab;

// The seed of a random test: KOR_FUZZ_SEED when set, else the test's own.
inline unsigned fuzz_seed(unsigned fallback) {
  const char *s = std::getenv("KOR_FUZZ_SEED");
  return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : fallback;
}

class ProgramFixture : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    kor::compiler_options = kor::CompilerOptions();
  }
  void TearDown() override {
    kor::compiler_options = kor::CompilerOptions();
    CompilerTest::TearDown();
  }

  // Compile a source text named t.spl; the messages it gave.
  std::string compile(const std::string& text, bool debug = false) {
    messages.clear();
    aborted = false;
    kor::diag_start_file("");
    kor::compiler_options.debug = debug;
    kor::lex_open_text(text, "t.spl");
    try {
      kor::compile_program();
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    return messages;
  }

  L::Table table() const {
    return L::Table(kor::op_start(), static_cast<std::uint32_t>(kor::op_break()),
                    static_cast<std::uint32_t>(kor::data_break()));
  }
  std::uint32_t head(L::Field f) const { return L::get_raw(kor::op_start(), f); }
  std::string text(std::uint32_t off) const { return std::string(table().text(off)); }

  // The record of a unit (0 when there is none of that name).
  std::uint32_t unit(const std::string& name) const {
    std::uint32_t found = 0;
    table().walk(head(L::header::first_proc), L::proc::size, L::proc::next, [&](const L::Rec& p) {
      if (text(p.get(L::proc::name)) == name) found = p.offset();
    });
    return found;
  }
  // A field of a unit's record (a failure when there is no such unit).
  std::uint32_t unit_get(const std::string& name, L::Field f) const {
    std::uint32_t p = unit(name);
    EXPECT_NE(p, 0u) << name;
    return p ? table().rec(p, L::proc::size).get(f) : 0;
  }
};

}  // namespace kor_test
