// Qt's key events as the key queue takes them: the named keys through
// translate_key by the focused control's kind, then the event's text to
// put_key as typed characters in the one code page (a character outside
// it is refused with the beep).  Alt with anything but F1-F24 is left to
// Qt (menus and mnemonics); Tab never moves Qt's focus.
#pragma once
#include <Qt>

#include "runtime/screen/keys.h"

class QKeyEvent;

namespace kor::frontend {
class RecordBridge;
}

namespace kor::qt {

// The named key of a Qt key (KN_NONE for one without a name).
key_name named_key_of(int qt_key, bool ctrl);
// The Qt key of a named key, for key scripts.
Qt::Key qt_key_of(key_name key);

// A key press as the handlers read it: its modifiers, automatic repeat,
// named key, and whether Alt leaves it to Qt (Alt with anything but F1-F24).
struct pressed_key {
  bool shift = false, ctrl = false, qt_alt = false;
  int repeat = 0;
  key_name named = KN_NONE;
};
pressed_key read_key_press(const QKeyEvent& e);

// Handles the key press: false when it is left to Qt.
bool deliver_key_event(frontend::RecordBridge& records, const QKeyEvent& e);

}  // namespace kor::qt
