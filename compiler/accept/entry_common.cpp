// The pieces every field-entry statement is built from: the record
// buffer of an ACCEPT, the nested bodies, the value reader, the field
// reference and the questions about the screen being compiled.
#include <algorithm>

#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace L = optab;
namespace P = optab::proc;

AcceptState accept_state;
// Head of the ACCEPT records under construction, linked through outer. find_accept searches them
// for an operation whose record is not stored yet.
AcceptBuild *accept_building = nullptr;
// Starts empty, and calling an empty std::function throws, so it must be set or tested before use.
std::function<bool(std::uint32_t, std::uint32_t)> query_has_field;
std::function<std::vector<std::string>(std::uint32_t, int)> field_doc_lines;

void AcceptBuild::put(L::Field f, std::uint32_t v) {
  L::put(rec, f, v);
  // length is the furthest byte written, not a sum: a field at offset 8 of width 4 raises it to
  // 12, and a later write at offset 2 leaves it there. read_accept uses it to tell whether the
  // object field is present.
  length = std::max<std::size_t>(length, f.at + f.width);
}

std::uint32_t AcceptBuild::get(L::Field f) const { return L::get_raw(rec, f); }

std::uint32_t compile_entry_body(std::uint32_t open_word, std::uint32_t close_word,
                                 std::uint32_t inside_head, const char *missing) {
  accept_state.nest_depth++;
  std::uint32_t saved = flow_state.accept_chain;
  // Entry lookups inside the body start from the caller's head; the enclosing list is put back at
  // the end.
  flow_state.accept_chain = inside_head;
  push_level();
  put_stmt_header(open_word);
  std::uint32_t stop = compile_body({close_word});
  put_stmt_header(close_word);
  if (stop == close_word || stop == VERB_END) consume_token();
  else error_str(missing, "");
  // The chain has to be read before pop_level drops the level that holds it.
  std::uint32_t chain = cur_level().first;
  pop_level();
  accept_state.nest_depth--;
  // A body whose path ended must not leave the enclosing statement marked as ended.
  compile_state.path_ended = false;
  flow_state.accept_chain = saved;
  return chain;
}

bool field_is_alpha(std::uint32_t field) { return !tw_numeric(field_type(field)); }

// Compiles one expression and returns its chain, or 0 on failure, in which case no type mismatch
// is reported. A field of 0 skips the type check.
std::uint32_t read_entry_value(std::uint32_t field, bool allow_is, int mismatch_error) {
  if (allow_is && get_token() != VERB_IS) hold_token();
  ExprType saved = expr_type;
  // expr_type is shared, so it is cleared to judge this value alone and restored for an enclosing
  // expression.
  expr_type = ExprType();
  push_level();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  std::uint32_t chain = rc == 0 ? cur_level().first : 0;
  bool alpha = expr_type.width > 0;
  pop_level();
  expr_type = saved;
  if (chain && field && alpha != field_is_alpha(field)) error_num(mismatch_error);
  return chain;
}

bool read_entry_field(EntryField& f) {
  // The field name must be the current token when this is called.
  f.field = find_field(token.text, &f.object);
  if (!f.field) {
    skip_statement();
    return false;
  }
  bool all = false;
  if (check_subscript(field_occurs(f.field), false, &f.subscript, &all) != 0) return false;
  return true;
}

namespace {

std::uint32_t unit_get(L::Field f) {
  // With no current unit each flag reads as 0, so the questions built on it answer no.
  return compile_state.current_unit ? L::get_raw(op_at(compile_state.current_unit), f) : 0;
}

}  // namespace

bool unit_has_confirm() { return unit_get(P::confirm) != 0; }
bool in_screen() { return current_unit_kind() == P::SCREEN; }
bool review_or_grid() { return in_screen() && (unit_get(P::review_flags) & (P::review | P::data_grid)); }
bool data_grid() { return in_screen() && (unit_get(P::review_flags) & P::data_grid); }
bool form_entry() { return unit_get(P::entry_flags) & L::entry_flag::form_entry; }

}  // namespace kor
