// The record manager's operations: Stat, positions, currency across
// deletes and updates, physical order, transactions, open modes, other
// processes, and the file's storage.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "tests/runtime/data/recman_child.h"
#include "tests/runtime/data/recman_fixture.h"
#include "runtime/data/recman/internal.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

// Records of 20 bytes: key 0 = 4-byte signed id at 1 (unique), key 1 = 6-byte
// name at 5 with duplicates; the rest is payload.
const uint16_t reclen = 20;
// Key 0 lacks the duplicates flag and is therefore unique. Both keys carry the modifiable flag, so
// an update may change either; KeyThatMayNotChange builds its file without that flag.
std::string spec2() {
  return make_spec(reclen, {{{1, 4, recman_seg_modifiable, recman_type_integer}},
                            {{5, 6, recman_seg_duplicates | recman_seg_modifiable, recman_type_string}}});
}
// The id goes in as four little-endian bytes, the name is padded to six, and rest starts right
// after them. person(20, "EVEN") begins 14 00 00 00, then "EVEN" and two spaces, and is filled up
// to 20 bytes.
std::string person(int id, const std::string &name, const std::string &rest = "") {
  return rec(le(uint64_t(id), 4) + rec(name, 6) + rest, reclen);
}
int id_of(const std::string &r) { return int(get_le32(r)); }

// Gives each test a new two-key file, already open in f. dir is declared before name because the
// initializer of name calls dir.file.
class Ops : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(File::create(name, spec2()), 0);
    ASSERT_EQ(f.open(name), 0);
  }
  // Reset needs no position block and closes every open file, so a test may end, or stop at a
  // failed assertion, with handles still open. It runs before the members, dir among them, are
  // destroyed.
  void TearDown() override {
    recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0);
  }
  // Odd ids are named ODD and even ones EVEN, so 1 to 5 give three ODD and two EVEN in key 1. Each
  // insert also moves the currency of f, which ends on the last id given.
  void fill(std::initializer_list<int> ids) {
    for (int id : ids) ASSERT_EQ(f.insert(person(id, id % 2 ? "ODD" : "EVEN")), 0);
  }
  // Ids read with op first, then step, on key k.
  std::string walk(File &h, uint16_t first, uint16_t step, int16_t k) {
    std::string out;
    // Any status but 0 ends the loop, so an error shows up as a string that is too short. Each id
    // is followed by a space, hence the trailing space in the expected strings. The walk moves the
    // currency of h.
    for (int st = h.get(first, k); st == 0; st = h.get(step, k)) out += std::to_string(id_of(h.data)) + " ";
    return out;
  }
  kor_test::TempDir dir;
  std::string name = dir.file("ops.btr");
  File f;
};

TEST_F(Ops, StatReturnsTheSpecificationAndCounts) {
  fill({1, 2, 3, 4, 5});
  std::string got;
  ASSERT_EQ(f.stat(got), 0);
  std::string want = spec2();
  ASSERT_EQ(got.size(), want.size());
  // The header and each key segment take 16 bytes with a count at offset 6 of each, so the three
  // counts lie at 6, 22 and 38.
  EXPECT_EQ(get_le32(got, 6), 5u);            // records
  EXPECT_EQ(get_le32(got, 16 + 6), 5u);       // distinct ids
  EXPECT_EQ(get_le32(got, 32 + 6), 2u);       // distinct names: ODD, EVEN
  // The counts are the one part that differs from what the file was created with. With them
  // zeroed, the rest must match the specification byte for byte.
  for (size_t at : {size_t(6), size_t(16 + 6), size_t(32 + 6)}) got.replace(at, 4, std::string(4, '\0'));
  EXPECT_EQ(got, want);
  // A short buffer is refused.
  EXPECT_EQ(f.call(recman_stat, std::string(), 0, uint16_t(want.size() - 1)), recman_buffer_too_short);
}

TEST_F(Ops, PositionAndDirectRoundTrip) {
  fill({10, 20, 30});
  ASSERT_EQ(f.get(recman_get_equal, 0, le(20, 4)), 0);
  uint32_t pos = 0;
  ASSERT_EQ(f.position(pos), 0);
  EXPECT_EQ(f.data_len, 4);
  // Moves away from record 20, so that Get Direct has to bring it back by its position alone.
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  // Get Direct on key 1 makes that the path: Get Next follows the names.
  ASSERT_EQ(f.direct(pos, 1), 0);
  EXPECT_EQ(f.data, person(20, "EVEN"));
  EXPECT_EQ(f.key_bytes(6), "EVEN  ");
  ASSERT_EQ(f.get(recman_get_next, 1), 0);
  EXPECT_EQ(id_of(f.data), 30);  // the second EVEN, inserted later
  EXPECT_EQ(f.direct(pos + 100), recman_bad_record_address);
  EXPECT_EQ(f.direct(0), recman_bad_record_address);
  // The position is passed in the data buffer and takes four bytes, so a length of 3 cannot hold
  // it.
  EXPECT_EQ(f.call(recman_get_direct, le(pos, 4), 0, 3), recman_buffer_too_short);
  // The direct entry for the position refuses a block that is not open.
  unsigned char closed[recman_pos_block_size] = {}, out[4] = {};
  // A block that was never opened and a null block get different statuses.
  EXPECT_EQ(recman_position(closed, out), recman_not_open);
  EXPECT_EQ(recman_position(nullptr, out), recman_pos_block_error);
}

// A read through recman_read_at gives what recman_call gives, and on
// success the position Get Position gives; a failing read leaves the
// position alone, and other operations are recman_call's.
TEST_F(Ops, ReadAtGivesTheRecordAndItsPosition) {
  fill({10, 20, 30});
  struct Case {
    uint16_t op;
    int16_t key_no;
    uint32_t key;  // 0: none
    int status;
    uint32_t id;
  };
  // The rows share the currency of f and depend on their order. Next goes from 10 to 20 to 30 and
  // then hits the end; the failed search for 25 comes after 20 was found; Last gives 30, so
  // Previous gives 20. The row with the lock bias shows that a locking read reports its position
  // too.
  const Case cases[] = {
      {recman_get_first, 0, 0, 0, 10},
      {recman_get_next, 0, 0, 0, 20},
      {uint16_t(recman_get_next + recman_lock_single), 0, 0, 0, 30},
      {recman_get_next, 0, 0, recman_end_of_file, 0},
      {recman_get_equal, 0, 20, 0, 20},
      {recman_get_equal, 0, 25, recman_key_not_found, 0},
      {recman_get_last, 0, 0, 0, 30},
      {recman_get_previous, 0, 0, 0, 20},
      {recman_step_first, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    if (c.key) f.set_key(le(c.key, 4));
    std::string buf(4096, '\0');
    uint16_t len = uint16_t(buf.size());
    // The filler bytes make any write to the position visible when the read fails.
    unsigned char at[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int st = recman_read_at(c.op, f.pos_block, buf.data(), &len, f.key, c.key_no, at);
    ASSERT_EQ(st, c.status);
    if (st != 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(at), 4), std::string(4, '\xEE'));
      continue;
    }
    // len goes in as the buffer's capacity and comes back as the record's length, so the buffer is
    // cut to it before the id is taken.
    EXPECT_EQ(id_of(buf.substr(0, len)), int(c.id));
    uint32_t pos = 0;
    // recman_read_at was given the position block of f, so asking f for its position refers to the
    // record just read.
    ASSERT_EQ(f.position(pos), 0);
    EXPECT_EQ(get_le32(std::string(reinterpret_cast<char *>(at), 4)), pos);
  }
  // Not a read: the call's own answer, no position.
  uint16_t len = 0;
  unsigned char at[4] = {};
  // The expected status comes from recman_call with the same arguments, so the test holds whatever
  // that status is.
  EXPECT_EQ(recman_read_at(recman_get_first + 1000, f.pos_block, nullptr, &len, f.key, 0, at),
            recman_call(recman_get_first + 1000, f.pos_block, nullptr, &len, f.key, 0));
  unsigned char closed[recman_pos_block_size] = {};
  len = 100;
  std::string buf(100, '\0');
  EXPECT_EQ(recman_read_at(recman_get_first, closed, buf.data(), &len, f.key, 0, at), recman_not_open);
}

TEST_F(Ops, NextAndPreviousAfterDeletingTheCurrentRecord) {
  fill({1, 2, 3, 4, 5});
  ASSERT_EQ(f.get(recman_get_equal, 0, le(3, 4)), 0);
  ASSERT_EQ(f.remove(), 0);
  uint32_t pos;
  // After a delete there is no current record to locate or delete again, but the place in the key
  // order is kept: Get Next still finds 4, the successor of 3.
  EXPECT_EQ(f.position(pos), recman_invalid_positioning);
  EXPECT_EQ(f.remove(), recman_invalid_positioning);
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 4);
  ASSERT_EQ(f.get(recman_get_equal, 0, le(4, 4)), 0);
  ASSERT_EQ(f.remove(), 0);
  // Both 3 and 4 are gone by now, so the record before the deleted 4 is 2.
  ASSERT_EQ(f.get(recman_get_previous, 0), 0);
  EXPECT_EQ(id_of(f.data), 2);
  // Among duplicates, the successor of a deleted one is the next inserted.
  ASSERT_EQ(f.get(recman_get_equal, 1, "ODD   "), 0);
  EXPECT_EQ(id_of(f.data), 1);
  ASSERT_EQ(f.remove(), 0);
  ASSERT_EQ(f.get(recman_get_next, 1), 0);
  EXPECT_EQ(id_of(f.data), 5);
}

TEST_F(Ops, NextAfterAnotherHandleDeletedTheCurrentRecord) {
  fill({1, 2, 3, 4, 5});
  // A second position block on the same file in the same process, with a currency of its own.
  File g;
  ASSERT_EQ(g.open(name), 0);
  ASSERT_EQ(f.get(recman_get_equal, 0, le(2, 4)), 0);
  ASSERT_EQ(g.get(recman_get_equal, 0, le(2, 4)), 0);
  ASSERT_EQ(g.remove(), 0);
  ASSERT_EQ(g.get(recman_get_equal, 0, le(3, 4)), 0);
  ASSERT_EQ(g.remove(), 0);
  // f still stands on 2, which g deleted along with 3, so the next record must be found from the
  // key and not from the missing row.
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 4);
  // Get Next made 4 the current record, so the update needs no new read.
  EXPECT_EQ(f.update(person(4, "X")), 0);
  ASSERT_EQ(g.close(), 0);
}

TEST_F(Ops, NextAfterAnotherProcessDeletedTheCurrentRecord) {
  fill({1, 2, 3, 4, 5});
  ASSERT_EQ(f.get(recman_get_equal, 0, le(2, 4)), 0);
  // The key travels as hex because the command is text and the key holds binary bytes, zeros
  // included.
  ASSERT_EQ(in_other_process("delete:" + hex(le(2, 4)), name), 0);
  ASSERT_EQ(in_other_process("delete:" + hex(le(3, 4)), name), 0);
  ASSERT_EQ(in_other_process("insert:" + hex(person(6, "NEW")), name), 0);
  recman_idle();  // as at a wait for input
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 4);
  // A full walk also shows record 6, which the other process inserted.
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 4 5 6 ");
}

TEST_F(Ops, ReadsSeeOtherProcessesWithinFiftyMilliseconds) {
  fill({1});
  // This read comes before the other process inserts, so f starts from a view without record 2.
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  ASSERT_EQ(in_other_process("insert:" + hex(person(2, "B")), name), 0);
  // There is no recman_idle call here: time alone must make the insert visible. The 120 ms leave a
  // margin over the 50 ms promised.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(f.get(recman_get_equal, 0, le(2, 4)), 0);
}

TEST_F(Ops, UpdateMovesTheRecordAndKeepsOrChangesThePath) {
  fill({1, 2, 3, 4});
  ASSERT_EQ(f.get(recman_get_equal, 0, le(2, 4)), 0);
  // Changing the id from 2 to 9 moves the record to the end of key 0, and the currency moves with
  // it. That is why Get Next finds the end and Get Previous gives 4, not 1.
  ASSERT_EQ(f.update(person(9, "EVEN", "changed")), 0);
  EXPECT_EQ(f.key_bytes(4), le(9, 4));
  EXPECT_EQ(f.get(recman_get_next, 0), recman_end_of_file);
  ASSERT_EQ(f.get(recman_get_previous, 0), 0);
  EXPECT_EQ(id_of(f.data), 4);
  // -1 keeps the path: still key 0 after the update.
  ASSERT_EQ(f.update(person(4, "AAA"), -1), 0);
  ASSERT_EQ(f.get(recman_get_previous, 0), 0);
  EXPECT_EQ(id_of(f.data), 3);
  // A new path: key 1, where AAA comes first.
  ASSERT_EQ(f.get(recman_get_equal, 0, le(4, 4)), 0);
  ASSERT_EQ(f.update(person(4, "AAA", "again"), 1), 0);
  EXPECT_EQ(f.key_bytes(6), "AAA   ");
  // Key 1 now holds AAA (4), EVEN (9) and ODD (1 and 3), so the record after AAA is 9.
  ASSERT_EQ(f.get(recman_get_next, 1), 0);
  EXPECT_EQ(id_of(f.data), 9);  // EVEN before ODD
  // A duplicate unique key is refused and changes nothing.
  ASSERT_EQ(f.get(recman_get_equal, 0, le(1, 4)), 0);
  // Id 3 belongs to another record. The walk below shows that record 1 kept its id and that no
  // record was lost.
  EXPECT_EQ(f.update(person(3, "ODD")), recman_duplicate_key);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 3 4 9 ");
  ASSERT_EQ(f.get(recman_get_equal, 0, le(9, 4)), 0);
  EXPECT_EQ(f.data, person(9, "EVEN", "changed"));
}

TEST_F(Ops, KeyThatMayNotChange) {
  // The file must be closed first, since Create refuses to replace one that is open.
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(File::create(name, make_spec(reclen, {{{1, 4, 0, recman_type_integer}}})), 0);
  File g;
  ASSERT_EQ(g.open(name), 0);
  ASSERT_EQ(g.insert(person(1, "A")), 0);
  // The insert left its record current, so both updates work on it without a read. The first
  // changes the id and is refused; the second keeps the id and changes bytes outside the key,
  // which is allowed.
  EXPECT_EQ(g.update(person(2, "A")), recman_key_not_modifiable);
  EXPECT_EQ(g.update(person(1, "B")), 0);
  ASSERT_EQ(g.get(recman_get_first, 0), 0);
  EXPECT_EQ(g.data, person(1, "B"));
}

TEST_F(Ops, InsertSetsOrKeepsTheCurrency) {
  fill({1, 5});
  // The new record becomes current and its key comes back in the key buffer, so Get Next continues
  // from 3 to 5.
  ASSERT_EQ(f.insert(person(3, "C")), 0);
  EXPECT_EQ(f.key_bytes(4), le(3, 4));
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 5);
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  // The currency stays on 1, so the next record is 3. Had the insert moved it to 4, the next would
  // be 5.
  ASSERT_EQ(f.insert(person(4, "D"), -1), 0);  // no change of currency
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 3);
}

TEST_F(Ops, NoCurrencyAndOtherPathStatuses) {
  fill({1, 2});
  // Closing and opening again drops the currency that the inserts in fill left behind.
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open(name), 0);
  uint32_t pos;
  EXPECT_EQ(f.get(recman_get_next, 0), recman_invalid_positioning);
  EXPECT_EQ(f.get(recman_get_previous, 0), recman_invalid_positioning);
  EXPECT_EQ(f.call(recman_step_next, std::string(), 0), recman_invalid_positioning);
  EXPECT_EQ(f.update(person(1, "A")), recman_invalid_positioning);
  EXPECT_EQ(f.remove(), recman_invalid_positioning);
  EXPECT_EQ(f.position(pos), recman_invalid_positioning);
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  // The currency was set through key 0, so continuing on key 1 is refused and not silently
  // switched.
  EXPECT_EQ(f.get(recman_get_next, 1), recman_different_key_number);
  // A failed read leaves the currency where it was.
  EXPECT_EQ(f.get(recman_get_equal, 0, le(7, 4)), recman_key_not_found);
  EXPECT_EQ(f.get(recman_get_greater, 0, le(7, 4)), recman_end_of_file);
  // The two failed searches for 7 did not move the currency from 1, so the next record is 2.
  ASSERT_EQ(f.get(recman_get_next, 0), 0);
  EXPECT_EQ(id_of(f.data), 2);
}

TEST_F(Ops, StepOperationsFollowPositionsNeverReused) {
  // The ids are inserted out of order, so that physical order and key order differ.
  fill({30, 10, 20});
  EXPECT_EQ(walk(f, recman_step_first, recman_step_next, 0), "30 10 20 ");
  EXPECT_EQ(walk(f, recman_step_last, recman_step_previous, 0), "20 10 30 ");
  // Record 20 was inserted last and has the highest position. Once it is deleted, numbering from
  // the highest position still present would hand out the same number again.
  ASSERT_EQ(f.get(recman_get_equal, 0, le(20, 4)), 0);
  uint32_t last;
  ASSERT_EQ(f.position(last), 0);
  ASSERT_EQ(f.remove(), 0);
  ASSERT_EQ(f.insert(person(40, "X")), 0);
  uint32_t pos;
  ASSERT_EQ(f.position(pos), 0);
  EXPECT_GT(pos, last);
  // Also after closing and opening again.
  ASSERT_EQ(f.remove(), 0);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open(name), 0);
  ASSERT_EQ(f.insert(person(50, "Y")), 0);
  uint32_t again;
  ASSERT_EQ(f.position(again), 0);
  EXPECT_GT(again, pos);
  EXPECT_EQ(walk(f, recman_step_first, recman_step_next, 0), "30 10 50 ");
}

TEST_F(Ops, KeyOnlyReadsLeaveTheDataBuffer) {
  fill({1, 2});
  f.set_key(le(2, 4));
  std::string buf(reclen, 'z');
  uint16_t len = reclen;
  // Calls recman_call directly with a buffer full of 'z', so that any byte written to it would
  // show.
  ASSERT_EQ(recman_call(recman_get_equal + recman_key_only, f.pos_block, buf.data(), &len, f.key, 0), 0);
  EXPECT_EQ(buf, std::string(reclen, 'z'));
  EXPECT_EQ(f.key_bytes(4), le(2, 4));
  ASSERT_EQ(recman_call(recman_get_next + recman_key_only, f.pos_block, buf.data(), &len, f.key, 0),
            recman_end_of_file);
  ASSERT_EQ(recman_call(recman_get_first + recman_key_only, f.pos_block, buf.data(), &len, f.key, 0), 0);
  EXPECT_EQ(f.key_bytes(4), le(1, 4));
}

TEST_F(Ops, TransactionsCommitAndRollBack) {
  File other;
  std::string other_name = dir.file("other.btr");
  ASSERT_EQ(File::create(other_name, spec2()), 0);
  ASSERT_EQ(other.open(other_name), 0);
  fill({1});
  // A transaction belongs to no single file: txn takes no position block, and the changes to f and
  // other below are undone or kept together.
  ASSERT_EQ(txn(recman_begin_concurrent), 0);
  EXPECT_EQ(txn(recman_begin_transaction), recman_transaction_active);
  ASSERT_EQ(f.insert(person(2, "B")), 0);
  ASSERT_EQ(other.insert(person(7, "Q")), 0);
  ASSERT_EQ(f.get(recman_get_equal, 0, le(1, 4)), 0);
  ASSERT_EQ(f.remove(), 0);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "2 ");  // the transaction sees its own changes
  // The refused close leaves the transaction running, so the abort that follows succeeds.
  EXPECT_EQ(f.close(), recman_invalid_in_transaction);
  // The abort brings back the deleted record 1 and takes away 2 from one file and 7 from the
  // other.
  ASSERT_EQ(txn(recman_abort_transaction), 0);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 ");
  EXPECT_EQ(walk(other, recman_get_first, recman_get_next, 0), "");
  EXPECT_EQ(txn(recman_abort_transaction), recman_no_transaction);
  EXPECT_EQ(txn(recman_end_transaction), recman_no_transaction);

  ASSERT_EQ(txn(recman_begin_transaction), 0);
  ASSERT_EQ(f.insert(person(3, "C")), 0);
  ASSERT_EQ(other.insert(person(8, "R")), 0);
  ASSERT_EQ(txn(recman_end_transaction), 0);
  // Both files are closed and opened again, so the committed records are read through new opens.
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(other.close(), 0);
  ASSERT_EQ(f.open(name), 0);
  ASSERT_EQ(other.open(other_name), 0);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 3 ");
  EXPECT_EQ(walk(other, recman_get_first, recman_get_next, 0), "8 ");
  std::string st;
  ASSERT_EQ(f.stat(st), 0);
  // The count is 2, for records 1 and 3; the insert and delete that were rolled back leave no
  // trace in it.
  EXPECT_EQ(get_le32(st, 6), 2u);
}

TEST_F(Ops, OpenModes) {
  fill({1});
  File ro;
  ASSERT_EQ(ro.open(name, recman_mode_read_only), 0);
  ASSERT_EQ(ro.get(recman_get_first, 0), 0);
  // ro has a current record from the read above, so the update and delete are refused because of
  // the open mode and not for want of a position.
  EXPECT_EQ(ro.insert(person(2, "B")), recman_access_denied);
  EXPECT_EQ(ro.update(person(1, "B")), recman_access_denied);
  EXPECT_EQ(ro.remove(), recman_access_denied);
  // An exclusive open needs the file to itself, here and in another process.
  File ex;
  // f and ro both have the file open at this point, so the exclusive open is refused in this
  // process as well as in another.
  EXPECT_EQ(ex.open(name, recman_mode_exclusive), recman_file_locked);
  EXPECT_EQ(in_other_process("open:-4", name), recman_file_locked);
  EXPECT_EQ(File::create(name, spec2()), recman_file_locked);
  ASSERT_EQ(ro.close(), 0);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(ex.open(name, recman_mode_exclusive), 0);
  EXPECT_EQ(f.open(name), recman_file_locked);
  EXPECT_EQ(in_other_process("open:0", name), recman_file_locked);
  ASSERT_EQ(ex.close(), 0);
  EXPECT_EQ(in_other_process("open:0", name), 0);
  // With -1, Create refuses an existing file; without it, as below, the file is replaced.
  EXPECT_EQ(File::create(name, spec2(), -1), recman_file_exists);
  // Create replaces the file: the record is gone.
  ASSERT_EQ(File::create(name, spec2()), 0);
  ASSERT_EQ(f.open(name), 0);
  EXPECT_EQ(f.get(recman_get_first, 0), recman_end_of_file);
}

// Processes opening and closing one file at once: each close may be the
// last one, which checkpoints the file while the next opens it.
TEST_F(Ops, ProcessesOpeningAtOnceAllSucceed) {
  fill({1, 2});
  ASSERT_EQ(f.close(), 0);
  std::vector<pid_t> pids;
  // The program starts itself again as the child. These two strings are the child's whole
  // environment, and they are named variables because posix_spawn takes pointers to modifiable
  // characters.
  std::string what = "KOR_RECMAN_CHILD=reopen:40", where = "KOR_RECMAN_FILE=" + name;
  std::string path = self_path();
  char *argv[] = {path.data(), nullptr};
  char *envp[] = {what.data(), where.data(), nullptr};
  // All eight are started before the first is waited for, so that their opens and closes overlap.
  for (int i = 0; i < 8; i++) {
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    // The exit status means something only if the child ended normally and not by a signal.
    EXPECT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 0);
  }
}

TEST_F(Ops, RemoveTakesTheFileAndWhatLiesBesideIt) {
  fill({1});
  EXPECT_EQ(recman_remove(name.c_str()), recman_file_locked);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(recman_remove(name.c_str()), 0);
  // The empty suffix stands for the file itself; -wal and -shm are the names SQLite gives its
  // companion files.
  for (const char *ext : {"", "-wal", "-shm", "-lock"}) {
    struct stat st;
    EXPECT_NE(stat((name + ext).c_str(), &st), 0) << ext;
  }
  EXPECT_EQ(recman_remove(name.c_str()), recman_file_not_found);
  // A plain open does not create a missing file.
  EXPECT_EQ(f.open(name), recman_file_not_found);
}

// A child made by fork() that ends with exit() must not close the
// parent's files under it.
TEST_F(Ops, AForkedChildLeavesTheParentsFilesAlone) {
  fill({1, 2, 3});
  recman_idle();
  struct stat st;
  // SQLite normally deletes the -wal file when the last connection closes, so finding it again
  // after the child has ended shows that the child closed nothing.
  ASSERT_EQ(stat((name + "-wal").c_str(), &st), 0);
  pid_t pid = fork();
  if (pid == 0) {
    File c;
    int status = c.get(recman_get_first, 0) == recman_not_open ? 0 : 1;  // the parent's block means nothing here
    // exit runs the exit handlers and static destructors inherited from the parent, which _exit
    // would skip. That cleanup is what must leave the parent's files alone.
    exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(stat((name + "-wal").c_str(), &st), 0);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 2 3 ");
  // Writing, closing and opening again shows that the parent's handle still works fully after the
  // child's exit.
  ASSERT_EQ(f.insert(person(4, "D")), 0);
  ASSERT_EQ(f.close(), 0);
  ASSERT_EQ(f.open(name), 0);
  EXPECT_EQ(walk(f, recman_get_first, recman_get_next, 0), "1 2 3 4 ");
}

TEST_F(Ops, ResetClosesEveryFile) {
  fill({1});
  ASSERT_EQ(txn(recman_reset), 0);
  EXPECT_EQ(f.get(recman_get_first, 0), recman_not_open);
  EXPECT_EQ(f.close(), recman_not_open);
  // After a reset the same position block can be used for a new open.
  ASSERT_EQ(f.open(name), 0);
  EXPECT_EQ(f.get(recman_get_first, 0), 0);
}

TEST_F(Ops, PositionBlockStillOpenIsRefused) {
  EXPECT_EQ(f.open(name), recman_pos_block_error);
  // The copy is taken while f is open, so it holds the block of an open that has ended by the time
  // it is used.
  File copy = f;
  ASSERT_EQ(f.close(), 0);
  EXPECT_EQ(copy.get(recman_get_first, 0), recman_not_open);  // a stale copy
}

TEST_F(Ops, StorageIsPlainSqlite) {
  fill({1, 2});
  ASSERT_EQ(f.close(), 0);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt *s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master ORDER BY name", -1, &s, nullptr), SQLITE_OK);
  std::set<std::string> names;
  while (sqlite3_step(s) == SQLITE_ROW) names.insert(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  // sqlite_master lists indexes as well as tables, so the exact comparison also rules out any
  // extra index. Each key has an entry of its own, key0 and key1.
  EXPECT_EQ(names, (std::set<std::string>{"applied_commits", "file_spec", "file_state", "key0", "key1", "key_segments", "records"}));
  // WAL mode is stored in the database file, so a new connection sees it too.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), max(pos) FROM records", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // Two records with a highest position of 2 mean that numbering starts at 1 and leaves no gap
  // here.
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  EXPECT_EQ(sqlite3_column_int(s, 1), 2);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Statements are prepared once per open file (and stepping ones once per
// position block and path), never per call.
TEST_F(Ops, NoStatementIsPreparedPerCall) {
  File g;
  ASSERT_EQ(g.open(name), 0);
  // One round uses both handles, both keys and the reading, stepping and writing calls. The reads
  // in the loops are not checked, because some rightly find nothing, such as Get Less when the
  // file holds one record.
  auto round = [&](int i) {
    ASSERT_EQ(f.insert(person(1000 + i, "N" + std::to_string(i % 7))), 0);
    ASSERT_EQ(f.get(recman_get_equal, 0, le(uint64_t(1000 + i), 4)), 0);
    ASSERT_EQ(f.update(person(1000 + i, "M")), 0);
    for (File *h : {&f, &g}) {
      for (int16_t k : {int16_t(0), int16_t(1)}) {
        std::string some = k == 0 ? le(1001, 4) : std::string("M     ");
        for (uint16_t op : {recman_get_first, recman_get_last, recman_get_greater, recman_get_less_or_equal,
                            recman_get_less, recman_get_greater_or_equal})
          h->get(op, k, some);
        h->get(recman_get_next, k);
        h->get(recman_get_previous, k);
      }
      for (uint16_t op : {recman_step_first, recman_step_next, recman_step_last, recman_step_previous})
        h->call(op, std::string(), 0);
    }
    uint32_t pos;
    ASSERT_EQ(g.position(pos), 0);
    ASSERT_EQ(g.direct(pos, 1), 0);
    // Deleting in odd rounds only lets the file grow while the delete path is still used.
    if (i % 2) {
      ASSERT_EQ(g.remove(), 0);
    }
    std::string spec;
    ASSERT_EQ(g.stat(spec), 0);
    recman_idle();
  };
  // The warm-up covers even and odd rounds, so each kind of call, the delete included, has
  // prepared its statements before the count is taken.
  for (int i = 0; i < 3; i++) round(i);
  uint64_t before = recman::globals().statements_prepared;
  for (int i = 3; i < 300; i++) round(i);
  EXPECT_EQ(recman::globals().statements_prepared, before);
}

TEST_F(Ops, FullSynchronousWrites) {
  // The setting is in force while the file is created and opened, then removed so that later tests
  // in this process do not inherit it.
  setenv("KORSYNC", "FULL", 1);
  File g;
  std::string other = dir.file("full.btr");
  ASSERT_EQ(File::create(other, spec2()), 0);
  ASSERT_EQ(g.open(other), 0);
  unsetenv("KORSYNC");
  ASSERT_EQ(g.insert(person(1, "A")), 0);
  ASSERT_EQ(g.get(recman_get_first, 0), 0);
  EXPECT_EQ(g.data, person(1, "A"));
}

}  // namespace
