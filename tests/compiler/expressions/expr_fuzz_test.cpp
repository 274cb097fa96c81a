// Random input for the expression compiler: random bytes and random runs
// of the language's own words.  Whatever comes, the compiler answers with
// diagnostics, never crashes, leaves no level or operator open, and every
// chain it reports as compiled can be walked.
#include <random>

#include "expr_fixture.h"

namespace kor_test {
namespace {

const char *const kWords[] = {
    "x", "a", "s", "arr", "d", "1", "0", "2.5", "-3", "'abc'", "\"q\"", "(", ")", "(", ")",
    "[", "]", "{", "}", "+", "-", "*", "/", "%", "=", "<>", "!=", "<", "<=", ">", ">=", "and",
    "or", "not", "in", "like", "between", "collate", "ascii", "if_then_else", "str", "sub_string",
    "concat", "count", "sum", "max", "distinct", "today", "idx", "size_of", "max_value", "white",
    "space", "yes", "translate", "d", "t", "ts", "'2024-01-31'", "'10:00:00'", "show", "char",
    "check_auth", "abs", "format_pic", "then", "display", "*", "unique", "nosuch", "12/03/2024",
};

class Fuzz : public ExprTest {
 protected:
  int compiled = 0, refused = 0;
  void run_one(const std::string& text, bool condition, bool aggregates) {
    kor::reset_areas();
    kor::reset_emitter();
    kor::reset_expr();
    unsigned char *h = kor::op_alloc(L::header::size);
    L::put(h, L::header::version, 3);
    kor::data_alloc(2);
    install_fields();
    kor::diag_start_file("");
    kor::aggregate_state.allowed = aggregates;
    out.clear();
    Compiled c = compile(text, condition);
    ASSERT_EQ(kor::emit.top, -1) << text;
    ASSERT_EQ(kor::op_stack.top, -1) << text;
    ASSERT_FALSE(kor::aggregate_state.active) << text;
    (c.rc == 0 ? compiled : refused)++;
    if (c.rc == 0) {
      std::string d = dump(c.chain);
      ASSERT_EQ(d.find("broken"), std::string::npos) << text << "\n" << d;
    } else {
      ASSERT_FALSE(out.empty()) << text;
    }
  }
};

TEST_F(Fuzz, RandomBytes) {
  std::mt19937 rng(20240131);
  for (int i = 0; i < 1500; ++i) {
    std::string text(rng() % 120, ' ');
    for (char& ch : text) ch = static_cast<char>(rng() % 256);
    run_one(text, i % 2 == 0, i % 3 == 0);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(refused, 1000);
}

TEST_F(Fuzz, RandomWords) {
  std::mt19937 rng(4510);
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    int n = 1 + static_cast<int>(rng() % 24);
    for (int w = 0; w < n; ++w) {
      text += kWords[rng() % std::size(kWords)];
      text += rng() % 8 == 0 ? "\n" : " ";
    }
    run_one(text, i % 2 == 0, i % 3 == 0);
    if (HasFatalFailure()) return;
  }
  // both roads are taken
  EXPECT_GT(compiled, 200) << refused;
  EXPECT_GT(refused, 1000) << compiled;
}

}  // namespace
}  // namespace kor_test
