// convert_fields: numbers to numbers and texts to texts through the
// evaluation stack (which converts storage formats and pads or cuts
// texts); a number into a text field as its digits with the source's
// decimals; a text into a number field as the number it reads as, else 0.
#include "tools/data_utilities/copy_convert.h"

#include <cstring>
#include <string>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/base/values/type_word.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/layout.h"
#include "tools/data_utilities/copy_definitions.h"

namespace kor::datautil {

namespace {

namespace ot = optab;
namespace F = optab::field;
namespace RF = optab::record_field;

// Digits of a number written as text, shared between the places before and after the decimal
// point.
constexpr int max_digits = 18;
constexpr size_t text_max = 4096;

struct FieldView {
  unsigned char *storage;
  uint32_t occurs, size;
  type_word type;
  char letter;
};

// A field whose elements do not all lie inside the data area gets no storage and occurs 0, so the
// loops over its elements do nothing. With 100 bytes of data, 3 elements of 4 bytes at offset 90
// would end at 102 and are left out. The sum is taken in 64 bits so that it can't wrap.
FieldView view_of(const ot::Table& t, std::vector<unsigned char>& data, uint32_t field) {
  ot::Rec f = t.rec(field, F::size);
  FieldView v{nullptr, f.get(F::occurs), f.get(F::elem_size), type_word(f.get(F::type)),
              char(f.get(F::letter))};
  uint64_t at = f.get(F::storage);
  if (at + uint64_t(v.occurs) * v.size <= data.size()) v.storage = data.data() + at;
  else v.occurs = 0;
  return v;
}

// A number as a text with the source's decimals, leading blanks gone.
std::string number_text(const unsigned char *p, const FieldView& from) {
  double v = 0;
  fld_to_dbl(p, from.type, &v);
  int dec = tw_decimals(from.type);
  // The places before the decimal point go in from bit 5 up, the decimals in the lowest bits. For
  // 2 decimals that is 16 << 5 = 0x200, which makes the word 0x4602.
  type_word tw = type_word(0x4400 | ((max_digits - dec) << 5) | dec);
  char buf[64];
  size_t n = edit_value(buf, sizeof buf, &v, tw, 'N', 0);
  size_t lead = 0;
  while (lead < n && buf[lead] == ' ') lead++;
  return std::string(buf + lead, n - lead);
}

void move_element(const unsigned char *src, const FieldView& from, unsigned char *dst,
                  const FieldView& to) {
  bool src_num = tw_numeric(from.type), dst_num = tw_numeric(to.type);
  // Fields of the same kind need only the push here; the pop at the end converts to the
  // destination's type.
  if (src_num == dst_num) {
    push_fld(src, from.type, from.letter);
  } else if (src_num) {
    std::string t = number_text(src, from);
    push_tmp(t.c_str(), type_word(t.size()));
    pop_fld(dst, to.type, to.letter);
    return;
  } else {
    static char buf[text_max + 1];
    size_t n = edit_fld(buf, sizeof buf, src, from.type, from.letter);
    double v = 0;
    type_word tw;
    // Text that does not read as a number counts as 0, whatever the parse left in v.
    if (parse_number(std::string_view(buf, n), &v, &tw) != 0) v = 0;
    push_number(v);
  }
  pop_fld(dst, to.type, to.letter);
}

}  // namespace

// Needs the links as match_fields left them: next_owner of a destination link leads to the source
// field's link, and 0 means not joined.
void convert_fields() {
  ProgFrame *p = current_program();
  const ot::Table& t = p->table;
  CopyTable& ct = copy_table();
  bool any_flat = flat_side(0) || flat_side(1);
  ot::Rec dest = t.rec(ct.object[1], ot::object::size);
  t.walk(dest.get(ot::object::record), RF::size, RF::next_field, [&](const ot::Rec& link) {
    uint32_t df = link.get(RF::field);
    if (!df) return;
    FieldView to = view_of(t, p->data, df);
    uint32_t joined = link.get(RF::next_owner);
    if (!joined) {
      // Unjoined number fields, and all unjoined fields when either side is flat, keep what the
      // buffer holds.
      if (any_flat || tw_numeric(to.type)) return;
      for (uint32_t i = 0; i < to.occurs; ++i) {
        push_tmp(" ", 1);
        pop_fld(to.storage + size_t(i) * to.size, to.type, to.letter);
      }
      return;
    }
    // The joined offset is that of a link, not of a field, so the field is looked up through it.
    FieldView from = view_of(t, p->data, t.rec(joined, RF::size).get(RF::field));
    // A side made by flat_side_definition shares the other side's record buffer, so the value is
    // already in place.
    if (from.storage == to.storage) return;
    // With 5 source elements and 3 in the destination, 3 are moved; in the opposite case the last
    // 2 destination elements stay as they are.
    uint32_t n = from.occurs < to.occurs ? from.occurs : to.occurs;
    for (uint32_t i = 0; i < n; ++i)
      move_element(from.storage + size_t(i) * from.size, from, to.storage + size_t(i) * to.size, to);
  });
  stack_clear();
}

}  // namespace kor::datautil
