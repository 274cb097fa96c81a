// The extraction order: every admissible order of a query's objects
// scored (OPTIONAL objects after all others; ON INDEX keeps the FROM
// order), the best one's indexes, join bindings and ranges set up, and
// ORDER BY cleared when the order delivers it.
#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/plan/plan_internal.h"
#include "sql/runner/plan/planner.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Keyed by the header's address. plan_query resets the entry at each run, and plan_outcome reads
// it later, when h_order may already be cleared.
std::map<const query_header *, PlanOutcome> outcomes;

// One key part as the scoring sees it.
struct PartInfo {
  query_field *field;
  bool descending;
  uint32_t joined_mask;  // objects (by number) holding a ring member
  bool enclosing;        // a ring member belongs to an enclosing query
};
struct IndexInfo {
  query_index *index;
  std::vector<PartInfo> parts;
};
struct ObjectInfoP {
  query_object *object;
  std::vector<IndexInfo> indexes;
  std::vector<query_field *> fields;  // the fields of the object the query uses
};

struct Plan {
  query_header *h;
  std::vector<ObjectInfoP> objects;   // in FROM order
  std::vector<query_field *> order;   // ORDER BY fields
  bool correlated;
};

// The ORDER BY prefix delivered so far.
struct Prefix {
  int length = 0;
  bool final = false;
};

// A key part stands for an ORDER BY field when the two share a join ring, since joined fields hold
// equal values; -1 when no entry from that position on matches.
int order_entry(const Plan& p, const query_field *part, int from) {
  for (int e = from; e < int(p.order.size()); ++e)
    if (same_ring(part, p.order[std::size_t(e)])) return e;
  return -1;
}

// Step 5: the prefix after an index of object o.
Prefix extend_prefix(const Plan& p, const ObjectInfoP& o, const IndexInfo *x, Prefix pre) {
  if (pre.final || p.order.empty()) return pre;
  // Without an index the object gives no order to count on, so nothing read after it can add to
  // the prefix.
  if (!x) {
    pre.final = true;
    return pre;
  }
  // With ORDER BY a, b an index on (a, b) matches entries 0 and 1 and brings the length to 2; an
  // index on (a, c, b) stops at c with length 1, because b is then sorted only within c.
  for (const PartInfo& part : x->parts) {
    int e = order_entry(p, part.field, 0);
    if (e < 0) {
      pre.final = true;
      break;
    }
    // A descending entry or key part adds nothing, so the length never passes a descending ORDER
    // BY entry and such an ORDER BY does not count as delivered.
    if ((p.order[std::size_t(e)]->f_flags & F_DESCENDING) || part.descending) continue;
    if (e == pre.length) {
      ++pre.length;
    } else if (e > pre.length) {
      pre.final = true;
      break;
    }
  }
  if (!pre.final)
    for (query_field *f : o.fields) {
      // A field outside the index that ORDER BY still waits for closes the prefix: the index does
      // not sort it, so entries after it cannot count either.
      bool in_index = false;
      for (const PartInfo& part : x->parts) in_index = in_index || part.field == f;
      if (in_index) continue;
      int e = order_entry(p, f, pre.length);
      if (e >= pre.length) {
        pre.final = true;
        break;
      }
    }
  return pre;
}

struct Marks {
  int value = 0;
  bool ranged = false, first_equal = false, joined = false, fully_bound = false;
  int joined_to = -2;  // the latest position joined to; -1 an enclosing query
};

// Step 4.2: one index valued at position k, with pos[] the positions of
// the objects placed so far (-1: later).
Marks value_index(const IndexInfo& x, const std::vector<int>& pos, int k) {
  // Two constant equalities covering a unique index give 400 + 20 + 100 + 10000 = 10520; a join on
  // the first part and a range on the second give 400 + 10 = 410.
  Marks m;
  bool all = true;
  for (std::size_t j = 0; j < x.parts.size(); ++j) {
    const PartInfo& part = x.parts[j];
    bool equal = part.field->f_flags & F_EQUALITY;
    // A value from an enclosing query is there before the first object is read, hence -1, below
    // position 0 but above the -2 of no join.
    int latest = part.enclosing ? -1 : -2;
    for (std::size_t b = 0; b < pos.size(); ++b)
      if ((part.joined_mask >> b & 1) && pos[b] >= 0 && pos[b] < k) latest = std::max(latest, pos[b]);
    bool joined = latest > -2;
    if (equal || joined) {
      m.value += (m.ranged || m.first_equal || m.joined) ? 20 : 400;
      if (equal) {
        m.ranged = true;
        if (j == 0) m.first_equal = true;
      } else {
        // first_equal lasts only while each part is fixed by a constant; a part bound just by a
        // join withdraws it, and with it the 10000 points for a unique index.
        m.first_equal = false;
      }
      if (joined) {
        m.joined = true;
        m.joined_to = std::max(m.joined_to, latest);
      }
      continue;
    }
    // The first part that is neither equal nor joined may still add its range, but the parts
    // behind it are not valued: they are sorted only within this one.
    m.first_equal = false;
    if (part.field->f_flags & F_RANGED) {
      m.value += (m.ranged || m.joined) ? 10 : 200;
      m.ranged = true;
    }
    all = false;
    break;
  }
  if (all && x.index->qi_unique) {
    m.value += 100;
    if (m.first_equal) m.value += 10000;
    m.fully_bound = true;
  }
  return m;
}

struct Candidate {
  long score = 0;
  int joins = 0;
  Prefix prefix;
  std::vector<int> chosen;  // index per position (into IndexInfo), -1 none
};

// Step 4: the score of one order (object numbers by position).
Candidate score_order(const Plan& p, const std::vector<int>& order) {
  const int n = int(order.size());
  std::vector<int> pos(p.objects.size(), -1);
  Candidate c;
  c.chosen.assign(std::size_t(n), -1);
  // j counts the joined objects since it was last reset, i the objects with an index; both steer
  // which points the next objects can get.
  int j = 0, i = 0;
  for (int k = 0; k < n; ++k) {
    const ObjectInfoP& o = p.objects[std::size_t(order[std::size_t(k)])];
    pos[std::size_t(order[std::size_t(k)])] = k;
    if (!o.indexes.empty()) ++i;
    Marks best;
    int chosen = -1;
    Prefix best_prefix = extend_prefix(p, o, nullptr, c.prefix);
    // An object with a set index number takes that index or, when no index has the number, none;
    // it adds nothing to the score.
    if (o.object->o_index > 0) {
      for (std::size_t x = 0; x < o.indexes.size(); ++x)
        if (o.indexes[x].index->qi_number == o.object->o_index) chosen = int(x);
      if (chosen >= 0) c.prefix = extend_prefix(p, o, &o.indexes[std::size_t(chosen)], c.prefix);
      else c.prefix = best_prefix;
      c.chosen[std::size_t(k)] = chosen;
      continue;
    }
    for (std::size_t x = 0; x < o.indexes.size(); ++x) {
      Marks m = value_index(o.indexes[x], pos, k);
      Prefix pre = c.prefix;
      if (!pre.final) {
        Prefix ext = extend_prefix(p, o, &o.indexes[x], pre);
        if (ext.length > pre.length) m.value += 400 + 10 * (ext.length - pre.length);
        pre = ext;
      }
      // The first index is taken even at value 0, and on a tie the earlier one stays, so -1
      // remains only for an object without indexes.
      if (chosen < 0 || m.value > best.value) {
        best = m;
        chosen = int(x);
        best_prefix = pre;
      }
    }
    c.prefix = best_prefix;
    c.chosen[std::size_t(k)] = chosen;
    long s = 0;
    if (best.joined) {
      // At position 2 a join to position 1 gives 1000 + 200 + 200 = 1400; a join to position 0
      // gives 1300 if j is not 0, else 1200.
      s += 1000 + 100 * k;
      if (best.joined_to == k - 1) s += 200;
      else if (j != 0) s += 100;
      ++j;
      if (k > 0) ++c.joins;
    } else if (i == 0) {
      s += 5000;
    } else if (o.object->o_records <= 1 || best.first_equal) {
      if (k == 0) s += 10000;
      else if (j == 0) s += 30 * (n - k);
      // Leaves this object out of the count, so that an unindexed object after it can still get
      // the 5000 points, and a ranged one the 800.
      if (i == 1) i = 0;
    } else if (j == 0 && best.ranged) {
      s += 200 + 30 * (n - k) + (i <= 1 ? 800 : 0);
    } else if (j != 0) {
      if (best.ranged) s += 50;
      else if (!best.fully_bound) j = 0;
    }
    // Reading the smaller object first pays: 5000 records joined to 100 give a ratio of 50, capped
    // at 10, so with three objects at position 1 the gain is (10 + 30) * 2 = 80.
    if (best.joined && best.joined_to >= 0) {
      const query_object *q = p.objects[std::size_t(order[std::size_t(best.joined_to)])].object;
      if (o.object->o_records > 0 && q->o_records > 0 && o.object->o_records > q->o_records)
        s += (std::min<long>(o.object->o_records / q->o_records, 10) + 30) * (n - k);
    }
    if (k > 0 && o.object->o_from_pos >
                     p.objects[std::size_t(order[std::size_t(k - 1)])].object->o_from_pos)
      s += 1;
    c.score += s;
  }
  if (!p.order.empty()) {
    c.score += 40L * c.prefix.length;
    if (c.prefix.length == int(p.order.size())) c.score += 80L * (c.joins + 1);
  }
  return c;
}

// The objects the query plans and their indexes.
Plan make_plan(query_header *h) {
  Plan p{h, {}, {}, (h->h_flags & H_CORRELATED) != 0};
  std::vector<query_object *> objects;
  // Copies of an enclosing query's objects and objects without a FROM position are not planned;
  // plan_query hangs them behind the planned ones.
  for (query_object *o = h->h_objects; o; o = o->o_next)
    if (!(o->o_flags & O_OUTER_COPY) && o->o_from_pos > 0) objects.push_back(o);
  std::stable_sort(objects.begin(), objects.end(), [](const query_object *a, const query_object *b) {
    return a->o_from_pos < b->o_from_pos;
  });
  auto number_of = [&](const query_object *o) {
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == o) return int(i);
    return -1;
  };
  for (query_object *o : objects) {
    ObjectInfoP info{o, {}, {}};
    for (query_index *x = o->o_indexes; x; x = x->qi_next) {
      IndexInfo ii{x, {}};
      for (key_part *kp = x->qi_parts; kp; kp = kp->kp_next) {
        PartInfo part{kp->kp_field, kp->kp_descending != 0, 0, false};
        for (query_field *f = kp->kp_field->f_join; f && f != kp->kp_field; f = f->f_join) {
          // A ring member whose object is not numbered here is taken for an enclosing query's, but
          // only in a correlated query.
          int b = f->f_object ? number_of(f->f_object) : -1;
          if (b >= 0 && f->f_object != o && b < 32) part.joined_mask |= 1u << b;
          else if (b < 0 && f->f_object && p.correlated) part.enclosing = true;
        }
        ii.parts.push_back(part);
      }
      info.indexes.push_back(ii);
    }
    for (query_field *f = o->o_fields; f && f != not_in_object(); f = f->f_fldobj)
      info.fields.push_back(f);
    p.objects.push_back(info);
  }
  for (field_list *l = h->h_order; l; l = l->fl_next) p.order.push_back(l->fl_field);
  return p;
}

bool admissible(const Plan& p, const std::vector<int>& order) {
  bool optional_seen = false;
  for (int b : order) {
    bool optional = p.objects[std::size_t(b)].object->o_flags & O_OPTIONAL;
    if (optional_seen && !optional) return false;
    optional_seen = optional_seen || optional;
  }
  return true;
}

// Step 6 for one object at its position.
void set_up_object(const Plan& p, const std::vector<int>& order, int k, int chosen,
                   std::vector<int>& pos) {
  // Calls must come in position order from 0, because pos tells which objects are already read
  // when this one is positioned.
  const ObjectInfoP& o = p.objects[std::size_t(order[std::size_t(k)])];
  pos[std::size_t(order[std::size_t(k)])] = k;
  if (chosen < 0) return;
  const IndexInfo& x = o.indexes[std::size_t(chosen)];
  o.object->o_plan_index = x.index->qi_number;
  int keylen = 0;
  bool leading = true, joined_any = false, ranging = true, ranged_any = false;
  for (const PartInfo& part : x.parts) {
    query_field *f = part.field;
    bool joined = part.enclosing;
    for (std::size_t b = 0; b < pos.size(); ++b)
      if ((part.joined_mask >> b & 1) && pos[b] >= 0 && pos[b] < k) joined = true;
    // Join values bind only an unbroken run of leading parts; a joined part behind an unjoined one
    // can count only by its ranges.
    if (leading && joined) {
      f->f_flags |= F_JOIN_BOUND;
      keylen += f->f_size;
      joined_any = true;
      continue;
    }
    leading = false;
    if (ranging && (f->f_flags & F_RANGED)) {
      // plan_query's first pass only set the marks; the list of ranges is built here, for the
      // chosen index alone.
      analyse_ranges(p.h, f, true);
      keylen += f->f_size;
      ranged_any = true;
      continue;
    }
    // past the bound prefix no range can position the object
    ranging = false;
    f->f_flags &= uint16_t(~(F_RANGED | F_EQUALITY));
    f->f_ranges = nullptr;
  }
  // With parts of sizes 4 and 2, the first joined and the second ranged, the key length is 6; with
  // nothing bound o_keylen is left as it was.
  if (joined_any || ranged_any) o.object->o_keylen = int16_t(keylen);
  const SqlOptions& opt = sql_run().options;
  if (opt.verbose && k > 0 && !joined_any)
    sql_message(std::string(get_msg(ranged_any ? MSG_NO_JOIN : MSG_NO_JOIN_OR_RANGE)) + " " +
                get_msg(MSG_FOR_OBJECT) + " '" + o.object->o_name + "'");
}

}  // namespace

void plan_query() {
  query_header *h = current_header;
  if (!h) return;
  // Joins come first: the range analysis spreads its marks round the rings that detect_joins
  // builds.
  detect_joins(h);
  for (query_object *o = h->h_objects; o; o = o->o_next)
    for (query_index *x = o->o_indexes; x; x = x->qi_next)
      for (key_part *kp = x->qi_parts; kp; kp = kp->kp_next) analyse_ranges(h, kp->kp_field, false);
  Plan p = make_plan(h);
  PlanOutcome& out = outcomes[h];
  out = PlanOutcome();
  out.had_order = !p.order.empty();
  const int n = int(p.objects.size());
  if (n == 0) return;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::vector<int> best_order;
  Candidate best;
  long best_score = -1;
  int best_joins = -1;
  const bool from_order_only = h->h_flags & H_ON_INDEX;
  do {
    if (!admissible(p, order)) continue;
    // Only admissible orders count towards the limit; when it is reached, the best order so far is
    // used.
    if (out.scored == kMaxScoredOrders) {
      out.stopped = true;
      break;
    }
    ++out.scored;
    Candidate c = score_order(p, order);
    // An order must score higher and have no fewer joins than the best so far; on a tie the
    // earlier permutation stays.
    if (c.joins >= best_joins && c.score > best_score) {
      best_score = c.score;
      best_joins = c.joins;
      best = c;
      best_order = order;
    }
  } while (!from_order_only && std::next_permutation(order.begin(), order.end()));
  if (best_order.empty()) {  // no admissible order: FROM order
    best_order.resize(std::size_t(n));
    std::iota(best_order.begin(), best_order.end(), 0);
    best = score_order(p, best_order);
  }
  // relink h_objects in the chosen order; objects not planned keep their place after
  query_object *rest = nullptr, **rest_tail = &rest;
  for (query_object *o = h->h_objects; o; o = o->o_next)
    if (std::none_of(p.objects.begin(), p.objects.end(), [o](const ObjectInfoP& i) { return i.object == o; })) {
      *rest_tail = o;
      rest_tail = &o->o_next;
    }
  *rest_tail = nullptr;
  query_object **tail = &h->h_objects;
  for (int b : best_order) {
    *tail = p.objects[std::size_t(b)].object;
    tail = &(*tail)->o_next;
  }
  *tail = rest;
  std::vector<int> pos(static_cast<std::size_t>(n), -1);
  for (int k = 0; k < n; ++k) set_up_object(p, best_order, k, best.chosen[std::size_t(k)], pos);
  out.order_delivered = out.had_order && best.prefix.length == int(p.order.size());
  if (out.order_delivered) h->h_order = nullptr;
}

void plan_enquiry() {
  // plan_query works on current_header, so each header is made current in turn and the caller's is
  // put back.
  query_header *saved = current_header;
  for (query_header *h = first_header; h; h = h->h_headers) {
    current_header = h;
    plan_query();
  }
  current_header = saved;
  const SqlOptions& o = sql_run().options;
  if (o.verbose && !o.html && first_header && (first_header->h_flags & H_SELECT))
    extraction_order_report();
}

// A header that was never planned gets an empty outcome, added to the map here.
const PlanOutcome& plan_outcome(const query_header *h) { return outcomes[h]; }

}  // namespace kor::sql
