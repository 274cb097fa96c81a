// korsql: the enquiry runner.  Its message window is on the Qt front end
// when a display is there, else headless (the screen model in memory, keys
// from KORVEL_KEYS or standard input); batch runs and runs whose rows go
// to standard output or an HTML file are headless.
#include <string>
#include <vector>

#include "gui/front_end/front_end.h"
#include "gui/headless/headless.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/options.h"
#include "sql/runner/run/sql_main.h"

static bool no_window(int argc, char **argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  kor::sql::SqlOptions o;
  return kor::sql::parse_sql_options(words, o) && (o.batch || !kor::sql::has_message_window(o));
}

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, no_window);
  kor::sql::set_sql_window_echo(true);
  kor::sql::set_sql_input_ended(kor::headless::input_ended);
  kor::sql::korsql_main(argc, argv);
}
