// korrpt: the report-layout runner.  Its report window is on the Qt
// front end when a display is there, else headless (keys from
// KORVEL_KEYS or standard input); batch, spool and HTML runs are
// headless.
#include "gui/front_end/front_end.h"
#include "gui/headless/headless.h"
#include "sql/reports/rpt/rpt_main.h"

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, kor::reports::rpt_batch_arguments);
  kor::reports::set_rpt_input_ended(kor::headless::input_ended);
  kor::reports::korrpt_main(argc, argv);
}
