// How the installation and user-profile code tells the user something or
// ends the program: the one place that reaches the screen runtime and the
// program's exit for these files.
#pragma once
#include <string>

namespace kor {

// A message the user must see (a box, or standard error without a screen).
void env_show_message(const std::string& text);

// A warning box with a title.
void env_warning_box(const std::string& title, const std::string& text);

// Shows the text and ends the program with code -1 (255 to the shell).
[[noreturn]] void env_fatal(const std::string& text);

}  // namespace kor
