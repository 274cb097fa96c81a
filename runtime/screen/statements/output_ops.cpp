// BOX, the texts of MESSAGE, ABORT and ACKNOWLEDGE (message_item chains
// under the screen's message customisations), MESSAGE itself and DISPLAY
// BITMAP.
#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/screen/io.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

// Draws boxes and bitmaps and shows messages, working from offsets into the current table. Message
// text comes from a linked chain of items: each is evaluated, matched with a picture where the
// kinds agree, formatted and appended, and the result is cut to the caller's buffer. Boxes and
// bitmaps take 1-based screen coordinates, order their corners and subtract the window's own
// position to get 0-based places inside it. Boxes, messages and bitmaps are skipped in export
// mode, boxes in batch mode too.
void box_statement(model_window *w, const char *title_text, uint32_t title_expression,
                   int first_row, int last_row, int first_column, int last_column,
                   uint32_t box_flags, uint16_t foreground, uint16_t background,
                   bool ignore_suppression) {
  if (export_mode() || screen_state().batch_mode) return;
  w = window_or_default(w);
  std::string title = title_text ? title_text : "";
  if (title_expression) title = expression_text(title_expression, 299, false);
  if (title.size() > 299) title.resize(299);
  uint32_t flags = (box_flags & rc::op_box::DOUBLE) ? 2 : 0;
  if (box_flags & rc::op_box::ABSOLUTE) flags |= 0x8000;
  // Row 0 passes an all-zero geometry on and returns before the customisation lookup, so neither
  // suppression nor a custom title applies here.
  if (first_row == 0) {
    draw_box_d(w, title.c_str(), flags, 0, 0, 0, 0, foreground, background);
    return;
  }
  if (first_row > last_row) std::swap(first_row, last_row);
  if (first_column > last_column) std::swap(first_column, last_column);
  // The lookup needs the ordered corners in screen coordinates, so it sits after the swaps and
  // before the window's position is taken off. A custom title wins over an evaluated one.
  if (custom_list *list = output_custom_list()) {
    if (custom_node *n = find_custom_box(list, first_row, first_column)) {
      if ((n->flags & cf_suppress) && !ignore_suppression) return;
      if (!n->title.empty()) title = n->title;
    }
  }
  // With the window at row 2, rows 5 to 8 give top 2, bottom 5 and a height of 4. A corner above
  // or left of the window is moved to 0, which shortens the box.
  int top = std::max(first_row - w->row - 1, 0), bottom = std::max(last_row - w->row - 1, 0);
  int left = std::max(first_column - w->column - 1, 0);
  int right = std::max(last_column - w->column - 1, 0);
  draw_box_d(w, title.c_str(), flags, top, left, bottom - top + 1, right - left + 1, foreground,
             background);
}

namespace {

std::string item_text(const ot::Rec& item) {
  namespace M = rc::message_item;
  type_word type = static_cast<type_word>(item.get(M::type));
  char letter = static_cast<char>(item.get(M::letter));
  uint32_t value = item.get(M::value), picture = item.get(M::picture);
  custom_node *node = nullptr;
  // Items declared with a numeric type are not looked up; only untyped and alpha ones can have
  // their text customised.
  if (custom_list *list = output_custom_list(); list && (type == 0 || !tw_numeric(type)))
    node = find_custom_message_of(list, value);
  std::string text;
  // The customisation's picture comes first, then a picture expression, then a picture stored as
  // table text.
  if (node && !node->picture.empty()) text = picture_text_of(node->picture);
  else if (picture & ot::operand_expr_bit)
    text = expression_text(picture & ot::operand_value_mask, 199, true);
  else if (picture) text = std::string(current_program()->table.text(picture));
  Picture pic;
  bool with_picture = !text.empty() && scan_picture(text, pic) != kPictureMalformed;
  shown_value v;
  if (node && !node->text.empty()) {
    // Custom text stands in for the value, so the item's expression is not executed at all.
    v.text = node->text.substr(0, 1025);
    v.type = static_cast<type_word>(v.text.size());
    v.letter = TL_ALPHA;
  } else {
    v = evaluate_shown(value);
  }
  bool value_numeric = v.numeric || (type && tw_numeric(type));
  // A picture of the other kind is dropped, such as a numeric picture on an alpha value; the
  // declared type or the value's own type then decides.
  if (with_picture && tw_numeric(pic.type) != value_numeric) with_picture = false;
  if (with_picture) type = pic.type;
  else if (!type || (node && !node->text.empty())) type = v.type;
  if (!tw_numeric(type) && tw_alpha_len(type) > 199) type = 199;
  // Only a numeric picture is passed as a mask. An alpha picture has already done its part by
  // setting the type.
  return format_shown(v, type, letter, with_picture && tw_numeric(type) ? &pic : nullptr);
}

}  // namespace

void eval_text_list(uint32_t items, char *buffer, int size) {
  if (!buffer || size <= 0) return;
  std::string out;
  // The table's length bounds the number of steps, so a chain that loops back on itself still
  // ends.
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t at = items; at && limit--;) {
    ot::Rec item = table_rec(at, rc::message_item::size);
    out += item_text(item);
    at = item.get(rc::message_item::next);
  }
  // One byte is kept for the terminator: a size of 132 leaves room for 131 characters.
  std::size_t n = std::min(out.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, out.data(), n);
  buffer[n] = 0;
}

void message_statement(uint32_t items, int mode) {
  if (export_mode()) return;
  // The pending line goes out before the items are evaluated, so it precedes the new message.
  flush_message_line();
  char text[132];
  eval_text_list(items, text, sizeof text);
  if (mode == rc::op_message::NO_BELL) message_line(text);
  else display_message(text);
}

void display_picture(uint32_t start, uint32_t end, uint32_t picture, uint32_t op_flags) {
  if (export_mode()) return;
  namespace B = rc::op_bitmap;
  namespace C = rc::coord_pair;
  uint32_t flags = 0;
  if (op_flags & B::BACKGROUND) flags |= DF_WINDOWLESS;
  if (op_flags & B::NO_ASPECT_RATIO) flags |= DF_STRETCH;
  ot::Rec a = table_rec(start, C::size);
  int r1 = static_cast<int>(operand_coord(a.get(C::row))) + row_origin();
  int c1 = static_cast<int>(operand_coord(a.get(C::column))) + column_origin();
  int height = 1, width = 1;
  if (end) {
    ot::Rec b = table_rec(end, C::size);
    int r2 = static_cast<int>(operand_coord(b.get(C::row))) + row_origin();
    int c2 = static_cast<int>(operand_coord(b.get(C::column))) + column_origin();
    if (r1 > r2) std::swap(r1, r2);
    if (c1 > c2) std::swap(c1, c2);
    // Without ABSOLUTE both end cells count: rows 3 to 8 give a height of 6, with it 5.
    int extra = (op_flags & B::ABSOLUTE) ? 0 : 1;
    height = r2 - r1 + extra;
    width = c2 - c1 + extra;
  }
  model_window *w = output_window();
  int row = r1 - w->row - 1, column = c1 - w->column - 1;
  std::string file = expression_text(picture, 259, false);
  // A picture already at this very place is freed first, so showing another there replaces it
  // instead of stacking a second object.
  if (display_object *old = find_display_object(w, OBJ_PICTURE, 0, row, column))
    free_display_object(old, 0);
  display_object *o =
      new_display_object_d(OBJ_PICTURE, w, 0, flags, height, width, row, column, 0, 0, 0);
  if (!o) return;
  o->pictures[0] = load_display_picture(file.c_str());
  set_display_text(o, "", 0);
  screen().flush_screen();
}

}  // namespace kor
