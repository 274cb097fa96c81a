// The key and range optimiser: after a query has been compiled, works out
// from its WHERE chain which values each query field may take, so that
// the SELECT engine can read a few records through an index instead of
// the whole file.  Pass 1 ties fields that an equality joins into one join
// ring; pass 2 turns comparisons with literals and host fields into key
// ranges, hung on the entry and on every entry of its ring.  A range may
// cover more records than the condition accepts, never fewer.
#pragma once
#include <cstdint>

namespace kor {

// A join node: the query field entry an equality joins to the analysed
// one.  Lists of join nodes are linked through their first word.
struct JoinNode {
  JoinNode *next = nullptr;
  std::uint32_t entry = 0;
};

// A free list of join nodes; taking from an empty pool gives nullptr.
inline constexpr int kJoinNodes = 40;
struct JoinPool {
  JoinNode nodes[kJoinNodes];
  JoinNode *free = nullptr;
  void reset();
  JoinNode *take();
};

// Append the second list after the last node of the first (the first slot
// takes the second list when it is empty); the second slot is left as it
// was.  Returns the link that now leads to the second list.
JoinNode **range_cat(JoinNode **first, JoinNode **second);
// Give every node of the slot's list back to the pool (in front of its
// free list) and empty the slot.  Returns the pool's former first node.
JoinNode *range_free(JoinPool& pool, JoinNode **slot);

// Pass 1 for one query field entry: equalities with other query fields
// splice their rings into the entry's ring.
void detect_joins(std::uint32_t entry, std::uint32_t where);
// Pass 2 for one query field entry: the entry's range list.
void derive_ranges(std::uint32_t entry, std::uint32_t where);
// Both passes over every query field entry of the query that is not a
// host field, in field-list order.
void optimise_keys(std::uint32_t query);

}  // namespace kor
