// The dispatcher of operation 13: a table of 202 entries indexed by code
// - 1, filled from the shared function table and the handler groups.
// Each entry holds the handler and the argument counts its row accepts;
// the count is checked before any entry of the stack is read, so a
// broken table can never make a handler read below the stack.
#include <climits>

#include "runtime/base/messages/fatal.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/optab/functions.h"

namespace kor {

namespace {

struct Entry {
  builtin_handler handler = nullptr;
  int min_args = 0;
  int max_args = 0;
};

struct Group {
  const BuiltinHandlerRow *rows;
  const int *count;
};

const Group kGroups[] = {
    {builtin::kNumberBuiltins, &builtin::kNumberBuiltinCount},
    {builtin::kTextBuiltins, &builtin::kTextBuiltinCount},
    {builtin::kFormatBuiltins, &builtin::kFormatBuiltinCount},
    {builtin::kFieldBuiltins, &builtin::kFieldBuiltinCount},
    {builtin::kClockBuiltins, &builtin::kClockBuiltinCount},
    {builtin::kProcessBuiltins, &builtin::kProcessBuiltinCount},
    {builtin::kScreenBuiltins, &builtin::kScreenBuiltinCount},
    {builtin::kServiceBuiltins, &builtin::kServiceBuiltinCount},
    {builtin::kDateBuiltins, &builtin::kDateBuiltinCount},
    {builtin::kSystemBuiltins, &builtin::kSystemBuiltinCount},
    {builtin::kEnvBuiltins, &builtin::kEnvBuiltinCount},
};

// The OLE functions take any arguments (they only drop them).
bool any_count(int code) { return code >= 162 && code <= 177; }

Entry *build_table() {
  static Entry table[kBuiltinCodeMax];
  for (const Group& g : kGroups)
    for (int i = 0; i < *g.count; ++i) {
      const BuiltinHandlerRow& h = g.rows[i];
      if (!builtin_runtime_has(h.code)) continue;
      const BuiltinFunction *row = builtin_by_code(h.code);
      BuiltinArity a = builtin_arity(*row);
      Entry& e = table[h.code - 1];
      e.handler = h.handler;
      e.min_args = any_count(h.code) ? 0 : a.min_args;
      e.max_args = any_count(h.code) || a.max_args < 0 ? INT_MAX : a.max_args;
    }
  return table;
}

Entry *table() {
  static Entry *t = build_table();
  return t;
}

}  // namespace

void dispatch_builtin(int code, int argc) {
  unsigned index = static_cast<unsigned>(code - 1);
  Entry *t = table();
  if (index >= static_cast<unsigned>(kBuiltinCodeMax) || !t[index].handler)
    misc_error("Function unknown - code = %d", code);
  const Entry& e = t[index];
  EvalStack& s = eval_stack();
  if (argc < e.min_args || argc > e.max_args || argc > s.top + 1) optab_error_abort();
  int base = s.top + 1 - argc;
  if (base >= kStackEntries) stack_overflow_abort();
  BuiltinCall c{&s.items[base], argc, code};
  e.handler(c);
  s.top = base;
}

builtin_handler builtin_handler_of(int code) {
  unsigned index = static_cast<unsigned>(code - 1);
  if (index >= static_cast<unsigned>(kBuiltinCodeMax)) return nullptr;
  return table()[index].handler;
}

void register_builtin(int code, builtin_handler h) {
  unsigned index = static_cast<unsigned>(code - 1);
  if (index < static_cast<unsigned>(kBuiltinCodeMax) && builtin_runtime_has(code))
    table()[index].handler = h;
}

std::vector<BuiltinHandlerRow> builtin_handler_rows() {
  std::vector<BuiltinHandlerRow> v;
  for (const Group& g : kGroups) v.insert(v.end(), g.rows, g.rows + *g.count);
  return v;
}

}  // namespace kor
