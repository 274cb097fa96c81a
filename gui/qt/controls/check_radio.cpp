// The check box and radio button control and its entry.
#include "gui/qt/controls/check_radio.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

#include <cstring>

#include "gui/qt/controls/field_edit.h"
#include "gui/qt/controls/focus_rules.h"
#include "gui/qt/controls/font_slots.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_colours.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/base/text/code_page.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// Shows a check box or radio button for a display object and runs the program's entry on it. The
// Qt button hands mouse and keys to its CCheckRadioButton, which turns them into event bits or
// queued keys; Accept then maps the bits that entry_wait returns to a result code. Display makes
// the widget once, and later Display and Modify calls bring it into line with the object's flags,
// text and position. The object's window->focus decides whether a click counts and whether the
// button is drawn as active.
constexpr size_t kTextLimit = 1023;

// One template covers QCheckBox and QRadioButton, so both treat mouse and keys alike. The owner
// deletes the widget in its destructor, so owner_ stays valid for the widget's life.
template <typename Button>
class MarkButton : public Button {
 public:
  MarkButton(CCheckRadioButton *owner, QWidget *parent) : Button(parent), owner_(owner) {}

 protected:
  // Qt calls this on a click to toggle the button. With it empty, show_mark is the one place that
  // changes the mark.
  void nextCheckState() override {}  // the mark is the program's
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton) owner_->left_down();
    if (e->button() == Qt::RightButton) {
      cancel_macro_capture();
      if (ScreenWnd *s = owner_->screen()) s->TrackContextMenu(nullptr, nullptr, 0, nullptr);
      return;
    }
    Button::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    Button::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) owner_->left_up(e->position().toPoint());
  }
  void mouseDoubleClickEvent(QMouseEvent *e) override {
    // Qt sends this in place of the second press, so pressed_ stays false and the release that
    // follows adds no second click through left_up.
    if (e->button() == Qt::LeftButton) owner_->double_click();
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (screens().clear_hot_button) screens().clear_hot_button();
    Button::mouseMoveEvent(e);
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (!owner_->key_press(*e)) Button::keyPressEvent(e);
    // Accepted even when nobody used the key, so that it does not travel on to the parent window.
    e->accept();
  }
  void keyReleaseEvent(QKeyEvent *) override {}  // Space never clicks
  bool focusNextPrevChild(bool) override { return false; }

 private:
  CCheckRadioButton *owner_;
};

// Reads at most kTextLimit bytes, so a longer text needs no terminator within them. For a height
// of 1 or less trailing blanks go: "Yes  " becomes "Yes", and an all-blank text becomes empty
// because npos + 1 wraps to 0.
std::string one_row_text(const display_object *o, const char *given) {
  std::string t(given, strnlen(given, kTextLimit));
  if (o->height <= 1) t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

}  // namespace

// button_ is a QPointer: if the parent window has already destroyed the widget it is null, and
// deleting null does nothing.
CCheckRadioButton::~CCheckRadioButton() { delete button_.data(); }

void CCheckRadioButton::make_widget() {
  display_object *o = object();
  if (o->id == 0) o->id = next_control_id();
  QAbstractButton *b;
  if (o->type == OBJ_RADIO) {
    auto *r = new MarkButton<QRadioButton>(this, ParentWindow());
    // Otherwise Qt would clear the other radio buttons of the same parent whenever one is set,
    // changing marks that the program has not changed.
    r->setAutoExclusive(false);
    b = r;
  } else {
    auto *c = new MarkButton<QCheckBox>(this, ParentWindow());
    c->setTristate(true);
    b = c;
  }
  b->setObjectName(QString("%1-%2").arg(o->type == OBJ_RADIO ? "radio" : "check").arg(o->id));
  b->setFocusPolicy(Qt::StrongFocus);
  b->setEnabled(!(o->flags & DF_DISABLED));
  button_ = b;
  watch_focus(b, o);
}

void CCheckRadioButton::show_mark() {
  bool on = object()->flags & DF_CHECKED;
  if (auto *c = qobject_cast<QCheckBox *>(button_.data())) c->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  else button_->setChecked(on);
}

void CCheckRadioButton::restyle() {
  if (!button_) return;
  const display_object *o = object();
  // The button colours: the pushed or focused look while it is entered.
  bool active = button_->isDown() || o->window->focus == o;
  ctl_colours c = ctl_color(o, o->window, ctl_kind::button, active);
  QPalette pal = button_->palette();
  QColor ink = qcolour(c.text), ground = qcolour(c.brush ? c.brush_colour : c.background);
  // The object highlighted for copying is shown with ink and ground exchanged; the disabled grey
  // below is the same either way.
  if (copy_highlighted() == o) std::swap(ink, ground);
  // (A button's own ground is the Button role.)
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText}) pal.setColor(r, ink);
  for (QPalette::ColorRole r : {QPalette::Window, QPalette::Button}) pal.setColor(r, ground);
  // Disabled: the ink halfway to the ground.
  QColor grey((ink.red() + ground.red()) / 2, (ink.green() + ground.green()) / 2,
              (ink.blue() + ground.blue()) / 2);
  // Has to follow the loops above: setColor without a group writes all groups, the disabled one
  // included. A channel with ink 0 and ground 200 gives 100.
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    pal.setColor(QPalette::Disabled, r, grey);
  button_->setPalette(pal);
  button_->setAutoFillBackground(c.brush || copy_highlighted() == o);
  button_->update();
}

// Without a screen window the text is just kept and 1 returned; Accept calls Display again once
// there is one. With a widget and no redo, text and focus are all that change; redo fits the
// existing widget again; otherwise the widget is made.
int CCheckRadioButton::Display(const char *given, int redo, int focus) {
  display_object *o = object();
  ScreenWnd *s = screen();
  if (given) text = one_row_text(o, given);
  if (!s) return 1;
  if (button_ && !redo) {
    // Zero bits and a position of -1 make Modify leave flags and place alone, so this changes the
    // text and restyles.
    if (given) Modify(0, 0, -1, -1, 0, 0, given);
    if (focus) {
      if (model().current != o->window) bridge().set_current_window(o->window, 0);
      o->window->focus = o;
      if (!s->hidden()) button_->setFocus();
    }
    return 1;
  }
  if (o->pixel_width == 0 || redo) {
    Place();
    QFontMetrics fm(font_of_slot(select_font_slot(o)));
    int caption = text.empty() ? 0 : fm.horizontalAdvance(shown_text(text));
    // The mark takes a square as wide as the button is high: a height of 16 and a caption 40
    // pixels wide give 56.
    o->pixel_width = static_cast<int16_t>(o->pixel_height + caption);
  }
  if (button_) {
    SelectFont();
    button_->setGeometry(rect());
    button_->setVisible(!(o->flags & DF_HIDDEN));
    button_->update();
    return 1;
  }
  make_widget();
  SelectFont();
  button_->setText(shown_text(text));
  show_mark();
  button_->setGeometry(rect());
  restyle();
  button_->setVisible(!(o->flags & DF_HIDDEN));
  if (focus && !s->hidden()) {
    o->window->focus = o;
    button_->setFocus();
  }
  created = 1;
  return 1;
}

// bits tells which flags to bring to the widget, but their values are read from the object, so the
// caller must update o->flags first. A negative row or column leaves the position as it is.
int CCheckRadioButton::Modify(int, uint32_t bits, double row, double column, uint16_t, uint16_t,
                              const char *given) {
  display_object *o = object();
  if (!button_) {
    if (given) text = one_row_text(o, given);
    // The text is kept in either case; having no widget counts as a failure only when a screen
    // window exists.
    return screen() ? 0 : 1;
  }
  if (row >= 0 && column >= 0 && MoveTo(row, column)) button_->setGeometry(rect());
  if (given) {
    text = one_row_text(o, given);
    if (button_->text() != shown_text(text)) button_->setText(shown_text(text));
  }
  if (bits & DF_HIDDEN) button_->setVisible(!(o->flags & DF_HIDDEN));
  if (bits & DF_CHECKED) show_mark();
  if (bits & DF_DISABLED) button_->setEnabled(!(o->flags & DF_DISABLED));
  restyle();
  return 1;
}

void CCheckRadioButton::left_down() {
  cancel_macro_capture();
  // left_up compares this with the current serial, so a press from before a change of input_serial
  // cannot count as a click.
  press_serial_ = input().input_serial;
  pressed_ = true;
}

void CCheckRadioButton::left_up(const QPoint& at) {
  // Runs for any left release, before the tests below can return.
  if (copy_highlighted()) end_copy_highlight();
  bool pressed = pressed_;
  pressed_ = false;
  const display_object *o = object();
  input_state& in = input();
  // A click needs a press that began here, a field entry in progress, and this object as the
  // window's focus.
  if (!pressed || !(in.input_mode & MODE_FIELD) || o->window->focus != o) return;
  if (press_serial_ != in.input_serial || !button_->rect().contains(at)) return;
  in.input_events |= EV_CLICKED;
}

void CCheckRadioButton::double_click() {
  const display_object *o = object();
  if ((input().input_mode & MODE_FIELD) && o->window->focus == o) input().input_events |= EV_CLICKED;
}

// Returns false only for Qt's own Alt keys. The shared shift and ctrl flags are set for the code
// that handles the key and cleared again at the end, so they do not leak into the next key.
bool CCheckRadioButton::key_press(const QKeyEvent& e) {
  const pressed_key k = read_key_press(e);
  if (k.qt_alt) return false;  // Alt is Qt's
  bool shift = k.shift;
  input_state& in = input();
  in.shift = shift;
  in.ctrl = k.ctrl;
  if (k.named != KN_NONE) {
    translate_key(k.named, KIND_WINDOW, k.repeat);
  } else {
    switch (e.key()) {
      case Qt::Key_Tab: put_key(9, k.repeat); break;
      // Back tab is queued as Tab's code 9 with the shared shift flag set, whatever the modifier
      // state says.
      case Qt::Key_Backtab: in.shift = true, put_key(9, k.repeat); break;
      case Qt::Key_Return: case Qt::Key_Enter: put_key(13, k.repeat); break;
      case Qt::Key_Escape: put_key(27, k.repeat); break;
      case Qt::Key_Backspace: put_key(8, k.repeat); break;
      default:
        for (char32_t c : e.text().toUcs4()) {
          int byte = code_page_byte(c);
          if (byte < 0 || byte == 127) beep();
          else put_key(byte, k.repeat);
        }
    }
  }
  in.shift = in.ctrl = false;
  return true;
}

int CCheckRadioButton::Accept() {
  display_object *o = object();
  model_window *w = o->window;
  ScreenWnd *s = screen();
  if (!button_ && s) Display(nullptr, 0, 0);  // its window came after its display
  if (!button_ || !s || !start_entry(o)) return KEY_ESCAPE;
  w->focus = o;
  button_->setFocus(Qt::OtherFocusReason);
  restyle();
  input_state& in = input();
  // Mode and events are set after start_entry has succeeded, and the events are cleared so that a
  // leftover bit cannot end this wait at once.
  in.input_mode = kModeCheckEntry;
  in.input_events = 0;
  // A paste running across fields gives its next character and the line end.
  paste_state& p = paste();
  // With "Y\tNo" and the cursor at 0, this queues Y, skips to the tab, steps past it to 2 and
  // queues 13, leaving "No" for the next field. Keys already waiting go first and leave the paste
  // alone.
  if (p.open && keys_waiting() == 0) {
    if (p.cursor < p.text.size() && static_cast<unsigned char>(p.text[p.cursor]) >= 32)
      put_key(static_cast<unsigned char>(p.text[p.cursor]), 0);
    while (p.cursor < p.text.size() && p.text[p.cursor] != '\n' && p.text[p.cursor] != '\t')
      ++p.cursor;
    if (p.cursor < p.text.size()) {
      ++p.cursor;
      put_key(13, 0);
    }
    if (p.cursor >= p.text.size()) end_paste();
  }
  tree_pane_hand_back(w);
  if (!o->help_line.empty()) bridge().gui_status_text(o->help_line.c_str(), 0, 1);
  button_->update();
  // Keys queued before the wait, by the paste above or typed ahead, are announced as an event
  // here.
  if (keys_waiting() && in.input_events == 0) in.input_events = EV_CHAR;
  bool quit = false;
  uint32_t e = entry_wait(w, kModeCheckEntry, quit, nullptr, nullptr);
  // These two returns skip end_entry and the restyle after it.
  if (quit) return KEY_ESCAPE;
  if (e & EV_INTERRUPTED) return KEY_INTERRUPTED;
  display_object *b = end_entry(o);
  restyle();
  if (e & EV_SKIPPED) return KEY_BUTTON;
  // Clicks are tested before keys, so a click wins when both bits are set. The position is the
  // object's own plus its window's: row 3 in a window at row 5 gives 8.
  if ((e & (EV_CLICKED | EV_FOCUS_IN)) && b) {
    in.click_row = b->row + w->row;
    in.click_column = b->column + w->column;
    in.click_id = b->id;
    return b == o || b->type == OBJ_BUTTON ? KEY_BUTTON : KEY_CLICK;
  }
  if (e & (EV_CHAR | EV_SPECIAL)) return get_key();
  return 0;
}

}  // namespace kor::qt
