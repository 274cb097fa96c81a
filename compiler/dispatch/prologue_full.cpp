// The statement prologue that the dispatcher runs before every statement:
// a statement needs an open unit body, and a statement that no path of
// control reaches is warned about.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/optab/layout.h"

namespace kor {

int begin_statement(int flag) {
  // Before the first unit a scratch record stands in for the current unit.
  if (!compile_state.current_unit) compile_state.current_unit = op_offset(op_alloc(optab::proc::size));
  if (!compile_state.unit_body_open) {
    error_num(29);
    skip_to_unit();
    return -1;
  }
  if (flag == 0 && compile_state.path_ended) warning_str("No path to statement", "");
  compile_state.path_ended = false;
  return 0;
}

}  // namespace kor
