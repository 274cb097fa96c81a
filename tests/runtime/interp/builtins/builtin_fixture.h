// What the built-ins' tests share: a program frame built with the test
// builder, arguments pushed as the executor pushes them, and one call
// through the dispatcher with its one result (or the end of the run).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "runtime/interp/builtins/builtins.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace builtin_test {

namespace ot = kor::optab;
namespace rc = kor::oprec;
using exec_test::Chain;

// One argument: a number (with its type word and letter) or a text.
struct Arg {
  bool is_text = false;
  double num = 0;
  std::string text;
  uint16_t type = kor::TW_COMPUTED;
  char letter = 'N';
  Arg(double v) : num(v) {}                                  // NOLINT: a number
  Arg(int v) : num(v) {}                                     // NOLINT
  Arg(const char *s) : is_text(true), text(s), letter('A') {}  // NOLINT: a text
  Arg(std::string s) : is_text(true), text(std::move(s)), letter('A') {}  // NOLINT
};
inline Arg typed(double v, uint16_t type, char letter) {
  Arg a(v);
  a.type = type;
  a.letter = letter;
  return a;
}

// How a call came out.
struct Result {
  bool ended = false;      // the run ended (code, message)
  int code = 0;
  int depth = 0;           // entries left on the stack
  kor::stack_item item;    // the top entry
  std::string text() const {
    return item.text ? std::string(reinterpret_cast<const char *>(item.text),
                                   kor::tw_alpha_len(item.type))
                     : std::string();
  }
  bool numeric() const { return kor::entry_is_number(item); }
};

class BuiltinTest : public exec_test::ExecTest {
 public:
  // Pushes the arguments and calls the code with their count.
  Result call(int code, const std::vector<Arg>& args) { return call_n(code, args, int(args.size())); }
  Result call_n(int code, const std::vector<Arg>& args, int argc) {
    kor::stack_clear();
    push_all(args);
    Result r;
    Ended e = run([&] { kor::dispatch_builtin(code, argc); });
    r.ended = e.ended;
    r.code = e.code;
    r.depth = kor::stack_depth();
    if (r.depth > 0) r.item = kor::stack_top_item();
    return r;
  }

 protected:
  void SetUp() override {
    ExecTest::SetUp();
    kor::tmp_str_reset();
  }

  void push_all(const std::vector<Arg>& args) {
    for (const Arg& a : args) {
      if (a.is_text) {
        texts_.push_back(a.text);
        kor::push_number(0);  // then made a text of any length
        kor::set_entry_text(kor::stack_top_item(), texts_.back().data(),
                            static_cast<uint16_t>(a.text.size()), a.letter);
      } else {
        kor::push_tmp(&a.num, kor::TW_COMPUTED);
        kor::stack_item& e = kor::stack_top_item();
        e.type = a.type;
        e.letter = a.letter;
      }
    }
  }

  // The program frame made current with what the builder holds.
  void load_program() {
    load();
    kor::set_program(&frame);
  }

  using Ended = exec_test::Ended;

 private:
  std::deque<std::string> texts_;
};

// A case of a table: a call answering a number or a text.
struct Case {
  const char *what;
  int code;
  std::vector<Arg> args;
  double num = 0;
  const char *text = nullptr;  // a text answer when set
  uint16_t type = 0;           // 0: not checked
  char letter = 0;             // 0: not checked
};

inline void check(BuiltinTest& t, const Case& c) {
  Result r = t.call(c.code, c.args);
  ASSERT_FALSE(r.ended) << c.what;
  EXPECT_EQ(r.depth, 1) << c.what;
  if (c.text) {
    EXPECT_FALSE(r.numeric()) << c.what;
    EXPECT_EQ(r.text(), c.text) << c.what;
  } else {
    ASSERT_TRUE(r.numeric()) << c.what;
    EXPECT_EQ(r.item.num, c.num) << c.what;
  }
  if (c.type) {
    EXPECT_EQ(r.item.type, c.type) << c.what;
  }
  if (c.letter) {
    EXPECT_EQ(r.item.letter, c.letter) << c.what;
  }
}

}  // namespace builtin_test
