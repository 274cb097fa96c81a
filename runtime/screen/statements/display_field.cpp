// DISPLAY: the effective element under the screen's customisation, its
// value formatted through its type and picture, its place in the window
// (the follow-on position, the review area), and the text object shown.
#include <algorithm>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/io.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace E = oprec::display_element;

namespace {

// The run-time picture custom_display_def leaves: set when a picture
// text parsed and agreed with the element's kind.
struct runtime_picture {
  bool set = false;
  Picture picture;
};
// State shared between calls: custom_display_def resets and fills it, and value_mask reads it. The
// mask must therefore be taken before another element is looked up.
runtime_picture run_picture;
follow_on position;

uint32_t get(const unsigned char *e, ot::Field f) { return ot::get_raw(e, f); }
void set(unsigned char *e, ot::Field f, uint32_t v) { ot::put(e, f, v); }

bool expression(uint32_t operand) { return operand & ot::operand_expr_bit; }

// Applies a node's place, scale and colours to a working copy.
void apply_node(unsigned char *copy, const custom_node& n) {
  // A value of 0 in the node means not customised, so the compiled place stays.
  if (n.row > 0) set(copy, E::row, static_cast<uint32_t>(n.row));
  if (n.column > 0) set(copy, E::column, static_cast<uint32_t>(n.column));
  uint32_t flags = get(copy, E::flags);
  // Scale and colours lie in the long part of the element, so LONG is set with them; display_field
  // reads those fields only when it sees that flag.
  if (n.scale > 0) {
    flags |= E::LONG;
    set(copy, E::scale, static_cast<uint32_t>(n.scale));
  }
  if (n.foreground) {
    flags |= E::LONG;
    set(copy, E::foreground, n.foreground);
    // A node's background takes effect only together with a foreground.
    if (n.background) set(copy, E::background, n.background);
  }
  set(copy, E::flags, flags);
}

// A picture text parsed for the copy: its type and width when it agrees
// with the element's kind, else the run-time picture is cleared.
void take_picture(unsigned char *copy, const std::string& text) {
  if (text.empty()) return;
  Picture pic;
  bool parsed = scan_picture(text, pic) != kPictureMalformed;
  type_word type = static_cast<type_word>(get(copy, E::type));
  // A malformed picture, or a numeric one for a text element and the reverse, leaves the copy as
  // it was. A picture width outside 1 to 255 is stored as 0, which makes display_item in clear.cpp
  // measure the value instead.
  if (parsed && tw_numeric(pic.type) == tw_numeric(type)) {
    set(copy, E::type, pic.type);
    set(copy, E::width, pic.width > 0 && pic.width < 256 ? static_cast<uint32_t>(pic.width) : 0);
    run_picture.set = true;
    run_picture.picture = pic;
  }
}

}  // namespace

follow_on& display_follow_on() { return position; }

const unsigned char *custom_display_def(uint32_t element, unsigned char *buffer, bool long_form,
                                        custom_node **node_out) {
  // Cleared on every call, so a picture from the element before cannot format this one.
  run_picture = runtime_picture{};
  // The flags lie in the short part, so that is read first and the record is then fetched again at
  // its true size.
  ot::Rec head = table_rec(element, E::size);
  bool is_long = head.get(E::flags) & E::LONG;
  std::size_t size = is_long ? (long_form ? E::print_long : E::display_long) : E::size;
  const unsigned char *e = table_rec(element, size).bytes();
  custom_node *node = nullptr;
  if (custom_list *list = output_custom_list(); list && node_out && !long_form)
    node = find_custom_display(list, element);
  if (node_out) *node_out = node;
  bool picture_expression = expression(get(e, E::picture));
  // The one case that returns the table's own bytes. Otherwise the result points into buffer,
  // which the caller must keep as long as it uses the element.
  if (is_long && !long_form && !node && !picture_expression) return e;
  // Zeroing the full length first makes the long fields of a short element read as 0.
  std::memset(buffer, 0, long_form ? E::print_long : E::display_long);
  std::memcpy(buffer, e, size);
  if (!node && !picture_expression) return buffer;
  if (node) apply_node(buffer, *node);
  std::string text;
  // The node's picture goes before the element's own picture expression, which is then not
  // evaluated.
  if (node && !node->picture.empty())
    text = picture_text_of(node->picture);
  else if (picture_expression)
    text = expression_text(get(e, E::picture) & ot::operand_value_mask, 199, true);
  else
    return buffer;  // a saved picture stays in force
  take_picture(buffer, text);
  return buffer;
}

namespace {

bool date_like(char letter) {
  return letter == TL_DATE || letter == TL_TIME || letter == TL_DATETIME || letter == TL_LOCALTIME;
}

// The mask that formats the value: the run-time picture's (a customised
// or evaluated picture), else the element's saved picture.
const Picture *value_mask(const unsigned char *e, Picture& saved) {
  if (run_picture.set) return &run_picture.picture;
  uint32_t operand = get(e, E::picture);
  // An expression whose text was refused by take_picture has no saved text to fall back on, so the
  // value is formatted without a mask.
  if (!operand || expression(operand)) return nullptr;
  std::string text;
  try {
    text = std::string(current_program()->table.text(operand));
  } catch (const ot::Error&) {
    // A picture text that the table cannot give costs only the mask; the value is still shown.
    return nullptr;
  }
  if (scan_picture(text, saved) == kPictureMalformed) return nullptr;
  return &saved;
}

struct placed {
  int row = 0, column = 0;  // absolute, then window-relative
  bool in_area = false;
};

placed place_of(uint32_t proc, const unsigned char *e, bool multi_line) {
  placed p;
  uint32_t flags = get(e, E::flags);
  if (multi_line && (flags & E::IN_BODY))
    p.row = review_row(proc, get(e, E::row));
  else
    p.row = static_cast<int>(operand_coord(get(e, E::row))) + row_origin();
  // Only 0 takes the follow-on row. The -1 of review_row passes through, and display_field takes
  // it as not shown.
  if (p.row == 0) p.row = position.last_row;
  p.column = static_cast<int>(operand_coord(get(e, E::column))) + column_origin();
  if (p.column == 0) p.column = position.next_column;
  p.in_area = in_review_area(p.row);
  return p;
}

// A background text: right-aligned only when it ends in ':'; then cut
// at its last non-blank (its untrimmed place cleared first).
void background_text(std::string& text, uint32_t& flags, int& width, bool explicit_right,
                     const unsigned char *e, bool measure, model_window *w, const placed& p) {
  std::size_t end = text.find_last_not_of(' ');
  int trimmed = end == std::string::npos ? 0 : static_cast<int>(end) + 1;
  if (trimmed == 0 || text[static_cast<std::size_t>(trimmed) - 1] != ':') {
    if (!explicit_right) flags &= ~DF_RIGHT;
    return;
  }
  std::string literal;
  int compiled = 0;
  // When the compiled length differs from the trimmed one, it is kept as the width, and the cut
  // below is then skipped.
  if (!width && current_program()->nls && literal_text_of(get(e, E::value), &literal, &compiled) &&
      compiled && compiled != trimmed)
    width = compiled;
  int length = static_cast<int>(text.size());
  // For "Name:" followed by three blanks, 8 columns are cleared and the text is cut to 5, so that
  // right alignment puts the colon at the edge and not the blanks. When measuring, the text stays
  // uncut and counts 8.
  if (trimmed != length && !width && !measure && !(flags & DF_ANCHOR)) {
    clear_window_area_d(w, p.row, p.column, 1, length, 1, 0, 0);
    text.resize(static_cast<std::size_t>(trimmed));
  }
}

}  // namespace

int display_field(uint32_t proc, uint32_t element, bool refresh, bool measure) {
  unsigned char buffer[kElementBuffer];
  custom_node *node = nullptr;
  const unsigned char *e = custom_display_def(element, buffer, false, &node);
  if (node && (node->flags & cf_suppress)) return 0;
  bool is_long = get(e, E::flags) & E::LONG;
  type_word etype = static_cast<type_word>(get(e, E::type));
  char letter = static_cast<char>(get(e, E::letter));

  shown_value v;
  // A custom text replaces the value only for an element that is not numeric, and the expression
  // is then not evaluated at all.
  if (node && !node->text.empty() && !tw_numeric(etype)) {
    v.text = node->text.substr(0, 1025);
    v.type = static_cast<type_word>(v.text.size());
    v.letter = TL_ALPHA;
  } else {
    v = evaluate_shown(get(e, E::value));
  }
  type_word type = etype ? etype : v.type;
  if (!letter) letter = v.letter;
  int width = 0;
  // The element's length becomes the width while the value keeps its own type: a 4-character value
  // in a 10-character element is formatted as 4 and shown 10 wide.
  if (etype && !tw_numeric(etype) && !v.numeric && tw_alpha_len(etype) != tw_alpha_len(v.type)) {
    width = tw_alpha_len(etype);
    type = v.type;
  }
  if (!tw_numeric(type) && tw_alpha_len(type) > 1025) type = 1025;
  Picture saved;
  const Picture *mask = tw_numeric(type) ? value_mask(e, saved) : nullptr;
  std::string text = format_shown(v, type, letter, mask);
  // An error raised by the formatting is dropped here, so it does not stay set for later edits.
  edit_flags().error = false;
  bool numeric = tw_numeric(type) || v.numeric;

  uint32_t screen_flags = proc ? proc_rec(proc).get(ot::proc::review_flags) : 0;
  bool multi_line = screen_flags & ot::proc::review;
  placed p = place_of(proc, e, multi_line);
  model_window *w = output_window();
  // The column becomes window-relative now, but the row stays absolute until it has been tested
  // for -1 and saved as the follow-on row.
  p.column -= w->column + 1;

  uint32_t word = get(e, E::flags);
  // The node's attributes replace the element's word, justification included; only IN_BODY is kept
  // from the element.
  if (node && node->attributes) word = static_cast<uint16_t>(node->attributes) | (word & E::IN_BODY);
  bool explicit_right = (word & E::JUSTIFY) == E::RIGHT;
  uint32_t flags = map_display_attributes(word, screen_flags, 0, p.in_area);

  int scale = node && node->scale > 0 ? node->scale : 0;
  if (!scale && is_long) scale = operand_int(get(e, E::scale), -1);
  if (scale < 0) scale = 0;
  int length = static_cast<int>(text.size());
  // Text reaching the right edge is held to the room left: 15 characters at column 70 of an
  // 80-column window get a width of 10. Scaled and anchored texts are not limited.
  if (p.column >= 0 && length + p.column >= w->width && !(flags & DF_ANCHOR) && !scale &&
      w->width - p.column > 0)
    width = w->width - p.column;

  // A row that is not shown leaves before the follow-on position or the window is touched, yet
  // still reports its width.
  if (p.row < 0) return width ? width : length;
  if (!measure) position.last_row = p.row;
  int absolute_column = p.column + w->column + 1;
  p.row -= w->row + 1;

  // Numbers go to the right and dates and times to the centre, but only when the element asks for
  // no alignment itself.
  if (numeric && !(flags & (DF_ANCHOR | DF_BOTH_ALIGN | DF_CENTRED)) && !explicit_right) {
    if (date_like(letter)) flags = (flags | DF_CENTRED) & ~DF_RIGHT;
    else flags |= DF_RIGHT;
  }
  if (!numeric && (flags & 0x64131) == (DF_RIGHT | DF_WINDOWLESS))
    background_text(text, flags, width, explicit_right, e, measure, w, p);
  if (!width) width = static_cast<int>(text.size());
  if (measure) return width;

  uint16_t fg = 0, bg = 0;
  if ((flags & DF_LOOSE) && proc) {
    ot::Rec pr = proc_rec(proc);
    fg = static_cast<uint16_t>(operand_int(pr.get(ot::proc::review_foreground), -1));
    bg = static_cast<uint16_t>(operand_int(pr.get(ot::proc::review_background), -1));
  }
  if (is_long) {
    // The element's own colours come after the review area's and replace them one by one; an
    // operand of 0 keeps what was set.
    if (uint32_t f = get(e, E::foreground)) fg = static_cast<uint16_t>(operand_int(f, -1));
    if (uint32_t b = get(e, E::background)) bg = static_cast<uint16_t>(operand_int(b, -1));
  }
  // An export writes only the grid's columns. Other items still return their width but draw
  // nothing.
  if (export_mode()) {
    if ((screen_flags & ot::proc::data_grid) && p.in_area && !measure)
      write_export_column(p.column, text.c_str(), 0, false, nullptr);
    return width;
  }

  bool grid = (screen_flags & ot::proc::data_grid) && p.in_area;
  if (grid) {
    filter_colours(element, &fg, &bg);
    uint32_t owner = proc_rec(proc).get(ot::proc::unit_number) + 1;
    if (display_object *column = find_grid_column(w, owner, p.column)) {
      ScreenFrame *f = output_frame();
      // A colour operand that is present but evaluates to 0 is passed on as the default colour,
      // which keeps it apart from an element that names no colour.
      if (is_long && get(e, E::foreground) && !fg) fg = kDefaultColour;
      if (is_long && get(e, E::background) && !bg) bg = kDefaultColour;
      change_display_object_d(column, 0, 0, (f ? f->review_entry : 0) + 1, -1, fg, bg,
                              text.c_str());
    }
  } else if (place_visible(w, p.row, p.column) && width > 0) {
    print_text_at_d(w, flags, p.row, p.column, text.c_str(), width, scale, fg, bg);
    // An item shown at absolute column 10 with width 5 puts the next one without a column at 15.
    // Grid cells and items outside the window do not move this position.
    position.next_column = absolute_column + width;
  }
  if (get(e, E::flags) & E::BELL) beep();
  if (refresh) {
    screen().refresh_window(w);
    ScreenFrame *f = output_frame();
    if (f && f->has_modes()) screen().flush_screen();
  }
  return width;
}

}  // namespace kor
