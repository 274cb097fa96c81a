// Accept descriptors: an ACCEPT, CHECK-BOX or RADIO-BUTTON operation
// decoded into one accept_desc, with the screen's customisation node for
// the field applied.  Decoded afresh each time; nothing is allocated
// beyond the descriptor the caller owns.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/base/edit/picture.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/text/text_values.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

namespace {

constexpr int kPictureMax = 99;

// Shared by every descriptor without a node, so it must keep its initial values: a change here
// would show up in all those fields.
custom_node the_empty_node;

// Writes into the descriptor's own copy of the record, so check boxes and radio buttons can be
// read through desc_get just like an ACCEPT.
void put(accept_desc *d, ot::Field f, uint32_t v) { ot::put(d->record, f, v); }

bool expression(uint32_t operand) { return operand & ot::operand_expr_bit; }

// Step 4: the node, and the SUPPRESS and READ-ONLY bits it decides.
void apply_node_flags(accept_desc *d) {
  custom_list *list = output_custom_list();
  // The lookup works from the record, so the record must be filled in before this step.
  custom_node *node = list ? find_custom_accept_record(list, d->record) : nullptr;
  if (node) {
    // Both bits are cleared first so that the node has the final word: a field the program made
    // READ-ONLY becomes enterable when its node lacks cf_read_only.
    d->flags &= ~uint32_t(A::SUPPRESS | A::READ_ONLY);
    if (node->flags & cf_suppress) d->flags |= A::SUPPRESS;
    if (node->flags & cf_read_only) d->flags |= A::READ_ONLY;
  }
  // Custom is non-null from here on, which lets the later steps read it without a test.
  d->custom = node ? node : &the_empty_node;
  // A field that has a customised default, or that is suppressed or read-only, must not insist on
  // input. This reads the flags after the node has changed them.
  if (!d->custom->default_value.empty() || (d->flags & (A::SUPPRESS | A::READ_ONLY)))
    d->flags |= A::OPTIONAL;
}

bool review_screen() {
  ScreenFrame *f = output_frame();
  return f && f->proc && (proc_rec(f->proc).get(ot::proc::review_flags) & ot::proc::review);
}

// Step 5: the row, on the current review line for a DETAIL field of a
// review screen.
double place_row(const accept_desc& d, uint32_t operand) {
  // A node's row counts when positive; zero or less leaves the program's operand in place.
  if (d.custom->row > 0) operand = static_cast<uint32_t>(d.custom->row);
  if (review_screen() && (d.flags & A::DETAIL)) {
    int r = review_row(output_frame()->proc, operand);
    // A negative answer from review_row falls through to the plain placement below.
    if (r >= 0) return r;
  }
  return operand_coord(operand) + row_origin();
}

double place_column(const accept_desc& d, uint32_t operand) {
  if (d.custom->column > 0) operand = static_cast<uint32_t>(d.custom->column);
  return operand_coord(operand) + column_origin();
}

void set_help(accept_desc *d, const char *text) {
  // Longer help is cut to kHelpMax characters, and the terminator takes one byte more. The text is
  // copied because eval_label answers from a static buffer that a later label overwrites.
  std::size_t n = std::min(std::strlen(text), accept_desc::kHelpMax);
  std::memcpy(d->help_text, text, n);
  d->help_text[n] = 0;
  d->has_help = true;
}

// Steps 7 to 9: help line, colours, scale and the attribute word.
void take_looks(accept_desc *d, bool with_text, bool with_scale) {
  const custom_node& n = *d->custom;
  // The node's help line is a ready text and is taken even without with_text; the program's
  // operand needs evaluating and waits for with_text.
  if (!n.help_line.empty()) {
    set_help(d, n.help_line.c_str());
  } else if (uint32_t help = desc_get(*d, A::help); with_text && help) {
    set_help(d, eval_label(help, 0));
  }
  // Zero in the node means no colour chosen, so the program's operand is consulted next. With
  // neither, the descriptor keeps its initial colour.
  if (n.foreground) d->foreground = static_cast<int16_t>(n.foreground);
  else if (uint32_t fg = desc_get(*d, A::foreground)) d->foreground = static_cast<int16_t>(operand_int(fg, -1));
  if (n.background) d->background = static_cast<int16_t>(n.background);
  else if (uint32_t bg = desc_get(*d, A::background)) d->background = static_cast<int16_t>(operand_int(bg, -1));
  // Check boxes and radio buttons pass false, which leaves out the node's scale as well as the
  // program's.
  if (with_scale) {
    if (n.scale > 0) d->scale = static_cast<uint16_t>(n.scale);
    else if (uint32_t s = desc_get(*d, A::scale)) d->scale = static_cast<uint16_t>(operand_int(s, 0xFFFF));
  }
  // The node's attributes replace the program's except for bit 0x4000, which is carried over: a
  // node's 0x1002 over a field's 0x4001 gives 0x5002.
  if (n.attributes)
    d->attributes = static_cast<uint16_t>(n.attributes) | (d->attributes & 0x4000u);
}

// The alpha result of a picture expression: lower case, trailing blanks
// cut, at most 99 characters.
void picture_expression(uint32_t chain, char *text) {
  char buffer[kPictureMax + 1];
  eval_to_text(chain, buffer, sizeof buffer);
  // The text has been copied to the buffer, so the evaluation's leftovers can be dropped from the
  // stack.
  stack_clear();
  std::size_t n = std::strlen(buffer);
  while (n && buffer[n - 1] == ' ') --n;
  // A result of "X(10)" followed by blanks arrives as "x(10)". The caller's text must hold
  // kPictureMax + 1 bytes.
  for (std::size_t i = 0; i < n; ++i)
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
  text[n] = 0;
}

// Step 10: the picture.  A compiled picture already gave the type and
// width; a customised or computed one is taken only when it scans and
// agrees with the field's kind.
void take_picture(accept_desc *d) {
  // Zero-filled, so an empty first character later means that no picture text was produced.
  char text[kPictureMax + 1] = {};
  uint32_t operand = desc_get(*d, A::picture);
  // The node's picture comes first, then a computed one, then the compiled one. The first two go
  // through the shared check at the end; the compiled one returns early.
  if (!d->custom->picture.empty()) {
    std::size_t n = std::min<std::size_t>(d->custom->picture.size(), kPictureMax);
    std::memcpy(text, d->custom->picture.data(), n);
    text[n] = 0;
  } else if (expression(operand)) {
    // The expression bit is masked off to leave the offset of the chain to evaluate.
    picture_expression(operand & ot::operand_value_mask, text);
  } else if (operand) {
    // A text that cannot be read from the table is treated like a malformed picture: the field
    // goes on without one.
    try {
      std::string_view saved = current_program()->table.text(operand);
      d->has_picture = scan_picture(saved, d->picture) != kPictureMalformed;
    } catch (const ot::Error&) {
      d->has_picture = false;
    }
    // Clears anything a failed scan may have left in the picture.
    if (!d->has_picture) d->picture = Picture{};
    return;
  }
  if (!text[0]) return;
  Picture& p = d->picture;
  // Numeric must meet numeric and non-numeric must meet non-numeric. On a mismatch the type and
  // width from the record stay, and the picture is reset below.
  if (scan_picture(text, p) != kPictureMalformed && tw_numeric(p.type) == tw_numeric(type_word(d->type))) {
    d->type = static_cast<int16_t>(p.type);
    // The width field has 16 bits, so 70000 is held at 65535 instead of wrapping round.
    d->width = static_cast<uint16_t>(std::clamp(p.width, 0, 0xFFFF));
    if (p.debit) d->flags |= A::DR_SIGN;
    d->has_picture = true;
    return;
  }
  p = Picture{};
}

// Check boxes and radio buttons: the type is the field's own.
int16_t field_type(uint32_t field) {
  // No field gives type 0.
  return field ? static_cast<int16_t>(field_info(field).type) : 0;
}

}  // namespace

custom_node *empty_custom_node() { return &the_empty_node; }

bool is_field_entry(int code) {
  return code == rc::ACCEPT || code == rc::CHECK_BOX || code == rc::RADIO_BUTTON;
}

uint32_t after_entry(uint32_t op) {
  ot::Rec r = table_rec(op, ot::op::min_size);
  // An ACCEPT with ON ERROR continues after the operation its on_error link names: if that is 300
  // and its next is 340, the answer is 340, not the ACCEPT's own next. Other entries, and an
  // ACCEPT without the link, use their own next.
  if (r.bytes()[3] == rc::ACCEPT)
    if (uint32_t last = table_rec(op, 12).get(rc::op_accept::on_error))
      return table_rec(last, ot::op::min_size).get(ot::op::next);
  return r.get(ot::op::next);
}

uint32_t desc_get(const accept_desc& d, ot::Field f) { return ot::get_raw(d.record, f); }

void get_acc(uint32_t op, accept_desc *d, bool with_text) {
  ot::Rec r = table_rec(op, 12);
  int code = r.bytes()[3];
  // The two other kinds have their own decoders, which start again from an empty descriptor.
  if (code == rc::CHECK_BOX) return get_cb_acc(op, d, with_text);
  if (code == rc::RADIO_BUTTON) return get_rb_acc(op, d, with_text);
  if (code != rc::ACCEPT) misc_error("Internal error in get_acc");
  *d = accept_desc{};
  d->operation = op;
  d->op_offset = r.get(rc::op_accept::record);
  // A record may be stored shorter than the full layout. Only its own bytes are copied, the rest
  // keeping the fresh descriptor's values, and a longer one is cut so that it cannot overrun the
  // array.
  std::size_t stored = std::min<std::size_t>(r.get(rc::op_accept::length), A::size);
  if (stored) std::memcpy(d->record, table_rec(d->op_offset, stored).bytes(), stored);
  d->flags = desc_get(*d, A::entry_flags);
  d->attributes = desc_get(*d, A::display_flags);
  d->type = static_cast<int16_t>(desc_get(*d, A::type));
  d->width = static_cast<uint16_t>(desc_get(*d, A::width));
  // This must stand between the copy and the placing: it looks the node up by the record, and the
  // steps below read the node and the DETAIL bit.
  apply_node_flags(d);
  d->row = place_row(*d, desc_get(*d, A::row));
  d->column = place_column(*d, desc_get(*d, A::column));
  take_looks(d, with_text, true);
  // Without with_text the type and width stay those of the record, even when the node has a
  // picture.
  if (with_text) take_picture(d);
}

void get_cb_acc(uint32_t op, accept_desc *d, bool with_text) {
  namespace C = rc::check_box_record;
  *d = accept_desc{};
  d->operation = op;
  d->op_offset = d->check_box = table_rec(op, 12).get(rc::op_check_box::record);
  ot::Rec c = table_rec(d->check_box, C::size);
  // The check box's operands are moved into the accept record's places, so the node lookup, the
  // placing and the looks work on them unchanged.
  put(d, A::row, c.get(C::row));
  put(d, A::column, c.get(C::column));
  put(d, A::previous, c.get(C::previous));
  put(d, A::field, c.get(C::field));
  put(d, A::object, c.get(C::object));
  put(d, A::subscript, c.get(C::subscript));
  put(d, A::help, c.get(C::help));
  put(d, A::title, c.get(C::title));
  put(d, A::default_value, c.get(C::default_value));
  put(d, A::validations, c.get(C::validations));
  put(d, A::when, c.get(C::when));
  put(d, A::before_accept, c.get(C::before_check_box));
  // READ_ONLY and DETAIL are masked with the accept record's constants, so both layouts must keep
  // these bits in the same positions. Other check box flags are dropped.
  d->flags = A::SHOW_VALUE | (c.get(C::flags) & (A::READ_ONLY | A::DETAIL));
  d->type = field_type(c.get(C::field));
  d->width = 1;
  // The record gets the flags before the node is applied; changes the node makes afterwards are
  // found in d->flags alone.
  put(d, A::entry_flags, d->flags);
  put(d, A::type, static_cast<uint16_t>(d->type));
  put(d, A::width, 1);
  apply_node_flags(d);
  d->row = place_row(*d, desc_get(*d, A::row));
  d->column = place_column(*d, desc_get(*d, A::column));
  take_looks(d, with_text, false);
}

namespace {

// Step 3 of a radio button's place: the last positioned button before it
// in its group and the count of buttons from there.
bool place_by_group(const accept_desc& d, double *row, double *column) {
  namespace G = rc::radio_group_record;
  namespace I = rc::radio_item_record;
  const ot::Table& t = current_program()->table;
  uint32_t at = table_rec(d.radio_group, G::size).get(G::first_button);
  uint32_t positioned = 0;
  int count = 0;
  // The count of steps is bounded by the table's length, so a chain that loops back on itself
  // still ends.
  for (uint64_t limit = t.ops_length(); at && limit--;) {
    ot::Rec op = table_rec(at, ot::op::min_size);
    int code = op.bytes()[3];
    // Statement headers may stand between the buttons and are passed over without being counted.
    if (code == rc::STMT_HEADER) {
      at = op.get(ot::op::next);
      continue;
    }
    // Anything else, or a button of another group, ends the group before the wanted button was
    // reached, so it cannot be placed.
    if (code != rc::RADIO_BUTTON) return false;
    ot::Rec b = table_rec(at, 15);
    if (b.get(rc::op_radio_button::group) != d.radio_group) return false;
    if (at == d.operation) break;
    // A button with its own row becomes the new reference and the count starts again from it.
    if (table_rec(b.get(rc::op_radio_button::item), I::size).get(I::row)) {
      positioned = b.get(rc::op_radio_button::item);
      count = 0;
    }
    // The reference counts itself, so the next button lands one row lower. With a first button at
    // row 5, origin 0, and two unplaced ones after it, the third finds a count of 2 and goes to
    // row 7.
    ++count;
    at = op.get(ot::op::next);
  }
  // Fails when the walk ran out before reaching the button, or when no button before it has a row;
  // row and column are then left untouched.
  if (at != d.operation || !positioned) return false;
  ot::Rec p = table_rec(positioned, I::size);
  *row = operand_coord(p.get(I::row)) + row_origin() + count;
  *column = operand_coord(p.get(I::column)) + column_origin();
  return true;
}

}  // namespace

void get_rb_acc(uint32_t op, accept_desc *d, bool with_text) {
  namespace G = rc::radio_group_record;
  namespace I = rc::radio_item_record;
  *d = accept_desc{};
  d->operation = op;
  // A radio button operation is read at 15 bytes, since it names both an item and a group.
  ot::Rec r = table_rec(op, 15);
  d->op_offset = d->radio_item = r.get(rc::op_radio_button::item);
  d->radio_group = r.get(rc::op_radio_button::group);
  ot::Rec g = table_rec(d->radio_group, G::size);
  ot::Rec item = table_rec(d->radio_item, I::size);
  // Place and title belong to the single button; the field, help, default, validations and
  // conditions come from the group and are the same for all its buttons.
  put(d, A::row, item.get(I::row));
  put(d, A::column, item.get(I::column));
  put(d, A::title, item.get(I::title));
  put(d, A::previous, g.get(G::previous));
  put(d, A::field, g.get(G::field));
  put(d, A::object, g.get(G::object));
  put(d, A::subscript, g.get(G::subscript));
  put(d, A::help, g.get(G::help));
  put(d, A::default_value, g.get(G::default_value));
  put(d, A::validations, g.get(G::validations));
  put(d, A::when, g.get(G::when));
  put(d, A::before_accept, g.get(G::before_radio_button));
  d->flags = A::SHOW_VALUE | (g.get(G::flags) & (A::READ_ONLY | A::DETAIL));
  d->type = field_type(g.get(G::field));
  d->width = 1;
  put(d, A::entry_flags, d->flags);
  put(d, A::type, static_cast<uint16_t>(d->type));
  put(d, A::width, 1);
  // Has to follow the filling of the record, which the lookup uses, and precede the choice of
  // place, which reads the node.
  apply_node_flags(d);
  const custom_node& n = *d->custom;
  uint32_t own_row = item.get(I::row), own_column = item.get(I::column);
  bool by_group = false;
  // The row comes from the node, else from the button's own operand, else from its position in the
  // group. A button that none of these can place ends the run.
  if (n.row > 0) {
    d->row = operand_coord(static_cast<uint32_t>(n.row)) + row_origin();
  } else if (own_row) {
    d->row = operand_coord(own_row) + row_origin();
  } else {
    if (!place_by_group(*d, &d->row, &d->column)) misc_error("Internal error in get_rb_acc");
    // Remembers that the group walk has set the column too, so the last case below does not
    // overwrite it.
    by_group = true;
  }
  // A column from the node or the button still overrides the group's. A button with a row but no
  // column of its own falls to column operand 0 plus the origin.
  if (n.column > 0) d->column = operand_coord(static_cast<uint32_t>(n.column)) + column_origin();
  else if (own_column) d->column = operand_coord(own_column) + column_origin();
  else if (!by_group) d->column = operand_coord(0) + column_origin();
  take_looks(d, with_text, false);
}

}  // namespace kor
