// The statement prologue: refuses statements outside a unit's body and
// warns about statements that no path of control reaches.
#include "compiler/compile.h"
#include "compiler/diagnostics.h"
#include "compiler/lexer.h"
#include "runtime/base/verbs.h"

namespace kor {

void skip_to_unit() {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || (c & VERB_CLASS_UNIT)) break;
    consume_token();
  }
  hold_token();
}

int begin_statement(int flag) {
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
