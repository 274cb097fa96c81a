// kordbc: the back end of the system's ODBC driver.  It shows no screen:
// it runs in batch mode on the headless front end, and its few warning
// boxes become lines of the batch log.
#include "gui/headless/headless.h"
#include "servers/odbc/backend.h"

int main(int argc, char **argv) {
  kor::headless::install();
  return kor::odbc::backend_main(argc, argv);
}
