// Transactions: BEGIN WORK (for every object written, for a list of
// objects, or for all but a list), COMMIT and ROLL_BACK, over the record
// manager's transaction, which is atomic over every file it wrote, and the
// file servers' transactions beside it.
#include "runtime/data/file_server.h"
#include "runtime/data/objects/records_internal.h"

namespace kor {

namespace ot = optab;

TransactionState the_transaction_state;

namespace {

int isam_call(int op) {
  file_driver isam = find_driver('I');
  if (!isam) return 0;
  iserrno = 0;
  return isam(op, 0, -1, nullptr, 0, nullptr, 0, nullptr, 0) < 0 ? -1 : 0;
}

void mark_listed(uint32_t list, bool on) {
  current_program()->table.walk(list, ot::expr_list::size, ot::expr_list::next, [&](const ot::Rec& e) {
    ObjectInfo& info = object_info(e.get(ot::expr_list::item));
    if (on) info.obj_flags |= of_in_transaction;
    else info.obj_flags &= ~of_in_transaction;
  });
}

// The end of a transaction for the current program: marked objects lose
// the mark (and, rolled back, their current record); locks are given up.
void end_for_objects(bool rolled_back) {
  for (uint32_t object : program_objects()) {
    ObjectInfo& info = object_info(object);
    bool marked = info.obj_flags & of_in_transaction;
    info.obj_flags &= ~of_in_transaction;
    if (marked && rolled_back) info.obj_flags |= of_at_start | of_at_end;
    if (marked || (info.lock_state & lock_record)) unlock_object(object);
  }
}

int end_transaction(int op, int (*servers)(), bool rolled_back) {
  if (!in_transaction()) return 0;
  transaction_state().active = 0;
  int r = isam_call(op);
  int status = iserrno;
  int s = servers();
  int server_status = iserrno;
  end_for_objects(rolled_back);
  if (r < 0) {
    iserrno = status;
    return r;
  }
  iserrno = s < 0 ? server_status : 0;
  return s;
}

}  // namespace

bool in_transaction() { return transaction_state().active != 0 || database_transaction_active(); }

int begin_transaction(uint32_t list, int flags) {
  if (in_transaction()) {
    rollback_transaction();
    iserrno = 10006;
    return -1;
  }
  unlock_all_programs();
  TransactionState& t = transaction_state();
  t.active = list ? -1 : 1;
  t.free_locks = int16_t(flags & 1);
  if (isam_call(op_begin) < 0) {
    t.active = 0;
    return -1;
  }
  if (begin_all_servers() < 0) {
    int status = iserrno;
    isam_call(op_abort);
    t.active = 0;
    iserrno = status;
    return -1;
  }
  if (flags & 2) {
    for (uint32_t object : program_objects()) object_info(object).obj_flags |= of_in_transaction;
    mark_listed(list, false);
  } else {
    mark_listed(list, true);
  }
  return 0;
}

int commit_transaction() { return end_transaction(op_commit, commit_all_servers, false); }

int rollback_transaction() { return end_transaction(op_abort, abort_all_servers, true); }

}  // namespace kor
