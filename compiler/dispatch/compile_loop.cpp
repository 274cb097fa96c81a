// The compile loop of one source program: the header and the reserved
// data bytes, the per-program state reset, the standard modes, then every
// statement word to the end of the source handed to the dispatcher, and
// the end-of-program checks and completions.
#include "compiler/accept/accept.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/objects/objects.h"
#include "compiler/output/ops_area.h"
#include "compiler/dispatch/statements.h"
#include "compiler/report/report.h"
#include "compiler/select/query.h"
#include "compiler/units/units.h"
#include "runtime/optab/layout.h"

namespace kor {

CompileState compile_state;

namespace {

namespace L = optab;

// Bytes at the start of the data area that no storage takes.
constexpr std::size_t kReservedData = 2;

}  // namespace

void start_program() {
  reset_areas();
  reset_emitter();
  reset_expr();
  aggregate_state = AggregateState();
  compile_state = CompileState();
  unsigned char *h = op_alloc(L::header::size);
  L::put(h, L::header::version, L::header::min_version);
  data_alloc(kReservedData);
  free_refresh();
  begin_program_reports();
  clear_lock_blocks();
  reset_flow_state();
  reset_accept_state();
  lex_set_compiler_masks();
  define_standard_modes();
  begin_program_fields();
  begin_program_objects();
  begin_program_queries();
}

namespace {

bool has_unit() { return L::get_raw(op_start(), L::header::initial_proc) != 0; }

void end_program() {
  if (has_unit()) end_proc_body(false);
  if (diag.error_count != 0) return;
  check_routines();
  check_reports();
  load_object_fields();
  settle_field_storage();
  add_default_modes();
  if (compile_state.report_used && !compile_state.report_defined)
    error_str("Report statements used without REPORT definition", "");
  if (!has_unit()) error_str("No SCREEN, PROCEDURE or MENU defined", "");
}

}  // namespace

void compile_program() {
  start_program();
  consume_token();
  while (get_token() != TOK_EOF) compile_statement();
  end_program();
}

}  // namespace kor
