// Messages of the installation and user-profile code, through the screen
// services; the fatal ones end the program with code -1.
#include "runtime/base/install/env_alerts.h"

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"

namespace kor {

void env_show_message(const std::string& text) { screen().display_message(text.c_str()); }

void env_warning_box(const std::string& title, const std::string& text) {
  screen().message_box(title.c_str(), text.c_str());
}

void env_fatal(const std::string& text) { fatal_error(text.c_str()); }

}  // namespace kor
