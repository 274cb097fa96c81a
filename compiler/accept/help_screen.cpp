// HELP-SCREEN of an ACCEPT: the generated pick-list screen is not built
// yet; the clause is refused and read over.
#include "compiler/accept/accept_internal.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"

namespace kor {

int compile_help_screen(AcceptBuild&) {
  error_str("HELP-SCREEN not available", "");
  skip_to_clause();
  return 1;
}

}  // namespace kor
