// A screen's FOR_UPDATE query kept in step with the program: scrolling
// back through its scroll log, DELETE blanking the logged row, UPDATE of a
// sorted row rewriting or dropping its sort-file row, a key moved on a
// record a file server holds, the position status,
// the restart on the program's current record (past rows the filters
// hide when asked), the sort file reopened
// after it was suspended, and the log restarted on the object's record.
#include <cstring>
#include <filesystem>

#include "runtime/data/objects/records.h"
#include "runtime/data/scroll_log.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/interp/select/select_links.h"
#include "runtime/interp/select/sort_files.h"
#include "tests/runtime/interp/select/rows_fixture.h"

namespace select_test {

namespace {

namespace qf = ot::query_field;

// Holds one query of t and plays the screen it belongs to. make builds and fills t outside the
// run; inside run, open hangs the query on a screen frame, step and walk read it, and close takes
// it off again. Results are copied into locals of the test, because the query is gone by the time
// the expectations look at them.
class ScreenQuery : public RowsTest {
 protected:
  // t(k, y) keyed on k; the screen's FOR_UPDATE query of t, by y when ordered.
  void make(bool ordered, const std::vector<std::string>& records) {
    t = isam("t", {"k", "y"});
    s = b.add_select(kor::qf_for_update | kor::qf_screen_query);
    // The whole record is taken into the row, so a row holds k in its first four bytes and y in
    // the next four, counted from row_offset.
    uint32_t from = b.add_from(s, t.desc, ot::from_entry::whole_record);
    b.add_select_field(s, t.field["k"], from, qf::output);
    // Ordering needs both the flag on the entry and the order item below. No key gives y, so an
    // ordered query reads through a sort file, and an unordered one follows the key k.
    ey = b.add_select_field(s, t.field["y"], from, qf::output | (ordered ? qf::ordered : 0));
    if (ordered) b.add_order(s, ey);
    proc = b.add_proc("scr", ot::proc::SCREEN);
    b.set(proc, ot::proc::select, s);
    load_program();
    fill(t, records);
  }
  // Opens the query as the current screen's.
  kor::SelQuery *open(bool with_log) {
    kor::SelQuery *q = kor::sel_open(s, nullptr, false);
    // An entry is two positions wide. A test that reads an entry back needs a buffer of that same
    // width.
    if (with_log) q->scroll_log = kor::scroll_logs().make(2 * kor::position_size);
    top.proc = proc;
    top.program = &frame;
    top.query = q;
    kor::set_screen_top(&top);
    return q;
  }
  // The frame lets go of the query before sel_close runs, so the screen never names a query that
  // is being closed. q must not be used afterwards.
  void close(kor::SelQuery *q) {
    top.query = nullptr;
    kor::sel_close(q);
    kor::set_screen_top(nullptr);
  }
  // The key of the row read in the given direction, or "-" and the status.
  std::string step(kor::SelQuery *q, int direction) {
    // A failed read becomes text such as "-110" past the last row or "-10004" before the first
    // logged one, so a walk can be compared as one list.
    if (kor::sel_get(q, direction) != 0) return "-" + std::to_string(kor::iserrno);
    return std::string(reinterpret_cast<const char *>(q->current_row) + q->from->row_offset, 4);
  }
  std::vector<std::string> walk(kor::SelQuery *q, const std::vector<int>& directions) {
    std::vector<std::string> out;
    for (int d : directions) out.push_back(step(q, d));
    return out;
  }
  const int N = kor::sel_next, P = kor::sel_previous;
  Obj t;
  uint32_t s = 0, ey = 0, proc = 0;
  kor::ScreenFrame top;
};

// Keys 0001 to 0010, each with a different letter in y, since 7 and 10 share no factor: 1 gives h,
// 2 gives e, 3 gives b and 10 gives a. Key order and y order therefore differ.
std::vector<std::string> ten() {
  std::vector<std::string> r;
  for (int i = 1; i <= 10; i++) r.push_back(num4(i) + std::string(1, char('a' + (i * 7) % 10)) + "   ");
  return r;
}

// Five rows forward make five log entries, and the four steps back reread them without adding any.
// One more step back finds nothing before 0001 and leaves the status at -1; a step forward then
// returns to 0001 with status 0.
TEST_F(ScreenQuery, ScrollsForwardAndBackOverTheLog) {
  make(false, ten());
  std::vector<std::string> got, got_back;
  int status_first = 0, status_before = 0, status_on = 0, entries = 0;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(true);
    got = walk(q, {N, N, N, N, N, P, P, P, P});
    status_on = kor::sel_status(q);
    entries = static_cast<kor::scroll_log *>(q->scroll_log)->count;
    got_back = walk(q, {P});
    status_before = kor::sel_status(q);
    got_back.push_back(step(q, N));
    status_first = kor::sel_status(q);
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005", "0004", "0003",
                                           "0002", "0001"}));
  EXPECT_EQ(entries, 5);
  EXPECT_EQ(got_back, (std::vector<std::string>{"-10004", "0001"}));
  EXPECT_EQ(status_on, 0);
  EXPECT_EQ(status_before, -1);
  EXPECT_EQ(status_first, 0);
}

// The walk stands on 0002 when it is deleted. Forward still gives 0003, and back from there gives
// 0001 at once, then the end of the log.
TEST_F(ScreenQuery, ADeleteBlanksTheLoggedRowAndScrollingSkipsIt) {
  make(false, ten());
  std::vector<std::string> got;
  int deleted = -1;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(true);
    got = walk(q, {N, N, N, P});
    // The row has to be in t's own record before the delete, which works on the object and not on
    // the row buffer.
    kor::sel_unload_row(q);
    deleted = kor::delete_in_select(t.desc);
    auto more = walk(q, {N, P, P});
    got.insert(got.end(), more.begin(), more.end());
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(got, (std::vector<std::string>{"0001", "0002", "0003", "0002", "0003", "0001",
                                           "-10004"}));
}

TEST_F(ScreenQuery, ARecordDeletedBehindTheLogIsSkipped) {
  make(false, ten());
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(true);
    got = walk(q, {N, N, N});
    std::memcpy(kor::record_area(t.desc), "0002", 4);  // another user deletes 0002
    kor::get_by_key(t.desc, 0, nullptr, 0);
    // The delete goes straight to the object, not through delete_in_select, so the query is not
    // told and its log still has an entry for 0002. The step back from 0003 must find that record
    // missing and go on to 0001.
    kor::delete_object(t.desc);
    auto more = walk(q, {P, P});
    got.insert(got.end(), more.begin(), more.end());
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0001", "0002", "0003", "0001", "-10004"}));
}

// An UPDATE that moves the key of a record the screen holds through a
// file server marks the object to be put back on its query's position,
// with the use stamp of the update; a record not held by a server, or an
// update that keeps the key, leaves no mark.
TEST_F(ScreenQuery, AKeyMovedOnAServerHeldRecordMarksItForRepositioning) {
  struct Case {
    bool server_held;
    const char *field, *value;  // what the program sets
    bool marked;
  };
  for (const Case& c : std::vector<Case>{{true, "k", "0009", true}, {true, "y", "z   ", false},
                                         {false, "k", "0009", false}}) {
    fresh();
    // fresh closes the objects and empties the table but leaves files on disk. The file of the
    // case before goes here, after that close and before make fills t again.
    std::filesystem::remove(dir + "/t.btr");
    make(false, {"0001a   ", "0002b   "});
    // Starts as true so that the two cases expecting no mark fail if the run stops before the
    // update.
    bool marked = true;
    uint32_t stamp = 0;
    exec_test::Ended e = run([&] {
      kor::SelQuery *q = open(false);
      // A failed ASSERT here leaves only the lambda. The query then stays open until TearDown
      // closes it.
      ASSERT_EQ(step(q, N), "0001");
      kor::sel_unload_row(q);
      kor::ObjectInfo& info = kor::object_info(t.desc);
      ASSERT_TRUE(info.obj_flags & kor::of_screen_held);
      // The flag is set by hand in place of a real file server, and is taken off again before the
      // query closes.
      if (c.server_held) info.obj_flags |= kor::of_server_held;
      // Any earlier mark is cleared, so one found after the update can only come from the update.
      info.obj_flags &= ~kor::of_reposition;
      // 55 is an arbitrary stamp, easy to recognise when the update copies it to query_stamp along
      // with the mark.
      info.use_stamp = 55;
      // Four bytes are copied whatever the field, so each value in the table must fill its field,
      // blanks included.
      std::memcpy(kor::field_address(t.field[c.field], 0, t.desc), c.value, 4);
      kor::update_in_select(t.desc, 0, 0);
      marked = info.obj_flags & kor::of_reposition;
      stamp = info.query_stamp;
      info.obj_flags &= ~kor::of_server_held;
      close(q);
    });
    ASSERT_FALSE(e.ended) << last_shown();
    EXPECT_EQ(marked, c.marked) << c.field << " " << c.server_held;
    if (c.marked) {
      EXPECT_EQ(stamp, 55u);
    }
  }
}

// With two rows, the third read forward runs off the end and gives 1. Getting before the first row
// from there takes three reads back: 0002, 0001, then nothing, which gives -1. Before any read the
// status is -2, distinct from both ends.
TEST_F(ScreenQuery, StatusBeforeOnAndAfterTheRows) {
  make(false, {"0001a   ", "0002b   "});
  std::vector<int> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    got.push_back(kor::sel_status(q));  // nothing read yet
    kor::sel_get(q, N);
    got.push_back(kor::sel_status(q));
    kor::sel_get(q, N);
    kor::sel_get(q, N);
    got.push_back(kor::sel_status(q));
    kor::sel_get(q, P);
    kor::sel_get(q, P);
    kor::sel_get(q, P);
    got.push_back(kor::sel_status(q));
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<int>{-2, 0, 1, -1}));
}

// By y the rows stand as 0002 (a), 0003 (b), 0001 (c). Changing a to z must move 0002 behind 0001;
// a sort row left at its old place would bring 0002 out first after the restart.
TEST_F(ScreenQuery, UpdateRewritesOrDropsTheSortedRow) {
  make(true, {"0001c   ", "0002a   ", "0003b   "});
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    got = walk(q, {N});                    // 0002 (a)
    kor::sel_unload_row(q);
    // Offset 4 is the first byte of y; the three blanks after it stay.
    std::memcpy(kor::record_area(t.desc) + 4, "z", 1);
    EXPECT_EQ(kor::update_in_select(t.desc, 0, 0), 0);
    // The restart goes back before the first row, so the next four reads cover the whole order and
    // its end.
    kor::sel_restart(q, false, false, false);
    auto all = walk(q, {N, N, N, N});
    got.insert(got.end(), all.begin(), all.end());
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0002", "0003", "0001", "0002", "-110"}));
}

// By y the order is 0002 (a), 0003 (b), 0004 (b), 0001 (c). The program's record 0004 shares its y
// with 0003, so landing on it shows that the restart finds the record itself and not just the
// first row of equal value.
TEST_F(ScreenQuery, RestartLandsOnTheProgramsRecord) {
  make(true, {"0001c   ", "0002a   ", "0003b   ", "0004b   "});
  std::string at, toggled;
  // -9 is no result of the restarts, so a call that was never reached shows up in the
  // expectations.
  int r1 = -9, r2 = -9;
  bool reversed = false;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    std::memcpy(kor::record_area(t.desc), "0004", 4);
    ASSERT_EQ(kor::get_by_key(t.desc, 0, nullptr, 0), 0);
    r1 = kor::sel_restart_at_current(q, false, 1, false);
    at = std::string(reinterpret_cast<const char *>(kor::record_area(t.desc)), 4);
    r2 = kor::sel_restart_at_current(q, true, 0, false);
    reversed = q->flags & kor::qf_reverse;
    // Five bytes take in the first letter of y, which is all that is compared after the reversal:
    // either of the two rows with b is accepted.
    toggled = std::string(reinterpret_cast<const char *>(kor::record_area(t.desc)), 5);
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(at, "0004");
  EXPECT_EQ(r2, 0);
  EXPECT_TRUE(reversed);
  EXPECT_EQ(toggled.substr(4), "b");  // the reversed list starts among the program's values
}

// The data grid's filters hide the program's record: with the filter
// flag the restart passes over it to the next row they let through.
TEST_F(ScreenQuery, RestartWithTheFilterFlagPassesOverHiddenRows) {
  struct Hiding : kor::BlockRunner {
    uint32_t object = 0;
    std::string hidden;
    // A nonzero result means the row is hidden, despite the method's name. The test looks at the
    // object's record, so the row in question must already be there when this is called.
    int row_passes_filters() override {
      return std::string(reinterpret_cast<const char *>(kor::record_area(object)), 4) == hidden;
    }
  } hiding;
  make(true, {"0001a   ", "0002b   ", "0003b   ", "0004c   "});
  hiding.object = t.desc;
  // hiding is a local of this test, so the former statements must be put back before any ASSERT
  // can leave the function; otherwise the runtime would keep a pointer to a dead object.
  kor::ScreenStatements *was = kor::set_screen_statements(&hiding);
  std::string plain, filtered;
  int r1 = -9, r2 = -9;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    // Each restart begins by reading 0002 again, since the one before may have left another record
    // in the area.
    auto restart = [&](bool filter, std::string& at) {
      std::memcpy(kor::record_area(t.desc), "0002", 4);
      EXPECT_EQ(kor::get_by_key(t.desc, 0, nullptr, 0), 0);
      int r = kor::sel_restart_at_current(q, false, 1, filter);
      at = std::string(reinterpret_cast<const char *>(kor::record_area(t.desc)), 4);
      return r;
    };
    // The row is hidden for both restarts, so only the filter flag can explain why the first stays
    // on 0002 and the second moves to 0003.
    hiding.hidden = "0002";
    r1 = restart(false, plain);
    r2 = restart(true, filtered);
    close(q);
  });
  kor::set_screen_statements(was);
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(plain, "0002");
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(filtered, "0003");
}

// The order is 0002, 0003, 0001, and the suspension comes on 0003. The next read opens the sort
// file again and must give 0001, neither starting over nor repeating 0003; the read back then
// gives 0003.
TEST_F(ScreenQuery, ASuspendedSortFileReopensWhereItWas) {
  make(true, {"0001c   ", "0002a   ", "0003b   "});
  std::vector<std::string> got;
  int16_t handle = 0;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    got = walk(q, {N, N});
    kor::sel_suspend_all();
    // Taken before the next read, which opens the file again and would hide the -1.
    handle = q->sort_handle;
    auto more = walk(q, {N, P});
    got.insert(got.end(), more.begin(), more.end());
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(got, (std::vector<std::string>{"0002", "0003", "0001", "0003"}));
}

TEST_F(ScreenQuery, ResetLogStartsAgainAtTheObjectsRecord) {
  make(false, ten());
  int count = 0;
  bool restarted = false;
  std::string entry;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(true);
    walk(q, {N, N, N});
    kor::sel_unload_row(q);
    kor::get_position(t.desc);
    // A copy is kept because the reset below works on the same object and may write its saved
    // position again.
    std::string held(reinterpret_cast<const char *>(kor::object_info(t.desc).saved_position.data()),
                     kor::position_size);
    // Three entries become one, whose first half is the position of 0003, the record the object
    // holds.
    kor::sel_reset_log(t.desc, q);
    auto *log = static_cast<kor::scroll_log *>(q->scroll_log);
    count = log->count;
    unsigned char buf[2 * kor::position_size];
    kor::read_scroll_log(log, buf, 0);
    entry = std::string(reinterpret_cast<const char *>(buf), kor::position_size);
    EXPECT_EQ(entry, held);
    restarted = q->flags & kor::qf_log_restarted;
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(restarted);
}

// The sort file is built before 0003 is deleted, so its row is still there. Reading it finds no
// record behind it and goes on to 0001; the end then comes as usual.
TEST_F(ScreenQuery, ASortedRowWhoseRecordWentIsSkipped) {
  make(true, {"0001c   ", "0002a   ", "0003b   "});
  std::vector<std::string> got;
  exec_test::Ended e = run([&] {
    kor::SelQuery *q = open(false);
    got = walk(q, {N});                    // 0002 (a)
    std::memcpy(kor::record_area(t.desc), "0003", 4);
    ASSERT_EQ(kor::get_by_key(t.desc, 0, nullptr, 0), 0);
    kor::delete_object(t.desc);            // 0003 (b) goes
    auto more = walk(q, {N, N});
    got.insert(got.end(), more.begin(), more.end());
    close(q);
  });
  ASSERT_FALSE(e.ended) << last_shown();
  EXPECT_EQ(got, (std::vector<std::string>{"0002", "0001", "-110"}));
}

}  // namespace

}  // namespace select_test
