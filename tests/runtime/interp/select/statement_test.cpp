// The SELECT statement and aggregates: the order in which BEFORE, DETAIL
// and AFTER blocks run (CONTINUE and BREAK among them), what AFTER blocks
// see, and the values of COUNT, SUM, AVG, MIN and MAX (DISTINCT, no rows,
// equal texts, exact totals) and of GROUP BY with HAVING.
#include <algorithm>
#include <array>
#include <cstring>

#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;
namespace ag = ot::aggregate;

constexpr uint16_t amount_type = 0x10A2;  // 9(5)V99 zoned
constexpr uint16_t total_type = 0x10E2;   // 9(7)V99 zoned
constexpr uint16_t trace_type = 0x2640;   // signed binary, 18 digits

// An object t(region, id, amt) keyed on (region, id), and one query over
// it: region (ordered) and amt as output fields.
class Statement : public RowsTest {
 protected:
  void build(uint16_t flags = 0) {
    region = b.add_field("region", 4, 'A');
    id = b.add_field("id", 4, 'A');
    amt = b.add_field("amt", amount_type, 'Z');
    t.desc = b.add_object("t", 'I', 15, dir + "/t" + std::to_string(++files));
    b.add_record_field(t.desc, region, 0);
    b.add_record_field(t.desc, id, 4);
    b.add_record_field(t.desc, amt, 8);
    uint32_t k = b.add_key(t.desc, 1, 1);
    b.add_key_field(k, region);
    b.add_key_field(k, id);
    s = b.add_select(flags);
    uint32_t from = b.add_from(s, t.desc);
    er = b.add_select_field(s, region, from, qf::output | qf::ordered);
    ea = b.add_select_field(s, amt, from, qf::output);
    trace = b.add_field("trace", trace_type, 'N');
  }
  std::string rec(const std::string& r, const std::string& i, double a) {
    std::string out = r + i + std::string(7, '0');
    kor::dbl_to_fld(&a, amount_type, reinterpret_cast<unsigned char *>(out.data() + 8));
    return out;
  }
  // An aggregate over amt (its argument is op 76 of the amt entry).
  uint32_t aggregate(uint16_t function, uint16_t type, bool whole_query, bool distinct = false) {
    uint32_t a = b.add_aggregate(s, function, type, function == ag::COUNT ? 0 : field_chain(ea),
                                 whole_query);
    if (distinct) b.set(a, ag::distinct, 1);
    return a;
  }
  // target = target * factor + the value push adds, appended to body.
  template <class F>
  void shift_in(Chain& body, uint32_t target, double factor, F push) {
    Chain value;
    b.add_field_push(value, target);
    b.add_number(value, factor);
    b.add_op(value, kor::oprec::MUL);
    push(value);
    b.add_op(value, kor::oprec::ADD);
    b.add_assign(body, target, value.first);
  }
  // trace = trace * 10 + k, then CONTINUE or BREAK when asked (op 21, 20).
  uint32_t block(int k, int stop = 0) {
    Chain body;
    shift_in(body, trace, 10, [&](Chain& v) { b.add_number(v, k); });
    if (stop) b.add_op(body, stop);
    return body.first;
  }
  // Runs the query's rows, one value per row from each chain given.
  std::vector<std::vector<double>> grouped_rows(const std::vector<uint32_t>& chains) {
    std::vector<std::vector<double>> out;
    exec_test::Ended e = run([&] {
      kor::SelQuery *q = kor::sel_open(s, nullptr, false);
      while (kor::sel_get(q, kor::sel_next) == 0 && out.size() < 100) {
        std::vector<double>& row = out.emplace_back();
        for (uint32_t c : chains) row.push_back(number_of(c));
      }
      status = kor::iserrno;
      kor::sel_close(q);
    });
    EXPECT_FALSE(e.ended) << last_shown();
    return out;
  }

  Obj t;
  int files = 0;  // each query of a test reads a file of its own
  uint32_t region = 0, id = 0, amt = 0, s = 0, er = 0, ea = 0, trace = 0;
};

TEST_F(Statement, BlocksRunInTheirOrder) {
  enum { none = 0, cont = kor::oprec::CONTINUE, brk = kor::oprec::BREAK };
  struct Group {
    int code, stop;
  };
  struct Case {
    const char *name;
    std::vector<const char *> regions;  // one record per entry, in key order
    std::vector<Group> before, after;
    Group detail;
    double trace;
  } cases[] = {
      {"no rows", {}, {{1, none}}, {{5, none}}, {3, none}, 0},
      {"one row", {"A"}, {{1, none}, {2, none}}, {{5, none}, {6, none}}, {3, none}, 12356},
      {"CONTINUE in BEFORE", {"A", "A", "B"}, {{1, cont}}, {}, {3, none}, 131},
      {"CONTINUE in AFTER", {"A", "B"}, {}, {{5, cont}}, {3, none}, 3535},
      {"BREAK in DETAIL", {"A", "B"}, {}, {{5, none}}, {3, brk}, 3},
      {"two groups sharing a break field", {"A", "A", "B"}, {{1, none}, {2, none}},
       {{5, none}, {6, none}}, {3, none}, 12335612356},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    build();
    Chain main;
    uint32_t op = b.add_select_op(main, s, block(c.detail.code, c.detail.stop));
    for (const Group& g : c.before) b.add_break_field(b.add_select_section(op, false, block(g.code, g.stop)), er);
    for (const Group& g : c.after) b.add_break_field(b.add_select_section(op, true, block(g.code, g.stop)), er);
    Chain after;  // the statement ends normally: trace + 0 after it
    uint32_t end = b.add_field("end", 2, 'A');
    b.add_alpha_literal(after, "ok");
    b.add_assign(main, end, after.first);
    load_program();
    std::vector<std::string> recs;
    int n = 0;
    for (const char *r : c.regions) recs.push_back(rec(std::string(r) + "   ", num4(++n), 1));
    fill(t, recs);
    exec_test::Ended e = execute(main.first);
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(number(trace), c.trace) << std::fixed << number(trace);
    EXPECT_EQ(text(end), "ok");
  }
}

// A block of NOPs alone is passed over, with the rows still unloaded and
// the other blocks run; NOPs that lead to a statement do not hide it.
TEST_F(Statement, BlocksOfNopsRunWhatFollowsThem) {
  struct Case {
    const char *name;
    int detail_nops, before_nops;
    bool detail_step, before_step;
    double trace;
  } cases[] = {
      {"DETAIL of NOPs", 2, 0, false, true, 11},
      {"NOPs before the DETAIL's statement", 2, 0, true, true, 13133},
      {"BEFORE of NOPs", 0, 3, true, false, 333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    build();
    auto nops_then = [&](int nops, bool step, int k) {
      Chain body;
      for (int i = 0; i < nops; i++) b.add_op(body, kor::oprec::NOP);
      if (step) shift_in(body, trace, 10, [&](Chain& v) { b.add_number(v, k); });
      return body.first;
    };
    Chain main;
    uint32_t op = b.add_select_op(main, s, nops_then(c.detail_nops, c.detail_step, 3));
    b.add_break_field(b.add_select_section(op, false, nops_then(c.before_nops, c.before_step, 1)), er);
    load_program();
    fill(t, {rec("A   ", "0001", 1), rec("B   ", "0002", 2), rec("B   ", "0003", 3)});
    exec_test::Ended e = execute(main.first);
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(number(trace), c.trace) << std::fixed << number(trace);
    EXPECT_EQ(text(region), "B   ");  // the last row reached the program
    EXPECT_EQ(number(amt), 3);
  }
}

// AFTER blocks run while the program still holds the ending group's last
// row, with the group's aggregates, which start again from zero.
TEST_F(Statement, AfterBlocksSeeTheEndingGroupsLastRowAndTotals) {
  build();
  uint32_t sums = b.add_field("sums", trace_type, 'N'), last = b.add_field("last", trace_type, 'N');
  uint32_t sum = aggregate(ag::SUM, total_type, false);
  Chain body, main;
  shift_in(body, sums, 1000, [&](Chain& v) { b.add_aggregate_op(v, sum); });
  shift_in(body, last, 100, [&](Chain& v) { b.add_field_push(v, amt); });
  uint32_t op = b.add_select_op(main, s, 0);
  uint32_t section = b.add_select_section(op, true, body.first);
  b.add_break_field(section, er);
  b.set(section, ot::select_section::aggregates, sum);
  load_program();
  fill(t, {rec("A   ", "0001", 10), rec("A   ", "0002", 20), rec("B   ", "0001", 5)});
  exec_test::Ended e = execute(main.first);
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(number(sums), 30005);  // 30 for A, then 5 for B alone
  EXPECT_EQ(number(last), 2005);   // A's last amount, then B's
}

TEST_F(Statement, AggregatesOfNoRowsAreZero) {
  build(ot::select_rec::grouped);
  uint32_t avg = aggregate(ag::AVG, total_type, true), count = aggregate(ag::COUNT, 0x2100, true);
  uint32_t sum = aggregate(ag::SUM, total_type, true);
  uint32_t avg_op = aggregate_chain(avg), count_op = aggregate_chain(count), sum_op = aggregate_chain(sum);
  load_program();
  fill(t, {});
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    EXPECT_EQ(kor::sel_get(q, kor::sel_next), -1);
    EXPECT_EQ(number_of(avg_op), 0);
    EXPECT_EQ(number_of(count_op), 0);
    EXPECT_EQ(number_of(sum_op), 0);
    kor::sel_close(q);
  });
  EXPECT_FALSE(e.ended) << last_shown();
}

// A text replaces the minimum or maximum only when strictly smaller or
// greater: "AB" and "AB\0Z" compare equal, so the first one read stays,
// in either reading direction.
TEST_F(Statement, AlphaMinAndMaxKeepTheFirstOfEqualValues) {
  for (bool desc : {false, true}) {
    SCOPED_TRACE(desc ? "DESC" : "ASC");
    fresh();
    build(ot::select_rec::grouped);
    uint32_t ei = b.add_select_field(s, id, b.get(er, qf::from),
                                     qf::output | (desc ? qf::ordered | qf::descending : 0));
    if (desc) b.add_order(s, er), b.add_order(s, ei);
    if (desc) b.set(er, qf::flags, qf::output | qf::ordered | qf::descending);
    uint32_t lo = b.add_aggregate(s, ag::MIN, 4, field_chain(ei), true);
    uint32_t hi = b.add_aggregate(s, ag::MAX, 4, field_chain(ei), true);
    uint32_t lo_op = aggregate_chain(lo), hi_op = aggregate_chain(hi);
    load_program();
    fill(t, {rec("A   ", std::string("AB\0Z", 4), 1), rec("A   ", "AB  ", 2)});
    std::string first = desc ? "AB  " : std::string("AB\0Z", 4);
    exec_test::Ended e = run([&] {
      kor::SelQuery *q = kor::sel_open(s, nullptr, false);
      ASSERT_EQ(kor::sel_get(q, kor::sel_next), 0);
      EXPECT_EQ(text_of(lo_op), first);
      EXPECT_EQ(text_of(hi_op), first);
      kor::sel_close(q);
    });
    EXPECT_FALSE(e.ended) << last_shown();
  }
}

TEST_F(Statement, SumOfAmountsIsTheExactTotal) {
  build(ot::select_rec::grouped);
  uint32_t sum = aggregate(ag::SUM, total_type, true), hi = aggregate(ag::MAX, amount_type, true);
  uint32_t total = b.add_field("total", total_type, 'Z');
  Chain assign, value;
  b.add_aggregate_op(value, sum);
  b.add_assign(assign, total, value.first);
  uint32_t hi_op = aggregate_chain(hi);
  load_program();
  fill(t, {rec("A   ", "0001", 12345.67), rec("A   ", "0002", 0.01), rec("B   ", "0001", 99999.99),
           rec("B   ", "0002", 0.33), rec("C   ", "0001", 1234.56)});
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    ASSERT_EQ(kor::sel_get(q, kor::sel_next), 0);
    kor::execute(assign.first);
    EXPECT_EQ(number_of(hi_op), 99999.99);
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(std::string(reinterpret_cast<char *>(place(total)), 9), "011358056");
  EXPECT_EQ(number(total), 113580.56);
}

TEST_F(Statement, CountDistinctTakesEachValueOnce) {
  build(ot::select_rec::grouped);
  uint32_t distinct = aggregate(ag::COUNT, 0x2100, true, true);
  uint32_t sum = aggregate(ag::SUM, total_type, true, true), all = aggregate(ag::COUNT, 0x2100, true);
  b.set(distinct, ag::argument, field_chain(ea));
  std::vector<uint32_t> values = {aggregate_chain(distinct), aggregate_chain(sum), aggregate_chain(all)};
  load_program();
  fill(t, {rec("A   ", "0001", 1), rec("A   ", "0002", 1), rec("A   ", "0003", 2)});
  std::vector<std::vector<double>> got = grouped_rows(values);
  EXPECT_EQ(got, (std::vector<std::vector<double>>{{2, 3, 3}}));
}

// GROUP BY with HAVING COUNT(*) > 1: by the key's leading field the key
// gives the groups; by a field no key gives, the sort file and its
// grouping pass do.  A group HAVING refuses is left out, and the last
// group comes out when HAVING holds for it.
TEST_F(Statement, GroupByWithHavingGivesTheGroupsThatHoldIt) {
  struct Case {
    bool by_key;
    std::vector<std::array<const char *, 2>> records;  // region, id; amt counts up from 1
    std::vector<std::string> groups;
    std::vector<std::vector<double>> totals;
  };
  const std::vector<Case> cases = {
      {true,
       {{"E   ", "0001"}, {"E   ", "0002"}, {"E   ", "0003"}, {"N   ", "0001"}, {"S   ", "0001"},
        {"S   ", "0002"}, {"W   ", "0001"}},
       {"E   ", "S   "},
       {{3, 6}, {2, 11}}},
      {false,
       {{"E   ", "0001"}, {"E   ", "0002"}, {"N   ", "0001"}, {"W   ", "0003"}, {"X   ", "0003"}},
       {"0001", "0003"},
       {{2, 4}, {2, 9}}},
  };
  for (const Case& c : cases) {
    fresh();
    build(ot::select_rec::grouped);
    uint32_t group = c.by_key ? er
                              : b.add_select_field(s, id, b.get(s, ot::select_rec::from),
                                                   qf::output | qf::ordered);
    b.add_group(s, group);
    b.set(s, ot::select_rec::order, b.get(s, ot::select_rec::group));
    uint32_t count = aggregate(ag::COUNT, 0x2100, true), sum = aggregate(ag::SUM, total_type, true);
    Chain having;
    b.add_aggregate_op(having, count);
    b.add_number(having, 1);
    b.set(b.add_op(having, kor::oprec::COMPARE), kor::oprec::op_flags, ot::bound::GT);
    b.set(s, ot::select_rec::having, having.first);
    // The totals as the select list's n = COUNT(*) and total = SUM(amt),
    // which the rows carry.
    auto carried = [&](const char *name, uint32_t aggregate) {
      uint32_t e = b.add_select_field(s, b.add_field(name, total_type, 'Z'), 0,
                                      qf::output | qf::calculated | qf::aggregate_valued);
      b.set(e, qf::expr, aggregate_chain(aggregate));
      return field_chain(e);
    };
    uint32_t group_op = field_chain(group), count_op = carried("n", count),
             sum_op = carried("total", sum);
    load_program();
    std::vector<std::string> records;
    for (const auto& r : c.records) records.push_back(rec(r[0], r[1], double(records.size() + 1)));
    fill(t, records);
    std::vector<std::string> groups;
    std::vector<std::vector<double>> totals;
    bool sorted = true;
    exec_test::Ended e = run([&] {
      kor::SelQuery *q = kor::sel_open(s, nullptr, false);
      while (kor::sel_get(q, kor::sel_next) == 0 && groups.size() < 10) {
        groups.push_back(text_of(group_op));
        totals.push_back({number_of(count_op), number_of(sum_op)});
      }
      sorted = q->flags & kor::qf_sort_built;
      status = kor::iserrno;
      kor::sel_close(q);
    });
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(sorted, !c.by_key);
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(totals, c.totals);
    EXPECT_EQ(status, 110);
  }
}

}  // namespace

}  // namespace select_test
