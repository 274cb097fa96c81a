// optdump: the records of the field-entry operations, field by field:
// ACCEPT records with their value lists, key bodies and look-up access,
// check boxes, radio-button groups and buttons, CONFIRM and OPTION.
#include "runtime/optab/op_layout.h"
#include "tools/optdump/dump.h"
#include "tools/optdump/record_fields.h"

namespace optdump {

namespace ot = kor::optab;
namespace rc = kor::oprec;

namespace {

namespace A = rc::accept_record;
// In offset order: a stored record shows the fields it holds.
const Named kAccept[] = {
    {"row", A::row, Show::operand},          {"col", A::column, Show::operand},
    {"prev", A::previous, Show::offset},     {"field", A::field, Show::offset},
    {"sub", A::subscript, Show::offset},     {"picture", A::picture, Show::offset},
    {"entry", A::entry_flags, Show::flags},  {"display", A::display_flags, Show::flags},
    {"type", A::type, Show::flags},          {"width", A::width, Show::number},
    {"help", A::help, Show::offset},         {"title", A::title, Show::offset},
    {"default", A::default_value, Show::offset}, {"validations", A::validations, Show::offset},
    {"allowed", A::allowed, Show::offset},   {"when", A::when, Show::offset},
    {"keys", A::on_keys, Show::offset},      {"title-row", A::title_row, Show::operand},
    {"title-col", A::title_column, Show::operand}, {"disallowed", A::disallowed, Show::offset},
    {"fill", A::fill, Show::letter},         {"object", A::object, Show::offset},
    {"look-up", A::look_up, Show::offset},   {"before", A::before_accept, Show::offset},
    {"fg", A::foreground, Show::operand},    {"bg", A::background, Show::operand},
    {"time-out", A::time_out, Show::operand}, {"help-screen", A::help_screen, Show::offset},
    {"tag", A::tag, Show::number},           {"topic", A::help_topic, Show::offset},
    {"context", A::help_number, Show::operand}, {"scale", A::scale, Show::operand},
};
namespace AV = rc::allowed_value;
const Named kValue[] = {{"value", AV::value, Show::offset}, {"high", AV::high, Show::offset},
                        {"title", AV::title, Show::offset}};
namespace K = rc::on_key_entry;
// The body is shown as an offset; the operations it leads to are not listed here.
const Named kKey[] = {{"body", K::body, Show::offset}, {"key", K::key, Show::flags}};
namespace CB = rc::check_box_record;
const Named kCheckBox[] = {
    {"row", CB::row, Show::operand},       {"col", CB::column, Show::operand},
    {"prev", CB::previous, Show::offset},  {"field", CB::field, Show::offset},
    {"object", CB::object, Show::offset},  {"sub", CB::subscript, Show::offset},
    {"flags", CB::flags, Show::flags},     {"help", CB::help, Show::offset},
    {"title", CB::title, Show::offset},    {"default", CB::default_value, Show::offset},
    {"checked", CB::checked, Show::offset}, {"unchecked", CB::unchecked, Show::offset},
    {"validations", CB::validations, Show::offset}, {"before", CB::before_check_box, Show::offset},
    {"when", CB::when, Show::offset},
};
namespace RG = rc::radio_group_record;
// The "first" value is also what dump_entry_records compares with the operation's own offset to
// decide whether the group is printed at that operation.
const Named kGroup[] = {
    {"first", RG::first_button, Show::offset}, {"prev", RG::previous, Show::offset},
    {"field", RG::field, Show::offset},        {"object", RG::object, Show::offset},
    {"sub", RG::subscript, Show::offset},      {"flags", RG::flags, Show::flags},
    {"help", RG::help, Show::offset},          {"default", RG::default_value, Show::offset},
    {"validations", RG::validations, Show::offset}, {"before", RG::before_radio_button, Show::offset},
    {"when", RG::when, Show::offset},
};
namespace RI = rc::radio_item_record;
const Named kButton[] = {{"row", RI::row, Show::operand}, {"col", RI::column, Show::operand},
                         {"value", RI::value, Show::offset}, {"title", RI::title, Show::offset}};
namespace C = rc::confirm_record;
const Named kConfirm[] = {
    {"row", C::row, Show::operand},        {"col", C::column, Show::operand},
    {"flags", C::flags, Show::flags},      {"prompt", C::prompt, Show::number},
    {"default", C::default_answer, Show::letter}, {"when", C::when, Show::offset},
    {"before", C::before, Show::offset},   {"confirmed", C::confirmed, Show::offset},
    {"not-confirmed", C::not_confirmed, Show::offset}, {"after", C::after, Show::offset},
    {"last-entry", C::last_entry, Show::offset},
};
namespace O = rc::option_record;
const Named kOption[] = {
    {"row", O::row, Show::operand},          {"col", O::column, Show::operand},
    {"title", O::title, Show::offset},       {"help", O::help, Show::offset},
    {"when", O::when, Show::offset},         {"security", O::security, Show::number},
    {"log", O::log_text, Show::offset},      {"look", O::look, Show::flags},
    {"icon", O::icon, Show::operand},        {"bitmap", O::bitmap, Show::operand},
    {"pushed", O::bitmap_pushed, Show::operand}, {"focus", O::bitmap_focus, Show::offset},
    {"to-row", O::second_row, Show::operand}, {"to-col", O::second_column, Show::operand},
    {"scale16", O::literal_scale, Show::number}, {"default", O::default_button, Show::operand},
    {"grayed", O::bitmap_grayed, Show::offset}, {"body", O::body, Show::offset},
    {"text-pos", O::text_position, Show::operand}, {"bitmap-fg", O::bitmap_foreground, Show::operand},
    {"scale", O::scale, Show::operand},      {"style", O::style, Show::flags},
    {"hover", O::bitmap_hover, Show::offset}, {"hot-key", O::hot_key, Show::operand},
};

// Prints an ACCEPT record, which varies in length, and then the lists and look-up access that hang
// from it. Each read after the first line depends on the record being long enough to hold the
// field.
void accept(std::FILE *out, const ot::Table& t, const ot::Rec& op) {
  // The length is an operand of the operation, not part of the record, so it is known before the
  // record is opened.
  uint32_t off = op.get(rc::op_accept::record), length = op.get(rc::op_accept::length);
  if (!off) return;
  ot::Rec r = t.rec(off, length);
  // Counts the leading rows of kAccept whose fields end within the record. A two-byte field at 40
  // ends at 42, so it counts with length 42 but stops the loop with length 41. The loop ends at
  // the first field that does not fit, so the table must stay in offset order: a row placed too
  // early would hide shorter-reaching rows after it.
  std::size_t n = 0;
  while (n < std::size(kAccept) && kAccept[n].field.at + kAccept[n].field.width <= length) n++;
  fields(out, "accept", r, kAccept, n);
  // Allowed and disallowed values have the same record layout, so they share this walk and differ
  // only in the label and the starting offset.
  auto list = [&](const char *what, uint32_t first) {
    t.walk(first, AV::size, AV::next, [&](const ot::Rec& v) { fields(out, what, v, kValue); });
  };
  // A short record may end before this field, and then it must not be read. With a field at 50,
  // length 50 ends just ahead of it and the list is skipped. The tests below do the same for their
  // own fields, since a record can hold one list offset and end before the next.
  if (length > A::allowed.at) list("allow", r.get(A::allowed));
  if (length > A::disallowed.at) list("disallow", r.get(A::disallowed));
  if (length > A::on_keys.at)
    t.walk(r.get(A::on_keys), K::size, K::next, [&](const ot::Rec& k) { fields(out, "on-key", k, kKey); });
  // A stored look-up of 0 needs no test here, because dump_access returns at once for it.
  if (length > A::look_up.at) dump_access(out, t, r.get(A::look_up));
}

}  // namespace

// Reached from dump_op_records for the five opcodes handled here. Apart from ACCEPT, the records
// are opened at a fixed size and printed with their whole field table, and a record operand of 0
// prints nothing.
void dump_entry_records(std::FILE *out, const ot::Table& t, const ot::Rec& op) {
  switch (static_cast<int>(op.get(ot::op::opcode))) {
    case rc::ACCEPT: accept(out, t, op); break;
    case rc::CHECK_BOX:
      if (uint32_t r = op.get(rc::op_check_box::record)) fields(out, "check-box", t.rec(r, CB::size), kCheckBox);
      break;
    case rc::RADIO_BUTTON:
      // Several buttons can name the same group, so the group is printed only at the operation it
      // records as its first button. If operations at 100, 130 and 160 share a group whose first
      // button is 100, the group line appears once, at 100. The test of g has to stay in front, as
      // it keeps t.rec from being asked for offset 0.
      if (uint32_t g = op.get(rc::op_radio_button::group); g && t.rec(g, RG::size).get(RG::first_button) == op.offset())
        fields(out, "radio-group", t.rec(g, RG::size), kGroup);
      // Printed for each button operation that has an item, whether or not the group line was
      // printed above it.
      if (uint32_t b = op.get(rc::op_radio_button::item)) fields(out, "button", t.rec(b, RI::size), kButton);
      break;
    case rc::CONFIRM:
      if (uint32_t r = op.get(rc::op_confirm::record)) fields(out, "confirm", t.rec(r, C::size), kConfirm);
      break;
    case rc::OPTION:
      // Unlike ACCEPT, no length is taken from the operation: the record is opened at O::size, so
      // it must hold the whole of kOption.
      if (uint32_t r = op.get(rc::op_option::record)) fields(out, "option", t.rec(r, O::size), kOption);
      break;
    default: break;
  }
}

}  // namespace optdump
