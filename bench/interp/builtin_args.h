// Arguments of the built-in benchmarks, pushed as the executor's literal
// operations leave them (texts outlive the benchmark).
#pragma once
#include <string>

#include "runtime/base/values/stack.h"

namespace kor_bench {

struct Arg {
  bool text = false;
  double num = 0;
  const char *chars = nullptr;
};
inline Arg n(double v) { return Arg{false, v, nullptr}; }
inline Arg t(const char *s) { return Arg{true, 0, s}; }

// The stack emptied, then the arguments pushed first to last.
template <class Args>
void push_args(const Args& args) {
  kor::stack_clear();
  for (const Arg& a : args) {
    kor::push_number(a.num);
    if (a.text)
      kor::set_entry_text(kor::stack_top_item(), a.chars,
                          static_cast<kor::type_word>(std::char_traits<char>::length(a.chars)), 'A');
  }
}

}  // namespace kor_bench
