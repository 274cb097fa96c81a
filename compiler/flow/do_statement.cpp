// DO [NEXT | LOCAL] unit {clause}: call a SCREEN, MENU or PROCEDURE with
// screen modes, an initial mode, PARAMETERS and RETURNING lists.  The
// called unit may be defined later: what a DO learns of it (the shape of
// its lists, the modes passed) is kept in its proc_record and checked
// against the definition.
#include <vector>

#include "compiler/assign/assign.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/flow_layout.h"
#include "compiler/lexer/lexer.h"
#include "compiler/units/modes.h"
#include "compiler/output/ops_area.h"
#include "compiler/fields/params.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace P = optab::proc;
namespace D = oprec::op_do;
namespace DF = oprec::do_flag;

// Operation-mask bits of SAME.
constexpr std::uint32_t kSameMask = 0x0700;

struct DoStatement {
  std::uint16_t flags = 0;
  std::uint32_t proc = 0;
  bool existed = false;
  std::vector<std::uint32_t> modes;  // mode_records in source order
  std::uint32_t initial_mode = 0;    // its mode_list_entry
  bool has_params = false, has_rets = false;
  std::uint32_t args = 0, last_arg = 0;
  std::uint32_t rets = 0, last_ret = 0;
};

void add_mode(DoStatement& d, std::uint32_t mode) {
  for (std::uint32_t m : d.modes)
    if (m == mode) return;
  d.modes.push_back(mode);
}

void add_modes(DoStatement& d, std::initializer_list<const char *> names) {
  for (const char *n : names) add_mode(d, get_mode(n));
}

std::uint32_t mode_entry(std::uint32_t mode) {
  std::uint32_t e = op_offset(op_alloc(L::mode_list::size));
  rec_put(e, L::mode_list::mode, mode);
  return e;
}

// Append an entry to a list kept in source order.
void append(std::uint32_t& head, std::uint32_t& last, std::uint32_t entry) {
  if (last)
    rec_put(last, L::expr_list::next, entry);
  else
    head = entry;
  last = entry;
}

// Whether the token ends an argument list: a statement word, or a clause
// word that is no built-in function name.
bool ends_list(std::uint32_t c) {
  if (c == TOK_EOF || is_statement(c)) return true;
  return (c & lex_masks.clause) && !(c & lex_masks.function);
}

bool is_arith(std::uint32_t c) {
  return c == VERB_OP_ADD || c == VERB_OP_SUB || c == VERB_OP_MUL || c == VERB_OP_DIV ||
         c == VERB_OP_MOD;
}

// An array field named without subscript as a whole argument: its chain
// (one field reference), 0 when the argument is something else.  The
// token after the name is held.
std::uint32_t whole_array_argument(const std::string& name, int *occurs, bool *numeric,
                                   bool *error) {
  std::uint32_t object = 0;
  std::uint32_t field = is_field(name) ? find_field(name, &object) : 0;
  std::uint32_t next = get_token();
  hold_token();
  if (!field || field_occurs(field) <= 1 || next == VERB_OP_LBRACKET) return 0;
  if (is_arith(next)) {
    error_num(141);
    skip_to_clause();
    *error = true;
    return 0;
  }
  push_level();
  emit_field_ref(object, field, 0);
  std::uint32_t chain = cur_level().first;
  pop_level();
  *occurs = field_occurs(field);
  *numeric = tw_numeric(field_type(field));
  return chain;
}

// PARAMETERS [ARE] expression ...: 0, or -1 after an error that skipped
// the statement.
int parse_arguments(DoStatement& d) {
  take_word(VERB_ARE);
  DoArguments match = begin_do_arguments(d.proc, UnitFieldKind::parameters, d.existed);
  for (;;) {
    std::uint32_t c = get_token();
    if (ends_list(c)) break;
    int occurs = 1;
    bool numeric = true, error = false;
    std::uint32_t chain = 0;
    if (c == TOK_NAME) {
      std::string name = token.text;
      chain = whole_array_argument(name, &occurs, &numeric, &error);
      if (error) continue;
      if (!chain) {
        push_level();
        if (compile_expr_from(name) == 0 && end_expr() == 0) chain = cur_level().first;
        else error = true;
        pop_level();
        numeric = expr_type.width == 0;
      }
    } else {
      hold_token();
      chain = expression_chain();
      error = chain == 0;
      numeric = expr_type.width == 0;
    }
    if (error) {
      error_num(51);
      skip_to_clause();
      continue;
    }
    std::uint32_t e = op_offset(op_alloc(R::arg_entry::size));
    rec_put(e, R::arg_entry::expr, chain);
    append(d.args, d.last_arg, e);
    if (do_argument(match, numeric, occurs)) return -1;
  }
  hold_token();
  end_do_arguments(match);
  return 0;
}

// RETURNING [ARE] field ...: 0, or -1 after an error that skipped the
// statement.
int parse_results(DoStatement& d) {
  take_word(VERB_ARE);
  DoArguments match = begin_do_arguments(d.proc, UnitFieldKind::returning, d.existed);
  for (;;) {
    std::uint32_t c = get_token();
    if (ends_list(c)) break;
    std::uint32_t field = 0, e = 0;
    bool all = false;
    if (return_field_entry(c, field, e, all)) return -1;
    append(d.rets, d.last_ret, e);
    if (do_argument(match, tw_numeric(field_type(field)), all ? field_occurs(field) : 1)) return -1;
  }
  hold_token();
  end_do_arguments(match);
  return 0;
}

// The clauses up to the next statement word: 0, or -1 after an error
// that skipped the statement.
int parse_clauses(DoStatement& d) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c == VERB_PARAMETERS || c == VERB_RETURNING) {
      bool& seen = c == VERB_PARAMETERS ? d.has_params : d.has_rets;
      if (seen) {
        error_num(41);
        return skip_statement();
      }
      seen = true;
      if ((c == VERB_PARAMETERS ? parse_arguments(d) : parse_results(d))) return -1;
      continue;
    }
    if (d.initial_mode) {  // only PARAMETERS and RETURNING may follow it
      error_num(c == VERB_INITIAL_MODE ? 41 : 0);
      return skip_statement();
    }
    switch (c) {
      case VERB_INITIAL_MODE:
        take_word(VERB_IS);
        get_token();
        d.initial_mode = mode_entry(get_mode(token.text));
        break;
      case VERB_SEARCH: add_modes(d, {"find", "next", "prev", "next-scr", "prev-scr"}); break;
      case VERB_PREV: add_modes(d, {"prev"}); break;
      case VERB_SHOW:
        d.flags |= DF::SHOW;
        add_modes(d, {"~-show"});
        break;
      case VERB_SUB_SCREEN: d.flags |= D::SUB_SCREEN; break;
      case VERB_ONCE: d.flags |= DF::ONCE; break;
      case VERB_SAME:
        d.flags |= DF::SAME;
        compile_state.op_mask |= kSameMask;
        break;
      default: add_mode(d, get_mode(token.text)); break;
    }
  }
}

// The next library-routine number for a unit called by DO NEXT.
void number_library_routine(std::uint32_t proc) {
  if (rec_get(proc, P::lib_routine)) return;
  std::uint32_t n = L::get_raw(op_start(), L::header::lib_slot_count) + 1;
  L::put(op_start(), L::header::lib_slot_count, n);
  rec_put(proc, P::lib_routine, n);
}

// The checks at the statement word.
void final_checks(DoStatement& d) {
  if (!d.has_params && rec_get(d.proc, P::params)) error_num(110);
  if (d.modes.size() > 1) d.flags &= static_cast<std::uint16_t>(~DF::SHOW);
  if (rec_get(d.proc, P::lib_routine) && !(d.flags & DF::LOCAL) && (!d.modes.empty() || d.initial_mode))
    warning_str("Cannot pass screen modes to shared library routines", "");
}

void emit_do(const DoStatement& d) {
  put_stmt_header(VERB_DO);
  bool with_lists = d.has_params || d.has_rets;
  add_op(with_lists ? R::DO_PARAMS : R::DO);
  std::uint32_t op = last_op();
  rec_put(op, D::proc, d.proc);
  rec_put(op, D::flags, d.flags);
  std::uint32_t head = 0, last = 0;
  for (std::uint32_t m : d.modes) append(head, last, mode_entry(m));
  rec_put(op, D::modes, head);
  rec_put(op, D::initial_mode, d.initial_mode);
  if (with_lists) {
    rec_put(op, D::args, d.args);
    rec_put(op, D::rets, d.rets);
  }
}

// The operations the DO's modes perform reach the called unit's primary
// object, or wait in the unit for its definition.
void pass_operation_mask(std::uint32_t proc) {
  std::uint32_t mask = compile_state.op_mask;
  if (!mask) return;
  if (rec_get(proc, P::proc_flags) & P::kind_mask) {
    if (std::uint32_t object = rec_get(proc, P::primary))
      rec_put(object, L::object::flags, rec_get(object, L::object::flags) | mask);
  } else {
    rec_put(proc, P::review_flags, rec_get(proc, P::review_flags) | optab::review_flag::modes_passed);
  }
}

int compile_do() {
  DoStatement d;
  std::uint32_t c = get_token();
  if (c == VERB_NEXT || c == VERB_LOCAL) {
    d.flags = c == VERB_NEXT ? DF::NEXT : DF::LOCAL;
    c = get_token();
  }
  if (c != TOK_NAME) {
    error_num(12);
    return skip_statement();
  }
  std::string name = token.text;
  d.existed = proc_exists(name);
  d.proc = find_proc(name, false);
  if (d.flags & DF::NEXT) number_library_routine(d.proc);
  compile_state.op_mask = 0;
  if (parse_clauses(d)) return -1;
  final_checks(d);
  emit_do(d);
  pass_operation_mask(d.proc);
  return 0;
}

StatementRegistrar reg_do("do", compile_do);

}  // namespace

int return_field_entry(std::uint32_t c, std::uint32_t& field, std::uint32_t& entry, bool& all) {
  if (c != TOK_NAME) {
    error_num(13);
    return skip_statement();
  }
  field = find_field(token.text, nullptr);
  if (!field) return skip_statement();
  std::uint32_t subscript = 0;
  all = false;
  if (check_subscript(field_occurs(field), true, &subscript, &all)) return -1;
  entry = op_offset(op_alloc(R::ret_entry::size));
  rec_put(entry, R::ret_entry::field, field);
  rec_put(entry, R::ret_entry::subscript, subscript);
  return 0;
}

}  // namespace kor
