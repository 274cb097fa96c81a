// The planner's search against a plain enumeration of every order: random
// queries of up to 7 objects (and 8 without joins) get the plan that
// scoring each order in turn gives, costs that pass 32 bits saturate
// instead of wrapping, and 20 objects finish within the search budget.
#include <algorithm>
#include <numeric>
#include <random>

#include "tests/runtime/interp/select/select_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

struct Reference {
  std::vector<int> order;  // written positions in extraction order
  uint32_t cost = 0;
  bool sort = false;
  bool saturated = false;   // some order's cost reached the limit
  bool below = false;       // and some stayed under it
};

class PlanSearch : public SelectTest {
 protected:
  // A random query of n objects over fields f0..f3, seeded.
  uint32_t random_query(std::mt19937& rng, int n, bool joins) {
    auto pick = [&](int k) { return int(rng() % unsigned(k)); };
    uint32_t s = b.add_select(pick(4) == 0 ? ot::select_rec::screen_query : 0);
    std::vector<std::vector<uint32_t>> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      Obj o = object("o" + std::to_string(i), {"f0", "f1", "f2", "f3"});
      int keys = 1 + pick(3);
      for (int k = 1; k <= keys; k++) {
        std::vector<std::string> segs = {(pick(3) == 0 ? "-f" : "f") + std::to_string(pick(4))};
        if (pick(2)) {
          std::string second = "f" + std::to_string(pick(4));
          if (second != segs[0] && "-" + second != segs[0]) segs.push_back(second);
        }
        key(o, k, uint16_t(pick(2) | (k > 1 && pick(5) == 0 ? 2 : 0)), segs);
      }
      uint32_t from = b.add_from(s, o.desc, 0, pick(8) == 0 ? 1 : 0);
      for (int f = 0; f < 4; f++) {
        if (f > 0 && pick(4) == 0) continue;
        uint16_t flags = pick(3) ? qf::output : 0;
        uint32_t e = b.add_select_field(s, o.field["f" + std::to_string(f)], from, flags);
        if (pick(5) == 0) equal(e);
        else if (pick(5) == 0) above(e);
        entries[size_t(i)].push_back(e);
      }
      if (joins && i > 0 && pick(5) != 0) {
        auto& mine = entries[size_t(i)];
        auto& theirs = entries[size_t(pick(i))];
        b.join_fields(mine[size_t(pick(int(mine.size())))], theirs[size_t(pick(int(theirs.size())))]);
      }
    }
    if (pick(3) == 0) {
      int items = 1 + pick(2);
      for (int k = 0; k < items; k++) {
        auto& list = entries[size_t(pick(n))];
        uint32_t e = list[size_t(pick(int(list.size())))];
        uint16_t flags = uint16_t(b.get(e, qf::flags) | qf::ordered | (pick(3) == 0 ? qf::descending : 0));
        b.set(e, qf::flags, flags);
        b.add_order(s, e);
      }
    }
    return s;
  }

  // Every order scored one after the other, the best kept as the planner keeps it.
  Reference enumerate(kor::SelQuery& q) {
    std::vector<kor::FromNode *> nodes;
    for (kor::FromNode *n = q.from; n; n = n->next) {
      n->estimate = 999;
      nodes.push_back(n);
    }
    std::vector<int> perm(nodes.size());
    std::iota(perm.begin(), perm.end(), 0);
    Reference best;
    int best_ranged = 0;
    bool have = false;
    std::vector<kor::FromNode *> order(nodes.size());
    do {
      for (size_t i = 0; i < perm.size(); i++) order[i] = nodes[size_t(perm[i])];
      kor::PlanScore s = kor::plan_score_order(q, order.data());
      if (s.cost == 0xFFFFFFFFu) best.saturated = true;
      else best.below = true;
      if (s.ranged >= best_ranged && (!have || best.cost == 0 || s.cost < best.cost)) {
        have = true;
        best_ranged = s.ranged;
        best.cost = s.cost;
        best.sort = s.sort_required;
        best.order = perm;
      }
    } while (std::next_permutation(perm.begin(), perm.end()));
    return best;
  }

  // The query's nodes made, the reference taken, then the planner run.
  void compare(uint32_t s, const std::string& what, Reference *out = nullptr) {
    auto q = std::make_unique<kor::SelQuery>();
    q->select = s;
    q->flags = b.get(s, ot::select_rec::flags) | kor::qf_at_start;
    kor::sel_build_nodes(*q, nullptr);
    Reference ref = enumerate(*q);
    kor::sel_plan(*q);
    std::vector<int> planned;
    for (kor::FromNode *n = q->from; n; n = n->next) planned.push_back(n->seq);
    EXPECT_EQ(planned, ref.order) << what;
    if (!std::is_sorted(planned.begin(), planned.end())) reordered++;
    EXPECT_EQ(bool(q->flags & kor::qf_sort_required), ref.sort) << what;
    if (out) *out = ref;
  }
  int reordered = 0;  // plans that do not read in the written order
};

TEST_F(PlanSearch, RandomQueriesGetThePlanOfAFullEnumeration) {
  std::mt19937 rng(20261217);
  for (int round = 0; round < 120; round++) {
    fresh();
    int n = 2 + int(rng() % 6);
    uint32_t s = random_query(rng, n, true);
    load_program();
    compare(s, "round " + std::to_string(round) + ", " + std::to_string(n) + " objects");
    if (HasFailure()) break;
  }
  EXPECT_GT(reordered, 30);
}

TEST_F(PlanSearch, EightObjectsWithoutJoinsFinishExactly) {
  std::mt19937 rng(8);
  for (int round = 0; round < 2; round++) {
    fresh();
    uint32_t s = random_query(rng, 8, false);
    load_program();
    compare(s, "round " + std::to_string(round));
    EXPECT_LT(kor::plan_positions_scored(), kor::plan_budget);
  }
}

TEST_F(PlanSearch, CostsPastThirtyTwoBitsSaturate) {
  std::mt19937 rng(32);
  bool seen = false;
  for (int round = 0; round < 300 && !seen; round++) {
    fresh();
    uint32_t s = random_query(rng, 7, false);
    load_program();
    Reference ref;
    compare(s, "round " + std::to_string(round), &ref);
    seen = ref.saturated && ref.below;
  }
  EXPECT_TRUE(seen) << "no query overflowed";
}

TEST_F(PlanSearch, TwentyObjectsFinishWithinTheBudget) {
  for (int shape = 0; shape < 3; shape++) {  // a chain, a star, no joins
    fresh();
    uint32_t s = b.add_select(0);
    uint32_t previous = 0, hub = 0;
    for (int i = 0; i < 20; i++) {
      Obj o = object("o" + std::to_string(i), {"k", "next"});
      key(o, 1, 1, {"k"});
      uint32_t from = b.add_from(s, o.desc);
      uint32_t k = b.add_select_field(s, o.field["k"], from, qf::output);
      uint32_t n = b.add_select_field(s, o.field["next"], from, 0);
      if (shape == 0 && previous) b.join_fields(previous, k);
      if (shape == 1 && hub) b.join_fields(hub, n);
      if (i == 0) equal(k);
      previous = n;
      if (!hub) hub = k;
    }
    load_program();
    auto q = prepare(s);
    EXPECT_LE(kor::plan_positions_scored(), kor::plan_budget + 20 * 20) << shape;
    if (shape == 0) {  // the chain runs out of budget and is finished greedily
      EXPECT_GE(kor::plan_positions_scored(), kor::plan_budget);
    }
    std::vector<bool> seen(20);
    int count = 0;
    for (kor::FromNode *n = q->from; n; n = n->next, count++) seen[size_t(n->seq)] = true;
    EXPECT_EQ(count, 20);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 20);
    if (shape == 0) {
      EXPECT_EQ(object_name(q->from), "o0");  // the one with the equality
    }
  }
}

}  // namespace

}  // namespace select_test
