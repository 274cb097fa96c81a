// Join and key planning: before a query runs, the order in which its
// objects are read (a nested loop, the first outermost), the index of
// each, the key fields bound by a join to an object read earlier and the
// ranges of constants taken from WHERE, and whether that order already
// delivers ORDER BY (then no sort is done).
#pragma once
#include <cstdint>

#include "sql/runner/query/query_model.h"

namespace kor::sql {

// Admissible orders scored at most; past them the best found so far is taken.
inline constexpr long kMaxScoredOrders = 362880;

// Plans the current query (current_header).
void plan_query();

// Plans every query of the enquiry in h_headers order, then under -d
// (SELECT, no HTML) prints the main query's extraction order.
void plan_enquiry();

// Under -d: the main query's extraction order in the message window.
void extraction_order_report();

// What the last plan of a header did: orders scored, whether the search
// stopped at the limit, whether ORDER BY was present and is delivered.
struct PlanOutcome {
  long scored = 0;
  bool stopped = false;
  bool had_order = false;
  bool order_delivered = false;
};
const PlanOutcome& plan_outcome(const query_header *h);

}  // namespace kor::sql
