// Transactions run by the executor: BEGIN WORK, INSERT into three files
// and COMMIT or ROLL_BACK; a commit killed halfway; BEGIN inside BEGIN;
// locks kept to the end with and without FREE_LOCKS; LEAVING; a reopen
// refused; CLOSE ALL and the end of the program inside a transaction.
#include "runtime/data/recman/commit_hook.h"
#include "runtime/interp/run/report_data.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

// Builds chains of interpreter operations, runs them with execute, and then reads the files back
// to see which records lasted. The chains and object lists are built before load_objects, and the
// files are created after it. Some tests skip the chain and call the kor transaction functions
// directly. Where another process must be tried against a lock, other_process gives its status.
// The transaction state is shared by all three files, so what matters is usually how many of them
// hold a key.
class Transactions : public Records {
 protected:
  // The base SetUp runs first. The files then get the paths f0, f1 and f2, the first of which
  // other_process is later given through btr.
  void SetUp() override {
    Records::SetUp();
    for (int i = 0; i < 3; i++)
      files[i] = add_cust("F" + std::to_string(i), 'I', dir + "/f" + std::to_string(i));
  }
  // A name list of objects (as the compiler prepends them).
  uint32_t object_list(std::vector<uint32_t> objects) { return names(objects); }
  // A list of 0 names no objects. The new operation is returned so that on_error can hang a branch
  // on it.
  uint32_t begin(Chain& main, uint32_t list = 0, int flags = 0) {
    uint32_t op = b.add_op(main, rc::BEGIN_TRANS);
    b.set(op, rc::op_first, list);
    b.set(op, rc::op_flags, uint32_t(flags));
    return op;
  }
  void insert_all(Chain& main) {
    for (uint32_t f : files) b.set(b.add_op(main, rc::INSERT), rc::op_first, f);
  }
  void create_all() {
    for (uint32_t f : files) create(f);
  }
  // How many of the three files hold the record.
  int holding(const std::string& key) {
    int n = 0;
    // Any status but 0 counts as not held, so a failed read lowers the count just as a missing
    // record does.
    for (uint32_t f : files) n += read_key(f, key) == 0;
    return n;
  }
  uint32_t files[3] = {};
};

TEST_F(Transactions, CommitKeepsEveryFilesRecordAndRollBackNone) {
  for (int end : {rc::COMMIT_TRANS, rc::ROLLBACK_TRANS}) {
    SCOPED_TRACE(end == rc::COMMIT_TRANS ? "commit" : "roll back");
    Chain main;
    begin(main);
    insert_all(main);
    b.add_op(main, end);
    load_objects();
    create_all();
    set_record(files[0], "T0001");
    // The key is set in one record area only and copied to the other two, so that one key can be
    // looked up in all three files.
    std::memcpy(kor::record_area(files[1]), kor::record_area(files[0]), 20);
    std::memcpy(kor::record_area(files[2]), kor::record_area(files[0]), 20);
    ASSERT_FALSE(execute(main.first).ended) << last_shown();
    EXPECT_FALSE(kor::in_transaction());
    for (uint32_t f : files) {
      EXPECT_EQ(kor::object_info(f).obj_flags & kor::of_in_transaction, 0u);
      if (end == rc::ROLLBACK_TRANS) {
        // After a roll back both bits of the mask must be set: the file has no current record.
        EXPECT_EQ(kor::object_info(f).obj_flags & kor::of_no_current, kor::of_at_start | kor::of_at_end);
      }
    }
    EXPECT_EQ(holding("T0001"), end == rc::COMMIT_TRANS ? 3 : 0);
    // The second pass loads and creates the same files again, so they are closed here.
    kor::close_all_objects(1);
  }
}

TEST_F(Transactions, ACommitKilledHalfwayLeavesAllOrNone) {
  Chain main;
  begin(main);
  insert_all(main);
  b.add_op(main, rc::COMMIT_TRANS);
  load_objects();
  create_all();
  // An open SQLite connection must not be carried across a fork, so the parent lets go of its
  // files before the first child starts.
  kor::close_all_objects(0);
  using kor::recman::CommitStep;
  // Each row names a commit step and the file index at which the child dies; -1 accepts any index.
  const struct {
    CommitStep step;
    int file;
  } kills[] = {{kor::recman::step_marker_written, 1}, {kor::recman::step_log_synced, -1},
               {kor::recman::step_file_committed, 0}, {kor::recman::step_file_committed, 1}};
  int n = 0;
  for (const auto& k : kills) {
    // Each kill has a key of its own, T1 to T4, so records kept after one kill are not counted for
    // the next.
    std::string key = "T" + std::to_string(++n);
    SCOPED_TRACE(key);
    pid_t child = fork();
    if (child == 0) {
      // Static variables can be read by the hook without a capture.
      static CommitStep kill_step;
      static int kill_file;
      kill_step = k.step;
      kill_file = k.file;
      kor::recman::commit_hook = [](CommitStep step, size_t file) {
        if (step == kill_step && (kill_file < 0 || size_t(kill_file) == file)) raise(SIGKILL);
        return 0;
      };
      for (uint32_t f : files) {
        kor::object_info(f).handle = -1;  // the child's own opens
        set_record(f, key);
      }
      execute(main.first);
      // Reached only if the hook never fired. The exit is then normal, and the parent's check for
      // SIGKILL fails.
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    kor::close_all_objects(0);
    int held = holding(key);
    // Either outcome is right, depending on where the kill fell; 1 or 2 would mean a commit split
    // between the files.
    EXPECT_TRUE(held == 0 || held == 3) << held;
    kor::close_all_objects(0);
  }
}

TEST_F(Transactions, BeginInsideBeginRollsBackAndFails) {
  Chain main, inner;
  begin(main);
  insert_all(main);
  // The second BEGIN has an error branch, so the program goes on after the failure. The chain has
  // no COMMIT or ROLL_BACK: the failed BEGIN itself must undo the inserts.
  on_error(main, begin(main));
  begin(inner);
  begin(inner);
  load_objects();
  create_all();
  set_record(files[0], "T0001");
  set_record(files[1], "T0001");
  set_record(files[2], "T0001");
  ASSERT_FALSE(execute(main.first).ended);
  EXPECT_EQ(number(r), 1);
  EXPECT_EQ(kor::iserrno, 10006);
  EXPECT_FALSE(kor::in_transaction());
  EXPECT_EQ(holding("T0001"), 0);

  // The same mistake without an error branch ends the program with a report.
  Ended e = execute(inner.first);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("I/O OPERATION: BEGIN TRANS"), std::string::npos) << last_shown();
  EXPECT_NE(last_shown().find("Transaction is in progress"), std::string::npos);
}

TEST_F(Transactions, LocksLastToTheEndUnlessFreeLocks) {
  uint32_t list = object_list({files[0]});
  for (int flags : {0, 1}) {
    SCOPED_TRACE(flags ? "FREE_LOCKS" : "locks kept");
    load_objects();
    create(files[0]);
    put(files[0], "T0001");
    put(files[0], "T0002");
    ASSERT_EQ(kor::begin_transaction(list, flags), 0);
    ASSERT_EQ(read_key(files[0], "T0001", 0x0040), 0);
    // Reading a second record moves the file away from T0001, so the peer's try shows whether the
    // first lock outlived the move.
    ASSERT_EQ(read_key(files[0], "T0002"), 0);
    int peer = other_process("lock:T0001", btr("f0"));
    EXPECT_EQ(peer == 0, flags == 1) << peer;
    ASSERT_EQ(kor::commit_transaction(), 0);
    EXPECT_EQ(other_process("lock:T0001", btr("f0")), 0);
    kor::close_all_objects(1);
  }
}

TEST_F(Transactions, AFileTheTransactionWroteKeepsAnotherWriterWaitingUntilCommit) {
  load_objects();
  create(files[0]);
  ASSERT_EQ(kor::begin_transaction(0, 0), 0);
  put(files[0], "T0001");
  EXPECT_NE(other_process("txn:P0001", btr("f0")), 0);
  ASSERT_EQ(kor::commit_transaction(), 0);
  EXPECT_EQ(other_process("txn:P0001", btr("f0")), 0);
  // The peer's record is really there, so its status 0 stood for a finished write.
  EXPECT_EQ(read_key(files[0], "P0001"), 0);
}

TEST_F(Transactions, LeavingMarksAllButTheListedObjectsAndAReopenIsRefused) {
  // With flag 2 the list names the objects left out, so only files 0 and 2 get marked.
  uint32_t list = object_list({files[1]});
  Chain reopen;
  Chain name;
  b.add_alpha_literal(name, dir + "/other");
  uint32_t op = b.add_op(reopen, rc::OPEN);
  b.set(op, rc::op_first, b.add_open_desc(files[0], name.first, 0));
  on_error(reopen, op);
  load_objects();
  create_all();
  ASSERT_EQ(kor::begin_transaction(list, 2), 0);
  EXPECT_TRUE(kor::object_info(files[0]).obj_flags & kor::of_in_transaction);
  EXPECT_FALSE(kor::object_info(files[1]).obj_flags & kor::of_in_transaction);
  EXPECT_TRUE(kor::object_info(files[2]).obj_flags & kor::of_in_transaction);
  EXPECT_EQ(kor::transaction_state().active, -1);
  ASSERT_FALSE(execute(reopen.first).ended);
  EXPECT_EQ(number(r), 1);
  EXPECT_EQ(kor::iserrno, 10005);
  ASSERT_EQ(kor::rollback_transaction(), 0);
}

TEST_F(Transactions, CloseAllAndTheEndOfTheProgramInsideATransactionRollItBack) {
  Chain main;
  begin(main);
  insert_all(main);
  // An operand of 0 in place of a file makes this CLOSE ALL.
  b.set(b.add_op(main, rc::CLOSE), rc::op_first, 0);
  load_objects();
  create_all();
  for (uint32_t f : files) set_record(f, "T0001");
  Ended e = execute(main.first);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("CLOSE ALL during TRANSACTION (transaction rolled back)"), std::string::npos)
      << last_shown();
  EXPECT_FALSE(kor::in_transaction());
  EXPECT_EQ(holding("T0001"), 0);

  ASSERT_EQ(kor::begin_transaction(0, 0), 0);
  put(files[0], "T0002");
  // Here the closing call with argument 1 stands for the end of the program, and run catches the
  // ending.
  e = run([] { kor::close_all_objects(1); });
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("TRANSACTION active upon termination (transaction rolled back)"),
            std::string::npos);
  EXPECT_EQ(holding("T0002"), 0);
}

TEST_F(Transactions, TheFatalReportsRollBackTheTransaction) {
  load_objects();
  create(files[0]);
  ASSERT_EQ(kor::begin_transaction(0, 0), 0);
  put(files[0], "T0001");
  // The report code must see the transaction before the error, since misc_error is expected to
  // undo it.
  EXPECT_TRUE(kor::report_data().in_transaction());
  Ended e = run([] { kor::misc_error("stop"); });
  EXPECT_TRUE(e.ended);
  EXPECT_FALSE(kor::in_transaction());
  EXPECT_EQ(holding("T0001"), 0);
}

}  // namespace
}  // namespace records_test
