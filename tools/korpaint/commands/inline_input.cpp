// Inputs the painter takes on the status rows rather than in a box: one
// answer at a place of the painter window with its default drawn
// highlighted, and the attribute letters of a display text.
#include <cstring>
#include <string>

#include "runtime/base/services/screen.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

constexpr uint32_t kHighlight = 64;

// Cuts or pads the text to exactly the width, so that a shorter text also wipes out what a longer
// one left on the row.
void draw_field(screen_window *w, uint32_t flags, int row, int column, int width,
                const std::string& text) {
  std::string shown = text.substr(0, static_cast<std::size_t>(width));
  shown.resize(static_cast<std::size_t>(width), ' ');
  screen().print_at(w, flags, row, column, shown.c_str());
}

// A field ended with typed text leaves its ending key pending: that key.
int ending_key(int length) {
  input_state& in = input();
  // The order decides when several bits are pending: the first match is returned and only its bits
  // are cleared. With none pending the length is passed through.
  static const struct {
    uint32_t bit;
    int key;
  } kEnds[] = {{PK_END | PK_OK, KEY_END}, {PK_UP, KEY_UP},     {PK_LEFT, KEY_LEFT},
               {PK_DOWN, KEY_DOWN},       {PK_RIGHT, KEY_RIGHT}};
  for (const auto& e : kEnds)
    if (in.pending_flags & e.bit) {
      in.pending_flags &= ~e.bit;
      return e.key;
    }
  return length;
}

}  // namespace

// Lives across calls: no_redraw holds for one call only, while taking_defaults, once set by
// inline_input, is not reset there.
InlineInput& inline_input_state() {
  static InlineInput s;
  return s;
}

// Returns the answer's length with its text in the state's buffer, or a negative code: -3 for an
// ending key in change mode, -7 for back, -8 for forward. Escape and Page Up come back as their
// key codes. The buffer is not updated on these early returns.
int inline_input(screen_window *w, int row, int column, int width, const std::string& given) {
  InlineInput& in = inline_input_state();
  // Without a given width the field runs up to column 78: column 70 gives 8, and column 78 or
  // beyond gives 1.
  if (width <= 0) width = 78 - column;
  if (width <= 0) width = 1;
  if (!in.no_redraw && !in.taking_defaults) draw_field(w, kHighlight, row, column, width, given);
  in.no_redraw = false;
  int r = 0;
  std::string answer = given;
  if (!in.taking_defaults) {
    // The extra zero byte keeps the buffer terminated even when the default fills the whole width.
    std::string buffer(static_cast<std::size_t>(width) + 1, '\0');
    std::memcpy(buffer.data(), given.data(), std::min<std::size_t>(given.size(), width));
    r = input_field(static_cast<model_window *>(w), 0, row, column, buffer.data(), width, 0, 1,
                    width + 1);
    answer = buffer.c_str();
    if (r > 0) r = ending_key(r);
  }
  if (r == KEY_ESCAPE || r == KEY_PAGE_UP) return r;
  bool ending = r == KEY_END || r == KEY_PAGE_DOWN;
  if (ending && in.change_mode) return -3;
  bool backward = r == KEY_UP || r == KEY_LEFT;
  bool forward = in.change_mode && (r == KEY_DOWN || r == KEY_RIGHT);
  if (backward || forward) {
    // Leaving the field discards what was typed: change mode shows the default again, otherwise
    // the place is blanked.
    draw_field(w, 0, row, column, width, in.change_mode ? given : "");
    return backward ? -7 : -8;
  }
  // The present answer is still taken, but the calls after this one no longer ask.
  if (ending) in.taking_defaults = true;
  if (r < 0 && !ending) return r;
  if (r == 0) answer.clear();
  // An emptied answer reads as one blank.
  if (answer.find_first_not_of(' ') == std::string::npos) answer.clear();
  // Nothing typed (r is 0) means the default: given "ab", the result is 2. A typed blank has r
  // above 0 and stays an empty answer of length 0, as does a call made while taking_defaults is
  // set.
  if (r == 0 && answer.empty() && !in.taking_defaults) answer = given;
  in.buffer = answer;
  draw_field(w, 0, row, column, width, answer);
  return static_cast<int>(answer.size());
}

int enter_attributes(screen_window *w, int row, int column, const std::string& letters,
                     uint16_t& flags) {
  InlineInput& in = inline_input_state();
  if (!in.taking_defaults && row != 24) show_help_row(msg(M_ATTRIBUTE_LETTERS));
  int r = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    r = inline_input(w, row, column, 7, letters);
    if (r <= 0) break;
    std::string answer = in.buffer, shown;
    if (check_attributes(answer, flags, shown)) break;
    // A refused answer stays on the row for the next round instead of being drawn over with the
    // default letters.
    in.no_redraw = true;
  }
  // An empty answer clears the attributes. For a negative result the code is handed on to the
  // caller.
  if (r == 0) flags = 0;
  return r;
}

}  // namespace kor::korpaint
