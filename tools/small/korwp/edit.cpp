// The edit window: one multi-line field over the text, the Save and Cancel
// buttons on its last row, and Home to finish.
#include <algorithm>
#include <vector>

#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/model.h"
#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

namespace {

// Window styles and field options of the two field kinds.
constexpr uint32_t kWrappingWindow = WIN_SCROLL_BAR | WIN_SECOND_CELLS;  // 0x240
constexpr uint32_t kPlainWindow = WIN_SCROLL_BAR_ROOM;                   // 0x80
constexpr uint32_t kWrappingField = DF_FIXED_PITCH;                      // 0x2000000
constexpr uint32_t kViewOnlyField = DF_DISABLED;                         // 0x1000000
enum : int16_t { kSaveKey = 1, kCancelKey = 2 };

struct Buttons {
  menu_item items[2];
  int count = 0;
};

Buttons lay_out_buttons(const Settings& s, int row, int width) {
  Buttons b;
  int centre = (width - 16) / 2;
  if (!s.view_only) {
    menu_item& save = b.items[b.count++];
    save.row = static_cast<int16_t>(row);
    save.column = static_cast<int16_t>(centre);
    save.label_message = kMsgSave;
    save.help_message = kMsgSaveHelp;
    save.key_code = kSaveKey;
  }
  menu_item& cancel = b.items[b.count++];
  cancel.row = static_cast<int16_t>(row);
  cancel.column = static_cast<int16_t>(centre + (s.view_only ? 4 : 9));
  cancel.label_message = kMsgCancel;
  cancel.help_message = kMsgCancelHelp;
  cancel.key_code = kCancelKey;
  return b;
}

// The key of the button the user chose: a click on one, else a choice in
// the button row (other keys beep and ask again).
int chosen_button(model_window *w, Buttons& b, int ended_by) {
  if (ended_by == KEY_BUTTON) {
    int i = clicked_item(b.items, b.count, -1, 0);
    if (i >= 0) return b.items[i].key_code;
  }
  for (;;) {
    int i = button_row_select(w, b.items, b.count, 0, 0, 0);
    if (i >= 0 && i < b.count) return b.items[i].key_code;
    screen().beep();
  }
}

// The field's text as the user left it.
int read_back(model_window *w, std::vector<char>& buffer, std::string& text) {
  display_object *field = find_display_object_at(w, OBJ_FIELD, 0, -1, -1, 0, 0, 0);
  if (!field) return show(kMsgNoField), kNotEdited;
  int n = get_display_text(field, buffer.data(), static_cast<int>(buffer.size()));
  text.assign(buffer.data(), static_cast<size_t>(std::max(n, 0)));
  return kSaved;
}

}  // namespace

int edit_text(const Settings& s, std::string& text) {
  int rows = screen().state().screen_rows;
  int depth = s.depth;
  if (s.row + depth + 1 > rows - 1) depth = std::max(1, rows - 2 - s.row);
  int width = s.wrapping_field ? s.inner_width + 1 : s.width;
  init_root_window();
  model_window *w = new_window(model().root, s.wrapping_field ? kWrappingWindow : kPlainWindow,
                               depth + 1, width, s.row, s.column);
  if (!w || show_window(w, s.heading.c_str()) < 0) return show(kMsgNoWindow), kNotEdited;
  Buttons buttons = lay_out_buttons(s, depth, width);
  draw_menu_items(w, buttons.items, buttons.count, -1, 0, 0);
  show(kMsgFinish);

  size_t capacity = std::max(kMaxFile, text.size());
  std::vector<char> buffer(capacity + 1, '\0');
  std::copy(text.begin(), text.end(), buffer.begin());
  uint32_t options = (s.wrapping_field ? kWrappingField : 0) | (s.view_only ? kViewOnlyField : 0);
  int r;
  do {
    r = input_field(w, options, 0, 0, buffer.data(), static_cast<int>(capacity), 0, depth, width);
  } while (r < 0 && r != KEY_BUTTON && r != KEY_ESCAPE);
  if (s.view_only) return r == KEY_ESCAPE || r == KEY_BUTTON ? kNotEdited : kSaved;
  if (chosen_button(w, buttons, r) != kSaveKey) return kNotEdited;
  return read_back(w, buffer, text);
}

}  // namespace kor::korwp
