// The hot path's entries of the field cache, filled on a miss: field
// pushes and literals (operands), assignments (targets), conditions and
// GETs,
// each read from its records with every check, once per loaded program.
#include <algorithm>
#include <cmath>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/hot_path.h"

namespace kor::exec {

namespace rc = oprec;

namespace {

// The number of the numeric literal record r (of type t).
double literal_number(const ot::Rec& r, type_word t) {
  uint32_t size = static_cast<uint32_t>(value_size(t));
  const unsigned char *value = bytes_at(raw(r, ot::op_literal::value), size);
  if (!value && size) optab_error_abort();
  double d = 0;
  key_to_dbl(value, t, &d);
  return d;
}

// Where a numeric field with no object and no subscript lies for the
// hot path: in the data area (local false) or in local storage (local
// true); false when neither holds it whole.
bool plain_storage(const ProgFrame& p, const FieldInfo& f, bool& local) {
  if (f.codec == FieldCodec::general) return false;
  local = f.in_data != &p;
  return !local || f.local_plain;
}

}  // namespace

// A field push or literal (any record op_push_literal reads) is read
// once per loaded program.
const FieldCache::Operand& fill_operand(uint32_t offset) {
  ot::Rec r = op_record(offset);
  FieldCache::Operand o;
  if (r.bytes()[3] != rc::FIELD) {  // a literal (or one read as a literal)
    type_word t = static_cast<type_word>(raw(r, ot::op_literal::type));
    if (tw_numeric(t)) {
      o.kind = FieldCache::Operand::number;
      o.value = literal_number(r, t);
      o.whole = std::fabs(o.value) < kWholeLimit && o.value == std::floor(o.value);
      if (o.whole) o.whole_value = static_cast<int64_t>(o.value);
    }
  } else if (raw(r, rc::op_field_ref::object) == 0 && raw(r, rc::op_field_ref::subscript) == 0) {
    FieldInfo f = field_info(raw(r, rc::op_field_ref::field));
    if (plain_storage(*current_program(), f, o.local)) {
      o.kind = FieldCache::Operand::field;
      o.codec = f.codec;
      o.bytes = f.bytes;
      o.sign_shift = f.sign_shift;
      o.decimals = f.decimals;
      o.type = f.type;
      o.storage = f.storage;
      o.end = static_cast<uint32_t>(f.storage + f.extent);
      o.value = f.scale;
      if (o.codec == FieldCodec::binary && o.decimals == 0 && f.storage + f.bytes >= 8) {
        o.kind = FieldCache::Operand::integer;
        o.mask = f.sign_shift || f.bytes == 8 ? ~uint64_t(0) : binary_mask(f.bytes);
        o.wide_at = f.storage + f.bytes - 8;
        o.high = static_cast<uint8_t>(64 - 8 * f.bytes);
        o.whole = true;
      }
    }
  }
  o.op = offset;
  FieldCache::Operand& slot = field_cache().operands[FieldCache::slot(offset)];
  slot = o;
  return slot;
}

namespace {

// The record at offset when it lies inside the area with room for the
// largest operand record (a field push), else nullptr.
const unsigned char *operand_record(const ot::Table& t, uint32_t offset) {
  if (offset < ot::header::size || uint64_t(offset) + 15 > t.ops_length()) return nullptr;
  return t.ops() + offset;
}

// The operand at offset, when it is a number or a plain field.
bool plain_operand(const ot::Table& t, uint32_t offset, FieldCache::Operand& o) {
  const unsigned char *p = operand_record(t, offset);
  if (!p || (p[3] != rc::FIELD && p[3] != rc::LITERAL)) return false;
  o = fill_operand(offset);
  return o.kind != FieldCache::Operand::other;
}

}  // namespace

const FieldCache::Condition& fill_condition(uint32_t chain) {
  const ot::Table& t = table();
  FieldCache::Condition k;
  const unsigned char *first = operand_record(t, chain);
  uint32_t second = first ? link_of(first) : 0;
  const unsigned char *p = second ? operand_record(t, second) : nullptr;
  uint32_t third = p ? link_of(p) : 0;
  // The comparison's bytes 0-8 (its link, its consumer and its flags).
  const unsigned char *cmp =
      third >= ot::header::size && uint64_t(third) + 9 <= t.ops_length() ? t.ops() + third
                                                                         : nullptr;
  if (cmp && cmp[3] == rc::COMPARE && link_of(cmp) == 0 && be24(cmp + 4) == 0) {
    k.flags = static_cast<int>(load_be32(cmp + 5) & 0xFFFF);
    k.plain = !(k.flags & (CMP_CHAIN | CMP_LIKE | CMP_KEEP)) && plain_operand(t, chain, k.left) &&
              plain_operand(t, second, k.right);
    k.fields = k.left.kind != FieldCache::Operand::number ||
               k.right.kind != FieldCache::Operand::number;
  }
  k.chain = chain;
  FieldCache::Condition& slot = field_cache().conditions[FieldCache::statement_slot(chain)];
  slot = k;
  return slot;
}

namespace {

bool arithmetic(int code) { return code == rc::ADD || code == rc::SUB || code == rc::MUL; }

// The shape of a plain assignment's value chain, when it is one of
// Target's; else it stays walk.
void plain_shape(const ot::Table& tab, FieldCache::Target& t) {
  // The chain's records (up to five), each inside the area.
  const unsigned char *rec[5];
  uint32_t at[5];
  int n = 0;
  for (uint32_t off = t.value; off != 0; ++n) {
    if (n == 5 || off < ot::header::size || uint64_t(off) + 4 > tab.ops_length()) return;
    at[n] = off;
    rec[n] = tab.ops() + off;
    off = link_of(rec[n]);
  }
  auto code = [&](int k) { return static_cast<int>(rec[k][3]); };
  if (n == 3 && arithmetic(code(2)) && plain_operand(tab, at[0], t.a) &&
      plain_operand(tab, at[1], t.b)) {
    t.shape = FieldCache::Target::pair;
    t.o1 = static_cast<uint8_t>(code(2));
    return;
  }
  if (n != 5 || !arithmetic(code(4)) || !plain_operand(tab, at[0], t.a) ||
      !plain_operand(tab, at[1], t.b))
    return;
  if (arithmetic(code(3)) && plain_operand(tab, at[2], t.c)) {
    t.shape = FieldCache::Target::nested;
    t.o1 = static_cast<uint8_t>(code(4));
    t.o2 = static_cast<uint8_t>(code(3));
  } else if (arithmetic(code(2)) && plain_operand(tab, at[3], t.c)) {
    t.shape = FieldCache::Target::chained;
    t.o1 = static_cast<uint8_t>(code(2));
    t.o2 = static_cast<uint8_t>(code(4));
  }
}

// The bounds of the whole sum t: each area's end of the storage it reads
// and writes, its word and its magnitude limit.  A whole result is below
// 2^53 in magnitude, exact as a number: it is below store_limit exactly
// when it is below that limit rounded up.
void whole_bounds(FieldCache::Target& t) {
  auto need = [&t](bool local, uint64_t end) {
    uint64_t& n = t.whole_need[local ? 1 : 0];
    n = std::max(n, end);
  };
  need(t.local, t.f.storage + t.f.extent);
  for (const FieldCache::Operand *o : {&t.a, &t.b})
    if (o->kind != FieldCache::Operand::number) need(o->local, uint64_t(o->end));
  t.whole_at = static_cast<uint32_t>(t.f.storage + t.f.bytes - 8);
  t.whole_self = t.a.kind == FieldCache::Operand::integer && t.a.local == t.local &&
                 t.a.wide_at == t.whole_at;
  const double past = 2 * static_cast<double>(kWholeLimit);
  double limit = t.f.store_limit;
  t.whole_limit = !(limit > 0) ? 0 : limit >= past ? static_cast<uint64_t>(past)
                                                   : static_cast<uint64_t>(std::ceil(limit));
}

}  // namespace

const FieldCache::Target& fill_target(uint32_t offset) {
  ot::Rec r = op_record(offset);
  FieldCache::Target t;
  t.value = raw(r, rc::op_assign::value);
  t.field = raw(r, rc::op_assign::field);
  if (r.bytes()[3] == rc::ASSIGN && t.value && raw(r, rc::op_assign::object) == 0 &&
      raw(r, rc::op_assign::subscript) == 0) {
    const ot::Table& tab = table();
    t.f = field_info(t.field);
    t.joins = !t.f.local && t.f.joins;
    // A lone field push is the byte copy's; a value chain outside the
    // area is left to the general path and its report.
    bool lone_push = true;
    if (t.value >= ot::header::size && uint64_t(t.value) + 4 <= tab.ops_length()) {
      const unsigned char *v = tab.ops() + t.value;
      lone_push = v[3] == rc::FIELD && (v[0] | v[1] | v[2]) == 0;
    }
    t.plain = !lone_push && plain_storage(*current_program(), t.f, t.local);
    if (t.plain) plain_shape(tab, t);
    if (t.plain && t.f.codec == FieldCodec::binary && t.f.storage + t.f.bytes >= 8)
      t.wide_mask = binary_mask(t.f.bytes);
    t.whole = t.shape == FieldCache::Target::pair && (t.o1 == rc::ADD || t.o1 == rc::SUB) &&
              t.wide_mask != 0 && t.f.decimals == 0 && t.a.whole && t.b.whole;
    if (t.whole) whole_bounds(t);
  }
  t.op = offset;
  FieldCache::Target& slot = field_cache().targets[FieldCache::statement_slot(offset)];
  slot = t;
  return slot;
}
const FieldCache::Get& fill_get(uint32_t offset) {
  ot::Rec r = op_record(offset);
  FieldCache::Get g;
  g.access = raw(r, rc::op_first);
  ot::Rec a = table().rec(g.access, ot::access_desc::size);
  if (!a) optab_error_abort();
  g.lookup = (a.get(ot::access_desc::mode) & ot::access_desc::LOOKUP) != 0;
  g.key_values = a.get(ot::access_desc::key_values) != 0;
  g.object = a.get(ot::access_desc::object);
  g.branch = raw(r, rc::op_owner::success);
  g.list = raw(r, rc::op_owner::list1);
  g.op = offset;
  FieldCache& c = field_cache();
  g.resume_sound = g.branch && c.sound.has(g.branch);
  if (g.resume_sound) g.resume = link_of(table().ops() + g.branch);
  FieldCache::Get& slot = c.gets[FieldCache::statement_slot(offset)];
  slot = g;
  return slot;
}

bool walked_condition(ProgFrame& prog, FieldCache& c, uint32_t chain, bool sound, bool& truth) {
  double v[kFastDepth];
  const unsigned char *cmp;
  int n = sound ? fast_numbers<false>(prog, c, chain, v, cmp)
                : fast_numbers<true>(prog, c, chain, v, cmp);
  if (n != 2 || !cmp) return false;
  // The comparison's link and consumer are both 0 (its bytes 0-2, 4-6).
  if ((load_be32(cmp) >> 8) != 0 || be24(cmp + 4) != 0) return false;
  int flags = static_cast<int>(load_be32(cmp + 5) & 0xFFFF);
  if (flags & (CMP_CHAIN | CMP_LIKE | CMP_KEEP)) return false;
  truth = compare_numbers(v[0], v[1], flags);
  return true;
}

bool walked_value(ProgFrame& prog, FieldCache& c, const FieldCache::Target& t, bool sound,
                  double& x) {
  double v[kFastDepth];
  const unsigned char *cmp;
  int n = sound ? fast_numbers<false>(prog, c, t.value, v, cmp)
                : fast_numbers<true>(prog, c, t.value, v, cmp);
  if (n != 1 || cmp) return false;
  x = v[0];
  return true;
}

}  // namespace kor::exec
