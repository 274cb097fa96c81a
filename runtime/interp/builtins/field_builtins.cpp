// Field information: size_of, occurrence, smallest_increment, max_value
// and min_value, and sum_array, each taking a field reference (a
// field_desc, or a query's select-field entry naming one), read through
// get_fld_info.
#include <cstring>

#include "runtime/base/install/regional.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/builtins/field_operand.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/fatal_reports.h"

namespace kor::builtin {

namespace {

namespace ot = optab;

// A select-field entry: the field_desc at bytes 5-7, its flags at 23-24.
constexpr uint32_t kSelectFieldBit = 0x800000;
constexpr ot::Field kSelectField{5, 3};
constexpr ot::Field kSelectFlags{23, 2};
constexpr uint32_t kSelectEntrySize = 25;
constexpr uint32_t kHostField = 0x0400;

// The interpreter's loader: the field behind the reference in argument
// position; with the select flag its address is wanted too, and a column
// of a query would be read from the query's row.
void load_program_field(const BuiltinCall& c, int position, bool select) {
  uint32_t ref = dbl_to_ulong(num(c, position));
  uint32_t desc = ref;
  bool column = false;
  if (ref & kSelectFieldBit) {
    ot::Rec e = current_program()->table.rec(ref & ~kSelectFieldBit, kSelectEntrySize);
    desc = e.get(kSelectField);
    column = (e.get(kSelectFlags) & kHostField) == 0;
  }
  FieldInfo info = field_info(desc);
  FieldOperand& f = current_field_operand();
  f = FieldOperand{info.type, info.elem_size, info.letter, info.occurs, nullptr};
  if (!select) return;
  // Columns of a query are read from the query last read; none is.
  if (column) misc_error("Internal error 1 in get_fld_info");
  f.address = field_element(info, 0, 0, 0);
}

FieldOperand operand;
FieldOperandLoader loader = load_program_field;

const FieldOperand& get_fld_info(const BuiltinCall& c, int position, bool select) {
  loader(c, position, select);
  return operand;
}

void do_size_of(BuiltinCall& c) { set_number(c, get_fld_info(c, 0, false).elem_size, 0x4080); }
void do_occurrence(BuiltinCall& c) { set_number(c, get_fld_info(c, 0, false).occurs, 0x4080); }

void do_field_unit(BuiltinCall& c) {
  const FieldOperand& f = get_fld_info(c, 0, false);
  if (!tw_numeric(f.type)) return set_number(c, 0, 0x4020);
  int d = tw_decimals(f.type);
  set_number(c, d ? 1 / power_of_ten(d) : 1, static_cast<type_word>(0x4020 | d));
}

// 10^n - 1 for any count of digits.
double all_nines(int n) { return n > 0 ? power_of_ten(n) - 1 : 0; }

void field_limit(BuiltinCall& c, bool smallest) {
  const FieldOperand& f = get_fld_info(c, 0, false);
  if (!tw_numeric(f.type)) {
    int n = tw_alpha_len(f.type);
    if (n > kTmpAreaSize) n = kTmpAreaSize;
    unsigned char *out = set_new_text(c, n);
    std::memset(out, smallest ? 0 : static_cast<unsigned char>(regional().fill_char), n);
    return;
  }
  int d = tw_decimals(f.type);
  double v = 0;
  if (smallest) {
    v = tw_signed(f.type) ? -all_nines(tw_digits(f.type)) : 0;
  } else if (f.letter == TL_DATE) {
    v = 65535;
  } else if (f.letter == TL_TIME) {
    v = 86399;
  } else if (f.letter == TL_DATETIME || f.letter == TL_LOCALTIME) {
    v = 4294080000.0;
  } else {
    v = all_nines(tw_digits(f.type));
  }
  if (d > 0) v /= power_of_ten(d);
  set_number(c, v, f.type);
}

void do_max_value(BuiltinCall& c) { field_limit(c, false); }
void do_min_value(BuiltinCall& c) { field_limit(c, true); }

// sum_array (field, from, to): elements from .. to added as the stack
// adds, read in storage format.
void do_sum_occurs(BuiltinCall& c) {
  int32_t from = lng(c, 1), to = lng(c, 2);
  if (to < 1) to = -1;
  if (from < 1) from = 1;
  FieldOperand f = get_fld_info(c, 0, true);
  if (to > f.occurs) to = f.occurs;
  set_number(c, 0, f.type, f.letter);
  EvalStack& s = eval_stack();
  s.top = static_cast<int>(c.arg - s.items);
  for (int32_t k = from; k <= to; ++k) {
    push_fld(f.address + size_t(k - 1) * f.elem_size, f.type, f.letter);
    op_add();
  }
}

}  // namespace

const BuiltinHandlerRow kFieldBuiltins[] = {
    {38, do_max_value}, {49, do_min_value}, {62, do_occurrence},
    {79, do_size_of},   {89, do_sum_occurs}, {104, do_field_unit},
};
const int kFieldBuiltinCount = sizeof kFieldBuiltins / sizeof kFieldBuiltins[0];

}  // namespace kor::builtin

namespace kor {

FieldOperand& current_field_operand() { return builtin::operand; }

FieldOperandLoader set_field_operand_loader(FieldOperandLoader l) {
  FieldOperandLoader was = builtin::loader;
  builtin::loader = l ? l : builtin::load_program_field;
  return was;
}

}  // namespace kor
