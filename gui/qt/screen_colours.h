// The screen colours: the 16-bit colour codes the 4GL gives objects and
// windows, the process-wide colour roles every painting reads, and the
// one decision of a control's text and background colours from its
// object, its window and the kind of control.  Colours are COLORREF
// values: red in the low byte, green in the next, blue in the third.
#pragma once
#include <cstdint>

#include "runtime/screen/model.h"

namespace kor::qt {

using colorref = uint32_t;

inline constexpr colorref make_rgb(int r, int g, int b) {
  return static_cast<colorref>(r & 255) | static_cast<colorref>(g & 255) << 8 |
         static_cast<colorref>(b & 255) << 16;
}
inline constexpr int red_of(colorref c) { return c & 255; }
inline constexpr int green_of(colorref c) { return (c >> 8) & 255; }
inline constexpr int blue_of(colorref c) { return (c >> 16) & 255; }
inline constexpr colorref complement(colorref c) { return ~c & 0xFFFFFF; }

// A colour code is explicit when its bit 15 is set.
inline constexpr bool explicit_code(uint16_t code) { return code & 0x8000; }
// Each 5-bit part c becomes 255 when it is 31, else c * 8; bit 15 is not
// looked at.
colorref colour_to_rgb(uint16_t code);
uint16_t rgb_to_colour(colorref c);

// One role: its text and its background.
struct colour_role {
  colorref text = 0, background = 0;
};

// The roles in force; the built-in values are those of "*Default Scheme".
struct colour_set {
  colour_role normal, dim, reverse, blink, datacurr, datanorm, datastatic, datareview,
      dataaltrow, button, defbutton;
  bool button_theme = true;
};
colour_set& screen_colours();
// The built-in set.
colour_set default_colours();

// The window's background: its own explicit code, else the normal one.
colorref window_background(const model_window *w);

enum class ctl_kind { edit, static_text, button };

// A control's colours: its text, its background, and the brush its
// background is filled with (none: the control paints no background of
// its own beyond what the window shows).
struct ctl_colours {
  colorref text = 0, background = 0;
  bool brush = false;
  colorref brush_colour = 0;
};

// The control being copy-highlighted (null when none).
const display_object *& copy_highlighted();

// The colours of a control of the kind for object o (may be null) in
// window wn.  button_active: a button's state has the pushed or focus
// bit.  For buttons whose role text equals its background, the role's
// stored colour is replaced by its complement for good.
ctl_colours ctl_color(const display_object *o, const model_window *wn, ctl_kind kind,
                      bool button_active = false);

}  // namespace kor::qt
