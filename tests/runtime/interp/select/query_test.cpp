// Query objects: the row layout, the program's query list, closing,
// restarting (RE-SELECT through the executor), suspending, the sort-file
// and scroll-log links, and bad input: missing files, columns a data grid
// cannot sort by, records too long for the key buffer and broken rings.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "runtime/interp/select/select_links.h"
#include "tests/runtime/interp/select/select_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;
namespace fs = std::filesystem;

// Sort files that are built at once, with the calls they were asked for.
class SpySortFiles : public kor::SortFileService {
 public:
  // Reports success and swaps the "required" flag for the "built" flag, so the caller goes on as
  // if a sort file existed. No file is written.
  int build(kor::SelQuery& q, bool) override {
    builds++;
    q.flags = (q.flags & ~kor::qf_sort_required) | kor::qf_sort_built;
    return 0;
  }
  // Keeps only the direction: true means the rows are wanted from the end of the file.
  int start(kor::SelQuery&, bool at_last) override {
    starts.push_back(at_last);
    return 0;
  }
  void close(kor::SelQuery& q) override {
    // The pointer is kept for comparison only. By the time a test looks at it, the query may
    // already be gone.
    closed.push_back(&q);
    q.sort_handle = -1;
  }
  int remove(kor::SelQuery&) override {
    removes++;
    // Returns the busy result as many times as busy says and then succeeds. With busy = 3, the
    // calls give 144, 144, 144, 0, which makes four removes.
    return busy-- > 0 ? 144 : 0;
  }
  int position(kor::SelQuery&, unsigned char *p) override {
    // Fills the position with 1, 2, 3 and so on, so a test can tell from single bytes that the
    // whole position was copied and not left at zero.
    for (int i = 0; i < kor::position_size; i++) p[i] = static_cast<unsigned char>(i + 1);
    return 0;
  }
  int builds = 0, removes = 0, busy = 0;
  std::vector<bool> starts;
  std::vector<kor::SelQuery *> closed;
};

// Records the calls but leaves the work to the real service, so the logs a query gets are usable
// and really are released.
class SpyScrollLogs : public kor::ScrollLogService {
 public:
  void *make(int entry_size) override {
    sizes.push_back(entry_size);
    return kor::ScrollLogService::make(entry_size);
  }
  void release(void *log) override {
    released++;
    kor::ScrollLogService::release(log);
  }
  std::vector<int> sizes;
  int released = 0;
};

// The fixture for query objects with real files. A test makes its objects and select, calls
// load_program, creates the files with create() and then opens queries; closing them is up to the
// test.
class Queries : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    char tmpl[] = "/tmp/korselXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    SelectTest::TearDown();
    // The spies are locals of the tests, so the links to them must be taken out before another
    // test opens a query.
    kor::set_sort_files(nullptr);
    kor::set_scroll_logs(nullptr);
    fs::remove_all(dir);
  }
  // An ISAM object t(a, b, c) keyed on a, in the temporary directory.
  Obj isam(const std::string& name) {
    // Only describes the object. The file does not exist until create() is called, which the
    // missing-file test relies on.
    Obj o = object(name, {"a", "b", "c"}, 'I', dir + "/" + name);
    key(o, 1, 1, {"a"});
    return o;
  }
  // SELECT a, b FROM t (with the select flags given).
  uint32_t simple(Obj& t, uint16_t flags = 0) {
    uint32_t s = b.add_select(flags);
    uint32_t from = b.add_from(s, t.desc);
    b.add_fetch(from, t.field["a"], true);
    // a comes first and b second in the field list. The sorting tests reach b as the entry after
    // the first.
    b.add_select_field(s, t.field["a"], from, qf::output);
    b.add_select_field(s, t.field["b"], from, qf::output);
    return s;
  }
  void create(Obj& o) {
    // Needs the loaded program, so it comes after load_program. A failure here leaves only this
    // helper, and the calling test goes on.
    ASSERT_FALSE(run([&] { kor::open_object(o.desc, 0, kor::open_create_mode, 0, false); }).ended)
        << last_shown();
  }
  kor::SelQuery *open(uint32_t s, bool quiet = false, const kor::SortItem *items = nullptr) {
    // Stays null if the run ends inside sel_open, so callers test the result before using it.
    kor::SelQuery *q = nullptr;
    exec_test::Ended e = run([&] { q = kor::sel_open(s, items, quiet); });
    EXPECT_FALSE(e.ended) << last_shown();
    return q;
  }
  std::vector<kor::SelQuery *> list() {
    std::vector<kor::SelQuery *> out;
    for (kor::SelQuery *q = frame.queries; q; q = q->older) {
      // The list is doubly linked. While walking from the newest query to the oldest, this also
      // checks that each older neighbour points back.
      if (q->older) {
        EXPECT_EQ(q->older->newer, q);
      }
      out.push_back(q);
    }
    return out;
  }
  std::string dir;
};

TEST_F(Queries, AForUpdateRowStartsWithThePosition) {
  Obj t = object("t", {"a", "b", "c"});
  key(t, 1, 1, {"a"});
  uint32_t s = simple(t, ot::select_rec::for_update);
  load_program();
  auto q = prepare(s);
  // An 18-byte position comes before the fields, which are four bytes each: a at 18, b at 22, and
  // the row ends at 26.
  EXPECT_EQ(q->fields->row_offset, 18);
  EXPECT_EQ(q->fields->next->row_offset, 22);
  EXPECT_EQ(q->row_length, 26);
  EXPECT_EQ(q->row_a.size(), 26u);
  // The second row buffer is left empty here; the aggregate query below is one that needs it.
  EXPECT_TRUE(q->row_b.empty());
  EXPECT_EQ(q->current_row, q->row_a.data());
}

TEST_F(Queries, WholeRecordsThenOutputAndOrderedFieldsThenConditionOnlyFields) {
  Obj w = object("w", {"a", "b"}), u = object("u", {"x", "y", "z"});
  key(w, 1, 1, {"a"});
  key(u, 1, 0, {"x"});
  uint32_t s = b.add_select(0);
  uint32_t fw = b.add_from(s, w.desc, ot::from_entry::whole_record), fu = b.add_from(s, u.desc);
  uint32_t wa = b.add_select_field(s, w.field["a"], fw, qf::output);
  uint32_t wb = b.add_select_field(s, w.field["b"], fw, 0);
  // z is added before x but is wanted only by a condition, so it must still end up last in the
  // row.
  uint32_t uz = b.add_select_field(s, u.field["z"], fu, 0);
  uint32_t ux = b.add_select_field(s, u.field["x"], fu, qf::output);
  uint32_t uy = b.add_select_field(s, u.field["y"], fu, qf::ordered);
  above(uz);
  // The only key of u is on x, so no index gives the order by y. This is what makes the plan need
  // a sort.
  b.add_order(s, uy);
  load_program();
  auto q = prepare(s);
  auto node = [&](uint32_t entry) { return kor::node_of_entry(*q, entry); };
  // The planner may have changed the order of the objects, so w is looked up by its descriptor
  // rather than taken as the first.
  kor::FromNode *whole = q->from->object == w.desc ? q->from : q->from->next;
  EXPECT_EQ(whole->row_offset, 0);
  EXPECT_EQ(node(wa)->row_offset, 0);
  // b has no flags, yet it has a place at 4 because the whole eight-byte record of w is kept. The
  // fields of u can start only at 8.
  EXPECT_EQ(node(wb)->row_offset, 4);
  EXPECT_EQ(node(ux)->row_offset, 8);
  EXPECT_EQ(node(uy)->row_offset, 12);
  EXPECT_EQ(q->row_length, 16);
  EXPECT_EQ(node(uz)->row_offset, 16);  // past the row: not kept in sort files
  // The buffer is longer than the row: 16 bytes of row and four for z, which has to be held while
  // its condition is tested.
  EXPECT_EQ(q->row_a.size(), 20u);
  EXPECT_TRUE(q->flags & kor::qf_sort_required);
}

TEST_F(Queries, AnAggregateOnlyQueryHasTwoFullLengthRows) {
  Obj t = object("t", {"a", "b", "c"});
  key(t, 1, 0, {"a"});
  uint32_t s = b.add_select(ot::select_rec::grouped);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t a = b.add_select_field(s, t.field["a"], from, qf::output);
  // c is neither output nor ordered and is used only by the condition below. Without grouping it
  // would lie past the end of the row, as z does in the test above.
  uint32_t c = b.add_select_field(s, t.field["c"], from, 0);
  above(c);
  // One expression, the value of a, is shared by SUM and MAX. COUNT takes none and gets 0 in its
  // place.
  Chain arg;
  b.add_query_field_op(arg, a);
  uint32_t sum = b.add_aggregate(s, ot::aggregate::SUM, 0x2000 | (9 << 5) | 2, arg.first, true);
  uint32_t count = b.add_aggregate(s, ot::aggregate::COUNT, 0x2000 | (9 << 5), 0, true);
  uint32_t top = b.add_aggregate(s, ot::aggregate::MAX, 6, arg.first, false);
  load_program();
  auto q = prepare(s);
  EXPECT_EQ(q->row_length, 8);  // the condition-only field is kept in grouped rows
  EXPECT_EQ(q->row_a.size(), 8u);
  EXPECT_EQ(q->row_b.size(), 8u);
  ASSERT_EQ(q->aggregates.size(), 3u);
  EXPECT_EQ(q->aggregates[0].entry, sum);
  // The slots follow the order in which the aggregates were added. SUM and MAX get room for a
  // value as their types ask, while COUNT needs only its counter.
  EXPECT_EQ(q->aggregates[0].value.size(), 8u);
  EXPECT_EQ(q->aggregates[1].entry, count);
  EXPECT_TRUE(q->aggregates[1].value.empty());
  EXPECT_EQ(q->aggregates[2].entry, top);
  EXPECT_EQ(q->aggregates[2].value.size(), 6u);
  // Gives every slot a count other than zero, so the reset shows which ones it touches: the two
  // added with true, not the one added with false.
  for (auto& slot : q->aggregates) slot.count = 5;
  kor::reset_aggregates(*q);
  EXPECT_EQ(q->aggregates[0].count, 0);
  EXPECT_EQ(q->aggregates[1].count, 0);
  EXPECT_EQ(q->aggregates[2].count, 5);  // a break group's: reset by its section
}

TEST_F(Queries, TheProgramsListKeepsItsOrderWhicheverQueryCloses) {
  Obj t = isam("t");
  uint32_t s = simple(t);
  load_program();
  create(t);
  // Three queries on the same select are separate objects. Each new one goes to the head of the
  // list, so q3 is the newest.
  kor::SelQuery *q1 = open(s), *q2 = open(s), *q3 = open(s);
  ASSERT_TRUE(q1 && q2 && q3);
  EXPECT_EQ(list(), (std::vector<kor::SelQuery *>{q3, q2, q1}));
  // The owner recorded for the object's row is the select's table entry, not a pointer to one of
  // the three queries.
  EXPECT_EQ(kor::object_info(t.desc).row_owner, int32_t(s));
  // Closing the middle one must join its neighbours in both directions.
  kor::sel_close(q2);
  EXPECT_EQ(list(), (std::vector<kor::SelQuery *>{q3, q1}));
  EXPECT_EQ(q3->older, q1);
  EXPECT_EQ(q1->newer, q3);
  // Closing the newest moves the head of the list to q1, which must then have no newer neighbour.
  kor::sel_close(q3);
  EXPECT_EQ(list(), (std::vector<kor::SelQuery *>{q1}));
  EXPECT_EQ(q1->newer, nullptr);
  // A null query is accepted and changes nothing.
  kor::sel_close(nullptr);
  kor::sel_close(q1);
  EXPECT_EQ(frame.queries, nullptr);
}

TEST_F(Queries, CloseAllClosesNewestFirstAndNothingWithoutATable) {
  Obj t = isam("t");
  uint32_t s = simple(t);
  load_program();
  create(t);
  SpySortFiles sorts;
  kor::set_sort_files(&sorts);
  std::vector<kor::SelQuery *> made = {open(s), open(s), open(s)};
  // Makes each query look as if it had a sort file open, so that closing it reaches the spy and
  // leaves a trace of the order.
  for (kor::SelQuery *q : made) q->sort_handle = 3;
  kor::ProgFrame empty;
  // With an empty program frame, and then with none at all, closing and suspending must find
  // nothing to do and must not touch the three queries of the other frame.
  kor::set_program(&empty);
  kor::sel_close_all();
  kor::sel_suspend_all();
  kor::set_program(nullptr);
  kor::sel_close_all();
  kor::set_program(&frame);
  EXPECT_EQ(list().size(), 3u);
  kor::sel_close_all();
  // Newest first is the reverse of the order in which they were opened. The pointers are only
  // compared, as the queries are closed by now.
  EXPECT_EQ(sorts.closed, (std::vector<kor::SelQuery *>{made[2], made[1], made[0]}));
  EXPECT_EQ(frame.queries, nullptr);
}

TEST_F(Queries, ReSelectRestartsTheScreensQueryAndFreesItsScrollLog) {
  Obj t = isam("t");
  uint32_t s = simple(t, ot::select_rec::screen_query);
  Chain having;
  b.add_op(having, ot::op::NOP_FIRST);
  b.set(s, ot::select_rec::having, having.first);
  Chain main;
  b.add_op(main, ot::op::RESELECT);
  load_program();
  create(t);
  SpyScrollLogs logs;
  kor::set_scroll_logs(&logs);
  kor::SelQuery *q = open(s);
  ASSERT_NE(q, nullptr);
  // One log entry holds one row: a and b at four bytes each, with no position in front because the
  // query is not for update.
  EXPECT_EQ(logs.sizes, (std::vector<int>{8}));
  // The address is not compared with the new log's, since freed memory may be handed out again.
  // The counts of logs made and released show the change instead.
  void *first_log = q->scroll_log;
  // Puts the query where a screen stands after reading past its last row, so the restart has all
  // three flags to set right.
  q->flags = (q->flags & ~kor::qf_at_start) | kor::qf_after_last | kor::qf_no_row;
  kor::ScreenFrame screen;
  screen.program = &frame;
  // RE-SELECT names no query of its own. It finds the one to restart through the topmost screen.
  screen.query = q;
  kor::set_screen_top(&screen);
  EXPECT_FALSE(execute(main.first).ended) << last_shown();
  // The screen frame is a local variable, so it must not stay installed after the statement has
  // run.
  kor::set_screen_top(nullptr);
  EXPECT_TRUE(q->flags & kor::qf_at_start);
  EXPECT_FALSE(q->flags & (kor::qf_after_last | kor::qf_no_row));
  EXPECT_EQ(logs.released, 1);
  EXPECT_EQ(logs.sizes.size(), 2u);
  EXPECT_NE(q->scroll_log, nullptr);
  (void)first_log;
  // This query is not for update and gives 0; the for-update query in the next test gives its
  // object.
  EXPECT_EQ(kor::exec_services().query_first_object(q), 0u);
  kor::exec_services().sel_close(q);
  // Closing frees the log made by the restart, so both logs that were made have been released.
  EXPECT_EQ(logs.released, 2);
  EXPECT_EQ(frame.queries, nullptr);
}

TEST_F(Queries, ScreenForUpdateQueriesHoldTheirObject) {
  Obj t = isam("t");
  uint32_t s = simple(t, ot::select_rec::screen_query | ot::select_rec::for_update);
  load_program();
  create(t);
  kor::ObjectInfo& info = kor::object_info(t.desc);
  kor::SelQuery *outer = open(s);
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(info.obj_flags & kor::of_screen_held);
  EXPECT_FALSE(info.obj_flags & kor::of_reposition);
  EXPECT_EQ(kor::exec_services().query_first_object(outer), t.desc);
  // A second query on an object that an open one already holds is marked as sharing it.
  kor::SelQuery *inner = open(s);
  EXPECT_TRUE(inner->flags & kor::qf_shares_object);
  // FOR_UPDATE rows: two positions per scroll-log entry.
  info.use_stamp = 77;
  kor::sel_close(inner);
  // The outer query is still open, so the hold must outlast the inner one. The reposition flag
  // records that the inner query may have moved the object's place.
  EXPECT_TRUE(info.obj_flags & kor::of_screen_held);
  EXPECT_TRUE(info.obj_flags & kor::of_reposition);
  EXPECT_EQ(info.query_stamp, 77u);
  kor::sel_close(outer);
  // The hold ends with the query that set it.
  EXPECT_FALSE(info.obj_flags & kor::of_screen_held);
}

TEST_F(Queries, OpenRestartCloseLoopsLeaveNothingBehind) {
  Obj t = isam("t"), u = isam("u");
  uint32_t s = b.add_select(ot::select_rec::screen_query);
  uint32_t ft = b.add_from(s, t.desc), fu = b.add_from(s, u.desc);
  uint32_t ta = b.add_select_field(s, t.field["a"], ft, qf::output);
  uint32_t ua = b.add_select_field(s, u.field["a"], fu, qf::output);
  b.add_select_field(s, u.field["b"], fu, 0);
  b.join_fields(ta, ua);
  b.add_group(s, ta);
  // The order is set to the group's own list, so both name the same item and there is no separate
  // ORDER BY list.
  b.set(s, ot::select_rec::order, b.get(s, ot::select_rec::group));
  b.add_aggregate(s, ot::aggregate::COUNT, 0x2000 | (9 << 5), 0, true);
  load_program();
  create(t);
  create(u);
  for (int i = 0; i < 100; i++) {
    kor::SelQuery *q = open(s);
    ASSERT_NE(q, nullptr);
    // Each round restarts with a rebuild, and every odd round runs in reverse. This takes the
    // joined, grouped query through restarting in both directions before it is closed.
    ASSERT_EQ(kor::sel_restart(q, true, i % 2 == 1, false), 0);
    EXPECT_EQ(bool(q->flags & kor::qf_reverse), i % 2 == 1);
    kor::sel_close(q);
  }
  EXPECT_EQ(frame.queries, nullptr);
}

TEST_F(Queries, RestartRebuildsTheSortFileAndWaitsOutABusyOne) {
  Obj t = isam("t");
  uint32_t s = simple(t);
  // Orders by b, the entry after the first field. The object has a key only on a, so a sort file
  // is required.
  b.add_order(s, b.get(b.get(s, ot::select_rec::fields), qf::next));
  load_program();
  create(t);
  SpySortFiles sorts;
  kor::set_sort_files(&sorts);
  kor::SelQuery *q = open(s);
  ASSERT_NE(q, nullptr);
  // Opening the query already builds the file once; the later counts include this build.
  EXPECT_EQ(sorts.builds, 1);
  EXPECT_TRUE(q->flags & kor::qf_sort_built);
  // Without rebuild the built file starts again, from its end when reversed.
  ASSERT_EQ(kor::sel_restart(q, false, true, false), 0);
  // The direction is passed on to the sort service, and no second build takes place.
  EXPECT_EQ(sorts.starts, (std::vector<bool>{true}));
  EXPECT_EQ(sorts.builds, 1);
  // A rebuild removes the old file, retrying once a second while it is busy.
  q->sort_handle = 4;
  // A name tells the restart that an old file exists and has to be removed before the new one is
  // built.
  q->sort_name = {'S', 'O', 'R', 'T', 0};
  sorts.busy = 3;
  int64_t before = services.gui.clock_ms();
  ASSERT_EQ(kor::sel_restart(q, true, false, false), 0);
  EXPECT_EQ(sorts.removes, 4);
  // Three busy answers mean three waits of one second, and the fourth try succeeds. The time is
  // read from the test's own gui service.
  EXPECT_EQ(services.gui.clock_ms() - before, 3000);
  EXPECT_EQ(sorts.builds, 2);
  // The open handle from above was closed once, as part of this rebuild.
  EXPECT_EQ(sorts.closed.size(), 1u);
  // A file that stays busy is given up after 20 more tries.
  q->sort_name = {'S', 0};
  sorts.busy = 100;
  sorts.removes = 0;
  ASSERT_EQ(kor::sel_restart(q, true, false, false), 0);
  // One first try and 20 more. The restart still returns 0, so a file that cannot be removed does
  // not stop the query.
  EXPECT_EQ(sorts.removes, 21);
  // Suspending closes the sort file and keeps its row's position.
  q->sort_handle = 4;
  kor::sel_suspend_all();
  EXPECT_EQ(q->sort_handle, -1);
  // The spy numbers its bytes from 1, so the first byte is 1 and the last of the 18 is 18: the
  // whole position was saved.
  EXPECT_EQ(q->saved_sort_position[0], 1);
  EXPECT_EQ(q->saved_sort_position[17], 18);
  q->sort_handle = 4;
  // Without a current row there is no position to keep, so the saved one must be cleared and not
  // left over from the suspend before.
  q->flags |= kor::qf_no_row;
  kor::sel_suspend_all();
  EXPECT_EQ(q->saved_sort_position[0], 0);
  kor::sel_close(q);
}

TEST_F(Queries, ASortedQueryIsNeverReadUnsorted) {
  Obj t = isam("t");
  uint32_t s = simple(t);
  b.add_order(s, b.get(b.get(s, ot::select_rec::fields), qf::next));
  load_program();
  create(t);
  kor::SelQuery *q = nullptr;
  // Uses the default sort service, as no spy is installed. The window is on so that the line about
  // the sort can be checked.
  kor::set_sel_info_mode(1);
  EXPECT_EQ(run([&] { q = kor::sel_open(s, nullptr, true); }).ended, false);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->flags & kor::qf_sort_built);
  run([&] { kor::sel_close(q); });
  EXPECT_EQ(frame.queries, nullptr);
  std::vector<std::string> lines = printed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sort required"), lines.end());
  EXPECT_EQ(services.screen.calls.back(), "wait_acknowledge");
  // No call here finishes the window, so opening and closing the query must have done so.
  EXPECT_FALSE(kor::sel_info_active());
  kor::set_sel_info_mode(0);
  uint32_t flags = 0;
  exec_test::Ended e = run([&] {
    kor::SelQuery *sorted = kor::sel_open(s, nullptr, false);
    // The flags are copied while the query exists; it is closed on the next line.
    flags = sorted->flags;
    kor::sel_close(sorted);
  });
  EXPECT_FALSE(e.ended) << last_shown();
  EXPECT_TRUE(flags & kor::qf_sort_built);
}

TEST_F(Queries, AMissingFileIsAnOpenErrorOrNoQueryWhenQuiet) {
  Obj t = isam("missing");
  uint32_t s = simple(t);
  load_program();
  // The file was never created. A quiet open reports this as a null result without ending the
  // program, and the half-opened query must not stay in the list.
  kor::SelQuery *q = open(s, true);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(frame.queries, nullptr);
  // The same failure without quiet ends the run and shows the I/O error.
  exec_test::Ended e = run([&] { kor::sel_open(s, nullptr, false); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(last_shown().find("***  I/O ERROR  ***"), std::string::npos) << last_shown();
  EXPECT_NE(last_shown().find("OPEN"), std::string::npos);
}

TEST_F(Queries, AGridColumnThatCannotBeSortedEndsTheSortList) {
  Obj w = object("w", {"a", "b"}), u = object("u", {"x", "y"});
  key(w, 1, 1, {"a"});
  key(u, 1, 0, {"x"});
  uint32_t s = b.add_select(0);
  uint32_t fw = b.add_from(s, w.desc, ot::from_entry::whole_record), fu = b.add_from(s, u.desc);
  // The equality gives a one constant value, so keeping it at the front of the order does not
  // disturb the columns sorted after it.
  uint32_t wa = b.add_select_field(s, w.field["a"], fw, qf::output | qf::equality);
  b.add_select_field(s, u.field["x"], fu, qf::output);
  b.add_order(s, wa);
  load_program();
  // a (kept: an equality), then b (of the whole record), then y (not in the query).
  kor::SortItem items[] = {{u.field["x"], 0}, {w.field["b"], 1}, {u.field["y"], 1}, {u.field["x"], 1}, {}};
  auto q = prepare(s, items);
  std::string order;
  for (kor::OrderItem *i = q->order; i; i = i->next)
    order += field_name(i->field) + ((i->field->flags & kor::ff_descending) ? "- " : " ");
  // A second value of 0 gives descending and 1 ascending. The list ends at y, so the last item, x
  // with 1, is never reached and x keeps its descending mark. b is accepted because all of w is
  // kept.
  EXPECT_EQ(order, "a x- b ");
  auto messages = services.screen.calls_of("message_line");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "message_line|Cannot sort, filter or aggregate this field: y");
}

TEST_F(Queries, ARecordLongerThanTheKeyBufferIsRefused) {
  Obj big = object("big", {"a"});
  uint32_t s = b.add_select(0);
  b.add_select_field(s, big.field["a"], b.add_from(s, big.desc), qf::output);
  load_program();
  // Changes the size in the loaded table, so it has to come after load_program. The open is quiet,
  // but this error must end the run all the same.
  ot::put(frame.own_ops.data() + big.desc, ot::object::record_size, 5000);
  exec_test::Ended e = run([&] { kor::sel_open(s, nullptr, true); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("***  MISCELLANEOUS ERROR  ***"), std::string::npos);
  EXPECT_NE(last_shown().find("Record of object big is 5000 bytes long"), std::string::npos)
      << last_shown();
}

TEST_F(Queries, AJoinRingThatDoesNotCloseIsABrokenTable) {
  Obj t = object("t", {"a", "b"});
  uint32_t s = b.add_select(0);
  uint32_t from = b.add_from(s, t.desc);
  uint32_t a = b.add_select_field(s, t.field["a"], from, qf::output);
  uint32_t c = b.add_select_field(s, t.field["b"], from, qf::output);
  b.set(a, qf::join_ring, c);  // a -> b -> b: never back at a
  load_program();
  // The walk along the ring has to notice that it will never return to a, or it would go round b
  // without end. The error is thrown straight out of prepare, so no run() is needed.
  EXPECT_THROW(prepare(s), ot::Error);
}

}  // namespace

}  // namespace select_test
