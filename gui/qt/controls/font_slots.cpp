// The font-slot table and caption fitting.
#include "gui/qt/controls/font_slots.h"

#include <algorithm>
#include <cctype>

#include "gui/qt/controls/placement.h"
#include "gui/qt/screen_fonts.h"

namespace kor::qt {

// Turns an object's width percentage and style flags into a shared font, and finds how far a
// caption's font must shrink to fit. select_font_slot searches the table, fills a slot when none
// matches and stores its index in the object; font_of_slot turns an index back into a font. The
// table is built on first use and grows by this step. Clearing it leaves the indices held by
// objects stale, so they must be selected again.
static constexpr size_t kSlotStep = 10;

std::vector<font_slot>& font_slots() {
  static std::vector<font_slot> table;
  return table;
}

static void ensure_table() {
  auto& t = font_slots();
  if (!t.empty()) return;
  t.resize(kSlotStep);
  t[0].font = std::make_unique<QFont>(fonts().normal);
}

QFont scaled_screen_font(int percent, uint32_t attributes) {
  QFont f = (attributes & DF_FIXED_PITCH) ? fonts().fixed : fonts().normal;
  if (percent != 100) {
    // A font sized in points reports a pixel size of -1, so whichever unit is set gets scaled. 12
    // pixels at 70 percent gives 8, and the floor of 1 avoids sizes Qt rejects.
    if (f.pixelSize() > 0)
      f.setPixelSize(std::max(1, f.pixelSize() * percent / 100));
    else
      f.setPointSizeF(std::max(1.0, f.pointSizeF() * percent / 100.0));
  }
  f.setBold(attributes & DF_BOLD);
  f.setItalic(attributes & DF_ITALIC);
  f.setUnderline(attributes & DF_UNDERLINE);
  return f;
}

int select_font_slot(display_object *o) {
  ensure_table();
  auto& t = font_slots();
  int16_t percent = o->width_percent == 0 ? 100 : o->width_percent;
  uint32_t attributes = o->flags & kFontAttributes;
  // The table size stands for "not found" in both variables.
  size_t found = t.size(), free_slot = t.size();
  for (size_t i = 0; i < t.size(); ++i) {
    if (!t[i].font) {
      if (free_slot == t.size()) free_slot = i;
      continue;
    }
    if (t[i].percent == percent && t[i].attributes == attributes) {
      found = i;
      break;
    }
  }
  if (found == t.size()) {
    // With 10 full slots free_slot is 10, which after growing to 20 is the first new slot.
    if (free_slot == t.size()) t.resize(t.size() + kSlotStep);
    found = free_slot;
    t[found].font = std::make_unique<QFont>(scaled_screen_font(percent, attributes));
    t[found].percent = percent;
    t[found].attributes = attributes;
  }
  o->font_slot = static_cast<int16_t>(found);
  return static_cast<int>(found);
}

QFont font_of_slot(int slot) {
  auto& t = font_slots();
  if (slot > 0 && static_cast<size_t>(slot) < t.size() && t[slot].font) return *t[slot].font;
  return fonts().normal;
}

void release_font_slot(display_object *o) { o->font_slot = 0; }

void free_font_slots() { font_slots().clear(); }

bool fits_caption(const display_object *o) {
  if (o->width_percent != 0 && o->width_percent != 100) return false;
  if (o->height > 1) return false;
  if (o->type == OBJ_FIELD) return true;
  return o->type == OBJ_TEXT && o->width <= 20 &&
         (o->flags & (DF_FRAME_MASK | DF_LOOSE));
}

std::string measured_text(const display_object *o, const std::string& text) {
  std::string t = text;
  // For all-blank text the search gives npos: min caps it at the length here, and npos + 1 wraps
  // to 0 below, so both erase everything.
  if (o->flags & (DF_RIGHT | DF_CENTRED)) t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
  if (!(o->flags & DF_RIGHT)) t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

int caption_room(const display_object *o) {
  if (o->flags & DF_LOOSE) return o->pixel_width;
  uint32_t f = o->flags;
  // A field with neither a frame flag nor DF_NO_FRAME is measured as framed: 100 pixels leave 96.
  if (o->type == OBJ_FIELD && !(f & (DF_FRAME_MASK | DF_NO_FRAME))) f |= 0x2;
  if (f & 0x6) return o->pixel_width - 4;
  if (f & 0x1) return o->pixel_width - 2;
  return o->pixel_width;
}

static bool has_lower(const std::string& t) {
  return std::any_of(t.begin(), t.end(), [](unsigned char c) { return std::islower(c); });
}

int fit_caption(display_object *o, const std::string& text, const measure_fn& measure) {
  std::string t = measured_text(o, text);
  if (t.empty()) return 100;
  QSize full = measure(100);
  int room = caption_room(o);
  // Text containing a lower-case letter is never reduced, however wide.
  if (full.width() > room && !has_lower(t)) {
    o->layout_flags |= LF_FONT_REDUCED;
    int best = 100, best_width = full.width();
    for (int p = 95; p >= 70; p -= 5) {
      QSize s = measure(p);
      // Skips sizes that come out wider than the best so far or under three quarters of the full
      // height: from 16 pixels, 12 passes and 11 does not. If nothing fits the room, the narrowest
      // accepted size wins.
      if (s.width() > best_width || s.height() * 4 < full.height() * 3) continue;
      best = p;
      best_width = s.width();
      if (s.width() <= room) break;
    }
    return best;
  }
  if (o->layout_flags & LF_FONT_REDUCED) o->layout_flags &= ~LF_FONT_REDUCED;
  return 100;
}

}  // namespace kor::qt
