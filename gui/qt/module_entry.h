// The Qt front end as a program loads it: one C entry that probes the
// display and, when it opens, starts Qt and installs the Qt services.
#pragma once

// The entry's name in the module.
#define KOR_QT_ENTRY "kor_qt_front_end"

namespace kor::qt {

// Whether the display the environment names can be opened (a platform
// without a display server, as the tests' offscreen, always can).
bool display_opens();

}  // namespace kor::qt

// 1 when the Qt front end is installed; 0 when the display cannot be
// opened or Qt could not start (nothing is installed then).
extern "C" int kor_qt_front_end(int *argc, char **argv, int mode);
using kor_qt_entry = int (*)(int *argc, char **argv, int mode);
