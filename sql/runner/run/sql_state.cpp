// The one run's state.
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

SqlRun& sql_run() {
  static SqlRun run;
  return run;
}

}  // namespace kor::sql
