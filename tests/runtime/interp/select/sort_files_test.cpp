// Sort files: ORDER BY a field no key gives, in both directions, DISTINCT,
// GROUP BY with HAVING, the order item bound to its own object's field,
// FOR_UPDATE rows re-read by position, and the build's failures.
#include <cstring>

#include "runtime/data/memfile/memfile.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/select/sort_files.h"
#include "tests/runtime/data/objects/records_fixture.h"
#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

// t(x, y) keyed on x; the query selects x and y, ordered by y.
struct Ordered {
  Obj t;
  // The select record and its two field entries, kept so that a test can alter them before the
  // program is loaded.
  uint32_t s = 0, ex = 0, ey = 0;
};

class SortFiles : public RowsTest {
 protected:
  // Builds t and its query in the table only: the caller still has to load the program and fill t.
  // No key gives y, so opening the query builds a sort file. y_flags are added to y's entry, for
  // instance to make it descending.
  Ordered ordered_by_y(uint16_t select_flags, uint16_t y_flags) {
    Ordered o;
    o.t = isam("t", {"x", "y"});
    o.s = b.add_select(select_flags);
    uint32_t from = b.add_from(o.s, o.t.desc);
    o.ex = b.add_select_field(o.s, o.t.field["x"], from, qf::output);
    o.ey = b.add_select_field(o.s, o.t.field["y"], from, qf::output | qf::ordered | y_flags);
    b.add_order(o.s, o.ey);
    return o;
  }
};

// The letters c, m, p, z belong to keys 3, 1, 4, 2, so neither key order nor insertion order can
// pass for the sorted one. Reading from the last row turns the order round, and so does a
// descending y; both together give the ascending list again.
TEST_F(SortFiles, OrderByANonKeyFieldReadsBothWays) {
  struct Case {
    uint16_t y_flags;
    int direction;
    std::vector<std::string> want;
  };
  const std::vector<std::string> up = {"0003c", "0001m", "0004p", "0002z"};
  std::vector<std::string> down(up.rbegin(), up.rend());
  for (const Case& c : std::vector<Case>{{0, kor::sel_next, up},
                                         {0, kor::sel_last, down},
                                         {qf::descending, kor::sel_next, down},
                                         {qf::descending, kor::sel_last, up}}) {
    // Each case gets a fixture of its own. Tearing down first and setting up after leaves one set
    // up at the end, for the framework's own TearDown.
    TearDown();
    SetUp();
    Ordered o = ordered_by_y(0, c.y_flags);
    load_program();
    fill(o.t, {"0001m   ", "0002z   ", "0003c   ", "0004p   "});
    // Five bytes are the four of x and the first letter of y.
    std::vector<std::string> got = rows(o.s, 0, 5, c.direction);
    EXPECT_EQ(got, c.want) << c.y_flags << " " << c.direction;
    EXPECT_EQ(status, 110);
  }
}

// The first row is 0002, whose y is a. The step back from it gives -1 and sets a flag on the
// query, which is copied out before the close.
TEST_F(SortFiles, PreviousAtTheFirstRowSetsBeforeFirst) {
  Ordered o = ordered_by_y(0, 0);
  load_program();
  fill(o.t, {"0001b   ", "0002a   "});
  int first = 0, back = 0;
  uint32_t flags = 0;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(o.s, nullptr, false);
    first = kor::sel_get(q, kor::sel_next);
    back = kor::sel_get(q, kor::sel_previous);
    flags = q->flags;
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(back, -1);
  EXPECT_TRUE(flags & kor::qf_before_first);
}

// Records 1 and 4 are alike in a and b, and so are 2 and 5, so five records give three rows. Only
// a is in the ORDER BY, yet AAAAbbbb comes before AAAAzzzz, which was read first: the other output
// fields take part in the sort. k is not selected, so it cannot keep equal rows apart.
TEST_F(SortFiles, DistinctKeepsEachRowOnceSortedByItsOtherFields) {
  Obj t = isam("t", {"k", "a", "b"});
  uint32_t s = b.add_select(kor::qf_distinct);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t ea = b.add_select_field(s, t.field["a"], from, qf::output | qf::ordered);
  b.add_select_field(s, t.field["b"], from, qf::output);
  b.add_order(s, ea);
  load_program();
  fill(t, {"0001AAAAzzzz", "0002AAAAbbbb", "0003BBBBcccc", "0004AAAAzzzz", "0005AAAAbbbb"});
  EXPECT_EQ(rows(s, 0, 8), (std::vector<std::string>{"AAAAbbbb", "AAAAzzzz", "BBBBcccc"}));
  EXPECT_EQ(status, 110);
}

// The two rows with "same" come from different members and have equal sort keys. Both must stay,
// as the query is not DISTINCT.
TEST_F(SortFiles, UnionAllOrderedKeepsEveryRowThatSharesTheKey) {
  Obj t = isam("t", {"x", "y"});
  Obj u = isam("u", {"x", "y"});
  uint32_t s = b.add_select(kor::qf_union);
  uint32_t sf = b.add_from(s, t.desc);
  uint32_t ey = b.add_select_field(s, t.field["y"], sf, qf::output | qf::ordered);
  b.add_order(s, ey);
  uint32_t m1 = b.add_select(0);
  b.add_select_field(m1, t.field["y"], b.add_from(m1, t.desc), qf::output);
  uint32_t m2 = b.add_select(0);
  b.add_select_field(m2, u.field["y"], b.add_from(m2, u.desc), qf::output);
  // The head select carries the order, and its members hang behind it in a chain. Four rows come
  // out, two from each member, so the head's own entry for t adds none.
  b.set(s, ot::select_rec::next_member, m1);
  b.set(m1, ot::select_rec::next_member, m2);
  load_program();
  fill(t, {"0001same", "0002aaaa"});
  fill(u, {"0001same", "0002zzzz"});
  EXPECT_EQ(rows(s, 0, 4), (std::vector<std::string>{"aaaa", "same", "same", "zzzz"}));
}

TEST_F(SortFiles, AnOrderItemSortsByItsOwnObjectsField) {
  // Two whole records that both hold name: ORDER BY a.name.
  uint32_t name = b.add_field("name", 4, 'A');
  // name is one field record used by both objects, so the field alone cannot tell which object the
  // order item means; only its entry's from does.
  uint32_t ka = b.add_field("ka", 4, 'A'), kb = b.add_field("kb", 4, 'A');
  auto obj = [&](const char *n, uint32_t k) {
    Obj o;
    o.desc = b.add_object(n, 'I', 8, dir + "/" + n);
    b.add_record_field(o.desc, k, 0);
    b.add_record_field(o.desc, name, 4);
    b.add_key_field(b.add_key(o.desc, 1, 1), k);
    return o;
  };
  Obj a = obj("a", ka), bb = obj("b", kb);
  uint32_t s = b.add_select(0);
  uint32_t fa = b.add_from(s, a.desc, ot::from_entry::whole_record);
  uint32_t fb = b.add_from(s, bb.desc, ot::from_entry::whole_record);
  uint32_t en = b.add_select_field(s, name, fa, qf::output | qf::ordered);
  // With no join condition the two records of a meet the one of b in two rows. Sorted by b's name
  // both keys would be mmmm, and nothing would bring aaaa to the front.
  b.add_select_field(s, name, fb, qf::output);
  b.add_order(s, en);
  load_program();
  fill(a, {"0001zzzz", "0002aaaa"});
  fill(bb, {"0001mmmm"});
  int offset = 0;
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    // The plan chooses the order of the objects, so the place of a's part in the row is looked up.
    // The 4 added passes over ka to name.
    for (kor::FromNode *n = q->from; n; n = n->next)
      if (n->object == a.desc) offset = n->row_offset + 4;
    // The limit on the rows keeps a query that never ends from hanging the test.
    while (kor::sel_get(q, kor::sel_next) == 0 && got.size() < 10)
      got.emplace_back(reinterpret_cast<const char *>(q->current_row) + offset, 4);
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"aaaa", "zzzz"}));
}

// A sorted FOR_UPDATE row is re-read by its position, locked: a record
// another process holds, under NO_WAIT, gives -1 with 107 at its place in
// the order, after the rows before it.
TEST_F(SortFiles, ASortedForUpdateRowAnotherProcessLocksIsRefusedUnderNoWait) {
  Obj t = isam("t", {"k", "v"}, 8);
  uint32_t s = b.add_select(ot::select_rec::for_update);
  uint32_t from = b.add_from(s, t.desc);
  b.add_select_field(s, t.field["k"], from, qf::output);
  uint32_t ev = b.add_select_field(s, t.field["v"], from, qf::output | qf::ordered);
  b.add_order(s, ev);
  load_program();
  frame.locking_method = 1;  // NO_WAIT
  fill(t, {"K0001   cccccccc", "K0002   aaaaaaaa", "K0003   bbbbbbbb"});
  // Filling t may leave it open here, so it is closed before the other process takes its lock on
  // the same file.
  exec_test::Ended e = run([&] { kor::close_object(t.desc, 0); });
  ASSERT_FALSE(e.ended);
  records_test::Peer peer("lock:K0003", dir + "/t.btr");
  ASSERT_TRUE(peer.ready());
  // The order by v is K0002, K0003, K0001. The first row is given, and the read stops at the
  // locked K0003 without passing on to K0001. The offset skips the position that stands ahead of
  // the fields in a FOR_UPDATE row.
  EXPECT_EQ(rows(s, kor::position_size, 8), std::vector<std::string>{"K0002   "});
  EXPECT_EQ(status, 107);
  // Let go, the same query gives every row in order.
  EXPECT_EQ(peer.let_go(), 0);
  EXPECT_EQ(rows(s, kor::position_size, 8),
            (std::vector<std::string>{"K0002   ", "K0003   ", "K0001   "}));
  EXPECT_EQ(status, 110);
}

// A sort file keeps its rows in memory past the in-memory ISAM's own
// cache of 400 records: 1000 rows are sorted without an overflow file.
TEST_F(SortFiles, ASortFileKeepsItsRowsCachedWithoutAnOverflowFile) {
  Ordered o = ordered_by_y(0, 0);
  load_program();
  std::vector<std::string> records;
  // y falls as x rises, so the sorted order is the exact reverse of the order read: x 0999 with y
  // 0000 comes first, and x 0000 with y 0999 last.
  for (int i = 0; i < 1000; i++) records.push_back(num4(i) + num4(999 - i));
  fill(o.t, records);
  kor::memfile_info info;
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(o.s, nullptr, false);
    // The limit lies well above the 1000 rows expected, so surplus rows would show in the count.
    while (kor::sel_get(q, kor::sel_next) == 0 && got.size() < 2000)
      got.emplace_back(reinterpret_cast<const char *>(q->current_row), 8);
    // The file is looked at after all rows are read but before the close, while the query still
    // has it.
    ASSERT_TRUE(kor::memfile_inspect(q->sort_name.data(), info));
    kor::sel_close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got.front(), "09990000");
  EXPECT_EQ(got.back(), "00000999");
  EXPECT_EQ(info.cache_pages, 1000);
  EXPECT_TRUE(info.overflow_name.empty()) << info.overflow_name;
}

TEST_F(SortFiles, AnUnmatchedOrderItemIsAnInternalError) {
  Ordered o = ordered_by_y(0, 0);
  load_program();
  fill(o.t, {"0001b   "});
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = kor::sel_open(o.s, nullptr, false);
    // static because the run ends inside gen_sort_ob and sel_close is never reached: the open
    // query keeps pointing at this node until TearDown closes it.
    static kor::FieldNode lone;
    lone.flags = kor::ff_output;
    // The order item is changed only after the open has succeeded, so the error comes from the
    // direct call below, which finds no node of the query to match it.
    q->order->field = &lone;
    kor::gen_sort_ob(*q);
  });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Internal error in gen_sort_ob"), std::string::npos) << last_shown();
}

// The sort files' driver failing its creates as a test asks.
struct FailingCreates {
  // failures counts down the creates still to fail; a negative value fails them without end, and 0
  // lets them through. creates counts every try, failed or not. All three are static and outlive a
  // test, so each test sets them before it installs the driver.
  static int status, failures, creates;
  static int call(int op, uint32_t flags, int handle, void *buffer, int length,
                  const kor::key_desc *keys, int key_no, const unsigned char *object,
                  uint32_t fields) {
    // Only an open that creates a file is counted or refused. Every other call, a plain reopen
    // included, goes on to the in-memory driver.
    if (op == kor::op_open && (flags & kor::open_create)) {
      creates++;
      if (failures != 0) {
        if (failures > 0) failures--;
        kor::iserrno = status;
        return -1;
      }
    }
    return kor::memfile_call(op, flags, handle, buffer, length, keys, key_no, object, fields);
  }
};
int FailingCreates::status = 0, FailingCreates::failures = 0, FailingCreates::creates = 0;

// The first create fails with 24 and the second succeeds, which makes two tries. In between u, the
// file longest in use, is closed to free a handle, and its handle becomes -1. The query then gives
// its rows as if nothing had happened.
TEST_F(SortFiles, ACreateWithoutHandlesClosesTheOldestFileAndTriesAgain) {
  Ordered o = ordered_by_y(0, 0);
  Obj u = isam("u", {"x", "y"});
  load_program();
  fill(o.t, {"0001b   ", "0002a   "});
  fill(u, {"0001u   "});
  FailingCreates::status = 24;
  FailingCreates::failures = 1;
  FailingCreates::creates = 0;
  kor::file_driver was = kor::set_sort_file_driver(FailingCreates::call);
  std::vector<std::string> got;
  int u_handle = 0;
  exec_test::Ended e = run([&] {
    // t must not be open before u, or it would be the oldest file and the one closed.
    kor::close_object(o.t.desc, 0);
    kor::get_by_key(u.desc, 0x0010, nullptr, 0);  // u is in use, and t opens after it
    kor::SelQuery *q = kor::sel_open(o.s, nullptr, false);
    // Read straight after the open, before later reads can change which files are open.
    u_handle = kor::object_info(u.desc).handle;
    while (kor::sel_get(q, kor::sel_next) == 0 && got.size() < 5)
      got.emplace_back(reinterpret_cast<const char *>(q->current_row), 5);
    kor::sel_close(q);
  });
  // The real driver goes back before the first ASSERT, which could leave the test with the failing
  // one installed.
  kor::set_sort_file_driver(was);
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(FailingCreates::creates, 2);
  EXPECT_EQ(u_handle, -1);
  EXPECT_EQ(got, (std::vector<std::string>{"0002a", "0001b"}));
}

TEST_F(SortFiles, CreatesThatFailEndTheRunWithTheirStatus) {
  struct Case {
    int status;
    int creates;      // tries made
    int64_t slept;    // on the manual clock
  };
  // Status 144 is tried again: one first try and 20 more, with 20000 ms of waiting in all, or 1000
  // ms for each repeat. Status 13 ends the run at the first try without a wait.
  for (const Case& c : std::vector<Case>{{144, 21, 20000}, {13, 1, 0}}) {
    fresh();
    Ordered o = ordered_by_y(0, 0);
    load_program();
    fill(o.t, {"0001b   "});
    FailingCreates::status = c.status;
    // Fails without end, so the number of tries is set by the caller giving up and not by the
    // driver.
    FailingCreates::failures = -1;
    FailingCreates::creates = 0;
    kor::file_driver was = kor::set_sort_file_driver(FailingCreates::call);
    int64_t before = services.gui.clock_ms();
    exec_test::Ended e = run([&] { kor::sel_open(o.s, nullptr, false); });
    kor::set_sort_file_driver(was);
    EXPECT_TRUE(e.ended);
    EXPECT_EQ(FailingCreates::creates, c.creates) << c.status;
    EXPECT_EQ(services.gui.clock_ms() - before, c.slept) << c.status;
    // The quote at the end starts the file's name, which differs from run to run and is left out
    // of the comparison.
    std::string want = "Can't create sort file (errno=" + std::to_string(c.status) + ") '";
    EXPECT_NE(last_shown().find(want), std::string::npos) << last_shown();
  }
}

// Each record is 3000 bytes, so a row of both takes 6000. The open ends the run with 132 and no
// shortened row is stored.
TEST_F(SortFiles, ARowLongerThanASortRecordIsRefusedWhole) {
  auto big = [&](const char *name, const char *key, const char *rest) {
    Obj o;
    o.desc = b.add_object(name, 'I', 3000, dir + "/" + name);
    o.field[key] = b.add_field(key, 4, 'A');
    o.field[rest] = b.add_field(rest, 2996, 'A');
    b.add_record_field(o.desc, o.field[key], 0);
    b.add_record_field(o.desc, o.field[rest], 4);
    b.add_key_field(b.add_key(o.desc, 1, 1), o.field[key]);
    return o;
  };
  Obj a = big("a", "ka", "ra"), c = big("c", "kc", "rc");
  uint32_t s = b.add_select(0);
  uint32_t fa = b.add_from(s, a.desc, ot::from_entry::whole_record);
  b.add_from(s, c.desc, ot::from_entry::whole_record);
  uint32_t er = b.add_select_field(s, a.field["ra"], fa, qf::output | qf::ordered);
  b.add_order(s, er);
  load_program();
  // The key's 4 bytes and 2996 of filler make up the full 3000 bytes of the record.
  fill(a, {"0001" + std::string(2996, 'x')});
  fill(c, {"0001" + std::string(2996, 'y')});
  exec_test::Ended e = run([&] { kor::sel_open(s, nullptr, false); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Can't create sort file (errno=132) '"), std::string::npos)
      << last_shown();
}

}  // namespace

}  // namespace select_test
