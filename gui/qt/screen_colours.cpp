// The colour codes, the colour roles and the control colour decision.
#include "gui/qt/screen_colours.h"

#include <utility>

namespace kor::qt {

// Turns 16-bit colour codes into colorref values and back, holds the process-wide roles, and
// settles a control's colours. ctl_color is the way in: it borrows a missing window from the
// object, hands buttons, edits and statics to their own deciders, then completes the result. In
// the edit and static deciders the first matching test wins, so the order of the tests is the
// precedence. A result without a brush leaves the choice of brush to ctl_color. The roles are read
// afresh at each call, so a change to the shared set shows at the next painting.
static int five_to_eight(int c) { return c == 31 ? 255 : c * 8; }

colorref colour_to_rgb(uint16_t code) {
  return make_rgb(five_to_eight((code >> 10) & 31), five_to_eight((code >> 5) & 31),
                  five_to_eight(code & 31));
}

// The low three bits of each part are dropped, so the way back is not exact: 192 gives 24 and
// returns as 192, but 250 gives 31 and returns as 255. Bit 15 is set, which makes the result an
// explicit code.
uint16_t rgb_to_colour(colorref c) {
  return static_cast<uint16_t>(0x8000 | (red_of(c) >> 3) << 10 | (green_of(c) >> 3) << 5 |
                               blue_of(c) >> 3);
}

colour_set default_colours() {
  colour_set s;
  const colorref navy = make_rgb(0, 0, 128), silver = make_rgb(192, 192, 192),
                 white = make_rgb(255, 255, 255), black = 0;
  s.normal = {navy, silver};
  s.dim = {black, silver};
  s.reverse = {white, navy};
  s.blink = {white, make_rgb(0, 128, 0)};
  s.datacurr = {black, white};
  s.datanorm = {black, white};
  s.datareview = {white, navy};
  s.dataaltrow = {black, white};
  s.datastatic = {navy, silver};
  s.button = {black, silver};
  s.defbutton = {white, navy};
  s.button_theme = true;
  return s;
}

colour_set& screen_colours() {
  static colour_set s = default_colours();
  return s;
}

// Handed out by reference so that a caller can set or clear the highlight through it; ctl_color
// only compares the address.
const display_object *& copy_highlighted() {
  static const display_object *o = nullptr;
  return o;
}

colorref window_background(const model_window *w) {
  return w && explicit_code(w->background) ? colour_to_rgb(w->background)
                                           : screen_colours().normal.background;
}

namespace {

ctl_colours role(const colour_role& r) { return {r.text, r.background, true, r.background}; }
ctl_colours unbrushed(const colour_role& r) { return {r.text, r.background, false, 0}; }

// A focused field of more than one row, or a disabled one, is not current and keeps its ordinary
// colours.
bool current_of(const display_object *o, const model_window *wn) {
  return wn && wn->focus == o && o->height <= 1 && !(o->flags & DF_DISABLED);
}

ctl_colours edit_colours(const display_object *o, const model_window *wn) {
  const colour_set& s = screen_colours();
  if (!o) return unbrushed(s.datanorm);
  uint32_t f = o->flags;
  if (current_of(o, wn)) return role(s.datacurr);
  // An explicit foreground outranks the attribute flags, but a review row ignores it and goes on
  // to its own role below.
  if (explicit_code(o->foreground) && !(f & DF_REGION_ROW)) {
    if (explicit_code(o->background)) {
      colorref bg = colour_to_rgb(o->background);
      return {colour_to_rgb(o->foreground), bg, true, bg};
    }
    return {colour_to_rgb(o->foreground), s.datanorm.background, false, 0};
  }
  if (f & DF_ATTR1) return role(s.reverse);
  if (f & DF_STRETCH) return role(s.blink);
  // Left unbrushed because ctl_color gives review rows the review background as their brush.
  if (f & DF_REGION_ROW) return unbrushed(s.datareview);
  if (explicit_code(o->background)) {
    colorref bg = colour_to_rgb(o->background);
    return {s.datanorm.text, bg, true, bg};
  }
  // Only odd rows take the alternate role. An even DF_LOOSE row passes the disabled test as well
  // and ends at the normal data colours.
  if ((f & DF_LOOSE) && (o->row & 1)) return role(s.dataaltrow);
  if ((f & DF_DISABLED) && !(f & DF_LOOSE)) return role(s.datastatic);
  return unbrushed(s.datanorm);
}

// The window's explicit background, else the normal one, brushed when
// the control has a window of its own.
ctl_colours window_ground(colorref text, const display_object *o, const model_window *wn,
                          bool windowed) {
  colorref bg = window_background(wn);
  // A box stands on the normal background even in a window with an explicit one.
  if (o && o->type == OBJ_BOX) bg = screen_colours().normal.background;
  return {text, bg, windowed, bg};
}

ctl_colours static_colours(const display_object *o, const model_window *wn) {
  const colour_set& s = screen_colours();
  if (!o) return window_ground(s.normal.text, o, wn, false);
  bool box = o->type == OBJ_BOX;
  // A box is judged as if DF_WINDOWLESS were its only flag, so its own bits, such as the 2 that
  // draw_box reads as sunken, are not taken for text attributes.
  uint32_t f = box ? DF_WINDOWLESS : o->flags;
  bool windowed = !(o->flags & DF_WINDOWLESS) && !box;
  if (explicit_code(o->foreground) && !(f & DF_REGION_ROW)) {
    colorref text = colour_to_rgb(o->foreground);
    if (explicit_code(o->background) && !box) {
      colorref bg = colour_to_rgb(o->background);
      return {text, bg, windowed, bg};
    }
    return {text, window_background(wn), false, 0};
  }
  if (f & DF_ATTR1) return role(s.reverse);
  if (f & DF_STRETCH) return role(s.blink);
  if (f & DF_REGION_ROW) return role(s.datareview);
  if (f & DF_LOOSE) {
    bool odd = o->row & 1;
    // On even rows the text comes from the static role while the background below comes from the
    // normal data role.
    colorref text = odd ? s.dataaltrow.text : s.datastatic.text;
    if (explicit_code(o->background)) {
      colorref bg = colour_to_rgb(o->background);
      return {text, bg, true, bg};
    }
    colorref bg = odd ? s.dataaltrow.background : s.datanorm.background;
    return {text, bg, true, bg};
  }
  // Tested before the lone value 1, so a frame value of 3 is coloured here.
  if (f & (DF_FRAME_MASK & 6)) return role(s.datastatic);
  if ((f & DF_FRAME_MASK) == 1) return {s.datastatic.text, s.datanorm.background, true,
                                        s.datanorm.background};
  if (f & DF_WINDOWLESS) {
    colorref text = wn && explicit_code(wn->foreground) ? colour_to_rgb(wn->foreground) : s.dim.text;
    return window_ground(text, o, wn, windowed);
  }
  return window_ground(s.normal.text, o, wn, windowed);
}

ctl_colours button_colours(bool active) {
  colour_set& s = screen_colours();
  // A reference into the shared set, so a repair is made once and the next call finds the two
  // colours different. An active button keeps its background, an inactive one its text.
  colour_role& r = active ? s.button : s.defbutton;
  if (r.text == r.background) {
    if (active) r.text = complement(r.text);
    else r.background = complement(r.background);
  }
  return role(r);
}

}  // namespace

ctl_colours ctl_color(const display_object *o, const model_window *wn, ctl_kind kind,
                      bool button_active) {
  if (kind == ctl_kind::button) return button_colours(button_active);
  if (o && !wn) wn = o->window;
  ctl_colours c = kind == ctl_kind::edit ? edit_colours(o, wn) : static_colours(o, wn);
  if (o && o == copy_highlighted()) std::swap(c.text, c.background);
  if (!c.brush) {
    const colour_set& s = screen_colours();
    c.brush = true;
    if (kind == ctl_kind::edit)
      c.brush_colour = o && (o->flags & DF_REGION_ROW) ? s.datareview.background
                                                       : s.datanorm.background;
    else
      c.brush_colour = window_background(wn);
  }
  // Comes last so that it sees the final pair; white on white, for example, becomes black on
  // white.
  if (c.text == c.background) c.text = complement(c.background);
  return c;
}

}  // namespace kor::qt
