// The font slots of the screen controls: one table per process of fonts
// by size percentage and attributes (underline, bold, italic, fixed
// pitch), slot 0 the screen font at 100%.  It starts with 10 slots and
// grows by 10; slots are freed all together only.  Beside it the fitting
// of a one-row caption into its width by reducing its font.
#pragma once
#include <QFont>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/screen/model.h"

namespace kor::qt {

struct control_metrics;

// The display flags that choose a slot's font.
inline constexpr uint32_t kFontAttributes = DF_UNDERLINE | DF_BOLD | DF_ITALIC | DF_FIXED_PITCH;

struct font_slot {
  std::unique_ptr<QFont> font;  // null: free
  int16_t percent = 100;
  uint32_t attributes = 0;
};

// The table (empty until first used).
std::vector<font_slot>& font_slots();
// A font from the normal or fixed-pitch screen font, scaled to percent
// and given the attributes.
QFont scaled_screen_font(int percent, uint32_t attributes);
// The slot for the object's percentage and attributes, made when none
// matches; the object's previous slot above 0 is released first.
int select_font_slot(display_object *o);
// The font of a slot (the screen font for slot 0 or an unknown slot).
QFont font_of_slot(int slot);
// Releases the object's slot: the slot stays in the table for others.
void release_font_slot(display_object *o);
// Deletes every font of slots 1 and up and frees the table.
void free_font_slots();

// The text's width and height in the object's font at a percentage.
using measure_fn = std::function<QSize(int percent)>;
// Does the object take caption fitting at all?
bool fits_caption(const display_object *o);
// The text as it is measured: leading blanks go when right-aligned or
// centred, trailing blanks unless right-aligned.
std::string measured_text(const display_object *o, const std::string& text);
// The width the caption has inside the object's frame.
int caption_room(const display_object *o);
// Fits the caption: the percentage its font takes (100 when not reduced),
// setting or clearing LF_FONT_REDUCED.
int fit_caption(display_object *o, const std::string& text, const measure_fn& measure);

}  // namespace kor::qt
