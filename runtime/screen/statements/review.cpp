// The attribute mapping of everything shown, and the review area of a
// REVIEW or DATA-GRID screen: which rows it holds, where a DETAIL item of
// the current entry lands, and whether a place can be shown at all.
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace E = oprec::display_element;

// Translates a display element's attribute word into DF_ flags and decides which screen rows
// belong to the review area. review_row turns an item's row into the screen row for the frame's
// current entry and stores the verdict in a one-entry cache. in_review_area answers from that
// cache while frame, proc and row are the same, and works it out from the proc record otherwise.
uint32_t map_display_attributes(uint32_t word, uint32_t screen_flags, int field_mode,
                                bool in_area) {
  uint32_t r = 0;
  if (word & E::BOLD) r |= DF_BOLD;
  if (word & E::DIM) r |= DF_WINDOWLESS;
  if (word & E::INVERSE) r |= DF_ATTR1;
  if (word & E::FIXED_WIDTH) r |= DF_FIXED_PITCH;
  if (word & E::ITALIC) r |= DF_ITALIC;
  switch (word & E::JUSTIFY) {
    case E::LEFT: case E::LEFT | 0x02: r |= DF_BOTH_ALIGN; break;
    case E::RIGHT: r |= DF_RIGHT; break;
    case E::CENTRE: r |= DF_CENTRED; break;
    case E::RIGHT_COORD: r |= DF_RIGHT | DF_ANCHOR; break;
    case E::CENTRE_COORD: r |= DF_CENTRED | DF_ANCHOR; break;
    default: break;  // 0x02 alone counts for nothing
  }
  // An item counts as a review item only if it is in the body, on a review screen and placed in
  // the area; all three are needed.
  bool review_item = (word & E::IN_BODY) && (screen_flags & ot::proc::review) && in_area;
  if (field_mode == 0) {
    if (word & E::BLINK) r |= DF_STRETCH;
    if (word & E::UNDERLINE) r |= DF_UNDERLINE;
    if (word & (E::PROMPT | E::DATA)) {
      if ((word & E::DATA) && !review_item) r |= 2;
    } else if ((word & E::IN_BODY) && !(r & DF_WINDOWLESS) && !review_item) {
      r |= 2;
    }
    // A windowless item with none of these bits set gets right alignment as its default.
    constexpr uint32_t kPlaced = DF_BOTH_ALIGN | DF_RIGHT | DF_CENTRED | DF_STRETCH | DF_ATTR1 | 1;
    if ((r & DF_WINDOWLESS) && !(r & kPlaced)) r |= DF_RIGHT;
  }
  if (review_item) r |= DF_LOOSE;
  return r;
}

// --- The review area -----------------------------------------------------------

namespace {

struct review_cache {
  const ScreenFrame *frame = nullptr;
  uint32_t proc = 0;
  int row = 0;
  bool in_area = false;
  bool valid = false;
};
review_cache cache;

void remember(const ScreenFrame *f, int row, bool in_area) {
  cache = review_cache{f, f ? f->proc : 0, row, in_area, true};
}

struct review_area {
  bool multi_line = false;
  int first = 0, lines = 0, entries = 0;
  // The end is exclusive: first row 5 with 2 lines and 4 entries gives 13, so the area holds rows
  // 5 to 12.
  int end() const { return first + lines * entries; }
};

review_area area_of(uint32_t proc) {
  review_area a;
  // Without a proc the area has no rows, and no row tests as inside it.
  if (!proc) return a;
  ot::Rec p = proc_rec(proc);
  a.multi_line = p.get(ot::proc::review_flags) & (ot::proc::review | ot::proc::data_grid);
  a.first = static_cast<int>(p.get(ot::proc::review_start_row));
  a.lines = static_cast<int>(p.get(ot::proc::review_lines));
  a.entries = static_cast<int>(p.get(ot::proc::review_rows));
  return a;
}

bool paging_mode(const ScreenFrame& f) {
  if (!f.current_mode) return false;
  uint32_t flags = table_rec(f.current_mode, ot::mode::size).get(ot::mode::flags);
  return flags & 0x0180;
}

}  // namespace

void reset_review_cache() { cache = review_cache{}; }

int review_row(uint32_t proc, uint32_t row_operand) {
  ScreenFrame *f = output_frame();
  int r = operand_count(row_operand);
  if (r < 1) r = 1;
  int origin = f ? f->row_offset : 0;
  review_area a = area_of(proc);
  if (f && (f->flags & SF_OWN_LIST)) {
    if (r >= a.first && r < a.end()) {
      // With first row 5, 2 lines and entry 3, row 6 lands on 6 + 2 * 3 = 12. Row 7 lies beyond
      // the first entry's lines, so it falls back to row 5 and lands on 11. The frame's offset is
      // added afterwards.
      int base = r < a.first + a.lines ? r : a.first;
      int result = base + a.lines * f->review_entry + origin;
      remember(f, result, true);
      return result;
    }
    // Here -1 means the item has no row to go to; the cache is left as it was.
    if (paging_mode(*f)) return -1;
  }
  remember(f, r + origin, false);
  return r + origin;
}

bool in_review_area(int row) {
  ScreenFrame *f = output_frame();
  // A verdict stored by review_row wins over the range test below, so a row it placed as ordinary
  // stays outside the area even if its number falls within it.
  if (cache.valid && cache.frame == f && cache.proc == (f ? f->proc : 0) && cache.row == row)
    return cache.in_area;
  review_area a = area_of(f ? f->proc : 0);
  int r = row - (f ? f->row_offset : 0);
  bool in = a.multi_line && r >= a.first && r < a.end();
  remember(f, row, in);
  return in;
}

bool place_visible(const model_window *w, int row, int column) {
  if (row < 0 || column < 0) return false;
  // The upper bounds are skipped for a full window and when there is no window; negative places
  // are refused in either case.
  if (w && !(w->flags & WIN_FULL) && (column >= w->width || row >= w->height)) return false;
  return true;
}

void filter_colours(uint32_t, uint16_t *, uint16_t *) {}

}  // namespace kor
