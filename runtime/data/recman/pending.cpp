// Pending commits: the start of every read and write transaction on a
// file (and Open, and Begin Transaction) looks at the file's marker.  An
// id the file has applied, or a log that is gone, is nothing.  Otherwise
// the log's lock decides: held, the commit is in flight (a reader reads
// on, a writer gets 85); free, its writer is gone (or gave the commit up
// to recovery) and this process finishes the commit from the log, one
// write transaction per file, then removes the log and clears the
// markers.  A void (empty) log is removed and is nothing.  Every file records the ids it
// applied (applied_commits, in the same SQLite transaction), so no file
// applies one twice, and a recovery stopped halfway is finished by the
// next process.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/data/recman/commit_hook.h"
#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

sqlite3_stmt *applied_stmt(Db &db, sqlite3_stmt *&s, const char *sql) {
  if (!s) s = prepare(db, sql);
  return s;
}

// Ends the transaction the caller began on db, before recovery.
void leave_txn(Db &db) {
  if (db.txn == Db::txn_read) {
    end_read(db);
    return;
  }
  drop_steppers(db);
  if (!sqlite3_get_autocommit(db.conn)) sqlite_run(db.rollback);
  db.txn = Db::txn_none;
}

// Takes a file's write transaction without waiting (false when busy).
bool try_write(Db &db) {
  sqlite3_busy_timeout(db.conn, 0);
  bool ok = begin_write_raw(db) == SQLITE_OK;
  sqlite3_busy_timeout(db.conn, busy_timeout_ms);
  return ok;
}

// Applies one file of a log in a write transaction of its own.
int recover_file(Db &db, const LogFile &f, const uint8_t *id, const std::string &log_path, size_t index) {
  if (db.txn == Db::txn_write) {
    // This process is writing the file in its transaction: it began that
    // after the commit reached the file, or it could not have.
    bool applied = false;
    int st = is_applied(db, id, applied);
    return st ? st : applied ? recman_ok : recman_file_locked;
  }
  end_read(db);
  if (int rc = begin_write_raw(db)) return status_from_sqlite(rc);
  bool applied = false;
  int st = ensure_applied_table(db);
  if (st == recman_ok) st = is_applied(db, id, applied);
  if (st == recman_ok && !applied) {
    st = apply_logged(db, f, id, log_path);
    if (st == recman_ok) st = at_step(step_recovery_apply, index);
    if (st == recman_ok) {
      int rc = sqlite_run(db.commit);
      if (rc != SQLITE_OK) st = status_from_sqlite(rc);
    }
  }
  if (!sqlite3_get_autocommit(db.conn)) sqlite_run(db.rollback);
  return st;
}

}  // namespace

int ensure_applied_table(Db &db) {
  if (db.has_applied_table) return recman_ok;
  int rc = sqlite3_exec(db.conn, "CREATE TABLE IF NOT EXISTS applied_commits(id BLOB PRIMARY KEY, log TEXT NOT NULL) WITHOUT ROWID",
                        nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return status_from_sqlite(rc);
  db.has_applied_table = true;
  return recman_ok;
}

int is_applied(Db &db, const uint8_t *id, bool &applied) {
  applied = false;
  sqlite3_stmt *s = applied_stmt(db, db.applied, "SELECT 1 FROM applied_commits WHERE id = ?1");
  if (!s) return recman_ok;  // no such table yet: nothing applied
  sqlite3_bind_blob(s, 1, id, int(id_size), SQLITE_STATIC);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc == SQLITE_ROW) applied = true;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? recman_ok : status_from_sqlite(rc);
}

int add_applied(Db &db, const uint8_t *id, const std::string &log_path) {
  sqlite3_stmt *s = applied_stmt(db, db.applied_add, "INSERT OR IGNORE INTO applied_commits(id, log) VALUES(?1, ?2)");
  if (!s) return recman_io_error;
  sqlite3_bind_blob(s, 1, id, int(id_size), SQLITE_STATIC);
  sqlite3_bind_text(s, 2, log_path.data(), int(log_path.size()), SQLITE_STATIC);
  int rc = sqlite_run(s);
  return rc == SQLITE_OK ? recman_ok : status_from_sqlite(rc);
}

// Within a write transaction: forgets a few applied ids whose log is gone
// (nobody can ask for them again), so that the table stays small.
void drop_gone_ids(Db &db) {
  sqlite3_stmt *list = applied_stmt(db, db.applied_list, "SELECT id, log FROM applied_commits LIMIT 8");
  sqlite3_stmt *drop = applied_stmt(db, db.applied_drop, "DELETE FROM applied_commits WHERE id = ?1");
  if (!list || !drop) return;
  std::vector<std::string> gone;
  while (sqlite3_step(list) == SQLITE_ROW) {
    const char *log = reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
    if (log && access(log, F_OK) != 0 && errno == ENOENT)
      gone.emplace_back(static_cast<const char *>(sqlite3_column_blob(list, 0)), size_t(sqlite3_column_bytes(list, 0)));
  }
  sqlite3_reset(list);
  for (const std::string &id : gone) {
    sqlite3_bind_blob(drop, 1, id.data(), int(id.size()), SQLITE_STATIC);
    sqlite_run(drop);
  }
}

int apply_logged(Db &db, const LogFile &f, const uint8_t *id, const std::string &log_path) {
  if (f.record_length != db.spec.record_length) return recman_io_error;
  // Every logged position goes first, so that a key moved from one record
  // to another finds its place free.
  for (const LogEntry &e : f.entries) {
    sqlite3_bind_int64(db.remove, 1, e.pos);
    if (int rc = sqlite_run(db.remove)) return status_from_sqlite(rc);
  }
  for (const LogEntry &e : f.entries) {
    if (e.deleted) continue;
    bind_record(db, db.insert, e.pos, reinterpret_cast<const uint8_t *>(e.rec.data()));
    if (int rc = sqlite_run(db.insert)) return status_from_sqlite(rc);
  }
  sqlite3_bind_int64(db.put_state, 1, f.last_position);
  sqlite3_bind_int64(db.put_state, 2, f.record_count);
  if (int rc = sqlite_run(db.put_state)) return status_from_sqlite(rc);
  return add_applied(db, id, log_path);
}

int recover(const std::string &log_path, int &fd) {
  std::string bytes;
  CommitLog log;
  int st = log_read(fd, bytes);
  if (st == recman_ok && bytes.empty()) {
    // A void log: its commit failed before it was named for good.
    unlink(log_path.c_str());
    log_release(fd);
    return recman_ok;
  }
  if (st == recman_ok) st = log_decode(bytes, log);
  if (st != recman_ok) {
    log_release(fd);
    return st;
  }
  std::vector<std::unique_ptr<Db>> own;  // connections opened for the recovery
  std::vector<Db *> dbs(log.files.size(), nullptr);
  for (size_t i = 0; i < log.files.size(); i++) {
    const LogFile &f = log.files[i];
    if (!same_file(f)) continue;  // removed or created again since: skipped
    Db *db = open_db_of(dev_t(f.dev), ino_t(f.ino));
    int s = recman_ok;
    if (!db) {
      own.push_back(std::make_unique<Db>());
      s = store_connect(f.path, *own.back());
      db = own.back().get();
    }
    if (s == recman_ok) s = recover_file(*db, f, log.id, log_path, i);
    if (s == recman_ok) dbs[i] = db;
    if (s != recman_ok && st == recman_ok) st = s;
  }
  if (st == recman_ok) {
    unlink(log_path.c_str());
    if (sync_full()) sync_directory_of(log_path);
  }
  log_release(fd);
  if (st == recman_ok)
    for (Db *db : dbs)
      if (db) clear_marker_of(*db, log.id);
  for (auto &db : own) store_disconnect(*db);
  return st;
}

void clear_marker_of(Db &db, const uint8_t *id) {
  if (!marker_present(db)) return;
  if (db.txn == Db::txn_write) {
    marker_clear(db, id);
    return;
  }
  end_read(db);
  if (!try_write(db)) return;  // left for the next commit to overwrite
  marker_clear(db, id);
  sqlite_run(db.rollback);
}

int check_pending(Db &db, bool writer) {
  Marker m;
  MarkerState ms = marker_read(db, m);
  if (ms == marker_none) return recman_ok;
  if (ms == marker_torn_held) return writer ? recman_file_locked : recman_ok;
  bool applied = false;
  if (int st = is_applied(db, m.id, applied)) return st;
  int fd = -1;
  switch (log_take(m.log, fd)) {
    case log_gone:
      if (writer) marker_clear(db, m.id);
      return recman_ok;
    case log_held: return writer && !applied ? recman_file_locked : recman_ok;
    case log_free: break;  // its writer is gone: finish it, or just tidy up after it
  }
  leave_txn(db);
  int st = recover(m.log, fd);
  if (st == recman_ok) return pending_recovered;
  // A reader reads on what is committed when the recovery cannot finish
  // now (a file busy, or one it may not write), and so does a writer of a
  // file that has the commit; the other writers keep failing until it can.
  return writer && !applied ? st : pending_read_on;
}

void check_at_open(Db &db) {
  if (!marker_present(db) || db.txn == Db::txn_write) return;
  end_read(db);
  ensure_read(db);
  end_read(db);
}

}  // namespace kor::recman
