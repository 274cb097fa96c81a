// Accepted fields shown outside their entry: the value picked by kind
// (current, default, one-shot or nothing), formatted, and the field's
// input object, framed text, check box, radio button or grid cell made
// or brought up to date.
#include <algorithm>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/execute.h"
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

namespace {

// The longest text shown; buffers are one byte larger for the closing null.
constexpr int kTextMax = 1024;
constexpr uint32_t kFormEntry = 0x0004;  // entry_flags: a FORM-ENTRY screen

// A descriptor's field resolved for use. With no field, info is not filled in and storage stays
// null, so test one of these before reading the others.
struct field_view {
  uint32_t field = 0;
  FieldInfo info;
  unsigned char *storage = nullptr;
};

// The address is worked out afresh from the subscript and object on each call, so a view shouldn't
// be kept across statements that may change them.
field_view field_of(const accept_desc& d) {
  field_view v;
  v.field = desc_get(d, A::field);
  if (!v.field) return v;
  v.info = field_info(v.field);
  v.storage = field_address(v.field, desc_get(d, A::subscript), desc_get(d, A::object));
  return v;
}

// Gives 0 without a field, where info holds nothing to read.
char letter_of(const field_view& v) { return v.field ? v.info.letter : 0; }

// A number formatted by the descriptor's type and picture.
int format_number(const accept_desc& d, double value, char letter, char *buffer, int size) {
  // A date being shown is itself the reference date, set before the value is edited.
  if (letter == TL_DATE) screen_reference_date() = static_cast<int32_t>(value);
  type_word type = static_cast<type_word>(d.type);
  // The letters for text can't edit a number, so they and a missing letter give way to the plain
  // number letter.
  if (!letter || letter == TL_ALPHA || letter == TL_STRING || letter == TL_CHAR) letter = TL_NUMBER;
  std::size_t cap = static_cast<std::size_t>(size - 1), n;
  // A picture with a mask decides the form; a missing or empty one leaves it to the type and
  // letter.
  if (const Picture *p = d.picture_or_null(); p && p->mask_len > 0)
    n = edit_mask(buffer, cap, &value, type, p->mask(), letter);
  else
    n = edit_value(buffer, cap, &value, type, letter, 0);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Formats at most length characters, and no more than the buffer holds with its null: length 10 in
// a buffer of 6 gives 5. A count beyond that width is cut too, so no more than width bytes of the
// text are read.
int format_text(const char *text, std::size_t count, int length, char letter, char *buffer,
                int size) {
  int width = std::min(length, size - 1);
  if (letter != TL_STRING && letter != TL_CHAR) letter = TL_ALPHA;
  std::size_t n = edit_value(buffer, static_cast<std::size_t>(width), text,
                             static_cast<type_word>(width), letter,
                             std::min(count, static_cast<std::size_t>(width)));
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Gives 0, hence no review or grid treatment, when there is no frame or the frame has no
// procedure.
uint32_t screen_review_flags() {
  ScreenFrame *f = output_frame();
  return f && f->proc ? proc_rec(f->proc).get(ot::proc::review_flags) : 0;
}

bool has_modes() {
  ScreenFrame *f = output_frame();
  return f && f->has_modes();
}

void refresh_if(bool refresh) {
  if (!refresh) return;
  screen().refresh_window(output_window());
  // The window refresh alone is enough on screens without modes; those with modes are flushed at
  // once as well.
  if (has_modes()) screen().flush_screen();
}

// The DEFAULT expression's value formatted for the field: 0 or blanks
// without one.
int default_text(const accept_desc& d, const field_view& v, int width, char *buffer, int size) {
  // The descriptor's type, not the kind of value the expression yields, decides whether a number
  // or a text comes out.
  uint32_t chain = desc_get(d, A::default_value);
  bool numeric = tw_numeric(static_cast<type_word>(d.type));
  if (!chain) {
    if (numeric) return format_number(d, 0, letter_of(v), buffer, size);
    int n = std::min(width, size - 1);
    std::memset(buffer, ' ', static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
  }
  shown_value value = evaluate_shown(chain);
  if (numeric) {
    double number = value.number;
    // A text given as default for a numeric field is parsed first, so "12" is formatted as the
    // number 12.
    if (!value.numeric) {
      type_word ignored = 0;
      parse_number(value.text, &number, &ignored);
    }
    return format_number(d, number, letter_of(v), buffer, size);
  }
  // The reverse case: a number given for a text field is made into text before it is cut to the
  // field's width.
  std::string text = value.numeric ? format_shown(value, value.type, value.letter, nullptr) : value.text;
  return format_text(text.data(), text.size(), width, letter_of(v), buffer, size);
}

// Colours passed to a change: 0 is unchanged, so a colour that evaluates
// to 0 goes as the default.
uint16_t given_colour(uint32_t operand, int16_t value) {
  if (value) return static_cast<uint16_t>(value);
  return operand ? kDefaultColour : 0;
}

// An object that already has its control: colours, disabled state and text.
void update_object(display_object *o, uint32_t flags, uint16_t fg, uint16_t bg, const char *text,
                   bool force_text) {
  if ((fg && fg != o->foreground) || (bg && bg != o->background))
    change_display_object_d(o, 0, 0, -1, -1, fg ? fg : 0, bg ? bg : 0, nullptr);
  bool disabled = flags & DF_DISABLED;
  // Only a real change of state is passed on. Mode 0 sets the flag and mode 2 takes it away.
  if (disabled != static_cast<bool>(o->flags & DF_DISABLED))
    change_display_object(o, disabled ? 0 : 2, DF_DISABLED, -1, -1, nullptr);
  // A forced text goes through the change call, an ordinary one through set_display_text.
  if (force_text) change_display_object(o, 4, 0, -1, -1, text);
  else set_display_text(o, text, 0);
}

}  // namespace

// Formats the stored value and returns its length. Given room for at least one byte, the buffer
// ends in a null even when there is no storage, where the result is 0 and an empty text.
int format_accept_value(const accept_desc& d, char *buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  field_view v = field_of(d);
  if (!v.storage) return 0;
  if (tw_numeric(v.info.type)) {
    double value = 0;
    fld_to_dbl(v.storage, v.info.type, &value);
    return format_number(d, value, v.info.letter, buffer, size);
  }
  int length = tw_alpha_len(v.info.type);
  return format_text(reinterpret_cast<const char *>(v.storage), static_cast<std::size_t>(length),
                     length, v.info.letter, buffer, size);
}

// Shows a field in four steps: kind picks the text, the place and attributes are worked out, an
// export or grid cell is dealt with and left, and otherwise the field's object is found or made
// and updated. Picking the text has effects: it uses up the one-shot text and may run the
// before-accept step.
void display_accept_field(const accept_desc& d, bool refresh, int extra_attributes, int kind,
                          bool force_text) {
  if (d.check_box) return display_check_box(d, refresh, kind, nullptr);
  if (d.radio_item) return display_radio_button(d, refresh, kind, nullptr);
  if (d.flags & A::BLANK) kind = AV_NONE;
  // Cleared so that a date formatted for an earlier field doesn't carry over into this one.
  screen_reference_date() = 0;
  bool when = condition_true(desc_get(d, A::when));
  // With a failed WHEN such a field leaves the screen as it stands.
  if ((d.flags & A::NO_CLEAR) && !when) return refresh_if(refresh);

  field_view v = field_of(d);
  int width = std::min<int>(d.width, kTextMax);
  if (v.field && !tw_numeric(v.info.type)) {
    int own = tw_alpha_len(v.info.type);
    // When the descriptor's type differs from the field's, the field's own length rules: a
    // descriptor 30 wide over a 20-character field shows 20.
    if (static_cast<type_word>(d.type) != v.info.type) width = own;
    width = std::min(width, kTextMax);
  }

  char text[kTextMax + 1] = {};
  bool has_value = true;
  // Read without a null test for one-shot, default and before-entry display, so those kinds need a
  // descriptor with this node set. AV_CURRENT doesn't touch it.
  custom_node *node = d.custom;
  bool with_default = kind == AV_DEFAULT || kind == AV_BEFORE;
  if (kind == AV_CURRENT) {
    format_accept_value(d, text, sizeof text);
  } else if (kind == AV_ONE_SHOT || (kind == AV_BEFORE && !node->one_shot.empty())) {
    if (!node->one_shot.empty()) {
      std::size_t n = std::min<std::size_t>(node->one_shot.size(), kTextMax);
      std::memcpy(text, node->one_shot.data(), n);
      text[n] = 0;
      // The one-shot text serves a single display; left in place, it would hide the field's value
      // the next time too.
      node->one_shot.clear();
      node->one_shot.shrink_to_fit();
    } else {
      format_accept_value(d, text, sizeof text);
    }
  } else if (with_default && !node->default_value.empty()) {
    custom_default(*node, text, sizeof text, d);
    // Runs after the default is in the buffer, so the step starts from that text. The cut to the
    // field's width comes last and covers both.
    if (kind == AV_BEFORE) run_before_accept(d, text, sizeof text);
    text[std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(width))] = 0;
  } else if (d.flags & A::DISPLAY_ONLY) {
    format_accept_value(d, text, sizeof text);
  } else if (with_default && (d.flags & A::OPTIONAL)) {
    int n = default_text(d, v, width, text, sizeof text);
    // The fill works on the finished default, as in accept_loop; a fill value below a blank means
    // none.
    if (desc_get(d, A::fill) >= ' ') fill_value(d, text, n, sizeof text);
    if (kind == AV_BEFORE) run_before_accept(d, text, sizeof text);
  } else {
    // Before entry there may be neither one-shot nor default. The text is then what this step
    // leaves, and has_value stays true so that the field's object is made even if it is empty.
    if (kind == AV_BEFORE) run_before_accept(d, text, sizeof text);
    else has_value = false;
  }

  model_window *w = output_window();
  // From screen positions to ones counted from 0 within the window: row 5 in a window at row 2
  // becomes 2.
  double row = d.row - w->row - 1, column = d.column - w->column - 1;
  // Cut at the window's right edge but never below 1: column 75 with width 10 in a window 80 wide
  // leaves 5.
  if (column >= 0 && column < w->width && column + width > w->width)
    width = std::max(1, w->width - static_cast<int>(column));

  // A failed WHEN hides the value unless the field has SHOW_VALUE; a negative kind empties the
  // field in any case.
  if (kind < 0 || (!(d.flags & A::SHOW_VALUE) && !when)) {
    text[0] = 0;
    has_value = false;
  }
  // Comes after the text was picked, so a suppressed field still uses up its one-shot text and
  // runs its before-accept step, though nothing is drawn.
  if (d.flags & A::SUPPRESS) return refresh_if(refresh);

  // Extra attributes replace the descriptor's own, of which only the bits in 0x0810 are kept:
  // extra 0x80 with attributes 0x0812 gives 0x0890. A negative value leaves the descriptor's as
  // they are.
  uint32_t word = extra_attributes >= 0
                      ? static_cast<uint32_t>(extra_attributes) | (d.attributes & 0x0810u)
                      : d.attributes;
  if (d.flags & A::DETAIL) word |= 0x4000;
  bool in_area = in_review_area(static_cast<int>(d.row));
  uint32_t review = screen_review_flags();
  uint32_t flags = map_display_attributes(word, review, 1, in_area) | input_options(d);
  bool grid_cell = (d.flags & A::DETAIL) && (review & ot::proc::data_grid) && in_area;

  // An export makes no screen objects; only grid cells are written, as columns.
  if (export_mode()) {
    if (grid_cell)
      write_export_column(static_cast<int>(column), text, 0, false, nullptr);
    return;
  }

  uint16_t fg = 0, bg = 0;
  ScreenFrame *f = output_frame();
  if ((flags & DF_LOOSE) && f && f->proc) {
    ot::Rec p = proc_rec(f->proc);
    fg = static_cast<uint16_t>(operand_int(p.get(ot::proc::review_foreground), -1));
    bg = static_cast<uint16_t>(operand_int(p.get(ot::proc::review_background), -1));
  }
  // The field's own colours come after the screen's review colours and override them.
  if (d.foreground) fg = static_cast<uint16_t>(d.foreground);
  if (d.background) bg = static_cast<uint16_t>(d.background);

  if (grid_cell) {
    filter_colours(d.op_offset, &fg, &bg);
    // The frame needs no test here: grid_cell requires a review flag, and screen_review_flags
    // gives one only when frame and procedure exist.
    uint32_t owner = proc_rec(f->proc).get(ot::proc::unit_number) + 1;
    if (display_object *c = find_grid_column(w, owner, static_cast<int>(column))) {
      // A colour operand that evaluated to 0 goes as the default colour, since 0 itself would mean
      // no change.
      fg = fg ? fg : given_colour(desc_get(d, A::foreground), 0);
      bg = bg ? bg : given_colour(desc_get(d, A::background), 0);
      change_display_object_d(c, 0, 0, f->review_entry + 1, -1, fg, bg, text);
    }
    return refresh_if(refresh);
  }

  bool read_only = d.flags & A::READ_ONLY;
  uint8_t type = read_only ? OBJ_TEXT : OBJ_FIELD;
  // Without a value no object is made. One already there is kept and updated with an empty text,
  // or taken away when WHEN fails.
  if (!has_value) {
    display_object *o = find_display_object_at(w, type, d.op_offset, row, column, 0, 0, 0);
    // The search also goes by position, so the id is checked to keep from changing another field's
    // object.
    if (!o || o->id != d.op_offset) return refresh_if(refresh);
    if (!when) {
      free_display_object(o, 0);
      return refresh_if(refresh);
    }
  }
  // Only a SHOW_VALUE field gets here with a failed WHEN, the others having left above. On a
  // FORM-ENTRY screen it stays visible but disabled.
  if (!when && f && f->proc && (proc_rec(f->proc).get(ot::proc::entry_flags) & kFormEntry))
    flags |= DF_DISABLED;
  if (read_only && !(flags & DF_LOOSE)) flags |= 2;  // the sunken frame
  display_object *o = new_display_object_d(type, w, d.op_offset, flags, 1, width, row, column,
                                           d.scale, 0, 0);
  if (!o) return refresh_if(refresh);
  // A help line already set on the object is kept.
  if (o->help_line.empty() && d.help_line()) set_display_help(o, d.help_line(), true);
  // With a control, changes must go through the change calls to reach it. Without one the members
  // are simply filled in, and the default colour is stored as 0.
  if (o->control) {
    update_object(o, flags, fg, bg, text, force_text);
  } else {
    if (fg) o->foreground = fg == kDefaultColour ? 0 : fg;
    if (bg) o->background = bg == kDefaultColour ? 0 : bg;
    set_display_text(o, text, 0);
  }
  refresh_if(refresh);
}

// The text is forced so that the default takes the place of what was typed.
void display_accept_default(const accept_desc& d) {
  display_accept_field(d, true, kNoExtraAttributes, AV_DEFAULT, true);
}

void display_accept_value(const accept_desc& d, bool refresh, int extra_attributes) {
  display_accept_field(d, refresh, extra_attributes, AV_CURRENT, false);
}

// --- Check boxes and radio buttons ----------------------------------------------

namespace {

// A value on the evaluation stack's terms: a number or a text.
struct check_value {
  bool numeric = false;
  double number = 0;
  std::string text;
  // Keeps "no value" apart from 0 and from an empty text, which are both real values to compare.
  bool empty = true;
};

check_value value_of_chain(uint32_t chain) {
  check_value c;
  if (!chain) return c;
  shown_value v = evaluate_shown(chain);
  c.empty = false;
  c.numeric = v.numeric;
  c.number = v.number;
  c.text = v.text;
  return c;
}

check_value current_value(const field_view& v) {
  check_value c;
  if (!v.storage) return c;
  c.empty = false;
  if (tw_numeric(v.info.type)) {
    c.numeric = true;
    fld_to_dbl(v.storage, v.info.type, &c.number);
  } else {
    // Takes the field's full length, trailing blanks included.
    c.text.assign(reinterpret_cast<const char *>(v.storage), tw_alpha_len(v.info.type));
  }
  return c;
}

// Numbers for a numeric field (a text parsed), texts for an alpha one.
bool equal_values(check_value a, check_value b, bool numeric) {
  auto number = [](const check_value& c) {
    if (c.numeric) return c.number;
    double n = 0;
    type_word ignored = 0;
    parse_number(c.text, &n, &ignored);
    return n;
  };
  // The field decides how to compare. In a numeric field 1 and the text "1" are both taken as
  // numbers; in a text field a number is formatted first and the two texts are compared.
  if (numeric) {
    double x = number(a), y = number(b);
    return val_cmp(&x, &y, TW_COMPUTED, TW_COMPUTED) == 0;
  }
  if (a.numeric) a.text = format_shown(shown_value{true, a.number, "", TW_COMPUTED, TL_NUMBER}, TW_COMPUTED, TL_NUMBER, nullptr);
  if (b.numeric) b.text = format_shown(shown_value{true, b.number, "", TW_COMPUTED, TL_NUMBER}, TW_COMPUTED, TL_NUMBER, nullptr);
  // For texts the length serves as the type word, so the two sides may differ in length.
  return val_cmp(a.text.data(), b.text.data(), static_cast<type_word>(a.text.size()),
                 static_cast<type_word>(b.text.size())) == 0;
}

check_value text_value(const char *text) {
  check_value c;
  c.empty = false;
  c.text = text;
  return c;
}

// Places and makes (or finds) a check box or radio button and brings its
// checked and disabled state and colours up to date.
void show_button(const accept_desc& d, uint8_t type, bool checked, bool disabled, bool empty,
                 const char *label, bool refresh) {
  model_window *w = output_window();
  double row = d.row - w->row - 1, column = d.column - w->column - 1;
  uint32_t review = screen_review_flags();
  bool in_area = in_review_area(static_cast<int>(d.row));
  if ((d.flags & A::DETAIL) && (review & ot::proc::review) && in_area &&
      (review & ot::proc::data_grid))
    return refresh_if(refresh);  // a grid cell: filled by the grid
  uint16_t fg = given_colour(0, d.foreground), bg = given_colour(0, d.background);
  display_object *o = nullptr;
  // An empty value without a label makes no button. One that already exists is still brought up to
  // date below.
  if (empty && !label) {
    o = find_display_object_at(w, type, d.op_offset, row, column, 0, 0, 0);
    if (!o) return refresh_if(refresh);
  } else {
    uint32_t flags = (checked ? uint32_t(DF_CHECKED) : 0u) | (disabled ? uint32_t(DF_DISABLED) : 0u);
    // The control covers its mark and label.
    int width = label && *label ? 4 + label_width(label) : 1;
    o = new_display_object_d(type, w, d.op_offset, flags, 1, width, row, column, 0, 0, 0);
    if (!o) return refresh_if(refresh);
    if (!o->control) {
      // A button without a control yet takes its state straight into its flags. Both bits are
      // cleared first, because a found object may still carry its former state.
      o->flags = (o->flags & ~(DF_CHECKED | DF_DISABLED)) | flags;
      if (fg) o->foreground = fg;
      if (bg) o->background = bg;
      if (d.help_line()) set_display_help(o, d.help_line(), true);
      set_display_text(o, label ? label : "", 0);
      return refresh_if(refresh);
    }
    if (label) change_display_object(o, 0, 0, -1, -1, label);
  }
  // With a control, each state is passed on only when it differs from the flags the object holds.
  if (checked != static_cast<bool>(o->flags & DF_CHECKED))
    change_display_object(o, checked ? 0 : 2, DF_CHECKED, -1, -1, nullptr);
  if (disabled != static_cast<bool>(o->flags & DF_DISABLED))
    change_display_object(o, disabled ? 0 : 2, DF_DISABLED, -1, -1, nullptr);
  if ((fg && fg != o->foreground) || (bg && bg != o->background))
    change_display_object_d(o, 0, 0, -1, -1, fg, bg, nullptr);
  refresh_if(refresh);
}

}  // namespace

// Picks the value by kind, as for a field, then checks the box if it equals the checked value. The
// value itself isn't stored in the field here.
void display_check_box(const accept_desc& d, bool refresh, int kind, const char *label) {
  namespace C = rc::check_box_record;
  if (export_mode()) return;
  field_view v = field_of(d);
  bool numeric = v.field && tw_numeric(v.info.type);
  custom_node *node = d.custom;
  check_value value;
  char text[kTextMax + 1] = {};
  if (kind == AV_NONE || kind < 0) {
    // empty
  } else if (kind == AV_ONE_SHOT || (kind == AV_BEFORE && !node->one_shot.empty())) {
    value = node->one_shot.empty() ? current_value(v) : text_value(node->one_shot.c_str());
    // Used for one display only, like a field's one-shot text.
    node->one_shot.clear();
  } else if ((kind == AV_DEFAULT || kind == AV_BEFORE) && !node->default_value.empty()) {
    custom_default(*node, text, sizeof text, d);
    if (kind == AV_BEFORE) run_before_accept(d, text, sizeof text);
    value = text_value(text);
  } else if (kind == AV_DEFAULT || kind == AV_BEFORE) {
    ot::Rec c = table_rec(d.check_box, C::size);
    // The default comes from the box's own default, else from its unchecked value, else 0 for a
    // numeric field or "N" for a text one. Without a default the box thus starts unchecked.
    uint32_t chain = c.get(C::default_value) ? c.get(C::default_value) : c.get(C::unchecked);
    value = chain ? value_of_chain(chain) : (numeric ? check_value{true, 0, "", false} : text_value("N"));
  } else {
    value = current_value(v);
  }
  // A failed WHEN disables the box; it is not taken off the screen.
  bool disabled = !condition_true(desc_get(d, A::when)) || (d.flags & A::READ_ONLY);
  bool checked = false;
  // A suppressed box is shown unchecked, so its value isn't given away.
  if (!value.empty && !(d.flags & A::SUPPRESS)) {
    uint32_t on = table_rec(d.check_box, C::size).get(C::checked);
    // Without a checked value given, 1 or "Y" stands for checked. A numeric field holding 1 then
    // shows a mark, while one holding 2 doesn't.
    check_value want = on ? value_of_chain(on) : (numeric ? check_value{true, 1, "", false} : text_value("Y"));
    checked = equal_values(value, want, numeric);
  }
  show_button(d, OBJ_CHECK, checked, disabled, value.empty, label, refresh);
}

// A button is selected when the field holds the button's value. Defaults and the before-entry step
// play no part, so those kinds leave the button as it is.
void display_radio_button(const accept_desc& d, bool refresh, int kind, const char *label) {
  namespace I = rc::radio_item_record;
  if (export_mode() || kind == AV_DEFAULT || kind == AV_BEFORE) return;
  field_view v = field_of(d);
  bool numeric = v.field && tw_numeric(v.info.type);
  bool selected = false;
  if (kind >= 0) {
    check_value mine = value_of_chain(table_rec(d.radio_item, I::size).get(I::value));
    check_value now = current_value(v);
    // Either side without a value means not selected, so a button with no value of its own is
    // never marked.
    selected = !mine.empty && !now.empty && equal_values(now, mine, numeric);
  }
  bool disabled = !condition_true(desc_get(d, A::when)) || (d.flags & A::READ_ONLY);
  show_button(d, OBJ_RADIO, selected, disabled, kind < 0, label, refresh);
}

// Shows each button of the group again from the field's current value, so that the mark goes from
// the old button as it comes to the new one.
void display_radio_group(const accept_desc& d) {
  namespace G = rc::radio_group_record;
  if (!d.radio_group) return;
  const ot::Table& t = current_program()->table;
  uint32_t at = table_rec(d.radio_group, G::size).get(G::first_button);
  // Bounded by the size of the table, so a ring of links can't keep the walk going.
  for (uint64_t limit = t.ops_length(); at && limit--;) {
    ot::Rec op = table_rec(at, ot::op::min_size);
    int code = op.bytes()[3];
    // The group's buttons stand together, with only statement headers between them. A button of
    // another group or any other operation ends the walk.
    if (code == rc::RADIO_BUTTON) {
      if (table_rec(at, 15).get(rc::op_radio_button::group) != d.radio_group) break;
      accept_desc button;
      get_acc(at, &button, true);
      display_radio_button(button, true, AV_CURRENT, nullptr);
    } else if (code != rc::STMT_HEADER) {
      break;
    }
    at = op.get(ot::op::next);
  }
}

}  // namespace kor
