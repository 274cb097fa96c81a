// The SELECT statement (operation 75 with its query, DETAIL body and
// BEFORE and AFTER sections on changes of their break fields), RE-SELECT
// (operation 82) and a SCREEN's SELECT clause.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/query.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

using namespace query_impl;
namespace L = optab;
namespace S = optab::select_rec;
namespace SS = optab::select_section;
namespace E = optab::expr_list;

// The counters and state of an open SELECT statement, undone however it
// ends.
class SelectScope {
 public:
  // Both states are copied before the statement changes them, so the copies hold what the
  // surrounding code had.
  SelectScope() : scope_(true), query_(query_state), aggregates_(aggregate_state) {
    flow_state.query_loops++;
  }
  // Runs on each return of compile_select_statement, errors included, so a SELECT nested in a
  // section gives the outer one its query and section chain back.
  ~SelectScope() {
    if (flow_state.query_loops > 0) flow_state.query_loops--;
    query_state = query_;
    aggregate_state = aggregates_;
  }
  const ConstructScope& scope() const { return scope_; }

 private:
  ConstructScope scope_;
  QueryState query_;
  AggregateState aggregates_;
};

// A section body: its chain, under the header of its word.
std::uint32_t section_body(std::uint32_t word) {
  // Names in the body must not resolve against the query, so in_query is off for these statements
  // and then gets its earlier value back.
  bool in_query = query_state.in_query;
  query_state.in_query = false;
  push_level();
  put_stmt_header(word);
  compile_body({VERB_END_SELECT, VERB_BEFORE, VERB_AFTER, VERB_DETAIL});
  // A path that ended inside this body says nothing about the next section or the code after
  // END-SELECT.
  compile_state.path_ended = false;
  // Must be read before pop_level makes another level current.
  std::uint32_t first = cur_level().first;
  pop_level();
  query_state.in_query = in_query;
  return first;
}

// BEFORE or AFTER [break fields] statements: -1 after an error that
// skipped the statement.
int select_section(std::uint32_t op, std::uint32_t word) {
  std::uint32_t section = op_offset(op_alloc(SS::size));
  optab::Field list = word == VERB_AFTER ? L::op_select::after : L::op_select::before;
  std::uint32_t last = rec_get(op, list);
  if (!last) {
    rec_put(op, list, section);
  } else {
    while (rec_get(last, SS::next)) last = rec_get(last, SS::next);
    rec_put(last, SS::next, section);
  }
  for (;;) {
    std::uint32_t c = get_token();
    // The break list has no end mark: the first statement word closes it, and it may be empty.
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_NO_WARNING) continue;
    if (c != TOK_NAME) {
      error_num(13);
      return skip_statement();
    }
    std::string name = token.text;
    scan_qualified_name(name, 2 * kQueryNameMax + 1);
    // With may_add false a break field must be one the query can deliver, and its entry is marked
    // as output.
    std::uint32_t entry = find_query_field(name, false);
    if (!entry) continue;
    std::uint32_t b = op_offset(op_alloc(E::size));
    rec_put(b, E::item, entry);
    // Break fields go in at the head, so AFTER A B leaves the list as B, A, while the sections
    // themselves keep their written order.
    rec_put(b, E::next, rec_get(section, SS::breaks));
    rec_put(section, SS::breaks, b);
  }
  rec_put(section, SS::block, section_body(word));
  // Must follow the body, because aggregates compiled there extend section_chain through
  // aggregate_made.
  rec_put(section, SS::aggregates, word == VERB_AFTER ? query_state.section_chain : 0);
  return 0;
}

int compile_select_statement() {
  SelectScope scope;
  put_stmt_header(VERB_SELECT);
  add_op(L::op::SELECT);
  std::uint32_t op = op_offset(emit.last_op);
  std::uint32_t q = parse_select(false, false, 0, 0);
  if (!q) return -1;
  rec_put(op, L::op_select::select, q);
  // parse_select restores query_state when it returns, so the query is made current again for
  // break fields and section aggregates.
  query_state.query = q;
  query_state.in_query = false;
  bool any = false;
  std::uint32_t c;
  for (;;) {
    c = get_token();
    // A unit word ends the loop without being consumed, and the missing END-SELECT is then
    // reported.
    if (c == TOK_EOF || is_unit_word(c) || c == VERB_END || c == VERB_END_SELECT) break;
    consume_token();
    int rc = 0;
    if (c == VERB_AFTER || c == VERB_BEFORE) {
      // Each section starts an empty aggregate chain of its own, and only AFTER allows aggregates.
      query_state.whole_query = false;
      query_state.section_chain = 0;
      aggregate_state.allowed = c == VERB_AFTER;
      rc = select_section(op, c);
    } else if (c == VERB_DETAIL) {
      if (rec_get(op, L::op_select::detail)) error_num(41);
      aggregate_state.allowed = false;
      rec_put(op, L::op_select::detail, section_body(VERB_DETAIL));
    } else {
      error_num(1);
      skip_statement();
      // Passes over the line that sets any, so a SELECT holding nothing but wrong words also gets
      // the missing sections error.
      continue;
    }
    any = true;
    scope.scope().restore_accepts();
    if (rc) return -1;
  }
  if (c == VERB_END || c == VERB_END_SELECT) consume_token();
  else error_str_token("END-SELECT missing");
  if (!any) error_str("Missing BEFORE, AFTER or DETAIL sections", "");
  put_stmt_header(VERB_END_SELECT);
  return 0;
}

int compile_re_select_statement() {
  std::uint32_t unit = compile_state.current_unit;
  std::uint32_t kind = unit ? rec_get(unit, L::proc::proc_flags) & L::proc::kind_mask : 0;
  // Both errors only report: the operation is still added and compiling goes on.
  if (kind != L::proc::SCREEN) error_str("Statement only valid in a SCREEN", "");
  else if (!rec_get(unit, L::proc::select)) error_str("The SCREEN does not have a SELECT clause", "");
  put_stmt_header(VERB_RE_SELECT);
  add_op(L::op::RESELECT);
  return 0;
}

// Constructing these two static objects registers the statement compilers under their names.
StatementRegistrar select_statement("select", compile_select_statement);
StatementRegistrar re_select_statement("re_select", compile_re_select_statement);

}  // namespace

int compile_select() { return compile_select_statement(); }
int compile_re_select() { return compile_re_select_statement(); }

void parse_screen_select(std::uint32_t proc) {
  std::uint32_t q = parse_select(false, false, 0, rec_get(proc, L::proc::name));
  if (!q) return;
  rec_put(proc, L::proc::select, q);
  std::uint32_t from = rec_get(q, S::from);
  // A FOR UPDATE query makes the object of its first FROM entry the unit's primary object; without
  // a FROM entry primary is left as it was.
  if ((rec_get(q, S::flags) & S::for_update) && from)
    rec_put(proc, L::proc::primary, rec_get(from, optab::from_entry::object));
  rec_put(q, S::flags, rec_get(q, S::flags) | S::screen_query);
}

}  // namespace kor
