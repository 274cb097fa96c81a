// ACCEPT: op 25 and its accept_record, built in a buffer while the
// clauses and the field's dictionary validations are compiled, then
// completed and stored.  A DISPLAY of a selected field in a DATA-GRID
// screen becomes a display-only ACCEPT here too.
#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/assign/assign.h"
#include "compiler/database/database.h"
#include "compiler/dispatch/compile.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace A = oprec::accept_record;
namespace E = oprec::display_element;
namespace F = optab::field;

constexpr std::uint32_t kLineOverflow = 134;

// The record joins the chain of records under construction for as long
// as it is built, also when the file is abandoned in the middle of it.
class Building {
 public:
  explicit Building(AcceptBuild& b) : b_(b) {
    b.outer = accept_building;
    accept_building = &b;
  }
  ~Building() { accept_building = b_.outer; }
  Building(const Building&) = delete;
  Building& operator=(const Building&) = delete;

 private:
  AcceptBuild& b_;
};

std::uint32_t field_flags(std::uint32_t field) { return L::get_raw(op_at(field), F::flags); }

// op 19 when the chain is empty, the header and op 25; the entry heads
// the list unless the body has a CONFIRM.
void start_entry(AcceptBuild& b) {
  add_op(R::ACCEPT_HEADER);
  put_stmt_header(VERB_ACCEPT);
  add_op(R::ACCEPT);
  b.op = last_op();
  b.put(A::previous, flow_state.accept_chain);
}

void set_field(AcceptBuild& b, std::uint32_t field, std::uint32_t object) {
  b.field = field;
  b.object = object;
  b.alpha = field_is_alpha(field);
  b.put(A::field, field);
  if (object) b.put(A::object, object);
}

void case_and_fill(AcceptBuild& b) {
  std::uint32_t ff = field_flags(b.field);
  std::uint32_t flags = b.get(A::entry_flags);
  if (!(flags & (A::UPPER_CASE | A::LOWER_CASE))) {
    if (ff & 1) b.set_flags(A::entry_flags, A::UPPER_CASE);
    else if (ff & 2) b.set_flags(A::entry_flags, A::LOWER_CASE);
  }
  if (!b.get(A::fill) && (ff & 4)) {
    b.put(A::fill, ' ');
    b.set_flags(A::entry_flags, A::FILL_LEADING);
  }
}

void place(AcceptBuild& b) {
  std::uint32_t row = b.get(A::row), column = b.get(A::column);
  bool grid_body = data_grid() && compile_state.section != 0;
  if (row && column) {
    if (!(column & L::operand_expr_bit) && column + b.get(A::width) >= kLineOverflow && !grid_body)
      warning_num(38);
    return;
  }
  if (b.get(A::entry_flags) & A::SUPPRESS) {
    b.put(A::row, 1);
    b.put(A::column, 1);
    return;
  }
  error_num(65);
}

// Whether the key field is the accepted field: through the same object,
// or without an object prefix on an object that shares its fields.
bool is_accepted_field(const AcceptBuild& b, std::uint32_t key_field) {
  if (key_field != b.field) return false;
  if (b.object) return b.object == b.access.object;
  return !(L::get_raw(op_at(b.access.object), L::object::flags) & L::object::no_joins);
}

// LOOK-UP without KEY IS.  A key on the accepted field, or on several
// fields, is filled from the record with the entered value in its place;
// a one-field key on another field takes the entered value as its key.
void look_up_key(AcceptBuild& b) {
  if (!b.look_up || b.look_up_key) return;
  std::uint32_t key = access_key(b.access);
  if (!key) {
    error_num(49);
    return;
  }
  std::size_t count = 0;
  bool holds = false;
  std::uint32_t only = 0;
  for (std::uint32_t e = rec_get(key, L::key::fields); e; e = rec_get(e, L::key_field::next)) {
    only = rec_get(e, L::key_field::field);
    holds = holds || is_accepted_field(b, only);
    count++;
  }
  if (count > 1 || holds) {
    if (!holds) warning_str("ACCEPTed field not in index for LOOKUP", field_name(b.field));
    return;
  }
  if (!only || tw_numeric(field_type(only)) != tw_numeric(field_type(b.field))) {
    error_num(49);
    return;
  }
  push_level();
  emit_field_ref(b.object, b.field, b.get(A::subscript));
  std::uint32_t chain = cur_level().first;
  pop_level();
  add_key_value(b.access, chain);
}

void dictionary_title(AcceptBuild& b) {
  if (!data_grid() || compile_state.section == 0 || b.get(A::title) || b.no_title) return;
  if (!field_documentation || L::get_raw(op_at(b.field), F::origin) > 2) return;
  std::string title = field_documentation(b.field, 4);
  if (!title.empty()) b.put(A::title, text_literal_chain(title, 'D'));
}

}  // namespace

void end_accept(AcceptBuild& b) {
  case_and_fill(b);
  if (b.blank_zero || b.blank_decimals) {
    std::string pic = blank_zero_picture(static_cast<type_word>(b.get(A::type)), b.blank_zero);
    b.put(A::picture, op_offset(op_savetext(pic)));
  }
  place(b);
  look_up_key(b);
  if (b.get(A::time_out) && !L::get_raw(op_at(b.op), R::op_accept::on_error))
    error_str("TIMEOUT requires ON ERROR", "");
  dictionary_title(b);
  std::uint32_t flags = b.get(A::entry_flags);
  if (b.get(A::when) && b.get(A::title) && !(flags & (A::NO_CLEAR | A::SHOW_VALUE)) &&
      !review_or_grid())
    warning_str("TITLEs are not conditional", field_name(b.field));
  load_field_doc(b.field);
  unsigned char *stored = op_store(b.rec, b.length);
  unsigned char *op = op_at(b.op);
  L::put(op, R::op_accept::record, op_offset(stored));
  L::put(op, R::op_accept::length, static_cast<std::uint32_t>(b.length));
}

namespace {

int compile_accept() {
  database_marks.arrow_handler = false;
  AcceptBuild b;
  start_entry(b);
  std::uint32_t before = flow_state.accept_chain;
  if (unit_has_confirm()) error_num(36);
  else flow_state.accept_chain = b.op;
  if (get_token() != TOK_NAME) {
    error_num(13);
    flow_state.accept_chain = before;
    return skip_statement();
  }
  Building building(b);
  EntryField ef;
  if (!read_entry_field(ef)) {
    // An entry without a record is no entry anyone can go back to.
    flow_state.accept_chain = before;
    return -1;
  }
  set_field(b, ef.field, ef.object);
  b.put(A::subscript, ef.subscript);
  type_word t = field_type(ef.field);
  b.put(A::type, t);
  b.put(A::width, static_cast<std::uint32_t>(display_width(t, field_letter(ef.field))));
  if (accept_state.nest_depth > 0) b.set_flags(A::entry_flags, A::NESTED);
  if (compile_state.section != 0) b.set_flags(A::entry_flags, A::DETAIL);
  if (in_screen() && compile_state.section != 1) b.set_flags(A::display_flags, A::BACKGROUND);
  int rc = accept_clauses(b, false);
  compile_validations(b);
  end_accept(b);
  return rc;
}

const StatementRegistrar accept_row("accept", compile_accept);

}  // namespace

// The DISPLAY element of a DATA-GRID screen as a display-only entry: 0
// when it was made, -1 to leave the element to DISPLAY.
int display_as_accept(const unsigned char *e) {
  if (accept_state.nest_depth > 0 || compile_state.section == 0) return -1;
  if (!compile_state.current_unit || !L::get_raw(op_at(compile_state.current_unit), L::proc::select))
    return -1;
  std::uint32_t flags = L::get_raw(e, E::flags);
  if (!(flags & E::IN_BODY) || (flags & (E::PROMPT | E::DIM))) return -1;
  if ((flags & E::LONG) && L::get_raw(e, E::scale)) return -1;
  if (unit_has_confirm()) return -1;
  std::uint32_t value = L::get_raw(e, E::value);
  if (!value || L::get_raw(op_at(value), L::op::next) ||
      L::get_raw(op_at(value), L::op::opcode) != static_cast<std::uint32_t>(L::op::FIELD))
    return -1;
  const unsigned char *ref = op_at(value);
  if (L::get_raw(ref, R::op_field_ref::subscript)) return -1;
  std::uint32_t field = L::get_raw(ref, R::op_field_ref::field);
  std::uint32_t object = L::get_raw(ref, R::op_field_ref::object);
  if (!query_has_field || !query_has_field(field, object)) return -1;

  AcceptBuild b;
  b.grid = true;
  start_entry(b);
  flow_state.accept_chain = b.op;
  Building building(b);
  set_field(b, field, object);
  b.put(A::type, L::get_raw(e, E::type));
  std::uint32_t width = L::get_raw(e, E::width);
  b.put(A::width, width ? width : 256);
  b.put(A::entry_flags, A::READ_ONLY | A::DETAIL | A::DISPLAY_ONLY);
  // The mask keeps RIGHT-COORDINATE's bit 0x02 out: in a grid it shows as
  // RIGHT.
  b.put(A::display_flags, flags & 0x096C);
  b.put(A::row, L::get_raw(e, E::row));
  b.put(A::column, L::get_raw(e, E::column));
  if (flags & E::LONG) {
    b.put(A::foreground, L::get_raw(e, E::foreground));
    b.put(A::background, L::get_raw(e, E::background));
    if (std::uint32_t title = L::get_raw(e, E::title)) b.put(A::title, title);
    if (L::get_raw(e, E::title_column)) {
      b.put(A::title_row, L::get_raw(e, E::title_row));
      b.put(A::title_column, L::get_raw(e, E::title_column));
    }
  }
  compile_validations(b);
  end_accept(b);
  return 0;
}

}  // namespace kor
