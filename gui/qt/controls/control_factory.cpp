// The factory of the screen controls, keyed by screen_object_type.
#include "gui/qt/controls/control_factory.h"

#include <algorithm>
#include <cstring>

#include "gui/qt/controls/check_radio.h"
#include "gui/qt/controls/field_edit.h"
#include "gui/qt/controls/prompt_box.h"
#include "runtime/base/services/screen.h"

namespace kor::qt {

namespace {

// Links display objects to their Qt control classes and calls the right one for each bridge
// request. Creating a control makes and attaches it on first use and then displays it; the other
// functions find it again through screen_control and pick the class by dynamic_cast. Display and
// Modify report success as nonzero, which is turned here into 0, with -1 for failure.
ScreenControl *make_control(uint8_t type) {
  switch (type) {
    case OBJ_TEXT: return new CFieldPrompt;
    case OBJ_BOX: return new CBoxFrame;
    case OBJ_FIELD: return new CFieldEdit;
    case OBJ_CHECK: case OBJ_RADIO: return new CCheckRadioButton;
    default: return nullptr;
  }
}

}  // namespace

// Must name the same types as make_control: create_screen_control relies on it, and a type listed
// here alone would pass a null control to Attach.
bool has_screen_control(uint8_t type) {
  switch (type) {
    case OBJ_TEXT: case OBJ_BOX: case OBJ_FIELD: case OBJ_CHECK: case OBJ_RADIO: return true;
    default: return false;
  }
}

int create_screen_control(display_object *o, const char *text, int redo, int focus) {
  if (!has_screen_control(o->type)) return -1;
  if (!o->control) {
    ScreenControl *c = make_control(o->type);
    // When Attach refuses, the control is still ours to delete; otherwise it stays with the object
    // until remove_screen_control.
    if (!ScreenControl::Attach(c, o)) {
      delete c;
      return -1;
    }
  }
  ScreenControl *c = screen_control(o);
  if (!c) return -1;  // bound to a control of another kind
  int shown = 0;
  if (auto *p = dynamic_cast<CFieldPrompt *>(c))
    shown = p->Display(text, redo);
  else if (auto *b = dynamic_cast<CBoxFrame *>(c))
    shown = b->Display(text, redo);
  else if (auto *f = dynamic_cast<CFieldEdit *>(c))
    shown = f->Display(text, redo, focus);
  else if (auto *k = dynamic_cast<CCheckRadioButton *>(c))
    shown = k->Display(text, redo, focus);
  return shown ? 0 : -1;
}

int update_screen_control(display_object *o, int operation, uint32_t bits, double row,
                          double column, uint16_t fg, uint16_t bg, const char *text) {
  if (!o->control) return 0;
  ScreenControl *c = screen_control(o);
  int done = 0;
  // A box reads fg and bg as two yes/no switches and gets neither position nor bits.
  if (auto *p = dynamic_cast<CFieldPrompt *>(c))
    done = p->Modify(operation, bits, row, column, fg, bg, text);
  else if (auto *b = dynamic_cast<CBoxFrame *>(c))
    done = b->Modify(text, fg != 0, bg != 0);
  else if (auto *f = dynamic_cast<CFieldEdit *>(c))
    done = f->Modify(operation, bits, row, column, fg, bg, text);
  else if (auto *k = dynamic_cast<CCheckRadioButton *>(c))
    done = k->Modify(operation, bits, row, column, fg, bg, text);
  return done ? 0 : -1;
}

// Returns the full length even when the copy is cut: 10 characters into a size of 5 copy 4 and a
// zero byte, and return 10. Prompts use their own GetText instead.
int screen_control_text(const display_object *o, char *buffer, int size) {
  ScreenControl *c = screen_control(o);
  if (auto *p = dynamic_cast<CFieldPrompt *>(c)) return p->GetText(buffer, size);
  if (!c || size <= 0) return 0;
  const std::string& t = c->display_text();
  size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return static_cast<int>(t.size());
}

int accept_screen_edit(display_object *o, char *buffer, int length, int flags) {
  auto *f = dynamic_cast<CFieldEdit *>(screen_control(o));
  return f ? f->Accept(buffer, length, flags) : KEY_ESCAPE;
}

int accept_screen_check(display_object *o) {
  auto *k = dynamic_cast<CCheckRadioButton *>(screen_control(o));
  return k && (o->type == OBJ_CHECK || o->type == OBJ_RADIO) ? k->Accept() : KEY_ESCAPE;
}

void remove_screen_control(display_object *o) {
  delete screen_control(o);
  // Cleared so that a later create_screen_control makes a new control instead of using the deleted
  // one.
  o->control = nullptr;
}

}  // namespace kor::qt
