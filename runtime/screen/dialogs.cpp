// The building blocks of the text-window dialogs: fixed texts, button
// widths and centring, and the generic button, form and menu dialogs.
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"

namespace kor {

// Puts up dialogs in child windows of the active window and runs them until a choice ends them.
// The box functions share one path: dialog_window makes and shows the window, draw_text_items
// fills it, a chooser or form loop runs, and the window is freed before the function returns.
// Texts and labels given only by message number are fetched on first use and kept in the caller's
// arrays, so these must be writable. A result of -1 also stands for a window that could not be
// made.
const char *dialog_text_of(dialog_text& t) {
  if (!t.text) t.text = get_msg(static_cast<int>(t.message));
  return t.text ? t.text : "";
}

void draw_text_items(model_window *w, dialog_text *texts, int count) {
  for (int i = 0; i < count; ++i) {
    dialog_text& t = texts[i];
    const char *text = dialog_text_of(t);
    int length = t.length > 0 ? t.length : static_cast<int>(std::strlen(text));
    print_text_at(w, t.flags, static_cast<int>(t.row), static_cast<int>(t.column), text, length);
  }
}

// A positive minimum is the exact width, and the label is not even fetched. A negative one is a
// floor: -10 gives 10 for a label 6 wide and 14 for one 14 wide. With 0 the label's own width
// counts.
int item_width(menu_item& item, int minimum) {
  if (minimum > 0) return minimum;
  if (!item.label) item.label = get_msg(static_cast<int>(item.label_message));
  int width = menu_label_width(item.label);
  return minimum < 0 && width < -minimum ? -minimum : width;
}

int items_width(menu_item *items, int count, int minimum) {
  int total = 0;
  for (int i = 0; i < count; ++i) total += item_width(items[i], minimum) + (i ? 1 : 0);
  return total;
}

void centre_items(model_window *w, menu_item *items, int count, int minimum) {
  if (count <= 0) return;
  // In a window 40 wide, two buttons of 10 take 21 with the gap, so they start at (40 - 21) / 2 =
  // 9 and 9 + 10 + 1 = 20.
  int column = (w->width - items_width(items, count, minimum)) / 2;
  for (int i = 0; i < count; ++i) {
    if (i) column += item_width(items[i - 1], minimum) + 1;
    items[i].column = static_cast<int16_t>(column);
  }
}

// The window of a dialog: a child of the active window, shown with its
// title.  Null (and the message) when it cannot be made.
model_window *dialog_window(uint32_t flags, int height, int width, int row, int column,
                                   const char *title) {
  model_window *w = new_window(model().active, flags, height, width, row, column);
  if (!w) {
    message_line(kNoWindow);
    return nullptr;
  }
  show_window(w, title ? title : "");
  return w;
}

int button_box(int height, int width, int row, int column, const char *title,
               dialog_text *texts, int text_count, menu_item *buttons, int button_count,
               int minimum, const button_callback& callback, int default_button) {
  model_window *w = dialog_window(WIN_DEFAULT, height, width, row, column, title);
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  centre_items(w, buttons, button_count, minimum);
  int result;
  for (;;) {
    result = button_row_select(w, buttons, button_count, default_button, 1, minimum);
    if (callback) result = callback(result);
    if (result >= 0) default_button = result;
    // A callback keeps the dialog open by returning less than -1; -1 and above end it.
    if (result >= -1) break;
  }
  free_window(w);
  return result;
}

int dialog_form_box(int height, int width, int row, int column, const char *title,
                    dialog_text *texts, int text_count, dialog_field *fields, int field_count,
                    menu_item *buttons, int button_count, int minimum,
                    const form_callback& callback, int mode) {
  model_window *w = dialog_window(0, height, width, row, column, title);
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  int result =
      run_form_buttons(w, fields, field_count, buttons, button_count, minimum, callback, mode);
  free_window(w);
  return result;
}

int run_form_buttons(model_window *w, dialog_field *fields, int field_count, menu_item *buttons,
                     int button_count, int minimum, const form_callback& callback, int mode) {
  centre_items(w, buttons, button_count, minimum);
  int result;
  if (mode == 1 || mode == -1) {
    result = dialog_form_entry(w, fields, field_count, mode == 1 ? 1 : 0);
  } else {
    draw_form_fields(w, fields, field_count);
    result = -1;
  }
  // Mode -1 returns the form's result without running the button row; in the other modes the two
  // keys tested here skip the buttons as well.
  if (mode == -1 || result == KEY_END || result == KEY_PAGE_DOWN) return result;
  for (;;) {
    int choice = button_row_select(w, buttons, button_count, 0, 1, minimum);
    result = callback ? callback(w, fields, field_count, choice) : choice;
    // Other results show the row again, so without a callback a button above 0 does not by itself
    // end the form.
    if (result == 0 || result == -1 || result == KEY_END || result == KEY_PAGE_DOWN)
      return result;
  }
}

int correct_form_callback(model_window *w, dialog_field *fields, int count, int choice) {
  // Button 1 goes back into the fields, and the form's result then decides in run_form_buttons
  // whether the dialog ends.
  if (choice == 1) return dialog_form_entry(w, fields, count, 0);
  return choice;
}

int menu_box(int height, int width, int row, int column, const char *title, dialog_text *texts,
             int text_count, menu_item *items, int item_count, int minimum,
             const menu_callback& callback, int default_item) {
  bool titled = title && *title;
  model_window *w = dialog_window(titled ? uint32_t{WIN_TITLED} : 0u, height, width, row, column, title);
  if (!w) return -1;
  draw_text_items(w, texts, text_count);
  int result;
  do {
    result = menu_select(w, items, item_count, default_item, 1, minimum);
  } while (result < -1);
  free_window(w);
  if (result < 0 || !callback) return result;
  // The menu's window is already freed, so the callback gets the window that is active now, and
  // its result replaces the chosen index.
  return callback(model().active, result);
}

}  // namespace kor
