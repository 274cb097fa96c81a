// The process's transaction: Begin Transaction makes every later write
// open a SQLite write transaction on its file (at the file's first write)
// and keep it; End Transaction commits them, Abort Transaction rolls them
// back.  Reads of a file written in the transaction see its changes.
//
// A transaction that wrote one file commits it as any write does.  One
// that wrote several commits all or nothing, also when the process is
// killed on the way:
//   1. a random 128-bit id;
//   2. each file's marker names the id and the log (marker.cpp);
//   3. the commit log, with every position written as it stands now, is
//      written, synced and named beside the first file: the commit point
//      (commitlog.cpp);
//   4. each file commits, with the id in its applied_commits;
//   5. the log is removed, then the markers are cleared.
// End Transaction's status says on which side of the commit point it
// ended.  A failure before step 3 rolls every file back, nothing of the
// transaction is ever applied, and End returns the failure.  From step 3
// on the transaction is committed and End returns 0: a file that fails to
// commit is tried once more from the log, and when that fails too, or the
// log cannot be removed, the log stays for a recovery to finish
// (pending.cpp), by this process at its next read or write of the file or
// by any other.
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "runtime/data/recman/commit_hook.h"
#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

void finish(Globals &g) {
  g.in_txn = false;
  g.txn_status = 0;
  for (Db *db : g.txn_dbs) db->txn_written.clear();
  g.txn_dbs.clear();
  release_txn_locks();
  end_all_reads();
}

void new_id(uint8_t *id) {
  if (getrandom(id, id_size, 0) == ssize_t(id_size)) return;
  static std::mt19937_64 rng(std::random_device{}());
  for (size_t i = 0; i < id_size; i++) id[i] = uint8_t(rng());
}

// The files still in the transaction, each once.
std::vector<Db *> written_files(const Globals &g) {
  std::vector<Db *> out;
  for (Db *db : g.txn_dbs)
    if (db->in_user_txn && std::find(out.begin(), out.end(), db) == out.end()) out.push_back(db);
  return out;
}

// What the log holds for one file: every position written, as it stands
// inside the write transaction, and the file's state.
int log_file(Db &db, LogFile &f) {
  f.path = db.path;
  if (int st = file_identity(db.path, f)) return st;
  f.last_position = db.last_position;
  f.record_count = db.record_count;
  f.record_length = db.spec.record_length;
  std::vector<uint32_t> positions = db.txn_written;
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (uint32_t pos : positions) {
    const uint8_t *rec = nullptr;
    int st = fetch_record(db, pos, rec);
    LogEntry e{pos, st == recman_bad_record_address, {}};
    if (st == recman_ok) e.rec.assign(reinterpret_cast<const char *>(rec), db.spec.record_length);
    sqlite3_reset(db.by_pos);
    if (st != recman_ok && st != recman_bad_record_address) return st;
    f.entries.push_back(std::move(e));
  }
  return recman_ok;
}

// Steps 1 and 2 for one file, inside its write transaction.
int prepare_file(Db &db, const uint8_t *id, const std::string &log_path, LogFile &f) {
  int st = ensure_applied_table(db);
  if (st == recman_ok) drop_gone_ids(db);
  if (st == recman_ok) st = log_file(db, f);
  if (st == recman_ok) st = marker_write(db, id, log_path);
  return st;
}

void roll_back(const std::vector<Db *> &dbs, const uint8_t *id) {
  for (Db *db : dbs) {
    if (db->txn == Db::txn_write) marker_clear(*db, id);
    rollback_db(*db);
  }
}

// Step 4 for one file.
int commit_file(Db &db, const uint8_t *id, const std::string &log_path, size_t index) {
  int st = at_step(step_file_commit, index);
  if (st == recman_ok) st = add_applied(db, id, log_path);
  if (st != recman_ok) {
    rollback_db(db);
    return st;
  }
  return commit_db(db);
}

// A file that failed to commit, once more from the log.
int retry_file(Db &db, const LogFile &f, const uint8_t *id, const std::string &log_path, size_t index) {
  if (int rc = begin_write_raw(db)) return status_from_sqlite(rc);
  db.txn = Db::txn_write;
  int st = apply_logged(db, f, id, log_path);
  if (st == recman_ok) st = at_step(step_file_commit, index);
  if (st == recman_ok) {
    int rc = sqlite_run(db.commit);
    if (rc != SQLITE_OK) st = status_from_sqlite(rc);
  }
  if (st != recman_ok) rollback_db(db);
  db.txn = Db::txn_none;
  db.in_user_txn = false;
  if (st == recman_ok) load_state(db);
  return st;
}

int commit_many(const std::vector<Db *> &dbs) {
  uint8_t id[id_size];
  new_id(id);
  std::string log_path = log_name(dbs[0]->path, id);
  CommitLog log;
  std::copy(id, id + id_size, log.id);
  log.files.resize(dbs.size());
  int st = recman_ok;
  for (size_t i = 0; i < dbs.size() && st == recman_ok; i++) {
    st = prepare_file(*dbs[i], id, log_path, log.files[i]);
    if (st == recman_ok) st = at_step(step_marker_written, i);
  }
  struct stat first;
  if (st == recman_ok && stat(dbs[0]->path.c_str(), &first) != 0) st = status_from_errno(errno);
  int fd = -1;
  if (st == recman_ok) st = log_create(log_path, log_encode(log), first.st_mode, fd);
  if (st != recman_ok) {
    roll_back(dbs, id);
    return st;
  }
  at_step(step_log_named);

  // Committed: what fails from here is finished from the log.
  bool all_applied = true;
  for (size_t i = 0; i < dbs.size(); i++) {
    int s = commit_file(*dbs[i], id, log_path, i);
    if (s != recman_ok) s = retry_file(*dbs[i], log.files[i], id, log_path, i);
    if (s == recman_ok) at_step(step_file_committed, i);
    else all_applied = false;
  }
  bool removed = all_applied && at_step(step_log_remove) == recman_ok && unlink(log_path.c_str()) == 0;
  log_release(fd);  // a log left behind is free for a recovery
  if (!removed) return recman_ok;
  at_step(step_log_removed);
  for (size_t i = 0; i < dbs.size(); i++) {
    clear_marker_of(*dbs[i], id);
    at_step(step_marker_cleared, i);
  }
  return recman_ok;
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
  for (auto &db : g.dbs) check_at_open(*db);
  g.in_txn = true;
  g.txn_status = 0;
  return recman_ok;
}

int op_end() {
  Globals &g = globals();
  if (!g.in_txn) return recman_no_transaction;
  int st = g.txn_status;
  std::vector<Db *> dbs = written_files(g);
  if (st != recman_ok) {
    for (Db *db : dbs) rollback_db(*db);
  } else if (dbs.size() == 1) {
    st = commit_db(*dbs[0]);
  } else if (dbs.size() > 1) {
    st = commit_many(dbs);
  }
  finish(g);
  return st;
}

int op_abort() {
  Globals &g = globals();
  if (!g.in_txn) return recman_no_transaction;
  for (Db *db : written_files(g)) rollback_db(*db);
  finish(g);
  return recman_ok;
}

}  // namespace kor::recman
