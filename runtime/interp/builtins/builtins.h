// The built-in functions at run time: operation 13 names one by its code
// (1..202, the codes of runtime/optab/functions.h) and the number of
// arguments it pushed, first argument lowest.  dispatch_builtin checks
// the count against the function's row, runs the handler, removes the
// arguments and leaves the one result in the first argument's entry (or
// pushes it when there were none).
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/base/values/stack.h"

namespace kor {

// One call as a handler sees it: arg[0] .. arg[argc - 1] are the
// arguments; the handler writes the result into arg[0] (which is the
// free entry above the top when argc is 0).
struct BuiltinCall {
  stack_item *arg;
  int argc;
  int code;
};

using builtin_handler = void (*)(BuiltinCall& c);

// A handler and the code it serves.
struct BuiltinHandlerRow {
  int code;
  builtin_handler handler;
};

// Runs built-in code with argc arguments on the stack.  An unknown code
// ends the run with "Function unknown - code = N"; a count the function
// does not take, or one above the stack's depth, with the operations-table
// text.
void dispatch_builtin(int code, int argc);

// The handler of a code, or nullptr (unknown codes).
builtin_handler builtin_handler_of(int code);

// Puts a handler in place of the one a code has (the date, system and
// environment built-ins register themselves this way).
void register_builtin(int code, builtin_handler h);

// Every handler row of the groups, in group order (for the check
// against the shared table).
std::vector<BuiltinHandlerRow> builtin_handler_rows();

}  // namespace kor
