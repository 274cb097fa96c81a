// The items a screen's customisation adds: boxes, texts, fields and the
// values of display triggers, shown in the prompt, data, blanking and
// layout passes; and the members of later parts with their present answers.
#include <algorithm>
#include <string>

#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

// A node with this bit is shown in the prompt pass and left out of the data, blanking and layout
// passes.
constexpr uint16_t kPromptAttribute = 0x1000;
constexpr int kAddedTextMax = 511;
constexpr int kTriggerWidth = 10;

// The width an alpha picture of the node gives (0 none).
int alpha_picture_width(const custom_node& n) {
  if (n.picture.empty()) return 0;
  Picture p;
  // A malformed or numeric picture counts as none, so added_text keeps the width it already had or
  // measures the text.
  if (scan_picture(n.picture, p) == kPictureMalformed || tw_numeric(p.type)) return 0;
  return p.width;
}

// The text a node shows, false when it shows nothing in this pass.
bool added_text(const custom_node& n, int pass, std::string& text, int& width) {
  if (!n.name.empty()) return false;  // a named field: not resolved yet
  // A data item lends its title to the prompt pass as a heading, while a node with the prompt bit
  // shows its own text there.
  if (pass == PASS_PROMPT && !(n.attributes & kPromptAttribute) && !n.title.empty()) {
    text = n.title.substr(0, kAddedTextMax);
  } else if (!n.text.empty()) {
    text = n.text.substr(0, kAddedTextMax);
  } else if ((n.flags & tp_display) && n.tag) {
    // The trigger runs in the data pass alone. The other passes get an empty text with a width of
    // 10, so its cells can be blanked or marked without running it.
    width = kTriggerWidth;
    text = pass == PASS_DATA ? run_display_trigger(n.tag, width) : std::string();
  } else {
    return false;
  }
  // An alpha picture outranks the width so far: a trigger with a picture 20 wide takes 20 columns,
  // not 10. Plain text without such a picture is measured as a label.
  if (int w = alpha_picture_width(n)) width = w;
  if (!width) width = label_width(text.c_str());
  // The blanks must span the full width, because printing them is what clears the old value.
  if (pass == PASS_BLANK) text.assign(static_cast<std::size_t>(width), ' ');
  return true;
}

bool shown_in(const custom_node& n, int pass) {
  bool prompt = n.attributes & kPromptAttribute;
  // A node without the prompt bit but with a title takes part twice: its title here, its value in
  // the data pass.
  if (pass == PASS_PROMPT) return prompt || !n.title.empty();
  return !prompt;
}

void show_added(const custom_node& n, int pass, uint32_t proc) {
  std::string text;
  int width = 0;
  if (!added_text(n, pass, text, width)) return;
  // With no unit the record is empty and review stays 0, which keeps the review and grid branches,
  // and their reads of p, out of reach.
  ot::Rec p = proc ? proc_rec(proc) : ot::Rec();
  uint32_t review = p ? p.get(ot::proc::review_flags) : 0;
  int row;
  // In the data pass of a review screen the row follows the review line being filled; the other
  // passes use the node's plain row plus the origin.
  if (pass == PASS_DATA && (review & ot::proc::review))
    row = review_row(proc, static_cast<uint32_t>(n.row));
  else
    row = static_cast<int>(operand_coord(static_cast<uint32_t>(n.row))) + row_origin();
  int column = static_cast<int>(operand_coord(static_cast<uint32_t>(n.column))) + column_origin();
  // This test takes the absolute row, so it must come before the row is made window-relative
  // below.
  bool in_area = in_review_area(row);
  model_window *w = output_window();
  // With the window at row 2, absolute row 5 becomes 5 - 3 = 2.
  row -= w->row + 1;
  column -= w->column + 1;
  uint32_t word = static_cast<uint16_t>(n.attributes);
  if (pass == PASS_DATA) word |= 0x4000;
  uint32_t flags = map_display_attributes(word, review, 0, in_area);
  bool grid = in_area && (review & ot::proc::data_grid);
  if (export_mode()) {
    // An export writes grid columns in the prompt and data passes and then returns, so no pass
    // draws on the window while exporting.
    if (grid && pass != PASS_BLANK && pass != PASS_LAYOUT)
      write_export_column(column, pass == PASS_PROMPT ? n.title.c_str() : text.c_str(),
                          pass == PASS_PROMPT ? 'A' : 0, false, nullptr);
    return;
  }
  if (grid) {
    ScreenFrame *f = output_frame();
    if (pass == PASS_DATA) {
      display_object *c = find_grid_column(w, p.get(ot::proc::unit_number) + 1, column);
      // A titled column is made in the prompt pass, so the data pass makes one just for an
      // untitled node, the first time its column is not found.
      if (!c && n.title.empty())
        c = set_grid_column(nullptr, 0, proc, column, 'A', flags, static_cast<type_word>(width), width, nullptr);
      if (c) change_display_object_d(c, 0, 0, (f ? f->review_entry : 0) + 1, -1, 0, 0, text.c_str());
    } else if (pass == PASS_PROMPT && !n.title.empty()) {
      set_grid_column(n.title.c_str(), 0, proc, column, 'A', flags, static_cast<type_word>(width), width, nullptr);
    }
    // Grid items end here in every pass; blanking and layout therefore do nothing to them.
    return;
  }
  if (pass == PASS_LAYOUT) {
    if (in_area) mark_columns(column, width);
    return;
  }
  if (width > 0 && place_visible(w, row, column))
    print_text_at_d(w, flags, row, column, text.c_str(), width, n.scale, n.foreground, n.background);
}

}  // namespace

void show_custom_box(const custom_node& n) {
  // Both corners must be positive, otherwise the box is skipped.
  if (n.orig_row <= 0 || n.orig_column <= 0 || n.row <= 0 || n.column <= 0) return;
  int r1 = n.orig_row + row_origin(), c1 = n.orig_column + column_origin();
  int r2 = n.row + row_origin(), c2 = n.column + column_origin();
  box_statement(output_window(), n.title.empty() ? nullptr : n.title.c_str(), 0, r1, r2, c1, c2,
                0, 0, 0, true);
}

void custom_display_added(custom_list *list, int pass) {
  if (!list) return;
  ScreenFrame *f = output_frame();
  uint32_t proc = f ? f->proc : 0;
  for (custom_node *n = list->first; n; n = n->next) {
    if (!(n->flags & cf_add) || (n->flags & cf_suppress)) continue;
    if (n->kind == ck_box) {
      // Boxes are drawn once, with the prompts; the continue keeps them out of the text handling
      // below.
      if (pass == PASS_PROMPT) show_custom_box(*n);
      continue;
    }
    if (n->kind != ck_accept && n->kind != ck_display) continue;
    if (n->row <= 0 || n->column <= 0 || !shown_in(*n, pass)) continue;
    show_added(*n, pass, proc);
  }
  screen().refresh_window(output_window());
  if (f && f->has_modes()) screen().flush_screen();
}


}  // namespace kor
