// In-process compiles of whole source texts for the field, parameter and
// mode tests: the program compiled as the compile loop does, the messages
// collected, and readers of the fields, modes and data area left in the
// two areas, through the table layout's checked reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/dispatch/compile.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "runtime/optab/layout.h"
#include "tests/compiler/program_fixture.h"

namespace kor_test {

namespace L = kor::optab;

// What a field record says.
struct FieldSeen {
  std::uint32_t offset = 0;
  std::string name;
  std::uint32_t type = 0;
  char letter = 0;
  int occurs = 0;
  std::uint32_t size = 0;
  std::uint32_t storage = 0;
  std::uint32_t flags = 0;
  std::uint32_t origin = 0;
  std::uint32_t column = 0;
  std::uint32_t drill_back = 0;
};

class ProgramTest : public ProgramFixture {
 protected:
  // Go on compiling statements of another text in the same program (as if
  // they followed in the source), the end-of-program steps not run.
  std::string compile_more(const std::string& text) {
    messages.clear();
    kor::lex_open_text(text, "t.spl");
    try {
      kor::consume_token();
      while (kor::get_token() != kor::TOK_EOF) kor::compile_statement();
    } catch (const kor::CompileAbort&) {
      aborted = true;
    }
    return messages;
  }
  int errors() const { return kor::diag.error_count; }

  static FieldSeen seen(const L::Table& t, const L::Rec& f) {
    FieldSeen s;
    s.offset = f.offset();
    s.name = std::string(t.text(f.get(L::field::name)));
    s.type = f.get(L::field::type);
    s.letter = static_cast<char>(f.get(L::field::letter));
    s.occurs = f.s16(L::field::occurs);
    s.size = f.get(L::field::elem_size);
    s.storage = f.get(L::field::storage);
    s.flags = f.get(L::field::flags);
    s.origin = f.get(L::field::origin);
    s.column = f.get(L::field::column);
    s.drill_back = f.get(L::field::drill_back);
    return s;
  }
  std::vector<FieldSeen> field_list(std::uint32_t first) const {
    std::vector<FieldSeen> out;
    L::Table t = table();
    t.walk(first, L::field::size, L::field::next, [&](const L::Rec& f) { out.push_back(seen(t, f)); });
    return out;
  }
  // The program's fields, in list order.
  std::vector<FieldSeen> program_fields() const { return field_list(head(L::header::first_field)); }
  // A program field by name (a failure when there is none).
  FieldSeen program_field(const std::string& name) const {
    for (const FieldSeen& f : program_fields())
      if (f.name == name) return f;
    ADD_FAILURE() << "no program field " << name;
    return {};
  }

  // A unit's own fields, newest first.
  std::vector<FieldSeen> unit_fields(const std::string& name) const {
    return field_list(unit_get(name, L::proc::locals));
  }
  // The field records a parameter list names, in order.
  std::vector<std::uint32_t> param_list(const std::string& name, L::Field list) const {
    std::vector<std::uint32_t> out;
    table().walk(unit_get(name, list), L::param_entry::size, L::param_entry::next,
                 [&](const L::Rec& e) { out.push_back(e.get(L::param_entry::field)); });
    return out;
  }

  // A mode record by name (0 when none).
  std::uint32_t mode(const std::string& name) const {
    std::uint32_t found = 0;
    table().walk(head(L::header::first_mode), L::mode::size, L::mode::next, [&](const L::Rec& m) {
      if (text(m.get(L::mode::name)) == name) found = m.offset();
    });
    return found;
  }
  L::Rec mode_rec(const std::string& name) const {
    std::uint32_t m = mode(name);
    EXPECT_NE(m, 0u) << name;
    return table().rec(m, L::mode::size);
  }
  // The mode names in the program's list, in order.
  std::vector<std::string> mode_names() const {
    std::vector<std::string> out;
    table().walk(head(L::header::first_mode), L::mode::size, L::mode::next,
                 [&](const L::Rec& m) { out.push_back(text(m.get(L::mode::name))); });
    return out;
  }
  // A unit's modes, in list order.
  std::vector<std::string> unit_modes(const std::string& name) const {
    std::vector<std::string> out;
    table().walk(unit_get(name, L::proc::modes), L::mode_list::size, L::mode_list::next,
                 [&](const L::Rec& e) {
                   L::Rec m = table().rec(e.get(L::mode_list::mode), L::mode::size);
                   out.push_back(text(m.get(L::mode::name)));
                 });
    return out;
  }
  // The kind and text of the translatable text a one-operation chain
  // (operation 87) names: "N:Search".
  std::string chain_text(std::uint32_t chain) const {
    L::Table t = table();
    L::Rec op = t.op(chain);
    if (op.get(L::op::opcode) != static_cast<std::uint32_t>(L::op::TEXT)) return "opcode " +
        std::to_string(op.get(L::op::opcode));
    const unsigned char *e = kor::text_item_entry(static_cast<int>(op.get(L::op_text::item)));
    return std::string(1, static_cast<char>(e[0])) + ":" + text(L::get_raw(e, L::text_item::text));
  }

  // Bytes of the data area.
  std::string data(std::uint32_t at, std::size_t n) const {
    EXPECT_LE(at + n, kor::data_break());
    return std::string(reinterpret_cast<const char *>(kor::data_start()) + at, n);
  }
};

inline bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// How many times a part occurs.
inline int count_of(const std::string& s, const std::string& part) {
  int n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

}  // namespace kor_test
