// The PRIMARY clause of a SCREEN as its query: the bare query over the
// primary object when the clause has been read, the WHERE of its SAME
// fields and WHEN condition, and at the end of the header the ordering by
// the chosen index, the flags, field resolution and the key ranges.
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/query.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace {

using namespace query_impl;
namespace L = optab;
namespace P = optab::proc;
namespace S = optab::select_rec;
namespace F = optab::from_entry;
namespace Q = optab::query_field;
namespace K = optab::key;
namespace KF = optab::key_field;

// Builds a screen's query in stages while its header is compiled, with query_state.query carrying
// the unfinished record from one stage to the next. primary_select makes the record,
// conv_primary_when gives it a WHERE chain, and end_header_query runs conv_primary to order,
// resolve and optimise it and store it in the unit. The later stages do nothing when that shared
// offset is 0.
constexpr std::uint16_t kDifferent = 0x0100;

std::uint32_t unit() { return compile_state.current_unit; }
std::uint16_t proc_flags() { return static_cast<std::uint16_t>(rec_get(unit(), P::proc_flags)); }

// The key record of the primary object with the unit's index number.
std::uint32_t primary_key() {
  // Gives 0 without a primary object or a matching index; the callers then leave out the SAME
  // comparisons and the ordering.
  std::uint32_t object = rec_get(unit(), P::primary);
  std::uint32_t index = rec_get(unit(), P::primary_index);
  for (std::uint32_t k = object ? rec_get(object, L::object::keys) : 0; k; k = rec_get(k, K::next))
    if (rec_get(k, K::index) == index) return k;
  return 0;
}

// The first n key fields (all when n is 0 or beyond the key).
std::vector<std::uint32_t> key_fields(std::uint32_t key, std::uint32_t n) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t kf = rec_get(key, K::fields); kf && (n == 0 || v.size() < n); kf = rec_get(kf, KF::next))
    v.push_back(kf);
  return v;
}

void emit_reference(std::uint32_t entry) {
  std::uint32_t field = rec_get(entry, Q::field);
  add_op(L::op::QUERY_FIELD);
  std::uint32_t op = op_offset(emit.last_op);
  rec_put(op, L::op_query_field::type, field_type(field));
  rec_put(op, L::op_query_field::entry, entry);
}

}  // namespace

void primary_select() {
  if (diag.error_count > 0) return;
  std::uint32_t q = new_query(rec_get(unit(), P::name));
  rec_put(q, S::flags, S::screen_query);
  std::uint32_t from = op_offset(op_alloc(F::size));
  rec_put(from, F::object, rec_get(unit(), P::primary));
  rec_put(from, F::flags, F::named);
  rec_put(q, S::from, from);
  rec_put(q, S::from_count, 1);
  // From here on the later stages find the record only through this offset.
  query_state.query = q;
}

// Emits one comparison of a record field with the host field of the same name, ITEM = :ITEM for a
// field ITEM. The caller must have opened an expression level to receive the ops.
void put_same_fld(std::uint32_t field) {
  std::string name = field_name(field);
  std::uint32_t entry = add_field(0, name);
  if (!entry) fatal_str("Internal error 1 in put_same_fld", "");
  emit_reference(entry);
  pushop(VERB_OP_EQ);
  std::uint32_t host = add_field(0, ":" + name);
  if (!host) fatal_str("Internal error 2 in put_same_fld", "");
  emit_reference(host);
}

int conv_primary_when(bool with_condition) {
  std::uint32_t q = query_state.query;
  if (!q) return 0;
  // The WHERE chain is built once; a second call would replace it.
  if (rec_get(q, S::where)) fatal_str("Internal error in conv_primary_when", "");
  std::uint32_t key = primary_key();
  push_level();
  expr_type = ExprType();
  bool made = false;
  int rc = 0;
  if (key && (proc_flags() & P::primary_same)) {
    for (std::uint32_t kf : key_fields(key, rec_get(unit(), P::primary_keys))) {
      // The joining AND goes in front of each comparison but the first. Key fields A and B with a
      // condition c give A = :A AND B = :B AND (c).
      if (made) pushop(VERB_AND);
      put_same_fld(rec_get(kf, KF::field));
      made = true;
    }
  }
  if (with_condition) {
    if (made) pushop(VERB_AND);
    query_state.in_query = true;
    // The parentheses keep an OR inside the condition from combining with the key comparisons
    // before it.
    rc = pushop(VERB_OP_LPAREN);
    if (rc == 0) rc = compile_condition();
    if (rc == 0) rc = pushop(VERB_OP_RPAREN);
    query_state.in_query = false;
  }
  if (rc == 0) rc = end_expr();
  std::uint32_t chain = cur_level().first;
  pop_level();
  if (rc == 0) rec_put(q, S::where, chain);
  // Tells that there was a query to work on, not that the condition compiled: after an error the
  // result is the same but WHERE stays empty.
  return 1;
}

void conv_primary() {
  std::uint32_t q = query_state.query;
  if (!q) return;
  std::uint32_t p = unit();
  bool different = (proc_flags() & kDifferent) != 0;
  std::uint32_t from = rec_get(q, S::from);
  // With kDifferent the query yields distinct values of the leading key fields, which are marked
  // as output below; otherwise it reads whole records for update.
  if (different) {
    rec_put(q, S::flags, rec_get(q, S::flags) | S::distinct);
  } else {
    rec_put(q, S::flags, rec_get(q, S::flags) | S::for_update);
    rec_put(from, F::flags, rec_get(from, F::flags) | F::whole_record);
  }
  std::uint32_t review = rec_get(p, P::review_flags);
  bool from_end = (review & P::from_end) != 0;
  if (std::uint32_t key = primary_key()) {
    std::uint32_t n = different ? rec_get(p, P::primary_keys) : 0;
    for (std::uint32_t kf : key_fields(key, n)) {
      std::uint32_t e = add_field(0, field_name(rec_get(kf, KF::field)));
      if (!e) fatal_str("Internal error in conv_primary", "");
      append_list(q, S::order, e);
      bool descending = rec_get(kf, KF::descending) != 0;
      std::uint32_t fl = rec_get(e, Q::flags) | Q::ordered;
      // Reading from the end reverses each key field: an ascending one becomes descending, and a
      // descending one becomes ascending.
      if (descending != from_end) fl |= Q::descending;
      if (different) fl |= Q::output;
      rec_put(e, Q::flags, fl);
    }
  }
  if (proc_flags() & P::primary_same) {
    // Without a condition the SAME comparisons have not been compiled yet, so that happens now.
    // The flag is cleared only afterwards, because conv_primary_when tests it.
    if (!rec_get(q, S::where)) conv_primary_when(false);
    rec_put(p, P::proc_flags, proc_flags() & ~P::primary_same);
  } else if (!(review & (P::from_start | P::from_end))) {
    rec_put(p, P::proc_flags, proc_flags() | P::start_on_current);
  }
  query_state.host_warnings = false;
  resolve_fields(q, true);
  query_state.host_warnings = true;
  optimise_query(q);
  // The reversed order already takes care of starting at the end, so the request is replaced by
  // the mark that rows run bottom to top.
  if (from_end) rec_put(p, P::review_flags, (review & ~P::from_end) | P::bottom_to_top);
  rec_put(p, P::select, q);
  query_state.query = 0;
}

// A header with a SELECT of its own does not get the primary query completed. The shared offset is
// cleared in either case, so nothing later adds to this record.
void end_header_query(bool has_select) {
  if (!has_select && rec_get(unit(), P::primary)) conv_primary();
  query_state.query = 0;
}

}  // namespace kor
