// The compile loop of one source program: reset the per-program state,
// read statement words to the end of the source and hand each to the
// dispatcher, then run the end-of-program checks.
#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "compiler/lexer.h"

namespace kor {

CompileState compile_state;

void compile_program() {
  compile_state = CompileState();
  lex_set_compiler_masks();
  consume_token();
  while (get_token() != TOK_EOF) compile_statement();
  if (diag.error_count == 0 && compile_state.unit_count == 0)
    error_str("No SCREEN, PROCEDURE or MENU defined", "");
}

}  // namespace kor
