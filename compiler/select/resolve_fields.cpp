// Field resolution after a query's clauses: objects a prefix named but
// FROM did not, the fields of objects that are read whole, the binding of
// every unprefixed field to each object that holds it (fields of the same
// name in several objects are joined by equality), and what is left over
// becomes a host field.
#include <algorithm>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/objects/objects.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/query.h"

namespace kor {

namespace {

using namespace query_impl;
namespace L = optab;
namespace S = optab::select_rec;
namespace F = optab::from_entry;
namespace Q = optab::query_field;
namespace R = optab::record_field;

bool plain(std::uint32_t e) { return !(eflags(e) & (Q::host_field | Q::calculated)); }
std::uint32_t object_of(std::uint32_t from) { return rec_get(from, F::object); }

std::vector<std::uint32_t> entries(std::uint32_t q) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) v.push_back(e);
  return v;
}

// The FROM entries in the order FROM named them.
std::vector<std::uint32_t> from_order(std::uint32_t q) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next)) v.push_back(f);
  std::stable_sort(v.begin(), v.end(), [](std::uint32_t a, std::uint32_t b) {
    return rec_get(a, F::position) < rec_get(b, F::position);
  });
  return v;
}

// Whether another FROM entry than f, of an object with joins, holds the field.
bool shared_field(std::uint32_t q, std::uint32_t f, std::uint32_t field) {
  for (std::uint32_t g = rec_get(q, S::from); g; g = rec_get(g, F::next))
    if (g != f && !object_no_joins(object_of(g)) && field_in_object(object_of(g), field)) return true;
  return false;
}

// The fields of an object read whole: marked selected where an entry
// exists, made where the select list's order is kept or where SELECT *
// joins two objects on them.
void whole_record_fields(std::uint32_t q, std::uint32_t f, bool keep_order) {
  std::uint32_t object = object_of(f);
  bool no_joins = object_no_joins(object);
  std::vector<std::uint32_t> marked;
  for (std::uint32_t r = rec_get(object, L::object::record); r; r = rec_get(r, R::next_field)) {
    std::uint32_t field = rec_get(r, R::field);
    bool found = false;
    for (std::uint32_t e : entries(q)) {
      if (rec_get(e, Q::field) != field || !plain(e)) continue;
      std::uint32_t from = rec_get(e, Q::from);
      if (from == f || (!from && !no_joins)) {
        add_eflags(e, Q::output);
        marked.push_back(e);
        found = true;
      }
    }
    if (found) continue;
    bool make = keep_order || ((rec_get(q, S::flags) & S::select_star) && !no_joins &&
                               shared_field(q, f, field));
    if (!make) continue;
    // an object without joins binds its own fields: nothing else may
    std::uint32_t e = new_entry(q, field, no_joins ? f : 0, false);
    add_eflags(e, Q::output);
    marked.push_back(e);
  }
  if (keep_order)
    for (std::uint32_t e : marked) move_field_last(q, e);
}

// A copy of entry e bound to from, at the head of the field list and
// next in e's join ring.
void bind_copy(std::uint32_t q, std::uint32_t e, std::uint32_t from) {
  std::uint32_t c = op_offset(op_alloc(Q::size));
  std::copy_n(op_at(e), Q::size, op_at(c));
  rec_put(c, Q::from, from);
  rec_put(c, Q::flags, eflags(e) | Q::equal_partner);
  std::uint32_t n = rec_get(q, S::field_count);
  rec_put(c, Q::number, n);
  rec_put(q, S::field_count, n + 1);
  rec_put(c, Q::next, rec_get(q, S::fields));
  rec_put(q, S::fields, c);
  rec_put(c, Q::join_ring, rec_get(e, Q::join_ring));
  rec_put(e, Q::join_ring, c);
}

}  // namespace

namespace query_impl {

void resolve_fields(std::uint32_t q, bool keep_order) {
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next))
    if (!(rec_get(f, F::flags) & F::named))
      error_str("Referenced object not in FROM list", declared_object_name(object_of(f)));
  for (std::uint32_t f : from_order(q))
    if (rec_get(f, F::flags) & F::whole_record) whole_record_fields(q, f, keep_order);
  std::vector<std::uint32_t> froms = from_order(q);
  for (std::uint32_t e : entries(q)) {
    if (!plain(e) || rec_get(e, Q::from)) continue;
    std::uint32_t field = rec_get(e, Q::field);
    bool bound = false;
    for (std::uint32_t f : froms) {
      if (object_no_joins(object_of(f)) || !field_in_object(object_of(f), field)) continue;
      if (!bound) rec_put(e, Q::from, f);
      else bind_copy(q, e, f);
      bound = true;
    }
    if (bound) continue;
    add_eflags(e, Q::host_field);
    std::uint32_t origin = rec_get(field, L::field::origin);
    bool dictionary = origin != L::field::origin_program && origin != L::field::origin_local;
    if (dictionary && query_state.host_warnings)
      warning_str("Host fields should have a colon (:) prefix", field_name(field));
  }
}

}  // namespace query_impl

}  // namespace kor
