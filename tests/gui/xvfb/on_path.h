// Finding a program (xvfb-run) on the search path, and the options of a
// program run in an application directory of a test installation.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/run.h"

namespace kor_test {

// A program on the search path, "" when there is none.
inline std::string on_path(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string d; std::getline(path, d, ':');)
    if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
  return "";
}

// A run in app of the installation at root: the installation's settings
// only, no display of the caller's, the key store in app/config.
inline RunOptions app_run_options(const std::string& root, const std::string& app) {
  RunOptions o;
  o.cwd = app;
  o.timeout_seconds = 120;
  o.env = {{"KORVEL", root}, {"KORPATH", app}, {"TMPDIR", app}, {"KORCMPINC", ""},
           {"KORVMTDIR", ""}, {"KORQVDPATH", ""}, {"KORBATCHLOG", ""}, {"NETKORVEL", ""},
           {"KORVEL_HEADLESS", ""}, {"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""},
           {"WAYLAND_DISPLAY", ""}, {"XDG_CONFIG_HOME", app + "/config"}};
  return o;
}

}  // namespace kor_test
