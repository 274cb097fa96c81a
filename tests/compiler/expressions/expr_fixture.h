// A compiler set up for one program, without a source file: the areas
// reset and the header allocated as the compile loop does, diagnostics
// collected, a few fields the tests name, and helpers that compile a text
// as an expression or a condition and read the chain back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/expressions/chain_dump.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/values/numeric.h"
#include "runtime/optab/layout.h"

namespace kor_test {

namespace L = kor::optab;

// A field the tests can name: its type, letter and occurrences.
struct TestField {
  const char *name;
  kor::type_word type;
  char letter;
  int occurs;
};

inline const TestField kTestFields[] = {
    {"x", 0x4000 | (5 << 5), 'N', 1},      {"a", 0x4000 | (3 << 5), 'N', 1},
    {"b", 0x4000 | (3 << 5), 'N', 1},      {"c", 0x4000 | (3 << 5), 'N', 1},
    {"p", 0x4000 | (7 << 5) | 2, 'N', 1},  {"s", 10, 'A', 1},
    {"d", 0x2080, 'D', 1},                 {"arr", 0x4000 | (4 << 5), 'N', 5},
};

inline const TestField *test_field(const std::string& name) {
  for (const TestField& f : kTestFields)
    if (name == f.name) return &f;
  return nullptr;
}

struct Compiled {
  int rc = 0;              // 0, -1 after an error, -2 when the file was abandoned
  std::uint32_t chain = 0;
  kor::ExprType type;
  std::uint32_t next_code = 0;  // the token the expression stopped at
};

class ExprTest : public ::testing::Test {
 protected:
  std::string out;  // every diagnostic written
  std::vector<std::uint32_t> field_descs;

  void SetUp() override {
    kor::compile_phase = kor::CompilePhase::compiling;
    kor::token = kor::Token();
    kor::diag_start_file("");
    kor::diag.suppress_info = kor::diag.suppress_warnings = false;
    kor::set_diag_output([this](const std::string& s) { out += s; });
    kor::lex_masks = {0x20000000u, 0x10000000u, 0x08000000u};
    kor::compiler_options.debug = false;
    kor::reset_areas();
    kor::reset_emitter();
    kor::reset_expr();
    kor::aggregate_state = {};
    unsigned char *h = kor::op_alloc(L::header::size);
    L::put(h, L::header::version, 3);
    kor::data_alloc(2);
    install_fields();
  }

  void TearDown() override {
    kor::set_diag_output(nullptr);
    kor::expr_hooks = {};
    kor::lex_close();
    kor::compile_phase = kor::CompilePhase::idle;
  }

  // Field operands: opcode 10 naming a field record, with a subscript
  // checked for the field's occurrences.
  void install_fields() {
    field_descs.clear();
    for (const TestField& f : kTestFields) {
      unsigned char *r = kor::op_alloc(L::field::size);
      L::put(r, L::field::type, f.type);
      L::put(r, L::field::occurs, static_cast<std::uint32_t>(f.occurs));
      field_descs.push_back(kor::op_offset(r));
    }
    kor::expr_hooks.field_operand = [this](const std::string& name) {
      const TestField *f = test_field(name);
      if (!f) {
        kor::diag.lookup_name = name;
        kor::error_num(16);
        kor::skip_statement();
        return -1;
      }
      std::uint32_t sub = 0;
      bool all = false;
      if (kor::check_subscript(f->occurs, false, &sub, &all)) return -1;
      kor::add_op(L::op::FIELD);
      L::put(kor::emit.last_op, L::op_field::field, field_descs[f - kTestFields]);
      L::put(kor::emit.last_op, L::op_field::subscript, sub);
      kor::fold_type(f->type, f->letter);
      return 0;
    };
    kor::expr_hooks.field_argument = [this](const std::string& name, std::uint32_t& ident,
                                            kor::type_word& type, char& letter, bool& no_joins) {
      const TestField *f = test_field(name);
      if (!f) {
        kor::diag.lookup_name = name;
        kor::error_num(16);
        kor::skip_statement();
        return -1;
      }
      ident = field_descs[f - kTestFields];
      type = f->type;
      letter = f->letter;
      no_joins = false;
      return 0;
    };
  }

  // Compile the text in a level of its own.
  Compiled compile(const std::string& text, bool condition) {
    Compiled c;
    kor::lex_open_text(text + "\n", "t.spl");
    try {
      kor::push_level();
      c.rc = condition ? kor::compile_condition() : kor::compile_expr();
      if (c.rc == 0) c.rc = kor::end_expr();
      c.chain = kor::cur_level().first;
      c.type = kor::expr_type;
      kor::pop_level();
      if (c.rc == 0) c.next_code = kor::get_token();
    } catch (const kor::CompileAbort&) {
      c.rc = -2;
      kor::reset_emitter();
      kor::reset_expr();
    }
    return c;
  }
  Compiled cond(const std::string& text) { return compile(text, true); }
  Compiled expr(const std::string& text) { return compile(text, false); }

  L::Table table() const {
    return L::Table(kor::op_start(), static_cast<std::uint32_t>(kor::op_break()),
                    static_cast<std::uint32_t>(kor::data_break()));
  }
  std::vector<int> ops(std::uint32_t chain) const { return kor::chain_opcodes(table(), chain); }
  std::string dump(std::uint32_t chain) const { return kor::dump_chain(table(), chain); }

  // The n-th operation (0-based) of a chain.
  const unsigned char *nth(std::uint32_t chain, int n) const {
    std::uint32_t off = chain;
    for (int i = 0; i < n && off; ++i) off = L::get_raw(kor::op_at(off), L::op::next);
    return off ? kor::op_at(off) : nullptr;
  }
  static std::uint32_t get(const unsigned char *op, L::Field f) { return L::get_raw(op, f); }
  static std::uint32_t off(const unsigned char *op) { return kor::op_offset(op); }
  // The bytes of a value operation's value.
  static std::string value_bytes(const unsigned char *op, std::size_t n) {
    return std::string(reinterpret_cast<const char *>(kor::op_at(get(op, L::op_literal::value))), n);
  }
};

}  // namespace kor_test
