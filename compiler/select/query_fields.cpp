// The query's field and object references: query field entries found or
// made for field names (add_field, find_query_field), FROM entries for
// object names (select_object), operation 76 for a field named inside a
// query, field arguments of built-in functions, and the aggregate entries
// that the expression compiler makes inside a query.
#include <algorithm>

#include "compiler/accept/accept.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/query.h"
#include "runtime/base/verbs.h"

namespace kor {

// Turns names written in a query into entries linked into lists that hang off the current
// select_record, query_state.query. The expression compiler gets here through the hooks that
// begin_program_queries installs, so that call must come before any expression is compiled.
// Operands and function arguments go through reference_entry to select_object and add_field, which
// reuse a matching entry or append one. find_query_field is the stricter way in: it accepts only
// objects already in the list and can refuse fields the query does not deliver. An entry made
// without a prefix stays unbound until resolve_fields gives it a FROM entry or makes it a host
// field.
QueryState query_state;

using namespace query_impl;

namespace {

namespace L = optab;
namespace S = optab::select_rec;
namespace F = optab::from_entry;
namespace Q = optab::query_field;

// Two cut names and the dot between them: 30 + 1 + 30 = 61 characters.
constexpr std::size_t kQualifiedMax = 2 * kQueryNameMax + 1;

// Offset 0 means no entry, so an unbound query field gives object 0.
std::uint32_t from_object(std::uint32_t from) { return from ? rec_get(from, F::object) : 0; }

bool plain_entry(std::uint32_t e) { return !(eflags(e) & (Q::host_field | Q::calculated)); }

std::uint32_t from_list_length(std::uint32_t q) {
  std::uint32_t n = 0;
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next)) ++n;
  return n;
}

// The FROM entry whose object has the name (cut), or 0.
std::uint32_t from_named(std::uint32_t q, const std::string& name) {
  // Unlike select_object this only searches: an object not yet in the list gives 0 and no entry is
  // made.
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next))
    if (names_match(declared_object_name(from_object(f)), name)) return f;
  return 0;
}

// A field of the program for a name without prefix; 0 after error 16.
std::uint32_t program_field(const std::string& name) {
  // The object that find_field gives back is dropped, as the caller has already looked up the
  // prefix in FROM.
  std::uint32_t object = 0;
  return find_field(name, &object);
}

// The entry-count field of the query as the next sequence number.
std::uint32_t next_number(std::uint32_t q, optab::Field count) {
  // The count doubles as the next free number: at 2 the new entry gets 2 and the count becomes 3.
  std::uint32_t n = rec_get(q, count);
  rec_put(q, count, n + 1);
  return n;
}

// The subscript of a query field reference: 0, or -1 after an error.
int query_subscript(std::uint32_t field, std::uint32_t *chain) {
  int occurs = field_occurs(field);
  if (occurs > 1) {
    // Only a peek: the token is held again so that check_subscript finds the bracket itself.
    bool bracket = get_token() == VERB_OP_LBRACKET;
    hold_token();
    if (!bracket) {
      // chain is left untouched here, so the caller must have set it; put_select_field starts it
      // at 0.
      if (query_state.entire_array) return 0;
      error_str("Can't reference entire array here", field_name(field));
      skip_statement();
      return -1;
    }
  }
  return check_subscript(occurs, false, chain, nullptr);
}

// The query entry of a name written in a query (host when it starts with
// a colon); 0 after an error (not yet skipped).
std::uint32_t reference_entry(std::string name) {
  bool host = !name.empty() && name[0] == ':';
  // A name such as A.B is complete; one without a dot, or ending in one, may have its rest in the
  // next tokens.
  if (name.find('.') == std::string::npos || name.back() == '.') scan_qualified_name(name, kQualifiedMax);
  if (host) return add_field(0, name);
  std::string prefix, field;
  split_name(name, prefix, field);
  std::uint32_t from = 0;
  if (!prefix.empty()) {
    // This may add the object before FROM has named it; resolve_fields later reports entries that
    // still lack the named flag.
    from = select_object(prefix);
    if (!from) return 0;
  }
  return add_field(from, field);
}

// A field named as a function argument inside a query: object.field and
// :field become query fields, identified by their entry with bit 23 set.
std::function<int(const std::string&, std::uint32_t&, type_word&, char&, bool&)> plain_argument;

int query_argument(const std::string& name, std::uint32_t& ident, type_word& type, char& letter,
                   bool& no_joins) {
  // Even inside a query a plain name goes to the earlier hook; only a dot or a leading colon makes
  // the argument a query field.
  bool qualified = name.find('.') != std::string::npos || (!name.empty() && name[0] == ':');
  if (!query_state.in_query || !query_state.query || !qualified) {
    if (plain_argument) return plain_argument(name, ident, type, letter, no_joins);
    return error_num(16), skip_statement();
  }
  std::uint32_t entry = reference_entry(name);
  if (!entry) return skip_statement();
  std::uint32_t field = rec_get(entry, Q::field);
  // The entry's offset takes the place of the field, and the marker bit tells the two apart; type
  // and letter still come from the field behind the entry.
  ident = entry | L::operand_expr_bit;
  type = field_type(field);
  letter = field_letter(field);
  no_joins = false;
  return 0;
}

// The operand hook found by begin_program_queries, which still serves names outside a query.
std::function<int(const std::string&)> plain_operand;

int query_operand(const std::string& name) {
  // Both tests are needed: in the sections of a SELECT statement query stays set while in_query is
  // off, so names there take the plain route.
  if (query_state.in_query && query_state.query) return put_select_field(name);
  if (plain_operand) return plain_operand(name);
  error_num(16);
  return skip_statement();
}

void aggregate_made(std::uint32_t entry) {
  std::uint32_t q = query_state.query;
  if (!q) {
    if (diag.error_flag == 0 || diag.error_count == 0) error_str("Internal error in put_aggr", "");
    return;
  }
  namespace A = optab::aggregate;
  query_state.item_aggregate = true;
  // New aggregates go in at the head while their numbers count up, so after three of them the list
  // reads 2, 1, 0.
  rec_put(entry, A::next, rec_get(q, S::aggregates));
  rec_put(q, S::aggregates, entry);
  rec_put(entry, A::number, next_number(q, S::aggregate_count));
  // A whole-query aggregate carries a marker in section_prev and makes the query grouped. A
  // section's aggregate links back to the one before it, which leaves section_chain at the newest
  // for select_section to store.
  if (query_state.whole_query) {
    rec_put(entry, A::section_prev, A::whole_query);
    rec_put(q, S::flags, rec_get(q, S::flags) | S::grouped);
  } else {
    rec_put(entry, A::section_prev, query_state.section_chain);
    query_state.section_chain = entry;
  }
}

}  // namespace

namespace query_impl {

std::uint32_t append_list(std::uint32_t rec, optab::Field head, std::uint32_t item) {
  namespace E = optab::expr_list;
  std::uint32_t e = op_offset(op_alloc(E::size));
  rec_put(e, E::item, item);
  std::uint32_t last = rec_get(rec, head);
  // A head of 0 is an empty list; otherwise the chain is walked to its end, so items keep the
  // order in which they were added.
  if (!last) {
    rec_put(rec, head, e);
    return e;
  }
  while (rec_get(last, E::next)) last = rec_get(last, E::next);
  rec_put(last, E::next, e);
  return e;
}

std::uint32_t new_entry(std::uint32_t q, std::uint32_t field, std::uint32_t from, bool host) {
  std::uint32_t e = op_offset(op_alloc(Q::size));
  rec_put(e, Q::field, field);
  rec_put(e, Q::from, from);
  // A ring of one: the entry points at itself until bind_copy splices a copy in behind it, and the
  // copy takes over this link to close the ring.
  rec_put(e, Q::join_ring, e);
  rec_put(e, Q::number, next_number(q, S::field_count));
  // bound_at_creation tells a FROM entry known from the start from one that resolve_fields fills
  // in later.
  rec_put(e, Q::flags, Q::query_entry | (host ? Q::host_field : 0) | (from ? Q::bound_at_creation : 0));
  std::uint32_t last = rec_get(q, S::fields);
  if (!last) {
    rec_put(q, S::fields, e);
    return e;
  }
  while (rec_get(last, Q::next)) last = rec_get(last, Q::next);
  rec_put(last, Q::next, e);
  return e;
}

void split_name(const std::string& name, std::string& prefix, std::string& field) {
  // The first dot divides the name, and an empty prefix tells callers that no object was written.
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    prefix.clear();
    field = name.substr(0, kQueryNameMax);
    return;
  }
  prefix = name.substr(0, std::min(dot, kQueryNameMax));
  // Each part is cut on its own, so a long prefix takes nothing from the field. A name ending in
  // its dot gives an empty field.
  field = name.substr(dot + 1, kQueryNameMax);
}

std::uint16_t eflags(std::uint32_t e) { return static_cast<std::uint16_t>(rec_get(e, Q::flags)); }
void add_eflags(std::uint32_t e, std::uint16_t bits) { rec_put(e, Q::flags, eflags(e) | bits); }

bool object_no_joins(std::uint32_t object) {
  return object && (rec_get(object, L::object::flags) & L::object::no_joins);
}

}  // namespace query_impl

void begin_program_queries() {
  query_state = QueryState();
  // The hooks are saved before they are replaced; the other way round query_operand would keep
  // itself as fallback and call itself without end.
  plain_operand = expr_hooks.field_operand;
  plain_argument = expr_hooks.field_argument;
  expr_hooks.field_operand = query_operand;
  expr_hooks.field_argument = query_argument;
  expr_hooks.aggregate_made = aggregate_made;
  // The hook passes the field first, query_selects_field takes the object first. A unit without a
  // query gives false.
  kor::query_has_field = [](std::uint32_t field, std::uint32_t object) {
    std::uint32_t q = rec_get(compile_state.current_unit, L::proc::select);
    return q && query_selects_field(q, object, field);
  };
}

std::uint32_t add_field(std::uint32_t from, const std::string& written) {
  std::uint32_t q = query_state.query;
  bool host = !written.empty() && written[0] == ':';
  std::string name = host ? written.substr(1) : written;
  if (host && from) fatal_str("Internal error in add_field", "");
  std::uint32_t object = 0;
  std::uint32_t field = find_field(name.substr(0, kQualifiedMax), &object);
  if (!field) return 0;
  if (!host && object) {
    error_str("Invalid host field", name);
    return 0;
  }
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) {
    if (rec_get(e, Q::field) != field || ((eflags(e) & Q::host_field) != 0) != host) continue;
    std::uint32_t efrom = rec_get(e, Q::from);
    // Field and host flag agree by now. Host and calculated entries are reused whatever their FROM
    // entry, others only if it is the same, 0 included.
    if (host || (eflags(e) & Q::calculated) || efrom == from) return e;
    // A.X and B.X stay separate entries. If just one side is unbound, the field was written both
    // with and without a prefix: error 90, unless the object bars joins.
    if (efrom && from) continue;
    if (!object_no_joins(from_object(efrom ? efrom : from)))
      error_num_arg(90, field_name(field));
  }
  std::uint32_t e = new_entry(q, field, from, host);
  if (host) rec_put(e, Q::host_object, object);
  return e;
}

std::uint32_t select_object(const std::string& name) {
  std::uint32_t q = query_state.query;
  std::uint32_t object = find_object(name.substr(0, kQueryNameMax));
  if (!object || !q) return 0;
  std::uint32_t last = 0;
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next)) {
    // An object has one FROM entry per query, so naming it again gives the same one and the lock
    // note below is made once.
    if (rec_get(f, F::object) == object) return f;
    last = f;
  }
  std::uint32_t f = op_offset(op_alloc(F::size));
  rec_put(f, F::object, object);
  if (last) rec_put(last, F::next, f);
  else rec_put(q, S::from, f);
  note_record_lock(object, kLockNone);
  return f;
}

std::uint32_t find_query_field(const std::string& written, bool may_add) {
  std::uint32_t q = query_state.query;
  if (!written.empty() && written[0] == ':') {
    error_str("Host fields not allowed here", written);
    return 0;
  }
  std::string prefix, name;
  split_name(written, prefix, name);
  std::uint32_t pfrom = 0;
  if (!prefix.empty()) {
    pfrom = from_named(q, prefix);
    if (!pfrom) {
      error_str("Object not in FROM list", prefix);
      return 0;
    }
  }
  std::uint32_t field = program_field(name);
  if (!field) return 0;
  std::uint32_t froms = from_list_length(q);
  std::uint32_t only = froms == 1 ? rec_get(q, S::from) : 0;
  std::uint32_t match = 0;
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) {
    if (rec_get(e, Q::field) != field || (eflags(e) & Q::host_field)) continue;
    std::uint32_t efrom = rec_get(e, Q::from);
    // A calculated entry matches under any prefix. A bound one needs the same FROM entry or,
    // without a prefix, a query with a single object. An unbound one matches a plain name, or a
    // prefix naming the only object. So with FROM A, B the entry A.X is not hit by plain X.
    bool hit = (eflags(e) & Q::calculated) ? true
               : efrom                     ? (pfrom ? efrom == pfrom : froms == 1)
                                           : (!pfrom || only == pfrom);
    if (!hit) continue;
    if ((eflags(e) & Q::aggregate_valued) && !aggregate_state.allowed) {
      error_num(91);
      return 0;
    }
    if (eflags(e) & Q::output) return e;
    match = e;
    break;
  }
  // Reachable through a FROM entry that reads all of its object's fields?
  std::uint32_t through = 0;
  // A field without an output entry can still be delivered by an object read whole. Without a
  // prefix, objects that bar joins do not count.
  if (pfrom) {
    if (!field_in_object(from_object(pfrom), field)) {
      error_num(113);
      return 0;
    }
    if (rec_get(pfrom, F::flags) & F::whole_record) through = pfrom;
  } else {
    for (std::uint32_t f = rec_get(q, S::from); f && !through; f = rec_get(f, F::next))
      if ((rec_get(f, F::flags) & F::whole_record) && !object_no_joins(from_object(f)) &&
          field_in_object(from_object(f), field))
        through = f;
  }
  if (!match && !through && !may_add) {
    error_num(113);
    return 0;
  }
  std::uint32_t e = match;
  if (!e) {
    // While the compiling flag is set an unprefixed field stays unbound, since resolve_fields may
    // have to join several objects on it; otherwise it is tied to the whole-read object found
    // above.
    bool compiling = (rec_get(q, S::flags) & S::compiling) != 0;
    std::uint32_t from = pfrom ? pfrom : compiling ? 0 : through;
    e = add_field(from, name);
    if (!e) return 0;
  }
  // A caller that may not add needs the value delivered, so an entry not yet selected becomes
  // output.
  if (!may_add) add_eflags(e, Q::output);
  return e;
}

bool query_selects_field(std::uint32_t q, std::uint32_t object, std::uint32_t field) {
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) {
    if (rec_get(e, Q::field) != field || !(eflags(e) & Q::output)) continue;
    if (!object) return true;
    if (plain_entry(e) && from_object(rec_get(e, Q::from)) == object) return true;
  }
  // whole_record_fields does not make an entry for each field of an object read whole, so those
  // objects are asked directly.
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next)) {
    bool all = (rec_get(f, F::flags) & F::whole_record) != 0;
    if (!object) {
      if (all && field_in_object(from_object(f), field)) return true;
    } else if (from_object(f) == object) {
      return all;
    }
  }
  return false;
}

void move_field_last(std::uint32_t q, std::uint32_t entry) {
  std::uint32_t prev = 0;
  std::uint32_t e = rec_get(q, S::fields);
  while (e && e != entry) {
    prev = e;
    e = rec_get(e, Q::next);
  }
  if (!e || !rec_get(e, Q::next)) return;  // not in the list, or last already
  std::uint32_t after = rec_get(e, Q::next);
  if (prev) rec_put(prev, Q::next, after);
  else rec_put(q, S::fields, after);
  std::uint32_t last = after;
  while (rec_get(last, Q::next)) last = rec_get(last, Q::next);
  rec_put(last, Q::next, entry);
  // The entry still points at its old successor; without this 0 the list would run in a circle.
  rec_put(entry, Q::next, 0);
}

void scan_qualified_name(std::string& buffer, std::size_t size) {
  auto name_or_star = [](std::uint32_t c) { return c == TOK_NAME || c == VERB_OP_MUL; };
  if (buffer.find('.') == std::string::npos) {
    std::uint32_t c = get_token();
    // The dot may come alone or joined to the name, as in .NAME; only a lone dot needs another
    // token.
    if (c == TOK_NAME && !token.text.empty() && token.text[0] == '.') {
      buffer += token.text;
      if (token.text == ".") {
        if (name_or_star(get_token())) buffer += token.text;
        else hold_token();
      }
    } else {
      hold_token();
    }
  } else if (!buffer.empty() && buffer.back() == '.') {
    if (name_or_star(get_token())) buffer += token.text;
    else hold_token();
  }
  if (buffer.size() > size) buffer.resize(size);
}

int put_select_field(const std::string& name) {
  std::uint32_t entry = reference_entry(name);
  if (!entry) return skip_statement();
  std::uint16_t fl = eflags(entry);
  // The order of the tests matters: an aggregate's argument inside HAVING may be a plain field,
  // because it is caught here before the HAVING rule. Outside both, an aggregate-valued field
  // needs aggregate_state.allowed.
  if (aggregate_state.active) {
    add_eflags(entry, Q::in_aggregate);
    if (fl & Q::aggregate_valued) return error_num(106), skip_statement();
  } else if (query_state.in_having) {
    if (!(fl & Q::aggregate_valued)) return error_num(107), skip_statement();
  } else if (!aggregate_state.allowed && (fl & Q::aggregate_valued)) {
    return error_num(91), skip_statement();
  }
  std::uint32_t field = rec_get(entry, Q::field);
  add_op(L::op::QUERY_FIELD);
  // Kept because the subscript is stored after query_subscript has run, when last_op may be
  // another operation.
  std::uint32_t op = op_offset(emit.last_op);
  rec_put(op, L::op_query_field::type, field_type(field));
  rec_put(op, L::op_query_field::entry, entry);
  track_field_type(field);
  std::uint32_t sub = 0;
  if (query_subscript(field, &sub)) return -1;
  rec_put(op, L::op_query_field::subscript, sub);
  return 0;
}

}  // namespace kor
