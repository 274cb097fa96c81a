// Record-lock tracking: the block API on its own, and the information
// "Record may not be locked" after IF, SWITCH, ON ERROR, loops and path
// ends, with stand-in GET, UNLOCK and UPDATE statements feeding it.
#include "compiler/flow/lock_blocks.h"

#include "tests/compiler/flow/flow_fixture.h"
#include "tests/compiler/flow/owner_statements.h"

namespace kor_test {
namespace {

constexpr const char kNotLocked[] = "Record may not be locked";

class LockApiTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    kor::reset_areas();
    kor::op_alloc(L::header::size);
    kor::clear_lock_blocks();
    kor::reset_lock_blocks();
    x = object('I');
    y = object('I');
    text = object('T');
  }
  void TearDown() override {
    kor::clear_lock_blocks();
    FlowTest::TearDown();
  }
  static std::uint32_t object(char type) {
    unsigned char *o = kor::op_alloc(L::object::size);
    L::put(o, L::object::file_type, static_cast<std::uint32_t>(type));
    return kor::op_offset(o);
  }
  std::uint32_t x = 0, y = 0, text = 0;
};

TEST_F(LockApiTest, NoteReturnsThePreviousState) {
  EXPECT_EQ(kor::note_record_lock(x, 1), kor::kLockHeld);  // new entry
  EXPECT_EQ(kor::note_record_lock(x, 0), kor::kLockHeld);
  EXPECT_EQ(kor::note_record_lock(x, 1), kor::kLockNone);
  EXPECT_EQ(kor::note_record_lock(text, 1), 0);
  kor::clear_lock_blocks();
  EXPECT_EQ(kor::note_record_lock(x, 1), 0);  // no block open
}

TEST_F(LockApiTest, MergeRulesOfAClosingBlock) {
  kor::note_record_lock(x, 1);  // locked outside
  kor::open_lock_block();
  kor::note_record_lock(x, 0);  // unlocked in the branch
  kor::note_record_lock(y, 0);  // never seen outside
  kor::close_lock_block();
  EXPECT_EQ(kor::lock_state_of(x), kor::kLockMaybe);
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockMaybe);
  kor::settle_lock_states(0);
  EXPECT_EQ(kor::lock_state_of(x), kor::kLockNone);
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockNone);
  EXPECT_EQ(kor::lock_block_depth(), 1);
}

TEST_F(LockApiTest, LockTakenInABranchIsNotKept) {
  kor::note_record_lock(x, 0);
  kor::open_lock_block();
  kor::note_record_lock(x, 1);
  kor::close_lock_block();
  EXPECT_EQ(kor::lock_state_of(x), kor::kLockNone);
}

TEST_F(LockApiTest, ClearedBranchMakesTheEnclosingBlockMaybe) {
  kor::open_lock_block();
  kor::clear_lock_states();
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockNone);
  kor::close_lock_block();
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockHeld);  // a maybe block is not reported
  kor::settle_lock_states(0);
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockNone);
}

TEST_F(LockApiTest, PathEndAddsNothingToTheMerge) {
  kor::note_record_lock(x, 1);
  kor::open_lock_block();
  kor::clear_lock_states();
  kor::settle_lock_states(1);
  kor::close_lock_block();
  EXPECT_EQ(kor::lock_state_of(x), kor::kLockHeld);
  EXPECT_EQ(kor::lock_state_of(y), kor::kLockHeld);
}

TEST_F(LockApiTest, ResetClosesEveryBlock) {
  kor::open_lock_block();
  kor::open_lock_block();
  kor::note_record_lock(x, 0);
  kor::reset_lock_blocks();
  EXPECT_EQ(kor::lock_block_depth(), 1);
  EXPECT_EQ(kor::lock_state_of(x), kor::kLockHeld);
}

TEST_F(LockApiTest, CheckReportsOnlyIsamRecordsNotLocked) {
  kor::note_record_lock(x, 0);
  kor::note_record_lock(text, 0);
  EXPECT_TRUE(kor::check_record_locked(x));
  EXPECT_FALSE(kor::check_record_locked(text));
  EXPECT_FALSE(kor::check_record_locked(y));
  EXPECT_EQ(count(kNotLocked), 1) << messages;
  kor::diag.suppress_info = true;
  kor::check_record_locked(x);
  EXPECT_EQ(count(kNotLocked), 1) << messages;
}

// Whole programs through the statements.
class LockProgramTest : public FlowTest, public ::testing::WithParamInterface<std::pair<const char *, int>> {
 protected:
  std::string compile(const std::string& body) { return compile_source(owner_program(body)); }
};

TEST_P(LockProgramTest, ReportsWhereARecordMayNotBeLocked) {
  compile(GetParam().first);
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(count(kNotLocked), GetParam().second) << GetParam().first << "\n" << messages;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockProgramTest,
    ::testing::Values(
        // unlocked on one branch: maybe, settled to not locked
        std::pair{"GET x LOCK\nIF i = 1\nUNLOCK x\nEND-IF\nUPDATE x", 1},
        // locked on both branches, never read before: no entry, nothing reported
        std::pair{"IF i = 1\nGET x LOCK\nELSE\nGET x LOCK\nEND-IF\nUPDATE x", 0},
        std::pair{"GET x\nUPDATE x", 1},
        std::pair{"GET x\nUPDATE x NO-WARNING", 0},
        // a branch that ends with EXIT contributes nothing
        std::pair{"GET x LOCK\nIF i = 1\nUNLOCK ALL\nEXIT\nEND-IF\nUPDATE x", 0},
        // a cleared branch marks only the objects without an entry as maybe:
        // x, noted locked before the IF, keeps its entry
        std::pair{"GET x LOCK\nIF i = 1\nUNLOCK ALL\nEND-IF\nUPDATE x", 0},
        std::pair{"GET x LOCK\nIF i = 1\nUNLOCK ALL\nEND-IF\nUPDATE y", 1},
        std::pair{"UNLOCK ALL\nUPDATE y", 1},
        std::pair{"GET x LOCK\nUPDATE x", 0},
        // an UPDATE leaves the record not locked
        std::pair{"GET x LOCK\nUPDATE x\nUPDATE x", 1},
        // loops open no block
        std::pair{"GET x LOCK\nWHILE i < 3\nUNLOCK x\nEND-WHILE\nUPDATE x", 1},
        // each CASE is a block
        std::pair{"GET x LOCK\nSWITCH i\nCASE 1\nUNLOCK x\nCASE 2\nEND-SWITCH\nUPDATE x", 1},
        std::pair{"GET x LOCK\nWHILE i < 3\nSWITCH i\nCASE 1\nUNLOCK x\nBREAK\nEND-SWITCH\nEND-WHILE\nUPDATE x", 0},
        // so is the error body of ON ERROR
        std::pair{"GET x LOCK ON ERROR\nUNLOCK x\nEND-ON\nUPDATE x", 1},
        std::pair{"GET x LOCK\nIF i = 1\nGET x LOCK\nELSE-IF i = 2\nGET x\nEND-IF\nUPDATE x", 1}));

// A text file's record is never reported: UPDATE refuses the file type,
// and the lock tracking says nothing of it.
TEST_F(LockProgramTest, TextFileRecordIsNotReported) {
  compile("GET txt\nUPDATE txt");
  EXPECT_EQ(count("I/O operation invalid for object's file type"), 1) << messages;
  EXPECT_EQ(count(kNotLocked), 0) << messages;
}

}  // namespace
}  // namespace kor_test
