// The paint grid: a cell stack at each of its 23 x 132 positions holding
// every object that covers it, the map of the object shown at each
// position (code_map.h), and the drawing of the grid into the painter
// window.  Grid positions are 0-based; "screen" positions (what
// place_object takes) are 1-based; statement positions are relative to
// the screen's origins.
#pragma once
#include <cstdint>
#include <string>

#include "tools/korpaint/grid/code_map.h"
#include "tools/paintkit/cells.h"

namespace kor {
struct screen_window;
}

namespace kor::korpaint {

paint::CellGrid& paint_grid();

// The map that a display-only load fills with characters.
struct DisplayCodeMap {
  uint16_t code[kGridRows][kGridColumns] = {};
};
DisplayCodeMap& display_codes();

// The painter window's geometry and drawing switches.
struct PaintState {
  screen_window *window = nullptr;
  int last_row = 22;       // 21 while the verbose status lines show
  int last_column = 79;    // 131 in wide mode
  bool wide = false;
  bool display_mode = false;
  bool show_pictures = false, show_attributes = false, show_lengths = false;
  bool translation = false;
  bool redraw = false;     // the whole window wants drawing again
  bool status_redraw = false;
};
PaintState& paint_state();

// Every stack emptied and the map zeroed.
void clear_paint_grid();

// The number of positions an object covers (0 for a box).
int object_length(uint16_t kind, int index);
void place_object(int row, int column, uint16_t kind, int index);
void write_object_codes(int row, int column, uint16_t kind, int index);
void remove_object_at(int row, int column);
// Command g at a grid position: the object there goes to the bottom of
// the stacks it shares.
void cycle_stacked_objects(int row, int column);
void set_overlap_mark(int index, uint16_t kind);
void clear_overlap_mark(int index, uint16_t kind);
void mark_cell_overlapped(const paint::PaintCell& cell);
int object_on_top(const paint::PaintCell& cell);
// On the outline of box `index`, map codes equal to `from` become `to`.
void set_box_codes(int index, uint16_t from, uint16_t to);

void render_screen(int box_mark);
// The option text without its quotes.
std::string unquoted_option(const std::string& text);
bool ends_with_colon(const std::string& text);
// The text without the blanks before its colon; the column moved right
// by their number (-1 when the text does not end in a colon).
int align_colon_prompt(const std::string& text, std::string& aligned, int& column);
uint32_t attribute_display_flags(uint16_t attributes);
int widest_option_text();

}  // namespace kor::korpaint
