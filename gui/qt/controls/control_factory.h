// The control classes by screen_object_type behind the Qt bridge: which
// types have a control of their own here, and the Display, Modify, text
// and removal of those controls as the bridge reports them (0 or -1).
#pragma once
#include <cstdint>

#include "runtime/screen/model.h"

namespace kor::qt {

// Does the type have a control class of these controls?
bool has_screen_control(uint8_t type);
// Makes and binds the control when the object has none, then displays it:
// 0, or -1 when it cannot be made, bound or displayed.
int create_screen_control(display_object *o, const char *text, int redo, int focus);
// The control's Modify: 0, or -1 when it fails; 0 without a control.
int update_screen_control(display_object *o, int operation, uint32_t bits, double row,
                          double column, uint16_t fg, uint16_t bg, const char *text);
// The text of a prompt or the title of a box, copied into buffer.
int screen_control_text(const display_object *o, char *buffer, int size);
void remove_screen_control(display_object *o);
// The entries of an input field and of a check box or radio button; -1
// without such a control.
int accept_screen_edit(display_object *o, char *buffer, int length, int flags);
int accept_screen_check(display_object *o);

}  // namespace kor::qt
