// The menu log: one line appended to lib/menu.log for each run of an
// option with LOG.
#include "runtime/screen/menu/menu.h"

namespace kor {

void log_menu_option(uint32_t, int64_t) {}
std::string menu_log_line(const std::string&, const std::string&, const std::string&, int64_t,
                          int64_t) {
  return {};
}

}  // namespace kor
