// The join planner's search: the admissible orders of the FROM objects,
// the best key of each object in an order, and the multiplicative cost of
// the order.  Orders are scored position by position; a prefix whose cost
// already reaches the best is cut (the cost never falls along an order
// and only a lower cost wins, so the plan is the one a full enumeration
// gives).  Past a budget of scored positions the order being built is
// finished greedily with the admissible object of the lowest factor.
// Costs are kept in 64 bits and saturate at 0xFFFFFFFF.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/sel_info.h"
#include "runtime/interp/select/select_internal.h"

namespace kor {

namespace ot = optab;

namespace {

constexpr int max_from = ot::select_rec::max_from;
constexpr uint64_t cost_limit = 0xFFFFFFFFu;
constexpr int broken = 0x8000;

uint64_t saturate(uint64_t v) { return v > cost_limit ? cost_limit : v; }

struct PlanSeg {
  FieldNode *node;  // the object's node for the segment field (none: not referenced)
  uint32_t field;
  bool descending;
};

struct PlanKey {
  int16_t index;
  uint16_t flags;
  int first_seg;
  int seg_count;
};

// The state after scoring one position of an order.
struct Step {
  uint64_t cost;
  int ordered;
  int ranged;
  int key;          // into Workspace::keys, -1 none
  int16_t index;    // absolute
  uint32_t factor;  // f, or g at later positions (as listed)
  bool reverse;
  bool single_row;
  bool restricted;
  size_t line_length;  // of the combination line before this position
};

// The planner's workspace, kept between plans so that planning allocates
// nothing that grows with the orders tried.
struct Workspace {
  SelQuery *q = nullptr;
  int objects = 0;
  int order_length = 0;
  bool outer_refs = false;
  bool listing = false;
  FromNode *nodes[max_from] = {};       // written order
  int first_key[max_from] = {}, key_count[max_from] = {};
  std::vector<PlanKey> keys;
  std::vector<PlanSeg> segs;
  FromNode *perm[max_from] = {};
  int pos_of[max_from] = {};            // by written order; INT_MAX unplaced
  Step steps[max_from] = {};
  uint64_t best_cost = 0;               // 0: none yet
  int best_ranged = 0;
  bool have_best = false;
  PlanChoice best;
  bool best_sort = false;
  long scored = 0;
  bool out_of_budget = false;
  char line[2048] = {};
  size_t line_length = 0;
};

Workspace ws;
long last_scored = 0;

void line_add(const char *format, long a = 0, long b = 0) {
  if (!ws.listing) return;
  if (ws.line_length >= sizeof ws.line - 1) return;
  int n = std::snprintf(ws.line + ws.line_length, sizeof ws.line - ws.line_length, format, a, b);
  if (n > 0) ws.line_length = std::min(ws.line_length + size_t(n), sizeof ws.line - 1);
}

void line_add_text(const std::string& text) {
  if (!ws.listing) return;
  size_t room = sizeof ws.line - 1 - ws.line_length;
  size_t n = std::min(room, text.size());
  std::memcpy(ws.line + ws.line_length, text.data(), n);
  ws.line_length += n;
  ws.line[ws.line_length] = 0;
}

bool in_ring(const FieldNode *a, const FieldNode *b) {
  if (a == b) return true;
  for (const FieldNode *m = b->join_ring; m != b; m = m->join_ring)
    if (m == a) return true;
  return false;
}

// A member of the field's ring on an object placed before position i.
bool joined_in_plan(const FieldNode *f, int i) {
  for (const FieldNode *m = f->join_ring; m != f; m = m->join_ring) {
    if (m->owner && ws.pos_of[m->owner->seq] < i) return true;
    if (ws.outer_refs && (m->flags & ff_outer_ref)) return true;
  }
  return false;
}

// The item's field on the node's object: itself or a member of its ring.
const FieldNode *field_on(const FieldNode *f, const FromNode *n) {
  if (f->owner == n) return f;
  for (const FieldNode *m = f->join_ring; m != f; m = m->join_ring)
    if (m->owner == n) return m;
  return nullptr;
}

// How many leading order items the key keeps, given those kept so far.
int order_prefix(const FromNode *n, int key, int ordered, bool *reverse) {
  if (ws.order_length == 0) return 0;
  if (ordered & broken) return ordered;
  if (key < 0) return ordered | broken;
  const PlanKey& k = ws.keys[size_t(key)];
  for (int j = 0; j < k.seg_count; j++) {
    const PlanSeg& s = ws.segs[size_t(k.first_seg + j)];
    if (!s.node) return ordered | broken;
    int number = 1;
    const OrderItem *item = ws.q->order;
    for (; item; item = item->next, number++)
      if (in_ring(item->field, s.node)) break;
    if (!item) return ordered | broken;
    bool agree = ((item->field->flags & ff_descending) != 0) == s.descending;
    if (agree && *reverse) return ordered | broken;
    if (!agree) {
      if (j == 0) *reverse = true;
      else if (!*reverse) return ordered | broken;
    }
    if (number == ordered + 1) ordered++;
    else if (number > ordered + 1) return ordered | broken;
  }
  for (const FieldNode *f = n->object_fields; f; f = f->next_in_object) {
    int number = 1;
    for (const OrderItem *item = ws.q->order; item; item = item->next, number++) {
      const FieldNode *on = field_on(item->field, n);
      if (on && (on->flags & ff_descending)) break;
      if (in_ring(item->field, f) && number > ordered) return ordered | broken;
    }
  }
  return ordered;
}

bool unique_key(int key) { return key >= 0 && (ws.keys[size_t(key)].flags & 0x0001); }

uint32_t first_field(int key) {
  if (key < 0 || ws.keys[size_t(key)].seg_count == 0) return 0;
  return ws.segs[size_t(ws.keys[size_t(key)].first_seg)].field;
}

// Scores position i of ws.perm from the state at i - 1 into ws.steps[i].
void score_position(int i) {
  if (i < 0 || i >= max_from) return;
  ws.scored++;
  FromNode *n = ws.perm[i];
  const Step *prev = i > 0 ? &ws.steps[i - 1] : nullptr;
  int ordered_in = prev ? prev->ordered : 0;
  int best_score = -1, best_key = -1, best_order = ordered_in;
  unsigned best_match = 0;
  bool best_full = false, best_reverse = false;
  for (int k = ws.first_key[n->seq]; k < ws.first_key[n->seq] + ws.key_count[n->seq]; k++) {
    const PlanKey& key = ws.keys[size_t(k)];
    int score = 0;
    unsigned match = 0;
    bool walked = true, reverse = false;
    for (int j = 0; j < key.seg_count; j++) {
      const FieldNode *f = ws.segs[size_t(key.first_seg + j)].node;
      if (!f) {
        walked = false;
        break;
      }
      bool joined = joined_in_plan(f, i);
      if (!joined && !(f->flags & ff_equality)) {
        match &= ~2u;
        if (f->ranges) {
          score += match ? 10 : 200;
          match |= 1;
        }
        walked = false;
        break;
      }
      score += match ? 20 : 400;
      if (joined) match |= 4;
      else match |= j == 0 ? 3 : 1;
    }
    bool full = false;
    if (walked && (key.flags & 0x0001)) {
      score += 100;
      if (match & 2) score += 10000;
      full = true;
    }
    int order = order_prefix(n, k, ordered_in, &reverse);
    if ((order & ~broken) > (ordered_in & ~broken))
      score += 400 + 10 * ((order & ~broken) - (ordered_in & ~broken));
    if (score > best_score) {
      best_score = score;
      best_key = k;
      best_match = match;
      best_full = full;
      best_order = order;
      best_reverse = reverse;
    }
  }
  Step& st = ws.steps[i];
  st.line_length = ws.line_length;
  st.key = best_key;
  st.index = n->index > 0 ? n->index : best_key >= 0 ? ws.keys[size_t(best_key)].index : 0;
  st.reverse = best_reverse;
  st.ordered = best_key >= 0 ? best_order : ordered_in | broken;
  st.ranged = prev ? prev->ranged : 0;
  st.single_row = false;
  uint32_t f;
  bool unique = unique_key(best_key);
  if (best_full && (i == 0 || (best_match & 4))) {
    f = i == 0 ? 4 : 8;
    if (i > 0) st.ranged++;
    st.single_row = true;
  } else if (best_match & 4) {
    st.ranged++;
    f = (i < 2 || (prev && first_field(prev->key) == first_field(best_key))) ? 20 : 60;
  } else if (i == 0 && (best_match & 1)) {
    f = unique ? 40 : 150;
    if (best_match & 2) f /= 2;
  } else {
    uint32_t estimate = uint32_t(n->estimate);
    f = unique ? std::min(estimate / 10, 200u) : std::min(estimate, 500u);
    if (f == 1) f = 2;
    f += 50u * uint32_t(i);
  }
  if (best_match & 1) f /= 2;
  if (i == 0) {
    st.cost = f;
    st.factor = f;
  } else {
    uint64_t g = f;
    if (prev->restricted) g /= 2;
    g += 1;
    st.cost = prev->cost < 8500000 ? saturate(prev->cost * (g + 1)) : prev->cost;
    st.factor = uint32_t(g);
  }
  // Restricted after its read: no key segment on a referenced field, and
  // a field with ranges or joined to an earlier object.
  bool key_on_reference = false;
  if (best_key >= 0) {
    const PlanKey& key = ws.keys[size_t(best_key)];
    for (int j = 0; j < key.seg_count && !key_on_reference; j++)
      key_on_reference = ws.segs[size_t(key.first_seg + j)].node != nullptr;
  }
  st.restricted = false;
  if (!key_on_reference)
    for (const FieldNode *fn = n->object_fields; fn && !st.restricted; fn = fn->next_in_object)
      st.restricted = fn->ranges || joined_in_plan(fn, i);
  if (ws.listing) {
    line_add_text(table().name(table().rec(n->object, ot::object::size).get(ot::object::name)));
    if (st.index) line_add("(%ld)", st.index);
    line_add(" %ld ", long(st.factor));
  }
}

// The final terms of a complete order.
PlanScore finish_order() {
  if (ws.objects < 1 || ws.objects > max_from) return {};
  const Step& last = ws.steps[ws.objects - 1];
  uint64_t cost = last.cost;
  PlanScore s;
  s.ranged = last.ranged;
  s.sort_required = (last.ordered & ~broken) != ws.order_length;
  if (ws.order_length && s.sort_required) {
    cost = saturate(cost * 3 + 300);
    line_add(" +sort ");
  }
  for (int i = 0; i < ws.objects; i++)
    if (ws.perm[i]->from_position != i) {
      cost = saturate(cost + cost / 3 + 200);
      break;
    }
  s.cost = uint32_t(cost);
  line_add("(%ld/%ld)", s.ranged, long(s.cost));
  return s;
}

void keep_if_best() {
  PlanScore s = finish_order();
  if (s.ranged >= ws.best_ranged && (ws.best_cost == 0 || s.cost < ws.best_cost)) {
    ws.have_best = true;
    ws.best_cost = s.cost;
    ws.best_ranged = s.ranged;
    ws.best_sort = s.sort_required;
    for (int i = 0; i < ws.objects; i++) {
      ws.best.perm[i] = ws.perm[i];
      ws.best.index[i] = ws.steps[i].index;
      ws.best.reverse[i] = ws.steps[i].reverse;
      ws.best.single_row[i] = ws.steps[i].single_row;
    }
    line_add("*");
  }
  if (ws.listing) sel_info_line("  %s", ws.line);
}

void place(int depth, FromNode *n) {
  ws.perm[depth] = n;
  ws.pos_of[n->seq] = depth;
  ws.line_length = depth > 0 ? ws.line_length : 0;
  if (ws.listing) ws.line[ws.line_length] = 0;
}

void unplace(int depth) {
  ws.pos_of[ws.perm[depth]->seq] = INT_MAX;
  ws.line_length = ws.steps[depth].line_length;
  if (ws.listing) ws.line[ws.line_length] = 0;
}

bool group_present(uint16_t group, const FromNode *except) {
  for (int i = 0; i < ws.objects; i++)
    if (ws.nodes[i] != except && ws.nodes[i]->group == group) return true;
  return false;
}

bool admissible(const FromNode *n, int depth) {
  if (ws.pos_of[n->seq] != INT_MAX) return false;
  if (depth == 0)  // an outer-joined object never leads its parent's objects
    return n->group <= 1 || n->parent_group == n->group || !group_present(n->parent_group, n);
  if (ws.perm[depth - 1]->group == n->group) return true;
  for (int i = 0; i < depth; i++) {
    if (ws.perm[i]->group == n->group) return false;
    if (ws.perm[i]->group == n->parent_group) return true;
  }
  return false;
}

// Finishes the order from depth on with the admissible object of the
// lowest factor at each position.
void finish_greedily(int depth) {
  for (int d = depth; d < ws.objects; d++) {
    FromNode *choice = nullptr;
    uint32_t lowest = 0;
    size_t line_at = ws.line_length;
    for (int i = 0; i < ws.objects; i++) {
      FromNode *n = ws.nodes[i];
      if (!admissible(n, d)) continue;
      place(d, n);
      score_position(d);
      if (!choice || ws.steps[d].factor < lowest) {
        choice = n;
        lowest = ws.steps[d].factor;
      }
      ws.pos_of[n->seq] = INT_MAX;
      ws.line_length = line_at;
      if (ws.listing) ws.line[line_at] = 0;
    }
    if (!choice) return;
    place(d, choice);
    score_position(d);
  }
  keep_if_best();
}

void permute(int depth) {
  for (int i = 0; i < ws.objects && !ws.out_of_budget; i++) {
    FromNode *n = ws.nodes[i];
    if (!admissible(n, depth)) continue;
    if (ws.scored >= plan_budget) {
      ws.out_of_budget = true;
      finish_greedily(depth);
      return;
    }
    place(depth, n);
    score_position(depth);
    bool cut = ws.best_cost != 0 && ws.steps[depth].cost >= ws.best_cost;
    if (depth + 1 == ws.objects) keep_if_best();
    else if (!cut) permute(depth + 1);
    unplace(depth);
  }
}

// The candidate keys of each node: its keys in order up to the first
// DB-only index, or only the fixed one.
void collect_keys(SelQuery& q) {
  ws.keys.clear();
  ws.segs.clear();
  for (int i = 0; i < ws.objects; i++) {
    FromNode *n = ws.nodes[i];
    ws.first_key[i] = int(ws.keys.size());
    bool stop = false;
    table().walk(table().rec(n->object, ot::object::size).get(ot::object::keys), ot::key::size,
                 ot::key::next, [&](const ot::Rec& k) {
                   uint16_t flags = uint16_t(k.get(ot::key::flags));
                   int16_t index = int16_t(k.get(ot::key::index));
                   if (n->index > 0 ? index != n->index : (stop = stop || (flags & 0x0002))) return;
                   PlanKey key{index, flags, int(ws.segs.size()), 0};
                   table().walk(k.get(ot::key::fields), ot::key_field::size, ot::key_field::next,
                                [&](const ot::Rec& s) {
                                  uint32_t field = s.get(ot::key_field::field);
                                  ws.segs.push_back({find_field_node(q, field, n), field,
                                                     s.get(ot::key_field::descending) != 0});
                                  key.seg_count++;
                                });
                   ws.keys.push_back(key);
                 });
    ws.key_count[i] = int(ws.keys.size()) - ws.first_key[i];
  }
}

void estimate_sizes() {
  for (int i = 0; i < ws.objects; i++) {
    FromNode *n = ws.nodes[i];
    n->estimate = 999;
    ObjectInfo& info = object_info(n->object);
    char letter = info.driver_letter
                      ? info.driver_letter
                      : char(table().rec(n->object, ot::object::size).get(ot::object::file_type));
    if (letter != 'S') continue;
    stat_record stat{};
    if (stat_object(n->object, &stat, 0) >= 0 && stat.n_records >= 0) n->estimate = stat.n_records;
  }
}

void begin(SelQuery& q, bool listing) {
  ws.q = &q;
  ws.objects = 0;
  for (FromNode *n = q.from; n && ws.objects < max_from; n = n->next, ws.objects++)
    ws.nodes[n->seq] = n;  // written order, whatever order the list is in
  ws.order_length = 0;
  for (OrderItem *o = q.order; o; o = o->next) ws.order_length++;
  ws.outer_refs = q.flags & qf_outer_refs;
  ws.listing = listing;
  for (int &p : ws.pos_of) p = INT_MAX;
  ws.best_cost = 0;
  ws.best_ranged = 0;
  ws.have_best = false;
  ws.best_sort = false;
  ws.scored = 0;
  ws.out_of_budget = false;
  ws.line_length = 0;
  ws.line[0] = 0;
  collect_keys(q);
}

}  // namespace

long plan_positions_scored() { return last_scored; }

PlanScore plan_score_order(SelQuery& q, FromNode *const *perm) {
  if (q.objects < 1 || q.objects > max_from) return {};
  begin(q, false);
  for (int i = 0; i < ws.objects; i++) {
    place(i, perm[i]);
    score_position(i);
  }
  return finish_order();
}

void sel_plan(SelQuery& q) {
  sel_info_open();
  if (q.objects > max_from) misc_error("Too many objects in FROM list");
  bool listing = sel_info_mode() == -1 && sel_info_active();
  if (listing) sel_info_line("Object/Index combinations tried:");
  begin(q, listing);
  if (ws.objects == 1) {
    place(0, ws.nodes[0]);
    score_position(0);
    keep_if_best();
  } else if (ws.objects > 1) {
    estimate_sizes();
    permute(0);
    if (!ws.have_best) {  // no admissible order: the written one
      for (int i = 0; i < ws.objects; i++) {
        place(i, ws.nodes[i]);
        score_position(i);
      }
      ws.best_cost = 0;
      keep_if_best();
    }
  }
  last_scored = ws.scored;
  if (ws.objects == 0) return;
  if (ws.best_sort) q.flags |= qf_sort_required;
  else q.flags &= ~qf_sort_required;
  PlanChoice choice = ws.best;
  plan_apply(q, choice);
}

}  // namespace kor
