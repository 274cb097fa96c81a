// The painting of a screen window's objects: the background unless a
// windowless picture covers what is painted, then the objects oldest
// first in the colours of the control colour decision: framed boxes pixel
// for pixel with their titles, windowless pictures, prompts and fields.
#pragma once
#include <QColor>
#include <QPainter>
#include <QRect>

#include "gui/qt/screen_colours.h"
#include "runtime/screen/model.h"

namespace kor::qt {

inline QColor qcolour(colorref c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

// The width of the window's own cells (W, or Wf for the second cells).
int cell_width_in(const model_window *w);
// The object's pixel rectangle in its window: its placed one when it has
// one, else its cells (a box drawn from the middle of its corner cells).
QRect object_rect(const display_object *o);
// Does a windowless picture with a picture cover the whole rectangle?
bool picture_covers(const model_window *w, const QRect& r);
// Paints the window's background and objects that meet the rectangle.
void paint_window(QPainter& p, const model_window *w, const QRect& paint);
void draw_box(QPainter& p, const display_object *o, const QRect& r);
void draw_windowless_prompt(QPainter& p, const display_object *o, const QRect& r);
// The text an object's control shows (its record's for a kind without a
// control of its own yet); empty without a control.
const std::string& control_text(const display_object *o);
// A text of the system's code page as Qt shows it.
QString shown_text(const std::string& s);
// After the colours in force changed: every shown screen window repaints
// (repaint non-zero).
void screen_colours_changed(int repaint);

}  // namespace kor::qt
