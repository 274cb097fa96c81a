// What the files of the query objects share: table access, node lookups,
// the current query, and the planner's scoring of one whole order (which
// the tests compare with the search).
#pragma once
#include <cstdint>

#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/optab/layout.h"

namespace kor {

const optab::Table& table();
optab::Rec entry_rec(uint32_t entry);
FieldNode *node_of_entry(const SelQuery& q, uint32_t entry);
// Element size times occurrences.
int field_bytes(uint32_t field);
// The field's offset in the object's record (a field it does not hold
// ends the run as an internal error).
int record_offset(uint32_t object, uint32_t field);
// A field node for a field of the owner's object that the select list
// does not name (key segments, grid columns), appended to the field list.
FieldNode *new_field_node(SelQuery& q, FromNode *owner, uint32_t field);
bool object_holds(uint32_t object, uint32_t field);

// The query last read, re-checked or copied into the program.
inline SelQuery *current_query_ = nullptr;
inline SelQuery *&current_query() { return current_query_; }
void forget_current_query(const SelQuery *q);

// The score of one complete order of the FROM nodes (perm[0..objects-1]),
// as the planner scores it.
struct PlanScore {
  uint32_t cost = 0;
  int ranged = 0;
  bool sort_required = false;
};
PlanScore plan_score_order(SelQuery& q, FromNode *const *perm);
// Positions the exact search may score before it finishes greedily.
inline constexpr long plan_budget = 150000;
// Positions scored by the last plan.
long plan_positions_scored();

// The rest of sel_plan once the best order is known: extraction order,
// outer leaders, key paths, condition fields, post-read joins, DISTINCT
// by key.
struct PlanChoice {
  FromNode *perm[optab::select_rec::max_from] = {};
  int16_t index[optab::select_rec::max_from] = {};
  bool reverse[optab::select_rec::max_from] = {};
  bool single_row[optab::select_rec::max_from] = {};
};
void plan_apply(SelQuery& q, const PlanChoice& choice);

}  // namespace kor
