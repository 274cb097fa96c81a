// REFRESH: a field entry of the screen body shown again, or its data,
// prompts or review area.  A field whose entry comes later in the body is
// bound when the body ends.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/do_statement.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace F = oprec::op_refresh;

// A REFRESH whose field had no entry yet.
struct RefreshPending {
  // Both values come from find_field and are kept so that entry_of can repeat the same lookup
  // later; op is the operation whose entry is still to be filled in.
  std::uint32_t field;
  std::uint32_t object;
  std::uint32_t op;
  std::string name;
};
std::vector<RefreshPending> pending;

// find_accept is a hook that may be unset; 0 then means the same as no entry found.
std::uint32_t entry_of(std::uint32_t field, std::uint32_t object) {
  return find_accept ? find_accept(field, object, true) : 0;
}

bool review_screen() {
  return compile_state.current_unit &&
         (L::get_raw(op_at(compile_state.current_unit), L::proc::review_flags) & L::proc::review);
}

int compile_refresh() {
  put_stmt_header(VERB_REFRESH);
  add_op(R::REFRESH);
  // Taken straight after add_op, because the operand branches and resolve_refresh both write into
  // this operation later.
  std::uint32_t op = last_op();
  std::uint32_t c = get_token();
  // REFRESH without an operand is complete, so F::kind and F::entry are not written here.
  if (c == TOK_EOF || is_statement(c)) return 0;
  if (c == VERB_DATA || c == VERB_PROMPT) {
    rec_put(op, F::kind, c == VERB_DATA ? F::DATA : F::PROMPT);
  } else if (c == VERB_REVIEW) {
    if (!review_screen()) warning_str("Not in a REVIEW screen", "");
    rec_put(op, F::kind, F::REVIEW);
  } else if (c == TOK_NAME) {
    std::string name = token.text;
    std::uint32_t object = 0;
    std::uint32_t field = find_field(name, &object);
    if (!field) return skip_statement();
    // A zero entry is no error yet: the operation is queued and its entry written by
    // resolve_refresh.
    if (std::uint32_t entry = entry_of(field, object)) rec_put(op, F::entry, entry);
    else pending.push_back({field, object, op, name});
  } else {
    error_num(0);
    return skip_statement();
  }
  return 0;
}

const StatementRegistrar refresh_row("refresh", compile_refresh);

}  // namespace

// Handles only what was queued since the mark from, taken earlier with refresh_pending. With from
// = 2 and five queued, items 2, 3 and 4 are resolved and the first two stay.
void resolve_refresh(std::size_t from) {
  for (std::size_t i = from; i < pending.size(); i++) {
    const RefreshPending& p = pending[i];
    if (std::uint32_t entry = entry_of(p.field, p.object)) rec_put(p.op, F::entry, entry);
    else error_str("REFRESHed field not ACCEPTed", p.name);
  }
  // The min keeps a mark beyond the end from growing the list with blank items.
  pending.resize(std::min(from, pending.size()));
}

std::size_t refresh_pending() { return pending.size(); }

void free_refresh() { pending.clear(); }

}  // namespace kor
