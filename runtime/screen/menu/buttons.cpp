// Option buttons: a menu's choices and a screen's OPTION buttons laid out
// and drawn (the label width, the function-key mask of the hot keys),
// text buttons and buttons made of picture files.
#include <algorithm>
#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/load/loader.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/menu/menu_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace O = rc::option_record;

namespace menu_detail {

int opcode(uint32_t op) { return table_rec(op, ot::op::min_size).bytes()[3]; }

uint32_t next_of(uint32_t op) { return table_rec(op, ot::op::min_size).get(ot::op::next); }

// An option operation holds only a reference; place, look, style and pictures are in the separate
// record that this offset leads to, and the same offset serves as the button's object id.
uint32_t record_of(uint32_t option) { return table_rec(option, 12).get(rc::op_option::record); }

ot::Rec option_rec(uint32_t option) { return table_rec(record_of(option), O::size); }

// The style field counts only when LOOK_STYLE is set; otherwise the option is treated as having no
// style bits at all.
uint16_t style_of(const ot::Rec& r) {
  return (r.get(O::look) & O::LOOK_STYLE) ? static_cast<uint16_t>(r.get(O::style)) : 0;
}

bool hidden(uint32_t option) { return style_of(option_rec(option)) & O::HIDDEN; }

custom_node *node_of(uint32_t option) { return find_custom_option(output_custom_list(), option); }

// The security level is checked first, so the WHEN condition is not evaluated for a user below the
// option's level. A customisation can only take an option away here, not grant one.
bool eligible(uint32_t option) {
  ot::Rec r = option_rec(option);
  if (static_cast<int>(r.get(O::security)) > user_profile().security_level) return false;
  if (!condition_true(r.get(O::when))) return false;
  custom_node *node = node_of(option);
  return !(node && (node->flags & cf_suppress));
}

int hot_key(uint32_t option) {
  ot::Rec r = option_rec(option);
  if (!(style_of(r) & O::HOT_KEY)) return 0;
  return operand_int(r.get(O::hot_key), -1);
}

// A customised help line wins over the option's own, and either is cut to kOptionLabelMax
// characters. Windows of a tree menu get no help text.
std::string option_help(uint32_t option) {
  if (output_window()->flags & WIN_TREE_MENU) return {};
  custom_node *node = node_of(option);
  if (node && !node->help_line.empty()) return node->help_line.substr(0, kOptionLabelMax);
  uint32_t help = option_rec(option).get(O::help);
  if (!help) return {};
  return std::string(eval_label(help, 0)).substr(0, kOptionLabelMax);
}

bool unit_is_menu(uint32_t proc) {
  return proc && (proc_rec(proc).get(ot::proc::proc_flags) & ot::proc::kind_mask) == ot::proc::MENU;
}

// Gives 0 only for a menu whose frame has no negative layout_word, and -1 for the rest.
// button_flags treats -1 as a style, so those buttons are centred and on the grid.
int option_style(uint32_t proc) {
  ScreenFrame *f = output_frame();
  return (f && f->layout_word < 0) || !unit_is_menu(proc) ? -1 : 0;
}

void set_menu_window_flags(uint32_t proc) {
  model_window *w = output_window();
  if (!unit_is_menu(proc) || (w->flags & WIN_MENU)) return;
  bool tree = proc_rec(proc).get(ot::proc::proc_flags) & ot::proc::tree_menu;
  set_window_flags(w, 0, tree ? uint32_t{WIN_MENU | WIN_TREE_MENU} : uint32_t{WIN_MENU});
}

}  // namespace menu_detail

using namespace menu_detail;

namespace {

constexpr std::size_t kPicturePathMax = 260;

// A window-relative, 0-based place of an absolute row or column.
int window_row(double row) { return static_cast<int>(row) - output_window()->row - 1; }
// The fraction is dropped before the window's origin is taken off: column 15.5 in a window at
// column 4 gives 15 - 4 - 1 = 10.
int window_column(double column) { return static_cast<int>(column) - output_window()->column - 1; }

bool on_screen_unit() {
  ScreenFrame *f = output_frame();
  return f && !unit_is_menu(f->proc);
}

// The label width of the unit's frame, worked out on first need.
int frame_label_width(uint32_t proc, uint32_t chain) {
  ScreenFrame *f = output_frame();
  if (!f) return 0;
  // A nonzero layout_word is the remembered width. A width of 0 stored below still looks unset, so
  // the next call works it out again.
  if (f->layout_word) return f->layout_word;
  // A button size given by the unit wins, capped at 80. Only a menu without one goes on to take
  // its widest label, leaving out hidden and suppressed options; other units keep 0.
  int width = operand_int(proc_rec(proc).get(ot::proc::button_size), -1);
  if (width || !unit_is_menu(proc)) {
    width = std::min(width, 80);
  } else {
    // The table's length bounds the walk, so a chain that leads back to itself still ends.
    uint64_t limit = current_program()->table.ops_length();
    for (uint32_t op = chain; op && limit--; op = next_of(op)) {
      if (opcode(op) != rc::OPTION || hidden(op)) continue;
      custom_node *node = node_of(op);
      if (node && (node->flags & cf_suppress)) continue;
      width = std::max(width, label_width(option_label(op, node, true)));
    }
  }
  f->layout_word = static_cast<int16_t>(width);
  return width;
}

// Display flags of a button in a state and style.
uint32_t button_flags(int& state, int style, uint16_t style_flags) {
  uint32_t flags = 0;
  // state is changed for the caller too: a disabled button goes on with state 0, and the disabling
  // is carried by DF_DISABLED alone.
  if (state == kOptionDisabled) {
    flags |= DF_DISABLED;
    state = 0;
  }
  // Any nonzero style centres the label, -1 included; style 2 swaps DF_ON_GRID for the 0x10000
  // bit. A negative state below marks the button checked as well as current.
  if (style) flags |= DF_CENTRED | (style == 2 ? 0x10000u : DF_ON_GRID);
  if (state) flags |= state < 0 ? uint32_t{DF_CURRENT | DF_CHECKED} : uint32_t{DF_CURRENT};
  if (on_screen_unit()) flags |= DF_LOOKUP;
  if (style_flags & O::UNDERLINE) flags |= DF_UNDERLINE;
  if (style_flags & O::BOLD) flags |= DF_BOLD;
  if (style_flags & O::ITALIC) flags |= DF_ITALIC;
  return flags;
}

// A marker counts only when a character above blank follows it, so "Save & exit" has none while
// "E&xit" has one. "&&" counts as well, since its second character is above blank.
bool marked_before_printable(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '&' && static_cast<unsigned char>(s[i + 1]) > ' ') return true;
  return false;
}

// The label as a button shows it: on a SCREEN without style its single
// markers go ("&&" stays); elsewhere a label without a marker gets one
// before its first non-blank, upper-cased.
std::string button_label(const char *label, int style) {
  std::string s = label ? label : "";
  if (on_screen_unit() && style <= 0) {
    if (s.size() >= 256) return s;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A pair is copied whole and skipped together, so "A&&B&C" becomes "A&&BC". Testing single
      // characters first would lose both halves of the pair.
      if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&') {
        out += "&&";
        ++i;
      } else if (s[i] != '&') {
        out += s[i];
      }
    }
    return out;
  }
  // The limit leaves room for the one character inserted below, so a label changed here has at
  // most 255. As an example, " exit" becomes " &Exit".
  if (s.size() >= 255 || marked_before_printable(s)) return s;
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return s;
  unsigned char c = static_cast<unsigned char>(s[first]);
  if (c >= 'a' && c <= 'z') s[first] = static_cast<char>(c - 'a' + 'A');
  s.insert(first, 1, '&');
  return s;
}

// Height and width of a button between its corners (one row of the
// label's width without a second corner).
void button_size(int row, int column, int& second_row, int& second_column, int label_columns,
                 int& top, int& left, int& height, int& width) {
  top = row;
  left = column;
  // A negative second row or column means that no second corner was given.
  if (second_row < 0 || second_column < 0) {
    height = 1;
    width = label_columns;
    return;
  }
  top = std::min(row, second_row);
  left = std::min(column, second_column);
  // Both corners belong to the button and may come in either order: rows 5 and 3 give top 3 and
  // height 3.
  height = std::abs(second_row - row) + 1;
  width = std::abs(second_column - column) + 1;
}

void set_text_position(display_object *o, int text_position) {
  // aux holds the text position in two bytes, low byte first, then a zeroed area for the first
  // picture's path. The assignment wipes a path stored earlier, so the path must be copied in
  // after this call.
  o->aux.assign(2 + kPicturePathMax, 0);
  o->aux[0] = static_cast<unsigned char>(text_position & 0xFF);
  o->aux[1] = static_cast<unsigned char>((text_position >> 8) & 0xFF);
}

std::string first_picture_of(const display_object *o) {
  if (o->aux.size() < 2 + kPicturePathMax) return {};
  const char *p = reinterpret_cast<const char *>(o->aux.data() + 2);
  return std::string(p, strnlen(p, kPicturePathMax));
}

void update_state_bits(display_object *o, uint32_t flags) {
  if ((o->flags ^ flags) & DF_DISABLED)
    change_display_object(o, (flags & DF_DISABLED) ? 0 : 2, DF_DISABLED, -1, -1, nullptr);
  constexpr uint32_t kState = DF_CURRENT | DF_CHECKED;
  // Only bits that differ lead to a change call, mode 0 to set and 2 to clear. If the object is
  // current and checked and flags has only DF_CURRENT, set is 0 and clear is DF_CHECKED.
  uint32_t set = flags & kState & ~o->flags, clear = o->flags & kState & ~flags;
  if (set) change_display_object(o, 0, set, -1, -1, nullptr);
  if (clear) change_display_object(o, 2, clear, -1, -1, nullptr);
}

}  // namespace

int display_menu_screen(uint32_t proc) {
  if (export_mode() || !proc) return 0;
  set_menu_window_flags(proc);
  model_window *w = output_window();
  uint32_t chain = proc_rec(proc).get(ot::proc::detail);
  // Called for its effect: it fills the frame's layout_word, which option_style reads next and
  // display_button uses to limit the width of each button.
  frame_label_width(proc, chain);
  int style = option_style(proc);
  uint32_t mask = 0;
  bool masked = false;
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = chain; op && limit--; op = next_of(op)) {
    if (opcode(op) != rc::OPTION) continue;
    int key = hot_key(op);
    // F3 sets bit 2, the numbering translate_key tests. This comes before the hidden check, so a
    // hidden option's hot key still works, and a window that already has a mask keeps it.
    if (key >= 1 && key <= 24 && !(w->flags & WIN_FKEY_MASK)) {
      mask |= 1u << (key - 1);
      masked = true;
    }
    if (hidden(op)) continue;
    std::string help = option_help(op);
    display_option(op, eligible(op) ? kOptionNormal : kOptionDisabled, style,
                   help.empty() ? nullptr : help.c_str());
  }
  if (masked) {
    set_fkey_mask(w, mask);
    set_window_flags(w, 0, WIN_FKEY_MASK);
  }
  screen().refresh_window(w);
  return 0;
}

void display_option(uint32_t option, int state, int style, const char *help) {
  if (export_mode() || hidden(option)) return;
  ot::Rec r = option_rec(option);
  custom_node *node = node_of(option);
  // A customised place counts only when it is above 0, for row and column separately; the origin
  // is added to either source.
  double row = (node && node->row > 0 ? node->row : operand_coord(r.get(O::row))) + row_origin();
  double column =
      (node && node->column > 0 ? node->column : operand_coord(r.get(O::column))) + column_origin();
  uint8_t look = static_cast<uint8_t>(r.get(O::look));
  uint16_t style_flags = style_of(r);
  int second_row = -1, second_column = -1;
  if (look & O::LOOK_TO) {
    double r2 = operand_coord(r.get(O::second_row)) + row_origin();
    double c2 = operand_coord(r.get(O::second_column)) + column_origin();
    if (style_flags & O::ABSOLUTE) {
      if (r2 >= 1) r2 -= 1;
      if (c2 >= 1) c2 -= 1;
    }
    // Negative places are raised to 0, because button_size would read them as a missing second
    // corner. An absolute second row 12 becomes 11, and in a window at row 4 gives 11 - 4 - 1 = 6.
    second_row = window_row(r2);
    second_column = std::max(window_column(c2), 0);
    second_row = std::max(second_row, 0);
  }
  bool positioned = look & O::LOOK_POSITION;
  if (look & O::LOOK_BITMAP) {
    // The order is normal, pushed, focus, grayed and hover, and it becomes the index into the
    // object's pictures. The hover field is used only when the style has HOVER.
    uint32_t pictures[5] = {r.get(O::bitmap), r.get(O::bitmap_pushed), r.get(O::bitmap_focus),
                            r.get(O::bitmap_grayed),
                            (style_flags & O::HOVER) ? r.get(O::bitmap_hover) : 0};
    int text_position = positioned ? operand_int(r.get(O::text_position), -1) : 0;
    std::string label = option_label(option, node, text_position != 0);
    display_picture_button(window_row(row), window_column(column), second_row, second_column,
                           pictures, state, record_of(option), help, label.c_str(), text_position,
                           positioned ? operand_int(r.get(O::scale), -1) : 0,
                           positioned ? static_cast<uint16_t>(operand_int(r.get(O::bitmap_foreground), -1)) : 0,
                           style_flags);
    return;
  }
  int scale = 0, text_position = 0;
  if (positioned) {
    scale = operand_int(r.get(O::scale), -1);
    text_position = operand_int(r.get(O::text_position), -1);
  } else if (look & O::LOOK_LITERAL_SCALE) {
    scale = static_cast<int>(r.get(O::literal_scale));
  }
  std::string label = option_label(option, node, false);
  // A disabled option whose label is blank is not drawn at all.
  if (state == kOptionDisabled && label.find_first_not_of(' ') == std::string::npos) return;
  uint16_t fg = 0, bg = 0;
  if (look & O::LOOK_COLOURS) {
    // Without LOOK_BITMAP, whose branch has returned above, the bitmap and bitmap_pushed fields
    // hold the colours.
    fg = static_cast<uint16_t>(operand_int(r.get(O::bitmap), -1));
    bg = static_cast<uint16_t>(operand_int(r.get(O::bitmap_pushed), -1));
  }
  int icon = (look & O::LOOK_ICON) ? std::min(operand_int(r.get(O::icon), -1), 255) : 0;
  display_button(window_row(row), window_column(column), second_row, second_column, label.c_str(),
                 state, style, record_of(option), scale, text_position, icon, fg, bg, help,
                 style_flags);
}

void display_button(int row, int column, int second_row, int second_column, const char *label,
                    int state, int style, uint32_t id, int scale, int text_position, int icon,
                    uint16_t foreground, uint16_t background, const char *help,
                    uint16_t style_flags) {
  if (export_mode()) return;
  model_window *w = output_window();
  uint32_t flags = button_flags(state, style, style_flags);
  std::string text = button_label(label, style);
  int columns = label_width(text.c_str());
  ScreenFrame *f = output_frame();
  // The frame's width can narrow a button but not widen it: a label of 14 columns with a
  // layout_word of 10 gives 10. With a second corner the width comes from the corners instead.
  if (f && f->layout_word > 0 && f->layout_word < columns) columns = f->layout_word;
  int top, left, height, width;
  button_size(row, column, second_row, second_column, columns, top, left, height, width);
  // The id finds a button drawn before, which is updated in place. Its state, position, colours
  // and label change, while height, width, scale and icon stay as they were created.
  if (display_object *o = find_display_object(w, OBJ_BUTTON, id, -1, -1)) {
    update_state_bits(o, flags);
    change_display_object_d(o, 1, 0, top, left, foreground, background, text.c_str());
    // A null help leaves the button's earlier help text as it is.
    if (help) set_display_help(o, help, true);
    return;
  }
  if (text.empty()) return;
  display_object *o = new_display_object_full(OBJ_BUTTON, w, id, flags, height, width, top, left,
                                              scale, foreground, background);
  if (!o) return;
  if (text_position > 0) set_text_position(o, text_position);
  o->picture_number = static_cast<uint8_t>(std::clamp(icon, 0, 255));
  set_display_text(o, text.c_str(), state);
  if (help && *help) set_display_help(o, help, true);
}

void display_picture_button(int row, int column, int second_row, int second_column,
                            const uint32_t pictures[5], int state, uint32_t id, const char *help,
                            const char *label, int text_position, int scale, uint16_t foreground,
                            uint16_t style_flags) {
  if (export_mode() || !pictures[0]) return;
  model_window *w = output_window();
  uint32_t flags = button_flags(state, 0, style_flags) & ~(DF_CENTRED | DF_ON_GRID);
  if (style_flags & O::NO_ASPECT) flags |= DF_STRETCH;
  int top = row, left = column, height = 1, width = 1;
  if (second_row >= 0 && second_column >= 0)
    button_size(row, column, second_row, second_column, 1, top, left, height, width);
  std::string first = picture_file(pictures[0]);
  display_object *o = find_display_object(w, OBJ_BUTTON, id, -1, -1);
  // The stored path was cut to 259 characters, so the new one is cut the same way; otherwise a
  // longer path would differ on each call and the button would be rebuilt every time. Another
  // picture means a new object, since pictures are loaded only at creation.
  if (o && first_picture_of(o) != first.substr(0, kPicturePathMax - 1)) {
    free_display_object(o, 0);
    o = nullptr;
  }
  if (o) {
    update_state_bits(o, flags);
    bool moved = o->row != top || o->column != left;
    char shown[kOptionLabelMax + 1] = {};
    get_display_text(o, shown, sizeof shown);
    bool relabel = label && std::strcmp(shown, label) != 0;
    // An unchanged place and label make no change call; a move alone passes a null text.
    if (moved || relabel) change_display_object_d(o, 1, 0, top, left, 0, 0, relabel ? label : nullptr);
    return;
  }
  o = new_display_object_full(OBJ_BUTTON, w, id, flags, height, width, top, left, scale,
                              foreground, 0);
  if (!o) return;
  set_text_position(o, label && *label ? text_position : 0);
  // At most 259 bytes are copied into the 260 zeroed ones, so the path stays ended by a zero for
  // first_picture_of.
  std::memcpy(o->aux.data() + 2, first.data(), std::min(first.size(), kPicturePathMax - 1));
  for (int i = 0; i < 5; ++i)
    if (pictures[i]) o->pictures[i] = load_display_picture(picture_file(pictures[i]).c_str());
  set_display_text(o, label ? label : "", state);
  if (help && *help) set_display_help(o, help, true);
}

std::string picture_file(uint32_t expression) {
  std::string value = expression_text(expression, kPicturePathMax - 1, false);
  std::string found;
  // A name that the search does not find is returned as written, so the caller still gets a path
  // to try.
  if (!value.empty() && find_in_path(found, value, 0) >= 0) return found;
  return value;
}

}  // namespace kor
