// The popup menus of the screen windows: the context menu of a right
// click, the button menu of a hidden menu window, their commands with
// the rules that enable them, the popup button table and the button a
// wait remembers for the next button menu.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <array>

#include "gui/qt/controls/screen_control.h"
#include "gui/qt/menus/owner_draw_menu.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/hotkeys/key_macros.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

enum : int {
  CMD_CANCEL = 32783, CMD_OK = 32784, CMD_COPY = 32785, CMD_BACK = 32788, CMD_CLOSE = 61216,
};
// The pictures of the commands.
enum : unsigned { BMP_CANCEL = 159, BMP_OK = 160, BMP_COPY = 161, BMP_BACK = 165 };
constexpr uint32_t kButtonImage = 0x10000;  // the button shows its image number
constexpr int kNoImage = 4;                 // the button menu's picture of a button without one

// What the context menu copies from.
struct context_targets {
  display_object *edit = nullptr, *column = nullptr, *prompt = nullptr;
  int row = 0;
  bool any() const { return edit || column || prompt; }
};
context_targets& targets() {
  static context_targets t;
  return t;
}

struct remembered_button {
  std::string caption;
  bool shown = false;
  QPoint at;  // x 0: none
};
remembered_button& remembered() {
  static remembered_button r;
  return r;
}

std::array<display_object *, kPopupButtons>& table() {
  static std::array<display_object *, kPopupButtons> t{};
  return t;
}

// The buttons a menu offers: with a control, shown, not active outside a
// button choice; at most 25 in list order (oldest first).
std::vector<display_object *> menu_buttons(const model_window *w) {
  std::vector<display_object *> out;
  for (display_object *o = w->oldest; o && out.size() < kPopupButtons; o = o->newer)
    if (o->type == OBJ_BUTTON && o->control && !(o->flags & (DF_HIDDEN | DF_LOOKUP)))
      out.push_back(o);
  return out;
}

void add_command(COwnerDrawMenu& menu, const ScreenWnd& s, int id, unsigned bitmap) {
  menu.add_item(std::make_unique<popup_item>(id, bitmap), s.command_enabled(id));
}

// Entry n for a button, and the table's entry n for it.
void add_button(COwnerDrawMenu& menu, const ScreenWnd& s, display_object *o, size_t n,
                int picture) {
  auto item = std::make_unique<popup_item>(kFirstButtonCommand + static_cast<int>(n));
  item->control = o;
  item->picture_code = picture;
  table()[n] = o;
  bool enabled = !(o->flags & DF_DISABLED) && s.command_enabled(item->string_id);
  menu.add_item(std::move(item), enabled);
}

void add_buttons(COwnerDrawMenu& menu, const ScreenWnd& s, const std::vector<display_object *>& bs,
                 bool button_menu) {
  table().fill(nullptr);
  for (size_t n = 0; n < bs.size(); ++n) {
    display_object *o = bs[n];
    int picture = button_menu ? (o->picture_number ? o->picture_number : kNoImage)
                              : (o->flags & kButtonImage ? o->picture_number : 0);
    add_button(menu, s, o, n, picture);
  }
  if (!bs.empty()) menu.addSeparator();
}

// Copies from the context menu's target: the field's whole text, the
// prompt's text, or the grid column's cell of the row.
void copy_target() {
  const context_targets& t = targets();
  if (t.edit) {
    copy_to_clipboard(control_text(t.edit));
  } else if (t.prompt) {
    if (ScreenControl *c = screen_control(t.prompt)) c->CopyToClipboard(false);
    else copy_to_clipboard(control_text(t.prompt));
  } else if (t.column) {
    const frontend::control_record *c = frontend::control_rec(t.column);
    if (c && t.row >= 0 && static_cast<size_t>(t.row) < c->cells.size())
      copy_to_clipboard(c->cells[static_cast<size_t>(t.row)]);
  }
}

// A button entry presses and releases the button: its widget when it has
// one, else its record takes the press.
void press_button(frontend::RecordBridge& records, display_object *o) {
  ScreenControl *c = screen_control(o);
  if (QWidget *w = c ? c->widget() : nullptr) {
    QPoint at = w->rect().center();
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
    return;
  }
  records.press_object(o);
}

}  // namespace

display_object **popup_buttons() { return table().data(); }

void remember_clicked_button(const display_object *o) {
  if (!o || !o->window || o->window != model().current) return;
  remembered_button& r = remembered();
  r.caption = o->type == OBJ_BUTTON ? control_text(o) : std::string();
  ScreenWnd *s = screen_of(o->window);
  r.shown = s && s->created() && !s->hidden();
  r.at = r.shown ? s->mapToGlobal(object_rect(o).topLeft()) : QPoint();
  screens().hot_key_menu_request = false;
}

void ScreenWnd::send_key(int qt_key, const char *text) {
  QKeyEvent key(QEvent::KeyPress, qt_key, Qt::NoModifier, QString::fromLatin1(text));
  QApplication::sendEvent(this, &key);
}

bool ScreenWnd::command_enabled(int id) const {
  uint32_t mode = input().input_mode;
  bool live = model().current == window_ && mode != 0;
  switch (id) {
    case CMD_CANCEL:
    case CMD_BACK: return live;
    case CMD_OK: return live && (mode & MODE_FIELD);
    case CMD_COPY: return live && targets().any();
    case CMD_CLOSE: return true;
    default: break;
  }
  int n = id - kFirstButtonCommand;
  if (n < 0 || n >= kPopupButtons) return false;
  const display_object *o = table()[static_cast<size_t>(n)];
  return live && (mode & MODE_BUTTONS) && o && !(o->flags & DF_DISABLED);
}

void ScreenWnd::menu_command(int id) {
  bool live = model().current == window_ && input().input_mode != 0;
  switch (id) {
    case CMD_CANCEL:
    case CMD_BACK:
    case CMD_OK:
      if (!live) kor::beep();
      else if (id == CMD_OK) send_key(Qt::Key_F4, "");
      else send_key(Qt::Key_Escape, "\x1b");
      return;
    case CMD_COPY:
      if (live) copy_target();
      return;
    case CMD_CLOSE:
      if (live) on_close();
      return;
    default: break;
  }
  int n = id - kFirstButtonCommand;
  if (n < 0 || n >= kPopupButtons || !command_enabled(id)) return;
  press_button(records_, table()[static_cast<size_t>(n)]);
}

void ScreenWnd::TrackContextMenu(display_object *edit, display_object *column, int row,
                                 display_object *prompt) {
  if (!window_) return;
  cancel_macro_capture();
  targets() = {edit, column, prompt, row};
  uint32_t mode = input().input_mode;
  COwnerDrawMenu menu(this);
  if (targets().any()) {
    add_command(menu, *this, CMD_COPY, BMP_COPY);
    menu.addSeparator();
  }
  table().fill(nullptr);
  if (mode & MODE_BUTTONS) add_buttons(menu, *this, menu_buttons(window_), false);
  if (mode & MODE_FIELD) {
    add_command(menu, *this, CMD_OK, BMP_OK);
    add_command(menu, *this, CMD_CANCEL, BMP_CANCEL);
  } else {
    add_command(menu, *this, CMD_CLOSE, BMP_CANCEL);
  }
  QAction *chosen = menu.exec(QCursor::pos());
  if (chosen) menu_command(chosen->data().toInt());
  targets() = {};
}

void ScreenWnd::ShowButtonMenu() {
  if (!window_) return;
  targets() = {};
  remembered_button& r = remembered();
  std::string heading = title_;
  if (heading.empty() && !r.shown) {
    heading = r.caption;
    if (!heading.empty()) create(heading.c_str(), 0);
  }
  r.caption.clear();
  COwnerDrawMenu menu(this);
  if (!heading.empty()) {
    auto item = std::make_unique<popup_item>();
    item->set_text(heading);
    menu.add_item(std::move(item), false);
    menu.addSeparator();
  }
  std::vector<display_object *> bs = menu_buttons(window_);
  std::stable_sort(bs.begin(), bs.end(), [](const display_object *a, const display_object *b) {
    return a->column * 1000 + a->row < b->column * 1000 + b->row;
  });
  add_buttons(menu, *this, bs, true);
  add_command(menu, *this, CMD_BACK, BMP_BACK);
  QPoint at = QCursor::pos();
  if (r.at.x() != 0) at = QPoint(r.at.x() - menu.sizeHint().width(), r.at.y());
  QAction *chosen = menu.exec(at);
  if (chosen) {
    menu_command(chosen->data().toInt());
  } else if (input().input_events == 0) {
    // Dismissed: the window takes Escape.
    QApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                                                QStringLiteral("\x1b")));
  }
}

}  // namespace kor::qt
