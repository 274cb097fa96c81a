// The prompt pass: every field entry's and DISPLAY element's prompt, or
// on a REVIEW screen its column title above the review area, or on a
// DATA-GRID screen its grid column; and the grid's columns themselves.
#include <algorithm>
#include <cstring>

#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;
namespace E = rc::display_element;

namespace {

constexpr uint32_t kBackground = 0x10;       // prompts are background texts
constexpr uint32_t kSelectedField = 0x80000; // a program field the screen's query selects
constexpr int kCheckLabelMax = 1023;

// One prompt to put out.
struct prompt {
  // Holds a copy, because eval_label returns one shared buffer that its next call overwrites.
  char text[kLabelMax + 1] = {};
  int row = 0, column = 0;          // the item's place, window-relative
  bool titled = false;              // a title position was given
  int title_row = 0, title_column = 0;
  bool in_area = false;
  bool grid_column = false;
  uint32_t flags = kBackground;
  // A percentage of the normal width; 0 means unscaled.
  int scale = 0;
  // Grid columns.
  uint32_t column_id = 0;
  char letter = 0;
  type_word type = 0;
  int width = 0;
  // Read only by the export. On screen a column's alignment comes from its flags, type and letter.
  bool right = false;
  const char *help = nullptr;
  std::string name;
};

void set_text(prompt& p, const char *text) {
  std::size_t n = std::min<std::size_t>(std::strlen(text), kLabelMax);
  std::memcpy(p.text, text, n);
  p.text[n] = 0;
}

// Turns a screen position counted from 1 into one counted from 0 within the output window: with
// the window's row at 2, absolute row 5 becomes 2. Any fraction is cut off first.
int window_row(double absolute) { return static_cast<int>(absolute) - output_window()->row - 1; }
int window_column(double absolute) { return static_cast<int>(absolute) - output_window()->column - 1; }

// The title position of an item, when its two operands give one.
void title_place(prompt& p, uint32_t row, uint32_t column) {
  // One given operand is enough to make the item titled; both places are then worked out.
  if (!row && !column) return;
  p.titled = true;
  p.title_row = window_row(operand_coord(row) + row_origin());
  p.title_column = window_column(operand_coord(column) + column_origin());
}

std::string field_name_of(uint32_t field) {
  if (!field) return "";
  return current_program()->table.name(table_rec(field, ot::field::size).get(ot::field::name));
}

// Takes a filled prompt to one of three ends: the export, a grid column or text in the window. In
// export mode nothing reaches the window from here, and prompts that are not grid columns are
// dropped.
void put_prompt(uint32_t proc, const prompt& p) {
  if (export_mode()) {
    char letter = p.letter ? p.letter : tw_numeric(p.type) ? 'N' : 'A';
    if (p.grid_column) write_export_column(p.column, p.text, letter, p.right, p.name.c_str());
    return;
  }
  if (p.grid_column) {
    set_grid_column(p.text, p.column_id, proc, p.column, p.letter, p.flags, p.type, p.width, p.help);
    return;
  }
  // Tested after the grid branch, because a grid column must exist even without a title.
  if (!p.text[0]) return;
  model_window *w = output_window();
  int length = label_width(p.text);
  int shown = p.scale > 0 ? length * p.scale / 100 : length;
  int row = p.row, column = p.column, width = length;
  uint32_t flags = p.flags;
  if (p.titled) {
    row = p.title_row;
    column = p.title_column;
  } else if (p.in_area) {
    // A column title: on the row just above the review area.
    ot::Rec r = proc_rec(proc);
    // Subtracting one more row puts the title directly above the area's first row.
    row = window_row(static_cast<double>(r.get(ot::proc::review_start_row)) + row_origin()) - 1;
  } else {
    // The prompt ends one blank before its item: four columns for an item at column 20 start at 15
    // and leave 19 blank. Near the left edge the start stops at 0 and the width is cut instead, so
    // an item at column 3 leaves two columns for the same text. An item at column 0 or 1 leaves
    // none, and nothing is printed.
    column = std::max(p.column - (shown + 1), 0);
    flags |= DF_RIGHT;
    if (column + shown >= p.column) width = std::max(p.column - 1 - column, 0);
  }
  if (width <= 0 || !place_visible(w, row, column)) return;
  print_text_at_d(w, flags, row, column, p.text, width, p.scale, 0, 0);
}

// Grid column flags of an accepted field.
uint32_t entry_column_flags(uint32_t proc, const accept_desc& d, bool in_area) {
  uint32_t review = proc_rec(proc).get(ot::proc::review_flags);
  uint32_t word = d.attributes & 0xA1Cu;
  if ((d.flags & A::DETAIL) && (review & ot::proc::review)) word |= 0x4000;
  uint32_t flags = map_display_attributes(word, review, 1, in_area) | input_options(d);
  uint32_t field = desc_get(d, A::field);
  // A field that also has an object operand is not marked, even if the query selects it.
  if (field && !desc_get(d, A::object) && query_selects_field(proc, field)) flags |= kSelectedField;
  return flags;
}

// Text is chosen in the order custom title, custom text, title operand. The item then becomes a
// grid column, a labelled check box or radio button, or a plain prompt. Boxes and buttons without
// text fall through to put_prompt, which prints nothing for them.
void entry_prompt(uint32_t proc, uint32_t op, bool detail_pass) {
  accept_desc d;
  get_acc(op, &d, true);
  if (d.flags & A::SUPPRESS) return;
  prompt p;
  p.in_area = detail_pass && in_review_area(static_cast<int>(d.row));
  const custom_node& n = *d.custom;
  if (!n.title.empty()) set_text(p, n.title.c_str());
  else if (!n.text.empty()) set_text(p, n.text.c_str());
  else if (uint32_t title = desc_get(d, A::title)) set_text(p, eval_label(title, 0));
  p.row = window_row(d.row);
  p.column = window_column(d.column);
  title_place(p, desc_get(d, A::title_row), desc_get(d, A::title_column));
  uint32_t review = proc_rec(proc).get(ot::proc::review_flags);
  if (p.in_area && (review & ot::proc::data_grid)) {
    uint32_t field = desc_get(d, A::field);
    FieldInfo info = field ? field_info(field) : FieldInfo{};
    p.grid_column = true;
    p.column_id = d.op_offset;
    p.width = d.width;
    p.letter = info.letter;
    p.type = info.type;
    // Leading fill with blanks counts as right alignment, even without the attribute bit.
    p.right = (d.attributes & 0x0004) || ((d.flags & A::FILL_LEADING) && desc_get(d, A::fill) == ' ');
    p.flags = entry_column_flags(proc, d, p.in_area);
    p.help = d.help_line();
    p.name = field_name_of(field);
    put_prompt(proc, p);
    return;
  }
  if (d.check_box && p.text[0]) {
    char label[kCheckLabelMax + 1];
    std::size_t k = 0;
    // Each '&' is doubled, so "R&D" goes out as "R&&D". The test keeps room for two characters at
    // every step, so a pair is never split and the closing NUL always fits.
    for (const char *t = p.text; *t && k + 2 <= kCheckLabelMax; ++t) {
      if (*t == '&') label[k++] = '&';
      label[k++] = *t;
    }
    label[k] = 0;
    display_check_box(d, false, AV_NONE, label);
    return;
  }
  if (d.radio_item && p.text[0]) {
    display_radio_button(d, false, AV_NONE, p.text);
    return;
  }
  p.scale = d.scale;
  put_prompt(proc, p);
}

void display_prompt(uint32_t proc, uint32_t op, bool detail_pass) {
  unsigned char buffer[kElementBuffer];
  custom_node *node = nullptr;
  uint32_t element = table_rec(op, 7).get(rc::op_display::element);
  const unsigned char *e = custom_display_def(element, buffer, false, &node);
  if (node && (node->flags & cf_suppress)) return;
  // Title, title position and scale are read from the element only when it is LONG; a short one
  // can still get its title and scale from the custom node.
  bool is_long = ot::get_raw(e, E::flags) & E::LONG;
  prompt p;
  if (node && !node->title.empty()) set_text(p, node->title.c_str());
  else if (is_long && ot::get_raw(e, E::title)) set_text(p, eval_label(ot::get_raw(e, E::title), 0));
  int row = static_cast<int>(operand_coord(ot::get_raw(e, E::row))) + row_origin();
  p.in_area = detail_pass && in_review_area(row);
  p.row = window_row(row);
  p.column = window_column(operand_coord(ot::get_raw(e, E::column)) + column_origin());
  if (is_long) title_place(p, ot::get_raw(e, E::title_row), ot::get_raw(e, E::title_column));
  uint32_t review = proc_rec(proc).get(ot::proc::review_flags);
  if (p.in_area && (review & ot::proc::data_grid)) {
    p.grid_column = true;
    p.column_id = op;
    p.width = static_cast<int>(ot::get_raw(e, E::width));
    p.type = static_cast<type_word>(ot::get_raw(e, E::type));
    // Without a stored width the element is measured, with at least one column, and its type is
    // taken from the evaluated value. The subscript flag is on only meanwhile and then gets its
    // earlier value back, so a caller that had already set it keeps it.
    if (!p.width) {
      bool& quiet = screen().state().subscript_check_off;
      bool saved = quiet;
      quiet = true;
      p.width = std::max(display_field(proc, element, false, true), 1);
      shown_value v = evaluate_shown(ot::get_raw(e, E::value));
      quiet = saved;
      p.type = v.type;
    }
    uint32_t word = ot::get_raw(e, E::flags);
    // Custom attributes replace the low 16 bits of the element's flags; IN_BODY is carried over
    // from the element.
    if (node && node->attributes) word = static_cast<uint16_t>(node->attributes) | (word & E::IN_BODY);
    p.right = word & 0x0004;
    p.letter = static_cast<char>(ot::get_raw(e, E::letter));
    // A column of a DISPLAY element is disabled, while one of a field entry gets its input options
    // instead.
    p.flags = map_display_attributes(word, review, 0, p.in_area) | DF_DISABLED;
    put_prompt(proc, p);
    return;
  }
  // A scale above 0 in the custom node comes first. A negative operand ends as 0, that is,
  // unscaled.
  p.scale = node && node->scale > 0 ? node->scale
                                     : (is_long ? std::max(operand_int(ot::get_raw(e, E::scale), -1), 0) : 0);
  put_prompt(proc, p);
}

}  // namespace

void display_prompt_list(uint32_t proc, uint32_t chain) {
  if (!proc || !chain) return;
  ScreenFrame *f = output_frame();
  ot::Rec pr = proc_rec(proc);
  // Only the procedure's detail chain can have items in the review area; other chains give plain
  // prompts, even on a grid screen.
  bool detail = chain == pr.get(ot::proc::detail);
  uint32_t saved = f ? f->flags : 0;
  if (f && detail) f->flags |= SF_OWN_LIST;
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = chain; op && limit--;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    int code = r.bytes()[3];
    if (code == rc::ACCEPT || code == rc::CHECK_BOX || code == rc::RADIO_BUTTON)
      entry_prompt(proc, op, detail);
    else if (code == rc::DISPLAY)
      display_prompt(proc, op, detail);
    op = r.get(ot::op::next);
  }
  // Puts back just the SF_OWN_LIST bit, so changes made to the other frame flags during the walk
  // survive.
  if (f) f->flags = (f->flags & ~SF_OWN_LIST) | (saved & SF_OWN_LIST);
  if (!(pr.get(ot::proc::review_flags) & ot::proc::data_grid)) return;
  model_window *w = output_window();
  // Must be the same number set_grid_column stores as owner_id, since it ties the columns to their
  // grid.
  uint32_t id = pr.get(ot::proc::unit_number) + 1;
  display_object *grid = find_display_object_at(w, OBJ_GRID, id, -1, -1, 0, 0, 0);
  // Handled after the walk, so the columns have been put out before a hidden grid is changed.
  if (grid && (grid->flags & DF_HIDDEN)) {
    restore_initial_view(w);
    change_display_object(grid, 2, DF_HIDDEN, -1, -1, nullptr);
  }
}

// The window is refreshed last, so that it takes in both the detail chain's prompts and the added
// custom items.
void display_prompts(uint32_t proc) {
  if (!proc) return;
  display_prompt_list(proc, proc_rec(proc).get(ot::proc::detail));
  custom_display_added(output_custom_list(), PASS_PROMPT);
  screen().refresh_window(output_window());
}

// A column is known by its grid and column position, so repeating the pass does not create it
// twice. For an existing column only a non-empty title is applied; flags, type, width and help
// stay as first set. Returns null when no object could be made.
display_object *set_grid_column(const char *title, uint32_t column_id, uint32_t proc, int column,
                                char letter, uint32_t flags, type_word type, int width,
                                const char *help) {
  model_window *w = output_window();
  uint32_t owner = proc_rec(proc).get(ot::proc::unit_number) + 1;
  display_object *o = find_grid_column(w, owner, column);
  if (o) {
    if (title && *title) change_display_object(o, 4, 0, -1, -1, title);
    return o;
  }
  // Numeric columns are aligned by letter: dates are centred and get a button, the other date and
  // time letters are centred, and the rest go right. Other types keep the flags they came with.
  if (tw_numeric(type)) {
    if (letter == TL_DATE) flags |= DF_CENTRED | DF_DATE_BUTTON;
    else if (letter == TL_DATETIME || letter == TL_LOCALTIME || letter == TL_TIME) flags |= DF_CENTRED;
    else flags |= DF_RIGHT;
  }
  o = new_display_object(OBJ_GRID_COLUMN, w, column_id, flags, 1, width, 0, column);
  if (!o) return nullptr;
  o->owner_id = static_cast<int32_t>(owner);
  if (help) set_display_help(o, help, true);
  set_display_text(o, title ? title : "", 0);
  return o;
}

bool query_selects_field(uint32_t proc, uint32_t field) {
  uint32_t select = proc ? proc_rec(proc).get(ot::proc::select) : 0;
  if (!select || !field) return false;
  const ot::Table& t = current_program()->table;
  bool found = false;
  // The walk visits the whole list, so found is only ever set and never cleared by a later entry.
  t.walk(table_rec(select, ot::select_rec::size).get(ot::select_rec::fields), ot::query_field::size,
         ot::query_field::next, [&](const ot::Rec& q) {
           if (q.get(ot::query_field::field) == field) found = true;
         });
  return found;
}

}  // namespace kor
