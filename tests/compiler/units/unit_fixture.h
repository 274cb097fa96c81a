// In-process compiles of whole source texts: the program compiled as the
// compile loop does, the diagnostics collected, and readers of the units,
// modes and chains left in the operations area.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/expressions/chain_dump.h"
#include "compiler/dispatch/compile.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "runtime/optab/layout.h"
#include "tests/compiler/program_fixture.h"

namespace kor_test {

namespace L = kor::optab;

class UnitTest : public ProgramFixture {
 protected:
  // The units in list order.
  std::vector<std::string> unit_names() const {
    std::vector<std::string> names;
    table().walk(head(L::header::first_proc), L::proc::size, L::proc::next,
                 [&](const L::Rec& p) { names.push_back(text(p.get(L::proc::name))); });
    return names;
  }
  std::uint32_t field(const std::string& name, L::Field f) const { return unit_get(name, f); }
  // The names of a unit's modes, in list order.
  std::vector<std::string> modes(const std::string& name) const {
    std::vector<std::string> out;
    table().walk(field(name, L::proc::modes), L::mode_list::size, L::mode_list::next,
                 [&](const L::Rec& e) {
                   L::Rec m = table().rec(e.get(L::mode_list::mode), L::mode::size);
                   out.push_back(text(m.get(L::mode::name)));
                 });
    return out;
  }
  std::vector<int> ops(std::uint32_t chain) const { return kor::chain_opcodes(table(), chain); }
};

// One line of a diagnostic as t.spl shows it.
inline std::string at_line(int n, const std::string& text) {
  return "\nt.spl, line " + std::to_string(n) + ": " + text;
}
inline std::string at_end(const std::string& text) { return "\nt.spl, " + text; }

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace kor_test
