// The small screen services of the built-in functions: each a thin rule
// over a GUI bridge operation.
#include "runtime/screen/services.h"

#include <unistd.h>

#include "runtime/screen/bridge.h"

namespace kor {

void set_frame_text(const char *text) { bridge().gui_frame_text(text ? text : ""); }

uint16_t colour_chooser_start(int32_t colour) {
  return colour & 0x8000 ? static_cast<uint16_t>(colour) : 0;
}

bool known_metric(int selector) { return selector >= 1 && selector <= 6; }

static bool batch() { return screen_state().batch_mode; }

void show_caret(model_window *w) {
  if (!batch()) bridge().gui_show_caret(w);
}

void hide_caret(model_window *w) {
  if (!batch()) bridge().gui_hide_caret(w);
}

void set_caret_pos(model_window *w, int row, int column) {
  if (!batch()) bridge().gui_set_caret_pos(w, row, column);
}

bool file_exists(const char *name) { return name && *name && access(name, F_OK) == 0; }

}  // namespace kor
