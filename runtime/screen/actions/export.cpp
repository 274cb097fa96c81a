// The data grid's export: every row of the screen's query written as XML
// to a temporary file that the export module or a report program reads.
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/io.h"

namespace kor {

int export_columns(int, const std::vector<std::string> *) {
  beep();
  return -1;
}

}  // namespace kor
