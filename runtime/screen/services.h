// The screen services the built-in functions and the start-up reach: the
// frame text, the colour chooser's and the metrics' rules, the caret, the
// file-exists test and the on-line manuals (runtime/screen/services.cpp,
// help_files.cpp).  The titles, codes, bars and registry values are the
// GUI services' (ModelGui, PlainGui); the progress texts are
// progress_text() of runtime/base/services/screen.h.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/screen/model.h"

namespace kor {

// The main frame's third text item.
void set_frame_text(const char *text);
// The colour the chooser starts from: the colour when it is explicit, else none.
uint16_t colour_chooser_start(int32_t colour);
// Is the selector one of the six metrics (1..6)?
bool known_metric(int selector);

// The caret; nothing in batch mode.  hide_caret of null destroys it.
void show_caret(model_window *w);
void hide_caret(model_window *w);
void set_caret_pos(model_window *w, int row, int column);

// Whether the file exists (existence only).
bool file_exists(const char *name);

// The on-line manuals.
inline constexpr const char *kManualsKey =
    "/HKEY_LOCAL_MACHINE/Software/KORVEL/User Manuals/INSTALL_DIR";
inline constexpr const char *kMainManual = "korvel.chm";
inline constexpr const char *kManualsTitle = "KORVEL";
inline constexpr const char *kNoManuals =
    "The KORVEL User Manuals have not been installed.\n"
    "To install these manuals please contact your System Administrator.";
// The manual directory: the registry's, else the installation's hvt/help.
const std::string& manual_dir();
// Forget it, so the next use looks again (tests, a changed installation).
void reset_manual_dir();
// The file a help name stands for.
std::string help_file_path(const char *name);
// Opens a help file with the desktop's opener.  The topic's context number
// has no equivalent there and is not used.
void open_help_file(const char *name, int context);
// Opens a file or address with the desktop's opener (xdg-open on the
// program search path); nothing waits.  False when there is no opener.
bool open_through_opener(const std::string& path);
void show_manual_topic(const char *name, int context);

}  // namespace kor
