// Messages of the installation and user-profile code.  Until a screen is
// up they go to standard error; the program ends with code -1.
#include "runtime/base/env_alerts.h"

#include <cstdio>
#include <cstdlib>

namespace kor {

void env_show_message(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void env_warning_box(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
}

void env_fatal(const std::string& text) {
  env_show_message(text);
  std::exit(255);
}

}  // namespace kor
