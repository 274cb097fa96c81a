// Record locks: single- and multiple-record locks taken by reads, what
// they keep other position blocks and processes from doing, and what
// gives them up.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "tests/runtime/data/recman_child.h"
#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

const uint16_t reclen = 8;
const uint16_t lock1 = recman_lock_single, lockn = recman_lock_multi;

std::string row(int id) { return rec(le(uint64_t(id), 4), reclen); }

class Locks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(File::create(name, make_spec(reclen, {{{1, 4, recman_seg_modifiable, recman_type_integer}}})), 0);
    ASSERT_EQ(a.open(name), 0);
    ASSERT_EQ(b.open(name), 0);
    for (int id = 1; id <= 4; id++) ASSERT_EQ(a.insert(row(id)), 0);
  }
  void TearDown() override { recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0); }
  int unlock(File &f, int16_t key_no, uint32_t pos = 0) { return f.call(recman_unlock, le(pos, 4), key_no, 4); }
  kor_test::TempDir dir;
  std::string name = dir.file("locks.btr");
  File a, b;
};

TEST_F(Locks, ALockedRecordCanBeReadButNotLockedOrWritten) {
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  ASSERT_EQ(b.get(recman_get_equal, 0, le(2, 4)), 0);
  EXPECT_EQ(b.data, row(2));
  EXPECT_EQ(b.update(row(2)), recman_record_locked);
  EXPECT_EQ(b.remove(), recman_record_locked);
  // The holder itself writes as it likes; Update gives the lock up.
  ASSERT_EQ(a.update(row(2)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  // Unlock, Delete and Close give locks up too.
  ASSERT_EQ(unlock(b, 0), 0);
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(3, 4)), 0);
  ASSERT_EQ(a.remove(), 0);
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(4, 4)), 0);
  ASSERT_EQ(a.close(), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(4, 4)), 0);
  EXPECT_EQ(unlock(b, 0), 0);
  EXPECT_EQ(unlock(b, 0), 0);  // nothing held: no error
}

TEST_F(Locks, ASingleRecordLockMovesWithTheNextLockedRead) {
  ASSERT_EQ(a.get(recman_get_first + lock1, 0), 0);
  ASSERT_EQ(a.get(recman_get_next + lock1, 0), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(1, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  // A read without a lock keeps it.
  ASSERT_EQ(a.get(recman_get_next, 0), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  // Get Direct and the steps lock too.
  ASSERT_EQ(unlock(b, 0), 0);
  ASSERT_EQ(b.direct(1, 0), 0);
  uint16_t len = 4;
  std::string pos = le(1, 4);
  ASSERT_EQ(recman_call(recman_get_direct + lock1, b.pos_block, pos.data(), &len, b.key, 0), recman_buffer_too_short);
  ASSERT_EQ(b.call(recman_get_direct + lock1, le(1, 4), 0), 0);
  EXPECT_EQ(a.get(recman_get_first + lock1, 0), recman_record_locked);
  EXPECT_EQ(a.call(recman_step_first + lock1, std::string(), 0), recman_record_locked);
}

TEST_F(Locks, AFailedLockedReadDoesNotMove) {
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  ASSERT_EQ(b.get(recman_get_first, 0), 0);
  EXPECT_EQ(b.get(recman_get_next + lock1, 0), recman_record_locked);
  EXPECT_EQ(b.get(recman_get_next + lock1, 0), recman_record_locked);
  ASSERT_EQ(unlock(a, 0), 0);
  ASSERT_EQ(b.get(recman_get_next + lock1, 0), 0);  // the record it waited for, not the one after
  EXPECT_EQ(b.data, row(2));
}

TEST_F(Locks, MultipleRecordLocks) {
  ASSERT_EQ(a.get(recman_get_equal + lockn, 0, le(1, 4)), 0);
  ASSERT_EQ(a.get(recman_get_equal + lockn, 0, le(2, 4)), 0);
  ASSERT_EQ(a.get(recman_get_equal + lockn, 0, le(3, 4)), 0);
  EXPECT_EQ(a.get(recman_get_equal + lock1, 0, le(4, 4)), recman_incompatible_lock);
  for (int id : {1, 2, 3}) EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(uint64_t(id), 4)), recman_record_locked);
  ASSERT_EQ(unlock(a, -1, 2), 0);  // position 2 is record 2
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lockn, 0, le(4, 4)), recman_incompatible_lock);
  ASSERT_EQ(unlock(b, 0), 0);
  EXPECT_EQ(a.call(recman_unlock, std::string(), -1, 3), recman_buffer_too_short);
  ASSERT_EQ(unlock(a, -2), 0);
  EXPECT_EQ(b.get(recman_get_equal + lockn, 0, le(1, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lockn, 0, le(3, 4)), 0);
}

TEST_F(Locks, WaitingForALockOfThisProcessDoesNotHang) {
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(1, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + recman_lock_single_wait, 0, le(1, 4)), recman_record_locked);
  EXPECT_EQ(b.get(recman_get_equal + recman_lock_multi_wait, 0, le(1, 4)), recman_record_locked);
}

TEST_F(Locks, LocksOfOtherProcessesDieWithThem) {
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(3, 4)), 0);
  EXPECT_EQ(in_other_process("lock:" + hex(le(3, 4)), name), recman_record_locked);
  EXPECT_EQ(in_other_process("delete:" + hex(le(3, 4)), name), recman_record_locked);
  EXPECT_EQ(in_other_process("lock:" + hex(le(2, 4)), name), 0);
  ASSERT_EQ(unlock(a, 0), 0);
  Holder holder(le(2, 4), name);
  ASSERT_TRUE(holder.locked);
  EXPECT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  EXPECT_EQ(b.get(recman_get_equal, 0, le(2, 4)), 0);
  EXPECT_EQ(b.update(row(2)), recman_record_locked);
  holder.kill_it();
  EXPECT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(a.update(row(2)), 0);
}

// An unlocked read is no claim on the record: Update and Delete of one
// that another process or position block changed since give 80 and keep
// that change; read again, it can be written.  One deleted since gives 8.
TEST_F(Locks, AChangeMadeSinceTheReadIsNotOverwritten) {
  std::string other = rec(le(2, 4) + le(7, 4), reclen), mine = rec(le(2, 4) + le(9, 4), reclen);
  ASSERT_EQ(b.get(recman_get_equal, 0, le(2, 4)), 0);
  ASSERT_EQ(in_other_process("update:" + hex(le(2, 4)) + "/" + hex(other), name), 0);
  EXPECT_EQ(b.update(mine), recman_conflict);
  EXPECT_EQ(b.remove(), recman_conflict);
  ASSERT_EQ(b.get(recman_get_equal, 0, le(2, 4)), 0);
  EXPECT_EQ(b.data, other);

  ASSERT_EQ(a.get(recman_get_equal, 0, le(2, 4)), 0);
  ASSERT_EQ(b.update(mine), 0);
  EXPECT_EQ(a.update(other), recman_conflict);
  EXPECT_EQ(a.remove(), recman_conflict);
  ASSERT_EQ(a.get(recman_get_equal, 0, le(2, 4)), 0);
  EXPECT_EQ(a.data, mine);
  EXPECT_EQ(a.remove(), 0);

  ASSERT_EQ(a.get(recman_get_equal, 0, le(3, 4)), 0);
  ASSERT_EQ(b.get(recman_get_equal, 0, le(4, 4)), 0);
  ASSERT_EQ(in_other_process("delete:" + hex(le(3, 4)), name), 0);
  ASSERT_EQ(in_other_process("delete:" + hex(le(4, 4)), name), 0);
  EXPECT_EQ(a.update(row(3)), recman_invalid_positioning);
  EXPECT_EQ(b.remove(), recman_invalid_positioning);
}

TEST_F(Locks, AnExclusiveOpenLocksWithoutOthers) {
  ASSERT_EQ(a.close(), 0);
  ASSERT_EQ(b.close(), 0);
  ASSERT_EQ(a.open(name, recman_mode_exclusive), 0);
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(1, 4)), 0);
  EXPECT_EQ(a.get(recman_get_equal + lockn, 0, le(2, 4)), recman_incompatible_lock);
  ASSERT_EQ(a.update(row(1)), 0);  // gives the single-record lock up
  EXPECT_EQ(a.get(recman_get_equal + lockn, 0, le(2, 4)), 0);
  EXPECT_EQ(a.remove(), 0);
}

// A read with a lock returns the record as committed when the lock was
// taken, even when the read transaction it ran in began earlier.
TEST_F(Locks, ALockedReadSeesTheLatestCommit) {
  ASSERT_EQ(a.get(recman_get_first, 0), 0);  // a read transaction begins
  sqlite3 *other = nullptr;                  // another writer, as another process would be
  ASSERT_EQ(sqlite3_open(name.c_str(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  std::string changed = row(2);
  changed[reclen - 1] = '!';
  sqlite3_stmt *s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "UPDATE records SET data = ?1 WHERE pos = 2", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_blob(s, 1, changed.data(), int(changed.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(other);
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(a.data, changed);
  ASSERT_EQ(a.direct(1, 0), 0);
  ASSERT_EQ(a.call(recman_get_direct + lock1, le(2, 4), 0), 0);
  EXPECT_EQ(a.data, changed);
  ASSERT_EQ(a.get(recman_get_previous + lock1, 0), 0);
  EXPECT_EQ(a.data, row(1));
  EXPECT_EQ(a.get(recman_get_next + lock1, 0), 0);
  EXPECT_EQ(a.data, changed);
}

TEST_F(Locks, LockBiasOnlyOnReads) {
  EXPECT_EQ(a.call(recman_insert + lock1, row(9), 0, reclen), recman_invalid_operation);
  EXPECT_EQ(a.call(recman_get_equal + recman_key_only + lock1, std::string(), 0), recman_invalid_operation);
  EXPECT_EQ(a.call(recman_get_first + 500, std::string(), 0), recman_invalid_operation);
}

}  // namespace

namespace {

// A record written in a transaction stays locked for the block that wrote
// it until End or Abort, so that nobody takes a copy the commit changes
// and then writes it back over the change.
TEST_F(Locks, RecordsWrittenInATransactionStayLockedUntilItEnds) {
  ASSERT_EQ(txn(recman_begin_transaction), 0);
  ASSERT_EQ(a.get(recman_get_equal, 0, le(2, 4)), 0);
  ASSERT_EQ(a.update(rec(le(2, 4) + "new", reclen)), 0);
  ASSERT_EQ(a.get(recman_get_equal, 0, le(3, 4)), 0);
  ASSERT_EQ(a.remove(), 0);
  ASSERT_EQ(a.insert(row(9)), 0);
  EXPECT_EQ(unlock(a, 0), 0);
  EXPECT_EQ(unlock(a, -2), 0);  // Unlock does not give them up
  ASSERT_EQ(b.get(recman_get_equal, 0, le(2, 4)), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), recman_record_locked);
  EXPECT_EQ(b.update(row(2)), recman_record_locked);
  EXPECT_EQ(b.remove(), recman_record_locked);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(9, 4)), recman_record_locked);
  // Another process is kept off the records too, without waiting.
  EXPECT_EQ(in_other_process("lock:" + hex(le(1, 4)), name), 0);
  ASSERT_EQ(txn(recman_end_transaction), 0);
  // Its lost update: it would have read the old record and written it back.
  ASSERT_EQ(b.get(recman_get_equal + lock1, 0, le(2, 4)), 0);
  EXPECT_EQ(b.data, rec(le(2, 4) + "new", reclen));
  ASSERT_EQ(b.get(recman_get_equal + lock1, 0, le(9, 4)), 0);
  EXPECT_EQ(in_other_process("lock:" + hex(le(9, 4)), name), recman_record_locked);
  EXPECT_EQ(in_other_process("lock:" + hex(le(2, 4)), name), 0);
}

TEST_F(Locks, AbortGivesUpTheTransactionsLocks) {
  ASSERT_EQ(txn(recman_begin_transaction), 0);
  ASSERT_EQ(a.get(recman_get_equal, 0, le(4, 4)), 0);
  ASSERT_EQ(a.update(rec(le(4, 4) + "x", reclen)), 0);
  EXPECT_EQ(in_other_process("lock:" + hex(le(4, 4)), name), recman_record_locked);
  ASSERT_EQ(txn(recman_abort_transaction), 0);
  EXPECT_EQ(in_other_process("lock:" + hex(le(4, 4)), name), 0);
  ASSERT_EQ(b.get(recman_get_equal + lock1, 0, le(4, 4)), 0);
  EXPECT_EQ(b.data, row(4));
}

// A lock the block held before it wrote stays after End.
TEST_F(Locks, ALockHeldBeforeTheTransactionOutlivesIt) {
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(1, 4)), 0);
  ASSERT_EQ(txn(recman_begin_transaction), 0);
  ASSERT_EQ(a.get(recman_get_equal + lockn, 0, le(2, 4)), recman_incompatible_lock);
  ASSERT_EQ(a.get(recman_get_equal + lock1, 0, le(1, 4)), 0);
  ASSERT_EQ(a.insert(row(7)), 0);
  ASSERT_EQ(txn(recman_end_transaction), 0);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(1, 4)), recman_record_locked);
  EXPECT_EQ(b.get(recman_get_equal + lock1, 0, le(7, 4)), 0);
}

}  // namespace
