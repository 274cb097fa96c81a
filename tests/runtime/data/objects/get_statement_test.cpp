// GET and POSITION run by the executor over an orders file with a
// two-field index (customer, order): the modes, key values, partial and
// full keys, groups, the reported operation texts and ON ERROR.
#include "runtime/data/objects/file_statements.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

namespace ad = ot::access_desc;

// ORD's one index covers both fields, so the first 8 bytes of a record are its whole key and
// held() identifies the record. Tests build their statements as chains with get_op, call
// load_objects, fill the file with orders(), and then execute the chains. EMPTY is only declared
// here; a test that reads it creates it first.
class Get : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    cu = b.add_field("cu", 4, 'A');
    on = b.add_field("on", 4, 'A');
    ord = b.add_object("ORD", 'I', 20, dir + "/ord");
    b.add_record_field(ord, cu, 0);
    b.add_record_field(ord, on, 4);
    uint32_t k = b.add_key(ord, 1, 1);
    b.add_key_field(k, cu);
    b.add_key_field(k, on);
    empty = b.add_object("EMPTY", 'I', 20, dir + "/empty");
    b.add_record_field(empty, code, 0);
    b.add_key_field(b.add_key(empty, 1, 1), code);
  }
  // GET with ON ERROR (r = 1) taking the statuses in list (none: all).
  uint32_t get_op(Chain& main, uint32_t acc, bool branch = true, std::vector<int> list = {}) {
    // With branch false the statement has no ON ERROR, so a failure ends the run and its report
    // can be read with last_shown. With it, the failure shows as r = 1 and the run goes on.
    uint32_t op = b.add_op(main, rc::GET);
    b.set(op, rc::op_first, acc);
    if (branch) on_error(main, op);
    b.set(op, rc::op_owner::list1, status_list(list));
    return op;
  }
  // Four records, inserted in index order: three of customer C1 and one of C2. The tests' expected
  // neighbours and group ends follow from this order. The area is blanked first, so the 12 bytes
  // after the key are blanks too.
  void orders() {
    create(ord);
    for (const char *rec : {"C1  ab1 ", "C1  ab2 ", "C1  ac1 ", "C2  ab1 "}) {
      std::memset(kor::record_area(ord), ' ', 20);
      std::memcpy(kor::record_area(ord), rec, 8);
      ASSERT_EQ(kor::insert_object(ord, 0, nullptr), 0);
    }
  }
  std::string held() { return record(ord).substr(0, 8); }
  uint32_t cu = 0, on = 0, ord = 0, empty = 0;
};

TEST_F(Get, TheModesOfGet) {
  // A case may first read a record by its full key, to give the relative modes a position to start
  // from. In the SAME and DIFFERENT cases the 1 after the index limits the comparison to the
  // customer.
  struct Case {
    const char *name;
    uint32_t access;
    const char *before;  // the record read first (keyed), or nullptr
    int status;          // 0: found
    const char *found;
  };
  // LAST with a full key takes the last value as a beginning: "ab" matches ab1 and ab2 and finds
  // ab2, while "ad" matches nothing and gives 111. The partial searches that find nothing give
  // 110.
  std::vector<Case> cases = {
      {"first", access_desc(ord, 0, 0, ad::FIRST), nullptr, 0, "C1  ab1 "},
      {"last", access_desc(ord, 0, 0, ad::LAST), nullptr, 0, "C2  ab1 "},
      {"last of a customer", access_desc(ord, 1, 1, ad::LAST, {"C1"}), nullptr, 0, "C1  ac1 "},
      {"last of no customer", access_desc(ord, 1, 1, ad::LAST, {"C3"}), nullptr, 110, nullptr},
      {"last with a full key", access_desc(ord, 1, 0, ad::LAST | ad::FULL_KEY, {"C1", "ab"}), nullptr, 0,
       "C1  ab2 "},
      {"last with a full key missing", access_desc(ord, 1, 0, ad::LAST | ad::FULL_KEY, {"C1", "ad"}), nullptr,
       111, nullptr},
      {"partial key", access_desc(ord, 1, 1, ad::PARTIAL, {"C2"}), nullptr, 0, "C2  ab1 "},
      {"partial key missing", access_desc(ord, 1, 1, ad::PARTIAL, {"C3"}), nullptr, 110, nullptr},
      {"full key", access_desc(ord, 1, 0, 0, {"C1", "ab2"}), nullptr, 0, "C1  ab2 "},
      {"next", access_desc(ord, 0, 0, ad::NEXT), "C1  ab2 ", 0, "C1  ac1 "},
      {"previous", access_desc(ord, 0, 0, ad::PREVIOUS), "C1  ab2 ", 0, "C1  ab1 "},
      {"next same", access_desc(ord, 0, 1, ad::NEXT | ad::SAME), "C1  ab2 ", 0, "C1  ac1 "},
      {"next same at the end of a group", access_desc(ord, 0, 1, ad::NEXT | ad::SAME), "C1  ac1 ", 110, nullptr},
      {"next different", access_desc(ord, 0, 1, ad::NEXT | ad::DIFFERENT), "C1  ab1 ", 0, "C2  ab1 "},
      {"previous different", access_desc(ord, 0, 1, ad::PREVIOUS | ad::DIFFERENT), "C2  ab1 ", 0, "C1  ac1 "},
      {"current", access_desc(ord, 0, 0, ad::CURRENT), "C1  ab2 ", 0, "C1  ab2 "},
  };
  std::vector<uint32_t> before_access;
  std::vector<Chain> chains(cases.size()), befores(cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    get_op(chains[i], cases[i].access);
    if (cases[i].before) {
      // The 8 bytes are split into the two key values, customer and order.
      std::string c(cases[i].before, 4), o(cases[i].before + 4, 4);
      // No ON ERROR here, so a setup read that fails ends the run and stops the test at the
      // assertion below.
      get_op(befores[i], access_desc(ord, 1, 0, 0, {c, o}), false);
    }
  }
  load_objects();
  orders();
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.before) {
      ASSERT_FALSE(execute(befores[i].first).ended) << last_shown();
      ASSERT_EQ(held(), c.before);
    }
    // Reset before each statement, since r would otherwise keep the 1 of an earlier failure.
    set_number(r, 0);
    ASSERT_FALSE(execute(chains[i].first).ended) << last_shown();
    if (c.status) {
      EXPECT_EQ(number(r), 1);
      EXPECT_EQ(kor::iserrno, c.status);
    } else {
      EXPECT_EQ(number(r), 0) << kor::iserrno;
      EXPECT_EQ(held(), c.found);
      EXPECT_EQ(text(cu) + text(on), c.found);  // the program's fields follow
    }
  }
}

// A GET that is only its next or previous read goes a shorter way than
// the statement's whole frame (the Access overload): after every step of
// a walk both leave the same result, status, record, counts, lock, flags
// and kept position.
TEST_F(Get, ABareNextOrPreviousLeavesWhatTheWholeFrameLeaves) {
  uint16_t N = ad::NEXT, P = ad::PREVIOUS, L = ad::LOCK;
  std::vector<uint32_t> walk;
  // Traced over the four records: steps 0 to 5 read ab1, ab2, ac1, ab2, ac1 and C2's ab1. Step 6
  // meets the end, and 7 and 8 ask again from there. Step 9 turns back to C2's record, 10 reads
  // ac1 with a lock, and 13 runs into the start, from which 15 and 16 go forward again.
  for (uint16_t mode : {uint16_t(ad::FIRST), N, uint16_t(N | L), P, uint16_t(N | ad::PRIMARY_INDEX), N, N,
                        N, N, P, uint16_t(P | L), P, P, P, P, N})
    walk.push_back(access_desc(ord, 0, 0, mode));
  // ON INDEX of the current index is a plain step too.
  walk.push_back(access_desc(ord, 1, 0, N));
  load_objects();
  orders();
  struct Seen {
    int r, status;
    std::string rec;
    uint32_t flags;
    int16_t lock;
    std::array<unsigned char, kor::position_size> position;
    int32_t gets, reads, positions;
    bool operator==(const Seen&) const = default;
  };
  // Walks all the steps in one of the two ways. Closing and reopening first gives both walks the
  // same starting state, with no position or lock left over from orders() or from the other walk.
  auto steps = [&](bool whole) {
    kor::close_object(ord, 0);
    EXPECT_EQ(kor::open_object(ord, 0, 0, 0, true), 0);
    kor::ObjectInfo& info = kor::object_info(ord);
    // The counters are compared as differences from here, so what the first walk added does not
    // count against the second.
    int32_t gets = info.gets, reads = info.reads, positions = info.positions;
    std::vector<Seen> seen;
    for (uint32_t acc : walk) {
      // The type of the first argument picks the overload: read_access yields the Access form, and
      // the bare number takes the shorter way.
      int got = whole ? kor::get_statement(kor::read_access(acc), 1, 0) : kor::get_statement(acc, 1, 0);
      // Everything is copied straight after the step, because info and iserrno change again with
      // the next one.
      seen.push_back({got, kor::iserrno, held(), info.obj_flags, info.lock_state, info.saved_position,
                      info.gets - gets, info.reads - reads, info.positions - positions});
    }
    return seen;
  };
  std::vector<Seen> bare = steps(false), whole = steps(true);
  ASSERT_EQ(bare.size(), whole.size());
  for (size_t i = 0; i < bare.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bare[i].r, whole[i].r);
    EXPECT_EQ(bare[i].status, whole[i].status);
    EXPECT_EQ(bare[i].rec, whole[i].rec);
    EXPECT_EQ(bare[i].flags, whole[i].flags);
    EXPECT_EQ(bare[i].lock, whole[i].lock);
    EXPECT_TRUE(bare[i].position == whole[i].position);
    EXPECT_EQ(bare[i].gets, whole[i].gets);
    EXPECT_EQ(bare[i].reads, whole[i].reads);
    EXPECT_EQ(bare[i].positions, whole[i].positions);
  }
  // The walk itself: four records, the end after the fourth, back to the
  // first, the start before it.
  EXPECT_EQ(bare[5].rec, "C2  ab1 ");
  // The end is reported as -1 with status 110, and a PREVIOUS from there returns the last record
  // again.
  EXPECT_EQ(bare[6].r, -1);
  EXPECT_EQ(bare[6].status, 110);
  EXPECT_EQ(bare[9].rec, "C2  ab1 ");
  // Step 10 is the PREVIOUS with LOCK. The mask leaves other bits of the lock state out of the
  // comparison.
  EXPECT_EQ(bare[10].lock & kor::lock_record, kor::lock_record);
  EXPECT_EQ(bare[13].r, -1);
  EXPECT_EQ(bare[15].rec, "C1  ab1 ");
  EXPECT_EQ(bare[16].rec, "C1  ab2 ");
  // All 17 steps count as gets, those that found no record included.
  EXPECT_EQ(bare.back().gets, int32_t(walk.size()));
}

// The report names the read the statement was turned into: FIRST appears as GET NEXT, and LAST
// with a key value as GET PREVIOUS SAME. CURRENT keeps its name.
TEST_F(Get, FailuresAreReportedWithTheRewrittenMode) {
  struct Case {
    const char *name;
    uint32_t access;
    const char *text;
  };
  std::vector<Case> cases = {
      {"first on an empty file", access_desc(empty, 0, 0, ad::FIRST), "I/O OPERATION: GET NEXT\n"},
      {"last of no customer", access_desc(ord, 1, 1, ad::LAST, {"C3"}), "I/O OPERATION: GET PREVIOUS SAME\n"},
      {"current without a record", access_desc(ord, 0, 0, ad::CURRENT), "I/O OPERATION: GET CURRENT\n"},
  };
  std::vector<Chain> chains(cases.size());
  for (size_t i = 0; i < cases.size(); i++) get_op(chains[i], cases[i].access, false);
  load_objects();
  orders();
  create(empty);
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    // Marks ORD as standing before its first record, so that the CURRENT case has no record to
    // return.
    kor::object_info(ord).obj_flags |= kor::of_at_start;
    Ended e = execute(chains[i].first);
    EXPECT_TRUE(e.ended);
    EXPECT_NE(last_shown().find(cases[i].text), std::string::npos) << last_shown();
  }
  // Looks at the screen after the loop, so it belongs to the last case, CURRENT.
  EXPECT_NE(last_shown().find("No current record"), std::string::npos);
}

TEST_F(Get, AGroupsEndAndTheInsertBeforeANext) {
  Chain at_end, same, next, listed, unlisted;
  // ac1 is the last order of C1, so the first NEXT SAME already runs off the group.
  get_op(at_end, access_desc(ord, 1, 0, 0, {"C1", "ac1"}));
  get_op(same, access_desc(ord, 0, 1, ad::NEXT | ad::SAME));
  get_op(next, access_desc(ord, 0, 0, ad::NEXT));
  get_op(listed, access_desc(ord, 0, 0, ad::NEXT), true, {112});
  get_op(unlisted, access_desc(ord, 0, 0, ad::NEXT), false);
  load_objects();
  orders();
  execute(at_end.first);
  execute(same.first);
  EXPECT_EQ(kor::iserrno, 110);
  EXPECT_TRUE(kor::object_info(ord).obj_flags & kor::of_at_end);
  set_number(r, 0);
  // The same statement again, now with the end flag set: the status changes from 110 to 10004.
  execute(same.first);
  EXPECT_EQ(number(r), 1);
  EXPECT_EQ(kor::iserrno, 10004);

  // A NEXT straight after an insert has no position to go on from and gives 112. The statement
  // that lists 112 takes its ON ERROR branch, and the one without a branch ends the run.
  set_record(ord, "C3  ab1");
  ASSERT_EQ(kor::insert_object(ord, 0, nullptr), 0);
  set_number(r, 0);
  EXPECT_FALSE(execute(listed.first).ended);  // the list takes 112: no report
  EXPECT_EQ(number(r), 1);
  EXPECT_EQ(kor::iserrno, 112);
  Ended e = execute(unlisted.first);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("I/O OPERATION: GET NEXT"), std::string::npos);
}

TEST_F(Get, NextDifferentPositionsPastAGroupOfAThousandOnce) {
  Chain first, different;
  get_op(first, access_desc(ord, 0, 0, ad::FIRST));
  get_op(different, access_desc(ord, 0, 1, ad::NEXT | ad::DIFFERENT));
  load_objects();
  create(ord);
  // Eight characters and the terminating zero. With i up to 999 the four digits always fit.
  char rec[9];
  for (int i = 0; i < 1000; i++) {
    std::snprintf(rec, sizeof rec, "C1  %04d", i);
    set_record(ord, std::string(rec, 4), "");
    // set_record places the customer, and the order number is then copied over bytes 4 to 7.
    std::memcpy(kor::record_area(ord) + 4, rec + 4, 4);
    ASSERT_EQ(kor::insert_object(ord, 0, nullptr), 0);
  }
  set_record(ord, "C2");
  std::memcpy(kor::record_area(ord) + 4, "0000", 4);
  ASSERT_EQ(kor::insert_object(ord, 0, nullptr), 0);
  execute(first.first);
  ASSERT_EQ(held(), "C1  0000");
  kor::ObjectInfo& info = kor::object_info(ord);
  // Taken after the FIRST, so the differences below cover the NEXT DIFFERENT alone.
  int32_t positions = info.positions, reads = info.reads;
  execute(different.first);
  EXPECT_EQ(held(), "C2  0000");
  // One positioning takes it past the thousand records of C1. A version that read through the
  // group would need about a thousand reads, far over the limit of 3.
  EXPECT_EQ(info.positions - positions, 1);
  EXPECT_LE(info.reads - reads, 3);
}

TEST_F(Get, PositionWithKeyValuesCopiesThemAndLastThenPreviousReadsTheLast) {
  Chain pos_key, pos_last, previous;
  b.set(b.add_op(pos_key, rc::POSITION), rc::op_first, access_desc(ord, 1, 1, 0, {"C2"}));
  b.set(b.add_op(pos_last, rc::POSITION), rc::op_first, access_desc(ord, 1, 0, ad::LAST));
  get_op(previous, access_desc(ord, 0, 0, ad::PREVIOUS));
  load_objects();
  orders();
  execute(pos_key.first);
  // The key value given to POSITION must arrive both in the program's field and in the record
  // area, though no record has been read.
  EXPECT_EQ(text(cu), "C2  ");
  EXPECT_EQ(record(ord).substr(0, 4), "C2  ");
  EXPECT_EQ(kor::object_info(ord).cur_index, 1);
  execute(pos_last.first);
  // POSITION with LAST leaves the place behind the last record, so PREVIOUS returns that record
  // and not the one before it.
  execute(previous.first);
  EXPECT_EQ(held(), "C2  ab1 ");
}

}  // namespace
}  // namespace records_test

namespace records_test {
namespace {

TEST_F(Get, ThePrimaryOfADataEntryScreenStartsByTheScreensFlags) {
  const struct {
    const char *name;
    uint16_t proc_flags, review_flags;
    int direction;
    const char *next;  // what GET NEXT returns then (nullptr: 110)
  } cases[] = {
      {"on a key, forward", 0x0200, 0, 1, "C2  ab1 "},
      {"last", 0, 0x0004, -1, nullptr},
      {"first", 0, 0x0010, -1, "C1  ab1 "},
      {"staying", 0, 0, -1, "C1  ab2 "},
      {"forward from the record held", 0, 0, 1, "C1  ab2 "},
  };
  std::vector<uint32_t> procs;
  for (const auto& c : cases) {
    uint32_t p = b.add_proc(c.name, 1);
    b.set(p, ot::proc::primary, ord);
    b.set(p, ot::proc::proc_flags, 1 | c.proc_flags);
    b.set(p, ot::proc::review_flags, c.review_flags);
    // One key field counts for positioning, the customer. This matters to the first case, as
    // explained where it changes the record area.
    b.set(p, ot::proc::primary_keys, 1);
    procs.push_back(p);
  }
  uint32_t with_select = b.add_proc("query", 1);
  b.set(with_select, ot::proc::primary, ord);
  b.set(with_select, ot::proc::select, procs[0]);
  Chain key, next;
  get_op(key, access_desc(ord, 1, 0, 0, {"C1", "ab2"}));
  get_op(next, access_desc(ord, 0, 0, ad::NEXT));
  load_objects();
  orders();
  for (size_t i = 0; i < procs.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    // Each case starts from C1 ab2, so the record that NEXT returns shows where position_primary
    // moved to.
    execute(key.first);
    // The area now holds C2 with order ab2. If both fields counted, NEXT would start past C2's ab1
    // and find nothing. Since the customer alone counts, it returns ab1.
    if (cases[i].proc_flags) std::memcpy(kor::record_area(ord), "C2  ", 4);
    kor::position_primary(procs[i], cases[i].direction);
    set_number(r, 0);
    execute(next.first);
    if (cases[i].next) {
      EXPECT_EQ(held(), cases[i].next);
    } else {
      EXPECT_EQ(number(r), 1);
    }
  }
  execute(key.first);
  uint32_t flags = kor::object_info(ord).obj_flags;
  // A proc that has a select of its own must leave the primary where it is, so the flags stay the
  // same.
  kor::position_primary(with_select, 1);
  EXPECT_EQ(kor::object_info(ord).obj_flags, flags);
}

TEST_F(Get, PagingThroughALogBlanksVanishedRecordsAndTurnsRound) {
  // A second object over the same file. Deleting through it removes the records while ORD keeps
  // its own record area, position and log.
  uint32_t other = b.add_object("ORD2", 'I', 20, dir + "/ord");
  b.add_record_field(other, cu, 0);
  b.add_record_field(other, on, 4);
  uint32_t k = b.add_key(other, 1, 1);
  b.add_key_field(k, cu);
  b.add_key_field(k, on);
  b.set(other, ot::object::flags, ot::object::no_joins);
  Chain first, next;
  get_op(first, access_desc(ord, 0, 0, ad::FIRST));
  get_op(next, access_desc(ord, 0, 0, ad::NEXT));
  load_objects();
  orders();
  kor::scroll_log *log = kor::new_program_log(18);
  kor::object_info(ord).scroll_log = log;
  execute(first.first);
  for (int i = 0; i < 3; i++) execute(next.first);
  // FIRST and three NEXTs were logged as entries 0 to 3 because the log is attached to the object.
  ASSERT_EQ(log->count, 4);
  for (const char *gone : {"C1  ab2 ", "C1  ac1 ", "C2  ab1 "}) {
    std::memcpy(kor::record_area(other), gone, 8);
    ASSERT_EQ(kor::get_by_key(other, 0, nullptr, 0), 0);
    ASSERT_EQ(kor::delete_object(other), 0);
  }
  // Going NEXT from entry 0, all three entries ahead point to deleted records. The call blanks
  // them, turns round and ends on entry 0 again.
  log->cur = 0;
  ASSERT_EQ(kor::get_via_scroll_log(ord, kor::record_area(ord), ad::NEXT), 0);
  EXPECT_EQ(held(), "C1  ab1 ");
  unsigned char e[18];
  for (int i = 1; i < 4; i++) {
    log->cur = i;
    ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
    EXPECT_TRUE(kor::is_empty_position(e)) << i;
  }
}

TEST_F(Get, AFreedSpillFileIsReopenedByTheNextRead) {
  load_objects();
  kor::scroll_log *log = kor::new_program_log(18);
  unsigned char e[18] = {};
  // 121 entries are enough to make the log open its spill file, and the first byte numbers them
  // from 1.
  for (int i = 1; i <= 121; i++) {
    e[0] = static_cast<unsigned char>(i);
    ASSERT_EQ(kor::append_scroll_log(log, e, false), 0);
  }
  ASSERT_GE(log->fd, 0);
  EXPECT_EQ(kor::free_file_handle(0, 0), 1);
  EXPECT_EQ(log->fd, -1);
  // cur counts from 0, so 99 is the hundredth entry, whose first byte is 100.
  log->cur = 99;
  ASSERT_EQ(kor::read_scroll_log(log, e, 0), 0);
  EXPECT_EQ(e[0], 100);
  EXPECT_GE(log->fd, 0);
}

// A GET through the log of a server-held object whose spill file was
// replaced by a link while its descriptor was taken back fails as a
// statement, after the message line says why.
TEST_F(Get, AReplacedSpillFileFailsTheGetThatReadsThroughIt) {
  Chain first, back;
  get_op(first, access_desc(ord, 0, 0, ad::FIRST));
  get_op(back, access_desc(ord, 0, 0, ad::PREVIOUS));
  load_objects();
  orders();
  kor::scroll_log *log = kor::new_program_log(18);
  kor::ObjectInfo& info = kor::object_info(ord);
  info.scroll_log = log;
  info.obj_flags |= kor::of_server_held;
  execute(first.first);
  ASSERT_EQ(log->count, 1);
  // With the entry from FIRST this makes 121, the same number that brings the log to a spill file
  // in the test above.
  for (int i = 0; i < 120; i++) ASSERT_EQ(kor::append_scroll_log(log, info.saved_position.data(), false), 0);
  ASSERT_GE(log->fd, 0);
  ASSERT_EQ(kor::free_file_handle(0, 0), 1);
  ASSERT_EQ(log->fd, -1);
  std::string elsewhere = dir + "/elsewhere";
  // The link gets a target that exists, so the failure can't come from a missing file. ELOOP is
  // what an open that refuses to follow links reports.
  std::fclose(std::fopen(elsewhere.c_str(), "w"));
  ASSERT_EQ(unlink(log->file_name.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), log->file_name.c_str()), 0);
  set_number(r, 0);
  EXPECT_FALSE(execute(back.first).ended) << last_shown();
  EXPECT_EQ(number(r), 1);  // the ON ERROR branch ran
  EXPECT_EQ(messages().back(), "message_line|Can't re-open scroll log (errno=" + std::to_string(ELOOP) + ")");
  // The log is detached before it is freed, so the object is not left with a pointer to released
  // memory.
  info.scroll_log = nullptr;
  kor::free_scroll_log(log);
}

}  // namespace
}  // namespace records_test

namespace records_test {
namespace {

// ORD has index 1 alone, with two key fields. The first statement asks for index 4, the second for
// a third key field, and each ends the run with its own number in the message.
TEST_F(Get, AFullKeyWithLastOnAMissingIndexOrKeyFieldEndsTheRun) {
  Chain no_index, no_field;
  get_op(no_index, access_desc(ord, 4, 0, ad::LAST | ad::FULL_KEY, {"C1", "ab"}), false);
  get_op(no_field, access_desc(ord, 1, 3, ad::LAST | ad::FULL_KEY, {"C1", "ab", "x"}), false);
  load_objects();
  orders();
  EXPECT_TRUE(execute(no_index.first).ended);
  EXPECT_NE(last_shown().find("Internal error in get_full_last - 1"), std::string::npos) << last_shown();
  EXPECT_TRUE(execute(no_field.first).ended);
  EXPECT_NE(last_shown().find("Internal error in get_full_last - 2"), std::string::npos) << last_shown();
}

}  // namespace
}  // namespace records_test
