// Drawing the paint grid into the painter window: every object once, a
// run of the map at a time; fields as empty input fields, expressions as
// their text, texts, prompts, options and the confirm as text, boxes as
// their four edges.  An object partly covered, or placed over another,
// is highlighted.
#include <algorithm>
#include <cstring>
#include <set>

#include "runtime/base/services/screen.h"
#include "runtime/screen/model.h"
#include "tools/korpaint/source/clause_texts.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/source/objects.h"

namespace kor::korpaint {

namespace {

// Paints the grid into the painter window in layers. render_screen clears the window, draws the
// display map, then walks the top codes row by row and lets the kind in each code choose the
// drawing routine for that run. Objects that fall in the repeated detail rows are also collected
// in region_drawing, which is reset at the start of a render and read by draw_region_objects once
// the walk is over. Drawing is not read-only: it places objects on the grid again and clears some
// of the overlap marks it shows.
constexpr uint32_t kLeft = 0x40000, kRight = 0x20000, kHighlight = 0x20, kBold = 0x80;
constexpr uint32_t kFixedPitch = 0x2000000, kFrameBorder = 1;

screen_window *window() { return paint_state().window; }

// The screen's width for the drawing: 132 in wide mode, else the screen's.
int screen_width() {
  // The floor of 1 keeps the width positive when the screen state reports no columns.
  return paint_state().wide ? kGridColumns : std::max<int>(screen().state().screen_columns, 1);
}

// The text cut so that it ends at the screen's width.
std::string fitted(const std::string& text, int column) {
  int room = screen_width() - column;
  // This test must come before the cast below, where a negative room would turn into a huge length
  // and leave the text uncut. With width 80 and column 78 the room is 2, so "Name" becomes "Na".
  if (room <= 0) return "";
  return text.substr(0, static_cast<std::size_t>(room));
}

void print(int row, int column, uint32_t flags, const std::string& text) {
  std::string t = fitted(text, column);
  if (!t.empty()) screen().print_at(window(), flags, row, column, t.c_str());
}

// Reads the mark and clears it, so an overlap highlights one drawing and then lapses unless it is
// set again. Callers that need it cleared in every case put this call on the left of the ||.
bool taken_overlap(int16_t& mark) {
  bool on = mark != 0;
  mark = 0;
  return on;
}

// The repeated detail region of a REVIEW screen, made by the first of
// its fields that a drawing meets, and the objects drawn in it.
struct RegionDrawing {
  display_object *region = nullptr;
  struct Item {
    uint16_t kind;
    int index, row, column, width;
  };
  std::vector<Item> items;
};
// Shared by the field and expression routines during one render. Items hold table indexes, not
// pointers, and are looked up again when the region is drawn.
RegionDrawing region_drawing;

// Whether an object of the detail section at a grid row lies in the
// repeated rows (from the first detail row, count x step rows).
bool in_region(int16_t flags, int row) {
  const ScreenEntry *e = current_entry();
  // With one occurrence or none nothing repeats, so the object is drawn as an ordinary one. A true
  // result also proves that a current entry exists, which note_in_region relies on.
  if (!e || !e->review || !(flags & SECTION_DETAIL) || e->review_occurs <= 1) return false;
  int step = std::max(e->review_step, 1);
  // Turns the zero-based grid row into the statement's one-based row without the offset. Row 9
  // with offset 2 gives 8; with first detail row 5, three occurrences and step 2 the region covers
  // rows 5 to 10, so it lies inside.
  int statement_row = row + 1 - e->row_offset;
  return statement_row >= e->first_detail_row &&
         statement_row <= e->first_detail_row + e->review_occurs * step - 1;
}

// The region once per drawing, at the row of its first field and the
// window's left column; the object's columns marked in it.
void note_in_region(uint16_t kind, int index, int row, int column, int width) {
  RegionDrawing& d = region_drawing;
  if (!d.region) {
    const ScreenEntry *e = current_entry();
    int step = std::max(e->review_step, 1);
    int left = e->left_column > 0 ? e->left_column : 1;
    int right = e->right_column > 0 ? e->right_column : screen().state().screen_columns;
    // Edges are one-based and inclusive, while the object takes a zero-based column: left 5 and
    // right 40 give width 36 at column 4. An edge that is not positive falls back to column 1 or
    // to the screen's last column.
    d.region = new_display_object(OBJ_REGION, as_model(window()), 0, 0, e->review_occurs * step,
                                  std::max(right - left + 1, 1), row, left - 1);
    // Cleared only when the region is made, so the columns of all its objects add up in one map.
    clear_column_map();
  }
  mark_columns(column, width);
  d.items.push_back({kind, index, row, column, width});
}

void draw_field_input(int row, int column, int run, PaintField& f) {
  // A run shorter than the field means that something covers part of it. The overlap mark is read
  // here without being cleared, because draw_region_objects looks at it again after the walk.
  bool highlight = run < f.width || f.overlap;
  uint32_t flags = highlight ? kHighlight
                   : paint_state().show_attributes ? attribute_display_flags(f.attributes)
                                                   : 0;
  // The narrowest of three limits wins: a field 10 wide with a run of 6 at column 76 of an 80
  // column screen is drawn 4 wide.
  int width = std::min(std::min(f.width, run), screen_width() - column);
  if (width <= 0) return;
  screen().clear_window_area(window(), row, column, 1, width, 1);
  new_display_object(OBJ_FIELD, as_model(window()), 0, flags, 1, width, row, column);
  if (!in_region(f.flags, row)) return;
  screen().clear_window_area(window(), row, column, 1, width, 1);
  // The index comes from the element's address, so f has to be a reference into the fields table
  // itself; a copy would give a meaningless index.
  note_in_region(KIND_FIELD, static_cast<int>(&f - tables().fields.data()), row, column, width);
}

// The region's fields and expressions drawn again inside it, the marked
// (overlapping) ones highlighted.
void draw_region_objects() {
  RegionDrawing& d = region_drawing;
  if (!d.region || paint_state().show_pictures) return;
  // The stops are saved here and not when the region is made, because columns are still being
  // marked until the walk has met its last object.
  save_column_stops(d.region);
  set_display_text(d.region, "", 0);
  for (const RegionDrawing::Item& i : d.items) {
    // Stays zero when the table row can't be found, so such an item is drawn without highlight.
    int16_t mark = 0;
    if (i.kind == KIND_FIELD) {
      if (PaintField *f = table_row(tables().fields, i.index)) mark = f->overlap;
    } else if (PaintExpr *x = table_row(tables().exprs, i.index)) {
      mark = x->overlap;
    }
    new_display_object(OBJ_FIELD, as_model(window()), 0, mark ? 0x2020 : 0x2040, 1, i.width, i.row,
                       i.column);
  }
}

void draw_expression_text(int row, int column, int run, PaintExpr& x) {
  bool highlight = run < x.width || x.overlap;
  uint32_t flags = highlight ? kLeft | kHighlight
                   : paint_state().show_attributes ? attribute_display_flags(x.attributes)
                                                   : kFrameBorder;
  int width = std::min(std::min(x.width, run), screen_width() - column);
  if (width <= 0) return;
  screen().clear_window_area(window(), row, column, 1, width, 1);
  // Inside the region no text object is made; the expression is only noted, and
  // draw_region_objects later shows it as a field object of the same width.
  if (in_region(x.flags, row)) {
    note_in_region(KIND_EXPR, static_cast<int>(&x - tables().exprs.data()), row, column, width);
    return;
  }
  display_object *o =
      new_display_object(OBJ_TEXT, as_model(window()), 0, flags, 1, width, row, column);
  if (o) set_display_text(o, x.text.c_str(), 0);
}

// Show-pictures: the picture, upper-cased, over the object's width.
void draw_picture(int row, int column, int run, int width, std::string picture, type_word type,
                  char letter, int16_t& overlap, uint16_t attributes) {
  std::string shown = default_picture(type, letter, picture, true);
  upper_case_text(shown);
  bool highlight = run < width || taken_overlap(overlap);
  // Attributes win over the highlight here, the reverse of the order in draw_field_input and
  // draw_expression_text.
  uint32_t flags = paint_state().show_attributes ? attribute_display_flags(attributes) | kLeft
                   : highlight                   ? kHighlight
                                                 : 0;
  std::string t = fitted(shown.substr(0, static_cast<std::size_t>(std::max(width, 0))), column);
  if (!t.empty())
    screen().print_line_at(window(), flags, row, column, t.c_str(), static_cast<int>(t.size()));
}

void draw_box_edges(PaintBox& b) {
  const ScreenEntry *e = current_entry();
  int ro = e ? e->row_offset : 0, co = e ? e->column_offset : 0;
  // The corners may be stored in either order. Rows 8 and 3 with a row offset of 2 give r1 = 4 and
  // r2 = 9, zero-based, so the side edges are 6 rows high.
  int r1 = std::min(b.row1, b.row2) + ro - 1, r2 = std::max(b.row1, b.row2) + ro - 1;
  int c1 = std::min(b.column1, b.column2) + co - 1;
  // A box reaching past the screen gets its right edge on the last column: column 85 at width 80
  // gives c2 = 79. If the left edge is beyond that too, nothing is drawn.
  int c2 = std::min(std::max(b.column1, b.column2) + co, screen_width()) - 1;
  if (c2 < c1) return;
  ScreenServices& s = screen();
  s.draw_box(window(), 0, r1, c1, 1, c2 - c1 + 1);
  s.draw_box(window(), 0, r2, c1, 1, c2 - c1 + 1);
  s.draw_box(window(), 0, r1, c1, r2 - r1 + 1, 1);
  s.draw_box(window(), 0, r1, c2, r2 - r1 + 1, 1);
}

// A text kind's drawing at the run.
void draw_text_kind(uint16_t kind, int index, int row, int first, int column, int run,
                    int option_width) {
  PaintTables& t = tables();
  const PaintState& ps = paint_state();
  int length = object_length(kind, index);
  bool short_run = run < length;
  // The run starts to the right of the object's own first column, so its beginning is covered.
  // "Customer" placed at column 10 with a run of 4 at column 14 prints "omer". Options skip this
  // path and are drawn from their first column.
  if (short_run && column > first && kind != KIND_OPTION) {
    // Only the part on top shows, highlighted.
    std::string all = kind == KIND_TEXT     ? (table_row(t.texts, index) ? table_row(t.texts, index)->text : "")
                      : kind == KIND_PROMPT ? (table_row(t.fields, index) ? table_row(t.fields, index)->prompt : "")
                                            : confirm_text();
    std::size_t from = static_cast<std::size_t>(column - first);
    if (from < all.size()) print(row, column, kLeft | kHighlight, all.substr(from, static_cast<std::size_t>(run)));
    return;
  }
  // From here the whole object is drawn from its first column, even if its right part is covered;
  // the covering run lies further right and is drawn over it later in the walk.
  column = first;
  if (kind == KIND_TEXT) {
    PaintText *x = table_row(t.texts, index);
    if (!x) return;
    bool highlight = taken_overlap(x->overlap) || short_run;
    std::string aligned;
    int aligned_column = column;
    bool colon = align_colon_prompt(x->text, aligned, aligned_column) >= 0;
    // Dim and background don't count as strong. With attributes shown, only a colon prompt without
    // any stronger attribute is drawn right-aligned.
    uint16_t strong = x->attributes & static_cast<uint16_t>(~(ATTR_DIM | ATTR_BACKGROUND));
    if (ps.show_attributes) {
      uint32_t a = attribute_display_flags(x->attributes);
      if (colon && strong == 0) print(row, aligned_column, a | kRight, aligned);
      else print(row, column, a | kLeft, x->text);
    } else if (highlight) {
      print(row, column, (colon ? kRight : kLeft) | kHighlight, x->text);
    } else if (ps.show_lengths) {
      print(row, column, (colon ? kRight : kLeft) | 1, x->text);
    } else if (colon) {
      print(row, aligned_column, kRight, aligned);
    } else {
      print(row, column, kLeft, x->text);
    }
    return;
  }
  if (kind == KIND_OPTION) {
    PaintOption *o = table_row(t.options, index);
    if (!o) return;
    bool highlight = taken_overlap(o->overlap) || short_run;
    std::string text = unquoted_option(o->text);
    // A menu with a common width cuts longer options to it and gives shorter ones the full width.
    // With option_width 0 each option is as wide as its own text.
    if (option_width > 0) text = text.substr(0, static_cast<std::size_t>(option_width));
    int width = option_width > 0 ? option_width : static_cast<int>(text.size());
    width = std::min(width, screen_width() - column);
    if (width <= 0) return;
    uint32_t flags = ps.show_attributes ? o->attributes | kLeft
                     : highlight        ? kLeft | kHighlight
                                        : kLeft | kBold;
    display_object *d =
        new_display_object(OBJ_TEXT, as_model(window()), 0, flags, 1, width, row, column);
    if (d) set_display_text(d, text.c_str(), 0);
    return;
  }
  if (kind == KIND_PROMPT) {
    PaintField *f = table_row(t.fields, index);
    if (!f) return;
    print(row, column, short_run && !ps.show_attributes ? kLeft | kHighlight : 0, f->prompt);
    return;
  }
  if (kind == KIND_CONFIRM) {
    PaintConfirm& c = t.confirm;
    bool highlight = taken_overlap(c.overlap) || short_run;
    uint32_t flags = ps.show_attributes ? c.attributes | kLeft
                     : highlight        ? kLeft | kHighlight
                     : ps.show_lengths  ? kLeft | 1
                                        : kLeft;
    print(row, column, flags, confirm_text());
  }
}

// Returns 0 for "no common width". In a menu, a button_width of 0 asks for the widest option, -1
// for each option's own length, and another value is used as it stands.
int option_width_for(const ScreenEntry *e) {
  if (!e || e->kind != EntryKind::menu) return 0;
  if (e->button_width == 0) return widest_option_text();
  return e->button_width == -1 ? 0 : e->button_width;
}

// The display-only map: text runs as their characters, fields and
// expressions as underscores.
void draw_display_map() {
  const PaintState& ps = paint_state();
  for (int r = 0; r <= ps.last_row && r < kGridRows; ++r) {
    const uint16_t *m = display_codes().code[r];
    for (int c = 0; c <= ps.last_column && c < kGridColumns;) {
      uint16_t code = m[c];
      if (!code || (code & KIND_BOX) == KIND_BOX) {
        ++c;
        continue;
      }
      int end = c;
      std::string text;
      bool is_text = (code & KIND_TEXTS) && !(code & (KIND_FIELD | KIND_EXPR));
      // Neighbouring text cells join into one run whatever their characters are, while a field or
      // expression run ends where the code changes. The starting cell always matches, so end moves
      // past c and the outer loop advances.
      while (end < kGridColumns && m[end] && (is_text ? (m[end] & KIND_TEXTS) != 0 : m[end] == code)) {
        if (is_text) text += static_cast<char>(m[end] & 0xff);
        ++end;
      }
      if (!is_text) text.assign(static_cast<std::size_t>(end - c), '_');
      std::string t = fitted(text, c);
      if (!t.empty())
        screen().print_line_at(window(), is_text ? 0 : kFixedPitch, r, c, t.c_str(),
                               static_cast<int>(t.size()));
      c = end;
    }
  }
}

}  // namespace

bool ends_with_colon(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end != std::string::npos && text[end] == ':';
}

// Closes the gap before a final colon and moves the column right by as much, so the colon stays in
// place: "Name  :" becomes "Name:" with column + 2, and 2 is returned. A colon with no gap returns
// 0, so callers must test for >= 0; -1 means no final colon, with both outputs untouched.
int align_colon_prompt(const std::string& text, std::string& aligned, int& column) {
  if (!ends_with_colon(text)) return -1;
  std::size_t colon = text.find_last_not_of(' ');
  std::size_t before = text.find_last_not_of(' ', colon == 0 ? 0 : colon - 1);
  std::size_t blanks = colon == 0 || before == std::string::npos ? colon : colon - before - 1;
  aligned = text.substr(0, colon - blanks) + ":";
  column += static_cast<int>(blanks);
  return static_cast<int>(blanks);
}

uint32_t attribute_display_flags(uint16_t a) {
  uint32_t f = 0;
  if (a & ATTR_BOLD) f |= 0x80;
  if (a & (ATTR_DIM | ATTR_BACKGROUND)) f |= 0x10;
  if (a & ATTR_FLASH) f |= 0x100;
  if (a & ATTR_INVERSE) f |= 0x20;
  if (a & ATTR_UNDERLINE) f |= 0x40;
  return f;
}

// Measures only options with a cell in the top codes, each once however many cells it fills.
// Returns 0 if none counts, which draw_text_kind takes as "use each option's own length".
int widest_option_text() {
  int widest = 0;
  std::set<int> seen;
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c) {
      uint16_t code = top_codes().code[r][c];
      if ((code & 0xfe00) != KIND_OPTION || !seen.insert(code & INDEX_MASK).second) continue;
      PaintOption *o = table_row(tables().options, code & INDEX_MASK);
      if (!o) continue;
      std::string text = o->translation && !o->default_text.empty() ? o->text : o->text;
      std::string head = text.substr(0, 8);
      for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // An option built by concat has no fixed text to measure, so it doesn't widen the menu.
      if (head == "concat (") continue;
      widest = std::max(widest, static_cast<int>(unquoted_option(text).size()));
    }
  return widest;
}

void render_screen(int box_mark) {
  PaintState& ps = paint_state();
  if (!window()) return;
  const ScreenEntry *e = current_entry();
  int option_width = option_width_for(e);
  region_drawing = RegionDrawing{};
  screen().clear_window(window());
  // Must come before the walk, so that the painted objects lie over the display-only texts.
  draw_display_map();
  paint::CellGrid& g = paint_grid();
  PaintTables& t = tables();
  std::set<int> boxes_drawn;
  for (int r = 0; r <= ps.last_row && r < kGridRows; ++r) {
    for (int c = 0; c <= ps.last_column && c < kGridColumns;) {
      uint16_t code = top_codes().code[r][c];
      if (code == 0) {
        ++c;
        continue;
      }
      int end = run_end(r, c);
      int run = end - c + 1;
      uint16_t kind = code & 0xfe00;
      int index = code & INDEX_MASK;
      if (kind == KIND_BOX) {
        // A box shows up as many separate runs; the set lets only the first one draw the edges.
        if (boxes_drawn.insert(index).second)
          if (PaintBox *b = table_row(t.boxes, index)) {
            if (box_mark) set_box_codes(index, 0, code);
            draw_box_edges(*b);
          }
      } else if (kind == KIND_FIELD || kind == KIND_EXPR) {
        if (!g.at(r, c).empty()) {
          // Copied by value, so the entry stays usable whatever place_object does to the cell's
          // list. The index is then taken from this entry instead of from the top code.
          const paint::CellEntry top = g.at(r, c).head();
          place_object(top.row + 1, top.column + 1, kind, top.code & INDEX_MASK);
          index = top.code & INDEX_MASK;
        }
        if (kind == KIND_FIELD) {
          if (PaintField *f = table_row(t.fields, index)) {
            if (ps.show_pictures)
              draw_picture(r, c, run, f->width, f->picture, f->type, f->letter, f->overlap,
                           f->attributes);
            else
              draw_field_input(r, c, run, *f);
          }
        } else if (PaintExpr *x = table_row(t.exprs, index)) {
          if (ps.show_pictures)
            draw_picture(r, c, run, x->width, x->picture, x->type, x->letter, x->overlap,
                         x->attributes);
          else
            draw_expression_text(r, c, run, *x);
        }
      } else {
        int first = c;
        if (!g.at(r, c).empty()) {
          const paint::CellEntry top = g.at(r, c).head();
          // The object's real first column, which lies left of c when its beginning is covered;
          // draw_text_kind compares the two.
          first = top.column;
          if (!ps.translation) place_object(top.row + 1, top.column + 1, kind, index);
        }
        draw_text_kind(kind, index, r, first, c, run, option_width);
      }
      // run_end gives the last cell of the run, not the one after it.
      c = end + 1;
    }
  }
  draw_region_objects();
  screen().refresh_window(window());
  // The window was cleared, so the status row has to be written again even if the cursor is still
  // on the same object.
  ps.status_redraw = true;
}

}  // namespace kor::korpaint
