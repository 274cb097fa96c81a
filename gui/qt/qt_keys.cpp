// The named keys of Qt's key codes, and a key press delivered as the key
// queue takes it.
#include "gui/qt/qt_keys.h"

#include <QKeyEvent>
#include <QString>

#include "gui/records/record_bridge.h"
#include "runtime/base/text/code_page.h"
#include "runtime/screen/io.h"

namespace kor::qt {

namespace {

// One row of the table below. Both searches take the first match, so the order matters if a key or
// a name is ever listed twice.
struct key_pair {
  Qt::Key qt;
  key_name name;
};

// One table both ways (Ctrl+Pause is Break, below).
const key_pair kKeys[] = {
    {Qt::Key_Home, KN_HOME},         {Qt::Key_End, KN_END},
    {Qt::Key_PageUp, KN_PAGE_UP},    {Qt::Key_PageDown, KN_PAGE_DOWN},
    {Qt::Key_Up, KN_UP},             {Qt::Key_Down, KN_DOWN},
    {Qt::Key_Left, KN_LEFT},         {Qt::Key_Right, KN_RIGHT},
    {Qt::Key_Insert, KN_INSERT},     {Qt::Key_Delete, KN_DELETE},
    {Qt::Key_Clear, KN_CLEAR},       {Qt::Key_Print, KN_PRINT},
    {Qt::Key_Execute, KN_EXECUTE},   {Qt::Key_Help, KN_HELP},
    {Qt::Key_Cancel, KN_BREAK},
};

}  // namespace

key_name named_key_of(int qt_key, bool ctrl) {
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
    return static_cast<key_name>(KN_F1 + (qt_key - Qt::Key_F1));
  // Pause without Ctrl is not in the table and ends as KN_NONE.
  if (qt_key == Qt::Key_Pause && ctrl) return KN_BREAK;
  for (const key_pair& k : kKeys)
    if (k.qt == qt_key) return k.name;
  return KN_NONE;
}

Qt::Key qt_key_of(key_name key) {
  if (key >= KN_F1 && key <= KN_F24) return static_cast<Qt::Key>(Qt::Key_F1 + (key - KN_F1));
  // Answered before the table, whose row for Break would give Key_Cancel.
  if (key == KN_BREAK) return Qt::Key_Pause;  // with Ctrl
  for (const key_pair& k : kKeys)
    if (k.name == key) return k.qt;
  return Qt::Key_unknown;
}

// The control characters the edit and the queue see as keys.
static int control_code(int qt_key) {
  switch (qt_key) {
    // Qt reports Shift+Tab as Key_Backtab. Both are 9 here, and deliver_key_event adds the shift.
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    default: return -1;
  }
}

pressed_key read_key_press(const QKeyEvent& e) {
  Qt::KeyboardModifiers m = e.modifiers();
  pressed_key k;
  k.shift = m & Qt::ShiftModifier;
  k.ctrl = m & Qt::ControlModifier;
  k.repeat = e.isAutoRepeat() ? 1 : 0;
  // Needs k.ctrl set above, as Ctrl decides whether Pause is Break.
  k.named = named_key_of(e.key(), k.ctrl);
  bool fkey = k.named >= KN_F1 && k.named <= KN_F24;
  // Alt+F4 is thus taken as a named key, while Alt+Home is left to Qt.
  k.qt_alt = (m & Qt::AltModifier) && !fkey;
  return k;
}

bool deliver_key_event(frontend::RecordBridge& records, const QKeyEvent& e) {
  const pressed_key k = read_key_press(e);
  if (k.qt_alt) return false;  // Alt is Qt's
  bool shift = k.shift;
  if (k.named != KN_NONE) {
    records.named_key(k.named, shift, k.ctrl, k.repeat);
    return true;
  }
  int control = control_code(e.key());
  if (control >= 0) {
    records.type_control(control, shift || e.key() == Qt::Key_Backtab, k.repeat);
    return true;
  }
  // Taken as UCS-4, so a character outside the 16-bit range is one item and beeps once. A press
  // without text, such as Shift alone, skips the loop and still counts as handled.
  for (char32_t c : e.text().toUcs4()) {
    int byte = code_page_byte(c);
    if (byte < 0 || byte == 127) {
      beep();  // a character the code page has no byte for
      continue;
    }
    // Control characters that arrive as text, such as 1 for Ctrl+A, go in as controls and not as
    // typed characters.
    if (byte < 32) {
      records.type_control(byte, shift, k.repeat);
      continue;
    }
    records.type_char(byte, k.repeat);
  }
  return true;
}

}  // namespace kor::qt
