// The row reader against a plain filter: random conditions on the two
// segments of a key (one descending) over a file of a few hundred records
// with duplicates, as the key and range optimiser leaves them (sorted
// alternatives that do not overlap, each an AND of bounds, sometimes a
// LIKE prefix), read forward and in reverse.  Every record that the
// conditions accept must come out once, no other, and the object may not
// read more than twice its records.  The seed is fixed; a reader that
// loops ends the test at its guard instead of hanging.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>

#include "runtime/base/values/compare.h"
#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

struct BoundSpec {
  uint16_t code;
  std::string value;  // 4 characters, or a LIKE pattern
};
using Alternative = std::vector<BoundSpec>;
using Condition = std::vector<Alternative>;  // none: no condition

bool holds(const BoundSpec& b, const std::string& v) {
  if (b.code == ot::bound::LIKE) {
    std::string prefix = b.value.substr(0, b.value.find('%'));
    return v.compare(0, prefix.size(), prefix) == 0;
  }
  int c = v.compare(b.value);
  int bit = c < 0 ? ot::bound::LT : c > 0 ? ot::bound::GT : ot::bound::EQ;
  return (b.code & bit) != 0;
}

bool accepts(const Condition& c, const std::string& v) {
  if (c.empty()) return true;
  for (const Alternative& a : c)
    if (std::all_of(a.begin(), a.end(), [&](const BoundSpec& b) { return holds(b, v); })) return true;
  return false;
}

// Up to three alternatives over values 0..24: intervals (closed or open at
// either end, or unbounded), single values and LIKE prefixes, sorted and
// apart from one another as the optimiser writes them.
Condition random_condition(std::mt19937& rng) {
  Condition c;
  int n = int(rng() % 4);
  int at = -1;
  for (int i = 0; i < n && at < 24; i++) {
    int lo = at + 2 + int(rng() % 6), hi = lo + int(rng() % 6);
    if (lo > 24) break;
    at = hi;
    Alternative a;
    switch (rng() % 6) {
      case 0:
        a.push_back({ot::bound::GE, num4(lo)});
        a.push_back({ot::bound::LE, num4(lo)});
        break;
      case 1:
        a.push_back({ot::bound::LIKE, num4(lo).substr(0, 3) + "%"});
        at = (lo / 10) * 10 + 10;  // the prefix covers its ten values
        break;
      default:
        if (i > 0 || rng() % 3) a.push_back({rng() % 2 ? ot::bound::GE : ot::bound::GT, num4(lo)});
        if (i < n - 1 || rng() % 3) a.push_back({rng() % 2 ? ot::bound::LE : ot::bound::LT, num4(hi)});
        if (a.empty()) a.push_back({ot::bound::GE, num4(lo)});
    }
    c.push_back(a);
  }
  return c;
}

std::string describe(const Condition& c) {
  std::string s;
  for (const Alternative& a : c) {
    s += s.empty() ? "(" : " OR (";
    for (const BoundSpec& b : a) s += " " + std::to_string(b.code) + ":" + b.value;
    s += " )";
  }
  return s.empty() ? "none" : s;
}

class RangesProperty : public RowsTest {};

TEST_F(RangesProperty, RowsAreExactlyThoseTheConditionsAccept) {
  std::mt19937 rng(20261217);
  // 300 records: a in 0..24 and b in 0..11, with duplicates of (a, b).
  std::vector<std::string> records;
  for (int i = 0; i < 300; i++)
    records.push_back(num4(int(rng() % 25)) + num4(int(rng() % 12)) + num4(i));
  bool filled = false;
  for (int round = 0; round < 150; round++) {
    Condition ca = random_condition(rng), cb = random_condition(rng);
    bool reverse = rng() % 3 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + " a: " + describe(ca) + " b: " + describe(cb) +
                 (reverse ? " DESC" : ""));
    fresh();
    Obj t = object("t", {"a", "b", "id"}, 'I', dir + "/t");
    key(t, 1, 0, {"a", "-b"});
    uint32_t s = b.add_select(0);
    uint32_t from = b.add_from(s, t.desc, ot::from_entry::whole_record);
    uint16_t order = reverse ? qf::ordered | qf::descending : 0;
    uint32_t ea = b.add_select_field(s, t.field["a"], from, qf::output | order);
    uint32_t eb = b.add_select_field(s, t.field["b"], from, qf::output | (reverse ? qf::ordered : 0));
    b.add_select_field(s, t.field["id"], from, qf::output);
    if (reverse) {
      b.add_order(s, ea);
      b.add_order(s, eb);  // a DESC, b (ASC over its descending segment)
    }
    for (auto [entry, cond] : {std::pair{ea, &ca}, std::pair{eb, &cb}})
      for (const Alternative& a : *cond) {
        uint32_t r = b.add_range(entry);
        for (const BoundSpec& bs : a) b.add_bound(r, literal(bs.value), bs.code);
      }
    load_program();
    if (!filled) {
      fill(t, records);
      filled = true;
    }
    std::vector<std::string> want;
    for (const std::string& r : records)
      if (accepts(ca, r.substr(0, 4)) && accepts(cb, r.substr(4, 4))) want.push_back(r);
    int before = reads(t);
    std::vector<std::string> got = rows(s, 0, 12);
    EXPECT_EQ(status, 110);
    EXPECT_LE(reads(t) - before, 2 * int(records.size()));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
    ASSERT_TRUE(missing.empty() && extra.empty())
        << "missing " << ::testing::PrintToString(missing) << " extra " << ::testing::PrintToString(extra);
  }
}

}  // namespace

}  // namespace select_test
