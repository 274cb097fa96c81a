// korbatch: the batch job runner.  Its boxes are on the Qt front end when
// a display is there, else lines on standard error.
#include "gui/front_end/front_end.h"
#include "tools/small/korbatch/korbatch.h"

int main(int argc, char **argv) {
  using kor::frontend::front_end_kind;
  kor::korbatch::show_boxes(kor::frontend::install_front_end(argc, argv, nullptr) ==
                            front_end_kind::qt);
  return kor::korbatch::run(argc, argv);
}
