// Hosting the compiler's lexer and diagnostics.  Statement and clause
// words of enquiries are the database words of the verb table; $1 onwards
// are the enquiry's arguments and $0 its name.
#include "sql/runner/query/compiler_host.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

void host_compiler() {
  const SqlOptions& o = sql_run().options;
  lex_masks.statement = VERB_CLASS_DATABASE;
  lex_masks.clause = VERB_CLASS_DATABASE;
  lex_masks.function = VERB_CLASS_BUILTIN;
  lex_modes = LexModes();
  lex_modes.param_count = static_cast<int>(o.args.size());
  lex_modes.params = o.args;
  lex_modes.param_zero = o.enquiry;
  set_diag_output(sql_output);
}

int open_enquiry_text() {
  SqlRun& r = sql_run();
  if (lex_open(r.preprocessed) != 0) {
    sql_message(std::string(get_msg(MSG_CANT_OPEN)) + " '" + r.preprocessed + "'");
    return -1;
  }
  token.file_name = r.found_path.substr(0, kFileNameMax);  // until the first line marker
  return 0;
}

}  // namespace kor::sql
