// Text-window dialogs: fixed texts, menu items shown as buttons and form
// fields, the three choosers (vertical menu, button row, menu bar), entry
// forms, the generic button, form and menu dialogs, and the ready-made
// message, yes/no, retry/cancel and confirmation boxes.  Every dialog is a
// window of the model, a child of the active window, freed before it
// returns (runtime/screen/dialogs.cpp, boxes.cpp, menus.cpp, forms.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/screen/model.h"

namespace kor {

// A fixed text of a dialog.  A null text is fetched from the catalogue by
// its message number the first time and kept.
struct dialog_text {
  uint32_t row = 0;
  uint32_t column = 0;
  uint32_t spare = 1;      // set by the ready-made boxes, read by nobody
  int32_t length = 0;      // 0 or less: the text's own length
  uint32_t flags = 0;      // display flags
  uint32_t message = 0;
  const char *text = nullptr;
};

// One item of a menu, button row or menu bar.
struct menu_item {
  int16_t row = -1;        // below 0: laid out automatically
  int16_t column = 0;
  uint32_t label_message = 0;
  uint32_t help_message = 0;
  int16_t min_level = 0;   // hidden from users of a lower security level
  int16_t key_code = 0;    // the button id; 0 becomes index + 1 when drawn
  uint8_t hot_key = 0;     // from the label's marker, upper case; 0 none
  const char *label = nullptr;
  const char *help = nullptr;
};

// Item states as drawn.
enum : int { ITEM_NORMAL = 0, ITEM_CURRENT = 1, ITEM_CHOSEN = -1 };

// One field of an entry form.
struct dialog_field {
  int32_t row = 0, column = 0;
  char *value = nullptr;        // the caller's buffer: input length + 1 bytes
  int32_t input_length = 0;     // 0 or less: width - 1
  int32_t lines = 0;            // 0 or less: 1
  int32_t width = 0;            // the field's object is width - 1 wide
  // 0 ok, 1 mandatory (stay), 2 accept the form, 3 or more redraw and go on.
  std::function<int(char *value)> check;
  int32_t help_message = 0;
  int32_t *enable = nullptr;    // none or > 0 entered; 0 shown, skipped; < 0 hidden
  std::function<int(int index)> help_key;  // the help key or a double-click
  const char *help = nullptr;
};

// Callbacks of the dialogs.
using button_callback = std::function<int(int choice)>;
using form_callback =
    std::function<int(model_window *w, dialog_field *fields, int count, int choice)>;
using menu_callback = std::function<int(model_window *w, int index)>;

// Catalogue texts of the dialogs.
inline constexpr int kMsgOk = 3, kMsgYes = 4, kMsgNo = 5, kMsgRetry = 6, kMsgCancel = 7;
inline constexpr int kMsgCancelNote = 6016;
// The text of a mandatory form field.
inline constexpr const char *kDataMandatory = "Data Mandatory";
inline constexpr const char *kNoWindow = "Can't allocate a window";

// Building blocks.
// The window of a dialog: a child of the active window, shown with its
// title; null after "Can't allocate a window" when it cannot be made.
model_window *dialog_window(uint32_t flags, int height, int width, int row, int column,
                            const char *title);
const char *dialog_text_of(dialog_text& t);
void draw_text_items(model_window *w, dialog_text *texts, int count);
int item_width(menu_item& item, int minimum);
int items_width(menu_item *items, int count, int minimum);
void centre_items(model_window *w, menu_item *items, int count, int minimum);
int button_box(int height, int width, int row, int column, const char *title,
               dialog_text *texts, int text_count, menu_item *buttons, int button_count,
               int minimum, const button_callback& callback, int default_button);
int dialog_form_box(int height, int width, int row, int column, const char *title,
                    dialog_text *texts, int text_count, dialog_field *fields, int field_count,
                    menu_item *buttons, int button_count, int minimum,
                    const form_callback& callback, int mode);
int run_form_buttons(model_window *w, dialog_field *fields, int field_count, menu_item *buttons,
                     int button_count, int minimum, const form_callback& callback, int mode);
int correct_form_callback(model_window *w, dialog_field *fields, int count, int choice);
int menu_box(int height, int width, int row, int column, const char *title, dialog_text *texts,
             int text_count, menu_item *items, int item_count, int minimum,
             const menu_callback& callback, int default_item);

// Ready-made boxes.
int message_box(const char *title, const char *text);
// The same titled with the application title.
int message_box(const char *text);
int yes_no_box(const char *title, int default_button, const char *question);
int retry_cancel_box(const char *title, int default_button, const char *text);
int confirm_box(const char *title, int default_button, const char *question, bool with_cancel,
                bool bottom_right);

// Menus and button rows.
int menu_select(model_window *w, menu_item *items, int count, int current, int layout,
                int minimum);
int button_row_select(model_window *w, menu_item *items, int count, int current, int layout,
                      int minimum);
int menu_bar_select(model_window *w, menu_item *items, int count, int current, int layout,
                    int minimum);
void draw_menu_items(model_window *w, menu_item *items, int count, int current, int centred,
                     int minimum);
void draw_menu_item(model_window *w, menu_item *items, int index, int state, int centred,
                    int minimum);
int menu_label_width(const char *label);
// The label as shown: markers gone, a doubled ampersand as one.
std::string menu_label_shown(const char *label);
int hot_key_item(menu_item *items, int count, int current, int key, int& chosen);
int next_item(menu_item *items, int count, int current);
int previous_item(menu_item *items, int count, int current);
int item_above(menu_item *items, int count, int current);
int item_below(menu_item *items, int count, int current);
int clicked_item(menu_item *items, int count, int current, int keep);
// May the user see the item?
bool item_visible(const menu_item& item);
// The index of the last current item of a button row or menu bar.
int& last_current_item();

// Entry forms.
void draw_form_fields(model_window *w, dialog_field *fields, int count);
int dialog_form_entry(model_window *w, dialog_field *fields, int count, int entry_mode);
int dialog_next_field(dialog_field *fields, int count, int current);
int dialog_prev_field(dialog_field *fields, int count, int current);
int dialog_field_above(dialog_field *fields, int count, int current);
int dialog_field_below(dialog_field *fields, int count, int current);
int dialog_field_at_mouse(model_window *w, dialog_field *fields, int count, int current);
// Set while the user ends the form; the remaining fields are only checked.
bool& form_accept_switch();

}  // namespace kor
