// korsql: the enquiry runner.  Runs headless (the screen model in memory,
// keys from KORVEL_KEYS or standard input) until the GUI front end exists.
#include "gui/headless/headless.h"
#include "sql/runner/message_window.h"
#include "sql/runner/sql_main.h"

int main(int argc, char **argv) {
  kor::headless::install();
  kor::sql::set_sql_window_echo(true);
  kor::sql::set_sql_input_ended(kor::headless::input_ended);
  kor::sql::korsql_main(argc, argv);
}
