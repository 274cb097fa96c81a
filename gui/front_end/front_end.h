// The choice of front end, made once by every program's main before its
// work begins: Qt when a display is there (DISPLAY or WAYLAND_DISPLAY, or
// QT_QPA_PLATFORM naming a platform such as the tests' offscreen), the
// program is not in batch mode by its own probe and KORVEL_HEADLESS is not
// 1; else headless.  A display that cannot be opened gives one line on
// standard error and a headless run.  The workstation settings and the
// installation's environment are read first, on either front end.
#pragma once

namespace kor::frontend {

// The program's batch probe: true when its arguments ask for batch mode.
using batch_probe = bool (*)(int argc, char **argv);

enum class front_end_kind { headless, qt };

// What the choice would be (nothing is installed).
front_end_kind choose_front_end(int argc, char **argv, batch_probe batch);

// Reads the settings, chooses and installs the front end.  The program's
// main goes on after it; its return ends the process as the main frame's
// run does (the main window is closed once at exit).
front_end_kind install_front_end(int argc, char **argv, batch_probe batch);

}  // namespace kor::frontend
