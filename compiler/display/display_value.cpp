// The value of a displayed, printed or message item: its expression, its
// type (the field's own, a computed numeric type, or none for alpha), the
// pictures PICTURE gives and the ones BLANK-WHEN-ZERO makes.
#include <algorithm>

#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/hooks.h"
#include "runtime/base/edit/picture.h"
#include "runtime/optab/op_layout.h"

namespace kor {

// Compiles the value of an item into a chain of ops and works out the type and pictures that go
// with it. compile_item_value runs the expression compiler inside an emit level of its own and
// fills an ItemValue; item_picture tests a picture against that value's alpha flag, so the value
// has to be compiled first. blank_zero_picture needs just a type word. compile_text_chain and
// text_literal_chain give text chains, one from an expression in the source, the other from a
// string already in hand. Chains are passed on as the offset of their first op, with 0 meaning no
// chain.
std::function<int(const unsigned char *element)> display_to_accept;

namespace {

namespace L = optab;
namespace R = oprec;

// Bound on the integer and decimal digits of a computed type taken together.
constexpr int kNumericDigitsMax = 18;
// Base bits of a computed type; the integer digits are or-ed in from bit 5 up and the decimals
// below them, so neither count may exceed 31.
constexpr type_word kComputedSigned = 0x4400;

bool is_date_or_time(char letter) {
  return letter == TL_DATE || letter == TL_TIME || letter == TL_DATETIME || letter == TL_LOCALTIME;
}

int opcode_of(std::uint32_t op) { return static_cast<int>(L::get_raw(op_at(op), L::op::opcode)); }

}  // namespace

// Allows one integer digit more than asked for, and lets decimals win when the total would pass
// 18. With 5 and 2 this gives 6 integer digits and 0x44C2; with 17 and 4 the integer part is cut
// to 14. Decimals must be clamped first, since the upper bound of the second clamp would otherwise
// be able to drop below its lower bound.
type_word computed_numeric_type(int int_digits, int decimals) {
  decimals = std::clamp(decimals, 0, kNumericDigitsMax);
  int digits = std::clamp(int_digits + 1, 0, kNumericDigitsMax - decimals);
  return static_cast<type_word>(kComputedSigned | (digits << 5) | decimals);
}

// Fills v only after the expression has compiled; on failure v keeps its old contents and the
// result is that of skip_statement.
int compile_item_value(ItemValue& v, char text_kind) {
  push_level();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  // The level has to be copied before pop_level, because its first and last ops are needed below.
  EmitLevel level = cur_level();
  ExprType t = expr_type;
  pop_level();
  // An expression that emitted nothing counts as a failure even when rc is 0.
  if (rc != 0 || level.first == 0) return skip_statement();
  v = ItemValue();
  v.chain = level.first;
  v.alpha = t.width > 0;
  v.letter = t.letter;
  // Text width and numeric digits together mean mixed operands. The error is counted, but the
  // function carries on and still returns 0.
  if (v.alpha && t.digits > 0) error_num(23);
  int decimals = is_date_or_time(t.letter) ? 0 : t.decimals;
  bool alone = level.first == level.last;
  // A field standing alone keeps its declared type and letter, replacing the letter taken from the
  // expression. As soon as another op joins it, the computed type below is used for a numeric
  // value.
  if (alone && opcode_of(level.first) == L::op::FIELD) {
    v.field = L::get_raw(op_at(level.first), R::op_field_ref::field);
    v.type = field_type(v.field);
    v.letter = field_letter(v.field);
    if (text_kind == 'P') load_field_doc(v.field);
  } else if (v.alpha) {
    // Just a lone literal is turned into a text op; a longer alpha expression keeps its ops, and
    // its type stays as ItemValue() set it.
    if (alone && opcode_of(level.first) == L::op::LITERAL) make_text_op(op_at(level.first), text_kind);
  } else {
    v.type = computed_numeric_type(t.digits, decimals);
  }
  return 0;
}

// A signed type with 3 integer digits and 2 decimals gives ---z.zz when blank_all is set and
// ---9t99 when not; unsigned, it gives zzz.zz and zz9t99. At least one integer digit is assumed,
// which also keeps digits - 1 from going negative before the cast to size_t.
std::string blank_zero_picture(type_word t, bool blank_all) {
  int digits = std::max(tw_int_digits(t), 1);
  std::string pic;
  if (tw_signed(t)) pic += '-';
  pic.append(static_cast<std::size_t>(digits - 1), tw_signed(t) ? '-' : 'z');
  pic += blank_all ? 'z' : '9';
  if (int d = tw_decimals(t)) {
    pic += blank_all ? '.' : 't';
    pic.append(static_cast<std::size_t>(d), blank_all ? 'z' : '9');
  }
  return pic;
}

// Writes type, width and debit only when it has a literal picture that suits the value; after an
// error or for an expression picture they keep what the caller put there. debit may be null.
int item_picture(const ItemValue& v, unsigned char *picture_operand, type_word *type, int *width,
                 bool *debit) {
  std::string text;
  type_word pt = 0;
  int r = parse_picture(picture_operand, &pt, false, &text);
  if (r < 0) return -1;
  if (r == 2) return 0;  // given as an expression: stored by the picture compiler
  bool numeric = tw_numeric(pt);
  // Equality is the mismatch here: a numeric picture on an alpha value, or a text picture on a
  // numeric one.
  if (numeric == v.alpha) {
    error_num(46);
    return -1;
  }
  *type = pt;
  Picture pic;
  scan_picture(text, pic);
  *width = numeric ? pic.width : display_width(pt, TL_ALPHA);
  if (debit) *debit = numeric && pic.debit;
  // The operand is overwritten with the offset of the saved text for a numeric picture; for a text
  // picture it stays as parse_picture left it.
  if (numeric) L::put(picture_operand, L::Field{0, 3}, op_offset(op_savetext(text)));
  return 0;
}

}  // namespace kor

namespace kor {

// Returns 0 both when the expression fails and when it is not alpha, and reports numeric_error in
// the second case. The caller's expr_type is saved and put back, so this can run while another
// expression's type is still needed.
std::uint32_t compile_text_chain(char text_kind, int numeric_error) {
  ExprType saved = expr_type;
  push_level();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  EmitLevel level = cur_level();
  // Must be read before expr_type is restored on the next line, or it would describe the caller's
  // expression.
  bool alpha = expr_type.width > 0;
  expr_type = saved;
  pop_level();
  if (rc != 0 || level.first == 0) return 0;
  if (!alpha) {
    error_num(numeric_error);
    return 0;
  }
  // A text_kind of 0 leaves even a lone literal as it is.
  unsigned char *first = op_at(level.first);
  if (text_kind && level.first == level.last &&
      L::get_raw(first, L::op::opcode) == static_cast<std::uint32_t>(L::op::LITERAL))
    make_text_op(first, text_kind);
  return level.first;
}

// The level pushed here keeps the new op apart from the chain being built by the caller. The op
// gets the saved text's offset as value and its length as type before make_text_op converts it,
// the same treatment a lone literal from the source receives.
std::uint32_t text_literal_chain(const std::string& text, char text_kind) {
  push_level();
  add_op(L::op::LITERAL);
  unsigned char *op = emit.last_op;
  L::put(op, L::op_literal::value, op_offset(op_savetext(text)));
  L::put(op, L::op_literal::type, static_cast<std::uint32_t>(text.size()));
  make_text_op(op, text_kind);
  std::uint32_t chain = cur_level().first;
  pop_level();
  return chain;
}

}  // namespace kor
