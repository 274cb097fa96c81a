// The hook table of a compile made while a program runs.
#include "compiler/driver/run_time_hooks.h"

namespace kor {

RunTimeCompileHooks& run_time_compile_hooks() {
  static RunTimeCompileHooks hooks;
  return hooks;
}

}  // namespace kor
