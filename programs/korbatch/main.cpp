// korbatch: the batch job runner.  Runs headless (its boxes on standard
// error) until the GUI front end exists.
#include "gui/headless/headless.h"
#include "tools/small/korbatch/korbatch.h"

int main(int argc, char **argv) {
  kor::headless::install();
  return kor::korbatch::run(argc, argv);
}
