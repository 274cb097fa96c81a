// The process's transaction: Begin Transaction makes every later write
// open a SQLite write transaction on its file (at the file's first write)
// and keep it; End Transaction commits them, Abort Transaction rolls them
// back.  Reads of a file written in the transaction see its changes.
#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

void finish(Globals &g) {
  g.in_txn = false;
  g.txn_status = 0;
  g.txn_dbs.clear();
  end_all_reads();
}

}  // namespace

void join_txn(Db &db) {
  db.in_user_txn = true;
  globals().txn_dbs.push_back(&db);
}

int op_begin() {
  Globals &g = globals();
  if (g.in_txn) return recman_transaction_active;
  end_all_reads();
  g.in_txn = true;
  g.txn_status = 0;
  return recman_ok;
}

int op_end() {
  Globals &g = globals();
  if (!g.in_txn) return recman_no_transaction;
  int st = g.txn_status;
  for (Db *db : g.txn_dbs) {
    if (!db->in_user_txn) continue;  // given up by SQLite already
    if (st == recman_ok)
      st = commit_db(*db);
    else
      rollback_db(*db);
  }
  finish(g);
  return st;
}

int op_abort() {
  Globals &g = globals();
  if (!g.in_txn) return recman_no_transaction;
  for (Db *db : g.txn_dbs)
    if (db->in_user_txn) rollback_db(*db);
  finish(g);
  return recman_ok;
}

}  // namespace kor::recman
