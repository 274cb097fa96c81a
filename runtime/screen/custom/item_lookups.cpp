// Lookups of the customisation nodes of a program's items: the keys an
// ACCEPT, a DISPLAY element, an OPTION or a message text gives (its
// field's name, its literal text, its tag and its literal place), read
// from the current program's operations table.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/base/values/storage.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/op_layout.h"
#include "runtime/screen/custom/custom.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace E = rc::display_element;

namespace {

// Turns operands of the current program's operations table into the keys by which customisation
// nodes are found: field name, literal text, tag and place. An operand that is not a single field
// or literal gives an empty or zero key, which the node search skips, so an item can still be
// found by its other keys. The offsets passed in belong to current_program(), and that program
// must stay current during the call.
constexpr std::size_t kLiteralMax = 1033;
constexpr std::size_t kOptionTextMax = 511;

// The one operation of a chain, or an empty Rec when the chain has more.
ot::Rec single_op(uint32_t chain) {
  // Offset 0 means no operation. An ot::Error from the table ends in the same empty Rec, so
  // callers have one test for every kind of failure.
  if (!chain) return {};
  try {
    ot::Rec op = current_program()->table.op(chain);
    return op.get(ot::op::next) == 0 ? op : ot::Rec();
  } catch (const ot::Error&) {
    return {};
  }
}

// The literal row or column of an operand (an expression counts as 0).
int literal_coord(uint32_t operand) {
  // A 0 switches the place key off, since find_custom_node needs both parts: row 5 with a computed
  // column gives 5 and 0, and no search by place.
  return operand & ot::operand_expr_bit ? 0 : static_cast<int>(operand);
}

// The name of the field a chain references when it is a single field
// reference.
std::string referenced_field(uint32_t chain) {
  ot::Rec op = single_op(chain);
  // Byte 3 holds the operation code; anything but a lone FIELD has no name to offer.
  if (!op || op.bytes()[3] != rc::FIELD) return "";
  return custom_field_name(op.get(rc::op_field_ref::field), op.get(rc::op_field_ref::subscript));
}

std::string literal_key(uint32_t chain, std::size_t limit) {
  std::string text;
  if (!literal_text_of(chain, &text, nullptr)) return "";
  // Node texts are compared whole, so an option title of 600 characters is looked up by its first
  // 511.
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

std::string custom_field_name(uint32_t field, uint32_t subscript) {
  const ot::Table& t = current_program()->table;
  std::string name;
  try {
    name = t.name(t.rec(field, ot::field::size).get(ot::field::name));
  } catch (const ot::Error&) {
    return "";
  }
  // Subscript 0 means the field is not subscripted, and the bare name is the key.
  if (!subscript) return name;
  ot::Rec op = single_op(subscript);
  if (!op || op.bytes()[3] != rc::LITERAL) return "";
  type_word type = static_cast<type_word>(op.get(ot::op_literal::type));
  if (!tw_numeric(type)) return "";
  ot::Rec value = table_rec(op.get(ot::op_literal::value), static_cast<std::size_t>(value_size(type)));
  if (!value) return "";
  double v = 0;
  fld_to_dbl(value.bytes(), type, &v);
  char text[64];
  // Field "qty" with literal subscript 3 gives "qty[3]", the spelling a node's name must have to
  // match. The buffer limits the result to 63 characters, name included.
  std::snprintf(text, sizeof text, "%s[%g]", name.c_str(), v);
  return text;
}

custom_node *find_custom_display(custom_list *list, uint32_t element) {
  if (!list) return nullptr;
  // The short form is read first because its flags tell whether the element is long. A tag is read
  // from the long form alone; a short element counts as untagged.
  ot::Rec head = table_rec(element, E::size);
  bool is_long = head.get(E::flags) & E::LONG;
  ot::Rec e = is_long ? table_rec(element, E::display_long) : head;
  uint32_t value = e.get(E::value);
  std::string name = referenced_field(value);
  std::string text = literal_key(value, kLiteralMax);
  unsigned tag = is_long ? e.get(E::tag) : 0;
  return find_custom_node(list, ck_display, name.c_str(), text.c_str(), tag,
                          literal_coord(e.get(E::row)), literal_coord(e.get(E::column)));
}

custom_node *find_custom_accept(custom_list *list, uint32_t op) {
  namespace A = rc::accept_record;
  if (!list) return nullptr;
  ot::Rec r = table_rec(op, 12);
  // The stored length may differ from A::size: a longer record is cut to it, one below A::min_size
  // yields no node.
  uint32_t stored = std::min<uint32_t>(r.get(rc::op_accept::length), A::size);
  if (stored < A::min_size) return nullptr;
  // Zeroed so that members beyond the stored length read as 0, which the lookup takes as no tag,
  // subscript or place.
  unsigned char a[A::size] = {};
  std::memcpy(a, table_rec(r.get(rc::op_accept::record), stored).bytes(), stored);
  return find_custom_accept_record(list, a);
}

custom_node *find_custom_accept_record(custom_list *list, const unsigned char *a) {
  namespace A = rc::accept_record;
  if (!list) return nullptr;
  std::string name = custom_field_name(ot::get_raw(a, A::field), ot::get_raw(a, A::subscript));
  unsigned tag = ot::get_raw(a, A::tag);
  int row = literal_coord(ot::get_raw(a, A::row)), column = literal_coord(ot::get_raw(a, A::column));
  // No literal text is passed, as an accept is known by its field, tag and place.
  if (custom_node *n = find_custom_node(list, ck_accept, name.c_str(), nullptr, tag, row, column))
    return n;
  if (ot::get_raw(a, A::entry_flags) & A::READ_ONLY)
    return find_custom_node(list, ck_display, name.c_str(), nullptr, tag, row, column);
  return nullptr;
}

void custom_option_keys(uint32_t op, std::string *name, std::string *text) {
  namespace O = rc::option_record;
  // The operation holds the offset of its option record, hence two reads. Both name and text must
  // point to strings, as they are assigned without a test.
  ot::Rec r = table_rec(table_rec(op, 12).get(rc::op_option::record), O::size);
  uint32_t title = r.get(O::title);
  *name = referenced_field(title);
  *text = literal_key(title, kOptionTextMax);
}

custom_node *find_custom_option(custom_list *list, uint32_t op) {
  namespace O = rc::option_record;
  if (!list) return nullptr;
  ot::Rec r = table_rec(table_rec(op, 12).get(rc::op_option::record), O::size);
  std::string name, text;
  custom_option_keys(op, &name, &text);
  // Tag 0 skips the search by tag, leaving name, text and place in that order.
  return find_custom_node(list, ck_option, name.c_str(), text.c_str(), 0,
                          literal_coord(r.get(O::row)), literal_coord(r.get(O::column)));
}

custom_node *find_custom_message_of(custom_list *list, uint32_t chain) {
  if (!list) return nullptr;
  // A chain that is not a single literal gives "", for which find_custom_message returns null.
  std::string text = literal_key(chain, kLiteralMax);
  return find_custom_message(list, text.c_str());
}

}  // namespace kor
