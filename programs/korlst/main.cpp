// korlst: the listing runner.  Its report window is on the Qt front end
// when a display is there, else headless (keys from KORVEL_KEYS or
// standard input); batch and HTML runs are headless.
#include "gui/front_end/front_end.h"
#include "gui/headless/headless.h"
#include "sql/reports/lst/lst_main.h"

int main(int argc, char **argv) {
  kor::frontend::install_front_end(argc, argv, kor::reports::lst_batch_arguments);
  kor::reports::set_lst_input_ended(kor::headless::input_ended);
  kor::reports::korlst_main(argc, argv);
}
