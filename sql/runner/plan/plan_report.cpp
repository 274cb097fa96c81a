// The -d report of the main query's plan: the objects in extraction
// order with their indexes, and per key part how it is bound.
#include <string>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/plan/plan_internal.h"
#include "sql/runner/plan/planner.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

const char *name_of(const query_field *f) { return f && f->f_name ? f->f_name : ""; }

// The ring member of an object read before o (the latest), or null.
const query_field *joined_member(const query_field *key, const query_object *o,
                                 const query_header *h) {
  // A member counts when its object stands before o in the chain or is not in this query at all,
  // which means an enclosing query. Among several, the last one met on the ring walk is returned.
  const query_field *found = nullptr;
  for (const query_field *f = key->f_join; f && f != key; f = f->f_join) {
    if (!f->f_object || f->f_object == o) continue;
    bool earlier = false, in_query = false;
    for (const query_object *q = h->h_objects; q; q = q->o_next) {
      if (q == o) break;
      if (q == f->f_object) earlier = true;
    }
    for (const query_object *q = h->h_objects; q; q = q->o_next) in_query = in_query || q == f->f_object;
    if (earlier || !in_query) found = f;
  }
  return found;
}

void report_parts(const query_index *x, const query_object *o, const query_header *h) {
  for (const key_part *p = x->qi_parts; p; p = p->kp_next) {
    const query_field *f = p->kp_field;
    // A part marked as join-bound for which no such member is found is reported by its range marks
    // instead.
    const query_field *j = (f->f_flags & F_JOIN_BOUND) ? joined_member(f, o, h) : nullptr;
    if (j) {
      sql_message(std::string("    ") + name_of(f) + " " + get_msg(MSG_JOINED_TO) + " " +
                  j->f_object->o_name + "." + name_of(j));
    } else if (f->f_flags & F_EQUALITY) {
      sql_message(std::string("\t") + name_of(f) + " " + get_msg(MSG_RANGE_EQUAL));
    } else if (f->f_flags & F_RANGED) {
      sql_message(std::string("\t") + name_of(f) + " " + get_msg(MSG_RANGE));
    } else {
      sql_message(std::string("\t") + name_of(f) + " " + get_msg(MSG_NO_JOIN_RANGE));
    }
  }
}

}  // namespace

void extraction_order_report() {
  // Needs the plan already made: h_objects must be relinked and o_plan_index set, as the positions
  // printed are simply the places in the chain.
  const query_header *h = first_header;
  if (!h) return;
  sql_message("");
  sql_message("");
  std::string title = get_msg(MSG_EXTRACTION_ORDER);
  if (h->h_flags & H_ON_INDEX) title += std::string(" (") + get_msg(MSG_USING_FROM_ORDER) + ")";
  sql_message(title);
  int position = 0;
  for (const query_object *o = h->h_objects; o; o = o->o_next) {
    // The same objects that make_plan leaves out are skipped, without using up a number.
    if ((o->o_flags & O_OUTER_COPY) || o->o_from_pos <= 0) continue;
    std::string line = std::to_string(++position) + ": " + o->o_name + " (" + get_msg(MSG_INDEX) +
                       " " + std::to_string(o->o_plan_index) + ")";
    if (o->o_flags & O_OPTIONAL) line += get_msg(MSG_OPTIONAL_JOIN);
    sql_message(line);
    // With no index of that number the object's line stands alone, without key parts.
    for (const query_index *x = o->o_indexes; x; x = x->qi_next)
      if (x->qi_number == o->o_plan_index) report_parts(x, o, h);
  }
  const PlanOutcome& out = plan_outcome(h);
  // The search was cut short, so a better order may exist than the one listed.
  if (out.stopped)
    sql_message("Extraction order search stopped after " + std::to_string(kMaxScoredOrders) +
                " orders");
  // h_order is already null when the order delivers it, so the outcome is asked whether there was
  // an ORDER BY.
  if (out.had_order && out.order_delivered) sql_message(get_msg(MSG_PERFORMS_SORT));
}

}  // namespace kor::sql
