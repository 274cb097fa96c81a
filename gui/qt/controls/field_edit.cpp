// The input field control and its field entry.
#include "gui/qt/controls/field_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "gui/qt/controls/focus_rules.h"
#include "gui/qt/controls/font_slots.h"
#include "gui/qt/input_aids/date_popup.h"
#include "gui/qt/menus/owner_draw_menu.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/qt_keys.h"
#include "gui/qt/screen_colours.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/entry_end.h"
#include "runtime/base/text/code_page.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// Shows an input field as a QLineEdit or QPlainTextEdit and runs the program's entry on it. Accept
// prepares the field, feeds in an open paste and the keys typed ahead, waits in entry_wait, and
// passes the starting and final text to end_field_entry. Meanwhile the widget offers keys, buttons
// and wheel to its CFieldEdit first, which edits the text, sets an event bit, queues a key or
// leaves the input to Qt. accepting_edit names the field under entry and so decides whether typed
// characters go into the edit or into the key queue.
constexpr size_t kTextLimit = 1023;

enum : int {
  CMD_CANCEL = 32783, CMD_OK = 32784, CMD_COPY = 32785, CMD_CUT = 32786, CMD_PASTE = 32787,
  CMD_HELP = 57670,
};
enum : unsigned {
  BMP_CANCEL = 159, BMP_OK = 160, BMP_COPY = 161, BMP_PASTE = 163, BMP_CUT = 164, BMP_HELP = 191,
};

// The edit widgets: their keys, buttons and wheel go to the field first.
template <typename Edit>
class FieldWidget : public Edit {
 public:
  FieldWidget(CFieldEdit *owner, QWidget *parent) : Edit(parent), owner_(owner) {}

 protected:
  void keyPressEvent(QKeyEvent *e) override {
    if (!owner_->key_press(*e)) Edit::keyPressEvent(e);
    e->accept();  // a key the edit ignores does not go on to the window
  }
  void contextMenuEvent(QContextMenuEvent *e) override {
    if (e->reason() == QContextMenuEvent::Mouse) return;  // the right button's handler shows it
    owner_->ContextMenu(e->globalPos());
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (!owner_->mouse_press(*e)) Edit::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent *e) override {
    // Qt sends a double click in place of a second press, so a fast second middle click still
    // reaches the field.
    if (e->button() == Qt::MiddleButton) owner_->mouse_press(*e);
    else Edit::mouseDoubleClickEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && copy_highlighted()) end_copy_highlight();
    if (e->button() == Qt::MiddleButton) return;  // no paste of the selection
    Edit::mouseReleaseEvent(e);
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (screens().clear_hot_button) screens().clear_hot_button();
    Edit::mouseMoveEvent(e);
  }
  void wheelEvent(QWheelEvent *e) override {
    if (!owner_->wheel(*e)) Edit::wheelEvent(e);
  }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is the program's

 private:
  CFieldEdit *owner_;
};

// Text between the code page and Qt; a multi-line edit's lines end in
// CR LF in the code page (a selection's in the paragraph separator).
std::string from_qt(const QString& s) {
  // "a", a line break and "b" come out as 4 bytes. A character that the code page lacks becomes
  // '?', so the length still counts it.
  std::string out;
  for (char32_t c : s.toUcs4()) {
    if (c == '\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      out += "\r\n";
      continue;
    }
    int b = code_page_byte(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

QString to_qt(const std::string& s) {
  std::string t;
  // Drops a CR only when an LF follows it; a lone CR is kept.
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
  return shown_text(t);
}

bool entry_runs() { return input().input_mode & MODE_FIELD; }

}  // namespace

// Returned by reference so that callers can set it as well as read it. Accept sets it for the wait
// and clears it afterwards.
CFieldEdit *&accepting_edit() {
  static CFieldEdit *e = nullptr;
  return e;
}

bool tree_pane_hand_back(model_window *) { return false; }
void cancel_macro_capture() {}

CFieldEdit::~CFieldEdit() {
  // The shared pointer and the drop-down button must let go of this field before it is gone, or
  // later keys and clicks would reach a deleted object.
  if (accepting_edit() == this) accepting_edit() = nullptr;
  if (date_button() && date_button()->edit() == this) remove_drop_down_button();
  delete line_.data();
  delete text_.data();
}

// make_widget creates just one of the two. Both are QPointers, so a widget destroyed by its parent
// window reads as null here.
QWidget *CFieldEdit::widget() const {
  if (line_) return line_;
  return text_;
}

bool CFieldEdit::multi_row() const { return object()->height >= 2; }

int CFieldEdit::key_kind() const {
  if (object()->flags & DF_KEY_KIND2) return KIND_KEY_KIND2;
  return multi_row() ? KIND_MULTI_ROW : KIND_ONE_ROW;
}

std::string CFieldEdit::edit_text() const {
  if (line_) return from_qt(line_->text());
  if (text_) return from_qt(text_->toPlainText());
  return text;
}

// Setting equal text would still reset cursor and selection, so it is compared first. textChanged
// writes text from the widget during the call; the last assignment puts back t itself, before any
// '?' replacement.
void CFieldEdit::set_edit_text(const std::string& t) {
  if (line_ && line_->text() != to_qt(t)) line_->setText(to_qt(t));
  if (text_ && text_->toPlainText() != to_qt(t)) text_->setPlainText(to_qt(t));
  text = t;
}

void CFieldEdit::select_all() {
  if (line_) line_->selectAll();
  if (text_) text_->selectAll();
}

void CFieldEdit::restyle() {
  QWidget *w = widget();
  if (!w) return;
  const display_object *o = object();
  ctl_colours c = ctl_color(o, o->window, ctl_kind::edit);
  bool lit = copy_highlighted() == o;
  QPalette pal = w->palette();
  QColor ink = qcolour(c.text), ground = qcolour(c.brush ? c.brush_colour : c.background);
  if (lit) std::swap(ink, ground);
  // The same colours go to all three groups, so the field does not change its look when the window
  // loses the focus.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Text, ink);
    pal.setColor(g, QPalette::Base, ground);
    pal.setColor(g, QPalette::Window, ground);
  }
  w->setPalette(pal);
  // A disabled field becomes read-only rather than a disabled widget, so it still receives mouse
  // and keys.
  bool read_only = o->flags & DF_DISABLED;
  if (line_) line_->setReadOnly(read_only);
  if (text_) text_->setReadOnly(read_only);
  w->update();
}

void CFieldEdit::make_widget(QWidget *parent) {
  display_object *o = object();
  // A field one cell wide uses the plain-text widget even with a single row. text_ therefore does
  // not imply several rows, and the code below tests multi_row() separately.
  bool one_cell = effective_width(o) <= 1;
  bool framed = !(o->flags & (0x1 | DF_NO_FRAME | DF_LOOSE));
  QWidget *w;
  if (multi_row() || one_cell) {
    auto *t = new FieldWidget<QPlainTextEdit>(this, parent);
    t->setVerticalScrollBarPolicy(multi_row() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setLineWrapMode(multi_row() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    t->setTabChangesFocus(false);
    t->setContextMenuPolicy(Qt::DefaultContextMenu);
    t->document()->setDocumentMargin(0);
    // Flag 0x1 gives a plain box, none of the three frame flags a sunken panel, and the others no
    // frame.
    t->setFrameStyle(o->flags & 0x1 ? QFrame::Box | QFrame::Plain
                     : framed        ? QFrame::StyledPanel | QFrame::Sunken
                                     : QFrame::NoFrame);
    // The lambda holds this without a context object; that works because the destructor deletes
    // the widget, which ends the connection.
    QObject::connect(t, &QPlainTextEdit::textChanged, [this] { text = edit_text(); });
    text_ = t;
    w = t;
  } else {
    auto *l = new FieldWidget<QLineEdit>(this, parent);
    l->setFrame(framed || (o->flags & 0x1));
    l->setTextMargins(0, 0, 0, 0);
    if (o->flags & DF_PASSWORD) l->setEchoMode(QLineEdit::Password);
    Qt::Alignment a = Qt::AlignLeft;
    if (o->flags & DF_RIGHT) a = Qt::AlignRight;
    else if (o->flags & DF_CENTRED) a = Qt::AlignHCenter;
    l->setAlignment(a | Qt::AlignVCenter);
    QObject::connect(l, &QLineEdit::textChanged, [this] { text = edit_text(); });
    line_ = l;
    w = l;
  }
  w->setObjectName(QString("field-%1").arg(o->id));
  w->setFocusPolicy(Qt::StrongFocus);
  // Keeps text from being committed through an input method, which would go round key_press.
  w->setAttribute(Qt::WA_InputMethodEnabled, false);
  watch_focus(w, o);
}

int CFieldEdit::Display(const char *given, int redo, int focus, QWidget *parent) {
  display_object *o = object();
  ScreenWnd *s = screen();
  if (!s) {  // not shown anywhere yet: the text waits for the window
    if (given) text = frontend::edit_text(o, given);
    return 1;
  }
  // An existing widget without redo takes just a new text and the focus; its place and flags stay
  // as they are.
  if (widget() && !redo) {
    if (given) Modify(0, 0, -1, -1, 0, 0, given);
    if (focus) {
      if (model().current != o->window) bridge().set_current_window(o->window, 0);
      o->window->focus = o;
      widget()->setFocus();
    }
    return 1;
  }
  if (o->pixel_width == 0 || redo) Place();
  if (QWidget *w = widget()) {
    SelectFont();
    w->setGeometry(rect());
    w->setVisible(!(o->flags & DF_HIDDEN));
    restyle();
    return 1;
  }
  // With no text given, the one kept by an earlier Display or Modify without a widget is shown.
  std::string t = given ? frontend::edit_text(o, given) : text;
  make_widget(parent ? parent : ParentWindow());
  QWidget *w = widget();
  SelectFont();
  if (!multi_row()) FitTextFont(t);
  if (text_) {
    text_->setTabStopDistance(4 * QFontMetrics(text_->font()).averageCharWidth());
  }
  w->setGeometry(rect());
  set_edit_text(t);
  restyle();
  w->setVisible(!(o->flags & DF_HIDDEN));
  if (focus) {
    o->window->focus = o;
    w->setFocus();
  }
  w->update();
  created = 1;
  return 1;
}

// As with the other controls, bits says which flags to apply while the values come from the
// object. Negative coordinates leave the position alone. Without a widget the text is kept, and
// the result is 0 only if a screen window exists.
int CFieldEdit::Modify(int, uint32_t bits, double row, double column, uint16_t fg, uint16_t bg,
                       const char *given) {
  display_object *o = object();
  QWidget *w = widget();
  if (!w) {
    if (given) text = frontend::edit_text(o, given);
    return screen() ? 0 : 1;
  }
  if (row >= 0 && column >= 0 && MoveTo(row, column)) w->setGeometry(rect());
  if (given) {
    std::string t = frontend::edit_text(o, given);
    if (!multi_row()) FitTextFont(t);
    set_edit_text(t);
  }
  if (bits & DF_HIDDEN) w->setVisible(!(o->flags & DF_HIDDEN));
  // A call that changes nothing but the text skips the restyle; a call without text always
  // restyles.
  if (fg || bg || (bits & DF_DISABLED) || !given) restyle();
  return 1;
}

void CFieldEdit::deselect() {
  if (line_) line_->deselect();
  if (text_) {
    QTextCursor c = text_->textCursor();
    c.clearSelection();
    // textCursor() returns a copy, so the cleared selection takes effect only when it is set back.
    text_->setTextCursor(c);
  }
}

// The character handler of the edit.
void CFieldEdit::on_char(int byte, bool shift, bool queued) {
  input_state& in = input();
  if (byte == 27) {  // queued (and so recorded) as -1
    put_key(27, 0);
    return;
  }
  bool back_tab = byte == 9 && shift && !multi_row();
  // What goes into the edit rather than the ring is recorded here; a key
  // typed ahead was recorded as it was queued.
  if (macro_capturing() && !back_tab && !queued)
    record_macro_key(byte == 9 || byte == 13 ? 0 : byte);
  bool control = byte < 32;
  // With a selection, both calls delete the selection instead of one character.
  if (byte == 8) {
    if (line_) line_->backspace();
    else text_->textCursor().deletePreviousChar();
    return;
  }
  if (!multi_row()) {
    if (back_tab) {
      // The shift flag is raised just around put_key, so this Tab is queued as a back tab and
      // later keys are unaffected.
      in.shift = true;
      put_key(9, 0);
      in.shift = false;
      return;
    }
    // In a one-row field these end the entry and put nothing into the edit.
    if (byte == 9 || byte == 13 || byte == 10) {
      in.input_events |= EV_FIELD_END;
      return;
    }
    if (control) return;
  } else if (control && byte != 9 && byte != 13) {
    // In several rows Tab and Enter are inserted as text; other control characters are dropped.
    return;
  }
  QString c = byte == 13 ? QStringLiteral("\n") : QString(QChar(char16_t(kCodePage[byte])));
  // No length test here, since setMaxLength already limits the line edit.
  if (line_) {
    line_->insert(c);
    return;
  }
  QTextCursor cur = text_->textCursor();
  // Counts code page bytes, with a line break as 2 and the selection taken off because it will be
  // replaced. With a limit of 10 and 9 bytes present, a letter makes 10 and fits, Enter makes 11
  // and beeps; with 2 bytes selected, Enter makes 9 and fits.
  size_t after = edit_text().size() - from_qt(cur.selectedText()).size() + (byte == 13 ? 2 : 1);
  if (static_cast<int64_t>(after) > limit_) {
    beep();
    return;
  }
  text_->insertPlainText(c);
}

// A result of false passes the key to the Qt edit, true means it is dealt with. Named keys go
// through translate_key; the rest go into the edit when this field is the accepting one and are
// queued as typed ahead when it is not.
bool CFieldEdit::key_press(const QKeyEvent& e) {
  const pressed_key k = read_key_press(e);
  if (k.qt_alt) return false;  // Alt is Qt's
  bool shift = k.shift;
  if (k.named != KN_NONE) {
    // In a field of several rows End goes to the end of the whole text, not of the line.
    if (k.named == KN_END && text_ && multi_row()) {
      text_->moveCursor(QTextCursor::End);
      text_->ensureCursorVisible();
      return true;
    }
    // F2 opens and closes the calendar of a date field being entered.
    CDateButton *b = date_button();
    if (k.named == KN_F1 + 1 && e.modifiers() == Qt::NoModifier && b && b->edit() == this &&
        b->is_date()) {
      toggle_date_popup(b);
      return true;
    }
    input_state& in = input();
    in.shift = shift;
    in.ctrl = k.ctrl;
    // With Alt only F1-F24 come here, as the window's keys.
    int kind = e.modifiers() & Qt::AltModifier ? KIND_WINDOW : key_kind();
    int taken = translate_key(k.named, kind, k.repeat);
    in.shift = in.ctrl = false;
    // A key that translate_key does not take is left to the edit, such as for moving the cursor.
    return taken != 0;
  }
  if (k.ctrl && e.key() == Qt::Key_V) return true;  // pasting is the Paste command's
  if (e.key() == Qt::Key_Backspace) {
    if (accepting_edit() == this) {  // the edit's own: recorded here
      if (macro_capturing()) record_macro_key(8);
      return false;
    }
    // Outside the entry the edit must not change yet, so the key is queued like other typing.
    put_key(8, k.repeat);
    return true;
  }
  if (k.ctrl) return false;  // the edit's own commands (copy, cut, undo, select all)
  int control = -1;
  switch (e.key()) {
    case Qt::Key_Tab: control = 9; break;
    case Qt::Key_Backtab: control = 9, shift = true; break;
    case Qt::Key_Return: case Qt::Key_Enter: control = 13; break;
    case Qt::Key_Escape: control = 27; break;
    default: break;
  }
  bool ours = accepting_edit() == this;
  if (control >= 0) {
    // Escape goes through on_char even when the field is not under entry; there it is queued as 27
    // without touching the edit.
    if (ours || control == 27) on_char(control, shift);
    else put_key(control, k.repeat);
    return true;
  }
  for (char32_t c : e.text().toUcs4()) {
    int byte = code_page_byte(c);
    if (byte < 0 || byte == 127) {
      beep();  // a character the code page has no byte for is dropped
      continue;
    }
    if (ours) on_char(byte, shift);
    else put_key(byte, k.repeat);
  }
  return true;
}

bool CFieldEdit::mouse_press(const QMouseEvent& e) {
  switch (e.button()) {
    case Qt::MiddleButton:
      // The middle button ends the field as Tab does. It is reported as handled even without an
      // entry, so Qt does not act on it.
      if (entry_runs()) input().input_events |= EV_FIELD_END;
      return true;
    case Qt::LeftButton:
      // Outside copy mode Qt places the cursor and selects as usual.
      if (!copy_field_mode()) return false;
      if (password()) {  // a password never leaves its field
        copy_field_mode() = false;
        beep();
      } else {
        CopyToClipboard(true);
      }
      return true;
    case Qt::RightButton:
      // While a child program is waited for, a right click brings that program forward instead of
      // opening a menu.
      if (child_programs().waited_thread != 0) bridge().foreground_child(0);
      else if (model().current == object()->window) ContextMenu(e.globalPosition().toPoint());
      return true;
    default: return false;
  }
}

bool CFieldEdit::wheel(const QWheelEvent& e) {
  if (accepting_edit() != this || !entry_runs()) return false;
  int delta = e.angleDelta().y();
  if (delta == 0) return true;
  bool up = delta > 0;
  // row_navigation is set by Accept from its flags. With it the wheel moves up and down; without
  // it, wheel up is a back tab and wheel down ends the field.
  if (row_navigation) put_key(up ? KEY_UP : KEY_DOWN, 0);
  else if (up) put_key(KEY_BACK_TAB, 0);
  else input().input_events |= EV_FIELD_END;
  return true;
}

bool CFieldEdit::command_enabled(int id) const {
  const display_object *o = object();
  uint32_t mode = input().input_mode;
  bool entry = mode & MODE_FIELD;
  switch (id) {
    case CMD_CUT:
      // Cut is refused for a password and otherwise falls through to Paste's rule: an entry in
      // progress, this field as the window's focus, and the widget holding Qt's focus. Copy and
      // Cancel need just some input mode.
      if (password()) return false;
      [[fallthrough]];
    case CMD_PASTE: return entry && o->window->focus == o && widget() && widget()->hasFocus();
    case CMD_COPY: return mode != 0 && !password();
    case CMD_CANCEL: return mode != 0;
    case CMD_HELP:
    case CMD_OK: return entry;
    default: return false;
  }
}

void CFieldEdit::command(int id) {
  const display_object *o = object();
  if (model().current != o->window) return;
  uint32_t mode = input().input_mode;
  bool entry = mode & MODE_FIELD;
  bool current = o->window->focus == o;
  QWidget *w = widget();
  // A made-up key press goes through keyPressEvent like a typed one, so it ends up in key_press.
  // sendEvent returns after delivery, so the event can live on the stack.
  auto send = [w](int key, const char *t) {
    QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(t));
    QApplication::sendEvent(w, &k);
  };
  switch (id) {
    case CMD_CUT:
      if (entry && current && !password()) {
        if (line_) line_->cut();
        else text_->cut();
      }
      return;
    case CMD_COPY:
      if (mode == 0) return;
      if (password()) {
        beep();
        return;
      }
      // With nothing selected the whole text is selected and copied, and it stays selected.
      if (line_ && !line_->hasSelectedText()) line_->selectAll();
      if (text_ && !text_->textCursor().hasSelection()) text_->selectAll();
      copy_to_clipboard(from_qt(line_ ? line_->selectedText() : text_->textCursor().selectedText()));
      return;
    case CMD_PASTE:
      if (entry && current) Paste();
      return;
    case CMD_HELP:
    case CMD_OK:
    case CMD_CANCEL:
      // Cancel works in any input mode; Help and OK need a field entry.
      if (mode == 0 || (id != CMD_CANCEL && !entry)) {
        beep();
        return;
      }
      if (id == CMD_HELP) send(Qt::Key_F1, "");
      else if (id == CMD_OK) send(Qt::Key_F4, "");
      else send(Qt::Key_Escape, "\x1b");
      return;
    default: return;
  }
}

void CFieldEdit::ContextMenu(const QPoint& global) {
  ScreenWnd *s = screen();
  if (!s) return;
  // Outside an entry the screen's own menu is shown. A password field passes null instead of its
  // object, so the menu is not given the field.
  if (!entry_runs()) {
    s->TrackContextMenu(password() ? nullptr : object(), nullptr, 0, nullptr);
    return;
  }
  COwnerDrawMenu menu(widget());
  auto add = [&](int id, unsigned bitmap) {
    menu.add_item(std::make_unique<popup_item>(id, bitmap), command_enabled(id));
  };
  add(CMD_CUT, BMP_CUT);
  add(CMD_COPY, BMP_COPY);
  add(CMD_PASTE, BMP_PASTE);
  menu.addSeparator();
  add(CMD_HELP, BMP_HELP);
  menu.addSeparator();
  add(CMD_OK, BMP_OK);
  add(CMD_CANCEL, BMP_CANCEL);
  // exec returns null when the menu is closed without a choice.
  if (QAction *chosen = menu.exec(global)) command(chosen->data().toInt());
}

// The paste's characters as typed: a line end or tab ends a one-row field
// with the rest kept for the next field entered.
void CFieldEdit::feed_paste() {
  paste_state& p = paste();
  while (p.open && p.cursor < p.text.size()) {
    unsigned char c = static_cast<unsigned char>(p.text[p.cursor++]);
    if (multi_row()) {
      if (c != '\n') on_char(c == '\r' ? 13 : c, false);
      continue;
    }
    // For "12\t34" the field takes 1 and 2, the tab sets the end event, and the cursor rests at 3
    // with the paste still open; the next field's Accept goes on with "34".
    if (c == '\n' || c == '\t') {
      input().input_events |= EV_FIELD_END;
      break;
    }
    if (c >= 32) on_char(c, false);
  }
  if (p.cursor >= p.text.size()) end_paste();
}

void CFieldEdit::Paste() {
  // Drops what is left of an earlier paste, so that the two cannot mix, even when the clipboard
  // turns out to be empty.
  end_paste();
  QClipboard *clipboard = QApplication::clipboard();
  if (!clipboard || clipboard->text().isEmpty()) return;
  paste_state& p = paste();
  p.text = from_qt(clipboard->text());
  // The clipboard's own line ends are CR LF or LF: one line end each.
  p.text.erase(std::remove(p.text.begin(), p.text.end(), '\r'), p.text.end());
  p.cursor = 0;
  // feed_paste loops only while open is set, so this and the cursor come before the call.
  p.open = true;
  feed_paste();
}

// buffer is passed to end_field_entry and nowhere else, so the early returns leave it alone. A
// failed start or a quit gives KEY_ESCAPE, a nested wait KEY_INTERRUPTED, and otherwise
// end_field_entry chooses the result.
int CFieldEdit::Accept(char *buffer, int length, int flags) {
  display_object *o = object();
  model_window *w = o->window;
  ScreenWnd *s = screen();
  if (!widget() && s) Display(nullptr, 0, 0);  // its window came after its display
  QWidget *edit = widget();
  if (!edit || !s || !start_entry(o)) return KEY_ESCAPE;
  input_state& in = input();
  // 2. A disabled field is enabled for the entry.
  if (o->flags & DF_DISABLED) o->flags &= ~DF_DISABLED;
  w->focus = o;
  restyle();
  edit->setFocus(Qt::OtherFocusReason);
  in.input_mode = kModeFieldEntry;
  // Cleared before the paste and the typed-ahead keys are fed in, since either may already set the
  // event that ends the field.
  in.input_events = 0;
  // 3. The starting text, selected unless the flags say not.
  std::string start = multi_row() ? edit_text() : edit_text().substr(0, kTextLimit);
  // (A new limit sets the text again, which drops the selection.)
  limit_ = std::max(length, 0);
  // Never below the starting text, so that text is not cut: a length of 5 with 8 characters
  // present allows 8.
  if (line_) line_->setMaxLength(std::max<int>(limit_, static_cast<int>(start.size())));
  if (!multi_row()) {
    if (!start.empty() && !(flags & IN_NO_SELECT)) select_all();
    else if (line_) line_->end(false);
  }
  // From here on, typed characters go straight into this edit instead of the queue.
  accepting_edit() = this;
  // 4, 5. A paste running across fields, then the keys typed ahead.
  if (paste().open) feed_paste();
  int k;
  // Stops at the first event. Positive codes are taken and typed into the edit; a negative code is
  // only peeked at, so it stays queued and EV_SPECIAL reports it.
  while (in.input_events == 0 && peek_key(k)) {
    if (k > 0) {
      take_key(k);
      on_char(k, false, true);
    } else if (k == 0) {  // Enter ends the field, whatever its rows
      take_key(k);
      in.input_events = EV_FIELD_END;
    } else {
      in.input_events |= EV_SPECIAL;
    }
  }
  // 6. The tree's pane, the drop-down button, the help line.
  tree_pane_hand_back(w);
  // A button left from another field goes first; a new one is made only for lookup and date
  // fields.
  remove_drop_down_button();
  if (o->flags & (DF_LOOKUP | DF_DATE_BUTTON)) make_drop_down_button(this);
  row_navigation = flags & IN_ROW_NAVIGATION;
  if (!o->help_line.empty()) bridge().gui_status_text(o->help_line.c_str(), 0, 1);
  edit->update();
  // 7. The wait.
  bool quit = false;
  // A nested entry leaves accepting_edit null when it ends, so the wait is given a callback that
  // can name this field again.
  uint32_t e = entry_wait(w, kModeFieldEntry, quit,
                          [](void *edit) { accepting_edit() = static_cast<CFieldEdit *>(edit); },
                          this);
  // 8. The end of the wait.
  accepting_edit() = nullptr;
  in.pending_flags = 0;
  remove_drop_down_button();
  // Back to QLineEdit's default, so that the text set after the entry is not cut to this entry's
  // limit.
  if (line_) line_->setMaxLength(32767);
  // The cleanup above applies to each outcome, whereas a quit or interrupted wait skips end_entry,
  // the deselect and the final text.
  if (quit) return KEY_ESCAPE;
  if (e & EV_INTERRUPTED) return KEY_INTERRUPTED;
  // 9. Idle work, the status line, the focus back to the window.
  frontend::field_entry_end end;
  end.field = o;
  end.moved_to = end_entry(o);
  deselect();
  restyle();
  end.events = e;
  end.one_row = !multi_row();
  end.flags = flags;
  end.length = length;
  std::string now = edit_text();
  int r = end_field_entry(end, start, now, buffer);
  // The text may differ from the edit after end_field_entry; it is written back only then.
  if (now != edit_text()) set_edit_text(now);
  edit->update();
  return r;
}

}  // namespace kor::qt
