// Focus arriving at an input field, a check box or a radio button: a
// click or a focus move into another object of the window is allowed (it
// becomes the window's current object and the running wait ends), refused
// (the focus goes back) or reported to the program, by where the two
// objects lie and the wait that runs.
#pragma once
#include <QWidget>

#include "runtime/screen/model.h"

namespace kor::qt {

// The rules for the focus arriving at o; true when the default focus
// handling goes on.
bool focus_arriving(display_object *o);
// The widget of o's control takes the focus (w's screen window when there
// is none), once: a focus given back while one is being given back is not.
void give_focus_to(const model_window *w, const display_object *o);
// The filter that runs the rules when the widget takes the focus.
void watch_focus(QWidget *widget, display_object *o);

// The start of an entry on o: its window becomes the one accepted, is
// shown and made current.  False when the window has no screen window.
bool start_entry(display_object *o);
// The wait of an entry in mode: pumps until an event ends it (each round
// the window is the accepted and current one again; on_round runs first).
// The events; quit when the application ends or a wake-up came.  The
// mode and events are cleared.
uint32_t entry_wait(model_window *w, uint32_t mode, bool& quit, void (*on_round)(void *),
                    void *data);
// After the wait: idle work, the help line off, the window's current
// object taken (and cleared), the focus back to the screen window.
display_object *end_entry(display_object *o);

}  // namespace kor::qt
