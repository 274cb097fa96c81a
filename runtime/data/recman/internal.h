// The record manager's own state: the open files of this process (one
// SQLite connection per physical file, shared by every position block
// that has it open), the handles behind the position blocks with their
// cursors, and the process's transaction.
#pragma once
#include <sqlite3.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/data/recman/filespec.h"
#include "runtime/data/recman/keys.h"
#include "runtime/data/recman/recman.h"

namespace kor::recman {

struct Handle;

// One SQLite connection to one ".btr" file.
struct Db {
  sqlite3 *conn = nullptr;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;           // as resolved at open
  FileSpec spec;
  std::vector<Handle *> handles;

  enum Txn { txn_none, txn_read, txn_write } txn = txn_none;
  bool in_user_txn = false;   // the write transaction belongs to Begin Transaction
  int64_t read_since_ms = 0;  // when the read transaction began

  // file_state, valid while a write transaction is open.
  uint32_t last_position = 0;
  uint32_t record_count = 0;
  bool state_dirty = false;

  // Statements shared by the handles (prepared at open).
  sqlite3_stmt *begin_read = nullptr, *begin_write = nullptr, *commit = nullptr, *rollback = nullptr;
  sqlite3_stmt *get_state = nullptr, *put_state = nullptr;
  sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr, *by_pos = nullptr;
  sqlite3_stmt *remove_same = nullptr;   // deletes at a position only a record still as given
  std::vector<sqlite3_stmt *> distinct;  // per index, prepared on the first Stat

  std::vector<uint8_t> scratch;          // encoded keys of a record being written

  // The lock file's descriptor of the connection, for the pending-commit
  // marker (marker.cpp); -1 without a lock file.
  int marker_fd = -1;
  bool lock_file_synced = false;         // its directory synced once (KORSYNC=FULL)
  bool has_applied_table = false;        // applied_commits (a format-1 file gets it at its first write)
  // Statements on applied_commits, prepared when first needed: is an id
  // there, add one, list some, drop one.
  sqlite3_stmt *applied = nullptr, *applied_add = nullptr, *applied_list = nullptr, *applied_drop = nullptr;
  std::vector<uint32_t> txn_written;     // positions written in the process's transaction
};

// Bounds of the stepping statements of a key path.
enum Bound { bound_ge, bound_gt, bound_le, bound_lt };

// The cursor of a handle: key path, stored key and position of the current
// record.  Reads move from the key value, so they go on when the record
// itself was deleted meanwhile.
struct Cursor {
  int path = -1;              // -1 none, 0..n-1 key number, n physical order
  bool gone = false;          // the current record was deleted
  uint32_t pos = 0;
  uint16_t enc_len = 0;
  std::array<uint8_t, enc_max> enc{};
};

// The records a position block wrote in the process's transaction: those
// it inserted (new positions, so in increasing order) and the others.
struct TxnLocks {
  std::vector<uint32_t> inserted;
  std::unordered_set<uint32_t> others;
  bool has(uint32_t pos) const {
    return others.count(pos) || std::binary_search(inserted.begin(), inserted.end(), pos);
  }
  void add(uint32_t pos, bool is_insert) {
    if (is_insert && (inserted.empty() || inserted.back() < pos))
      inserted.push_back(pos);
    else
      others.insert(pos);
  }
  bool remove(uint32_t pos) {
    auto it = std::lower_bound(inserted.begin(), inserted.end(), pos);
    if (it != inserted.end() && *it == pos) {
      inserted.erase(it);
      return true;
    }
    return others.erase(pos) > 0;
  }
  bool empty() const { return inserted.empty() && others.empty(); }
};

// What a position block stands for.
struct Handle {
  Db *db = nullptr;
  bool read_only = false;
  bool exclusive = false;
  int lock_fd = -1;
  Cursor cur;
  // The current record as this position block last read or wrote it: an
  // Update or Delete of a record that another has changed since gives 80.
  std::vector<uint8_t> image;
  // Stepping statements per path (keys, then physical order) and bound,
  // prepared on first use; `active` is the one positioned on the current
  // record, kept for runs of Get Next or Get Previous.
  std::vector<std::array<sqlite3_stmt *, 4>> steppers;
  sqlite3_stmt *active = nullptr;
  bool active_forward = false;
  int active_path = -1;
  // Record locks held through this position block: one single-record
  // lock, or any number of multiple-record locks.
  uint32_t single_lock = 0;
  std::vector<uint32_t> multi_locks;
  // Records this position block wrote in the process's transaction: locked
  // until End or Abort, whatever Unlock is asked.
  TxnLocks txn_locks;
};

struct Globals {
  ~Globals();                                   // closes what is still open at exit
  std::vector<std::unique_ptr<Handle>> slots;   // by slot number; null when free
  std::vector<uint32_t> generations;            // bumps when a slot is freed
  std::vector<std::unique_ptr<Db>> dbs;
  bool in_txn = false;
  int txn_status = 0;                           // a failure that spoiled the transaction
  std::vector<Db *> txn_dbs;                    // files written in the transaction
  uint64_t statements_prepared = 0;             // over the life of the process
};

constexpr size_t max_handles = 1024;
constexpr int64_t read_txn_ms = 50;
constexpr int busy_timeout_ms = 1000;

Globals &globals();

// status.cpp
int status_from_sqlite(int rc);
int status_from_errno(int err);

// store.cpp: files, connections and transactions.
int store_create(const std::string &path, const FileSpec &spec);
int store_remove(const std::string &path);
int store_open(const std::string &path, dev_t dev, ino_t ino, Db *&out);
void store_close(Db &db);
// A connection of its own to a file, not shared with the position blocks
// (recovery of another process's commit); store_disconnect closes it.
int store_connect(const std::string &path, Db &db);
void store_disconnect(Db &db);
Db *open_db_of(dev_t dev, ino_t ino);
int begin_write_raw(Db &db);  // BEGIN IMMEDIATE only (SQLite's status)
int sqlite_run(sqlite3_stmt *stmt);
bool sync_full();
int sync_directory_of(const std::string &path);  // 0 or the status of the failure
// Removes what SQLite keeps beside a database (write-ahead log, its index, a journal).
void remove_sidecars(const std::string &path);
int ensure_read(Db &db);
void end_read(Db &db);
void end_all_reads();
void drop_steppers(Db &db);
int begin_write(Db &db);
int end_write(Db &db, int status);
int commit_db(Db &db);
void rollback_db(Db &db);
int load_state(Db &db);
// The record at pos (43 when there is none); reset db.by_pos after use.
int fetch_record(Db &db, uint32_t pos, const uint8_t *&rec);
sqlite3_stmt *prepare(Db &db, const std::string &sql);
void finalize(sqlite3_stmt *&stmt);

// locks.cpp: the lock file beside a data file, and record locks.
int set_lock(int fd, short type, off_t at, bool wait);
bool lock_held_elsewhere(int fd, off_t at);
int lock_open(const std::string &data_path, bool exclusive, int &fd);
void lock_close(int &fd);
int lock_record(Handle &h, uint32_t pos, uint16_t bias);
bool locked_by_other(const Handle &h, uint32_t pos);
void unlock_single(Handle &h);
void unlock_record(Handle &h, uint32_t pos);
void unlock_all(Handle &h);
int op_unlock(Handle &h, const uint8_t *data, const uint16_t *data_len, int key_no);
int lock_for_txn(Handle &h, uint32_t pos, bool inserted, bool &taken);
void unlock_for_txn(Handle &h, uint32_t pos);
void release_txn_locks();

// files.cpp
int op_open(void *pos_block, const void *data, uint16_t *data_len, const void *key, int16_t mode);
int op_create(const void *data, const uint16_t *data_len, const void *key, int16_t key_no);
int op_remove(const void *key);
int op_close(void *pos_block, Handle &h);
int op_reset();
int op_stat(Handle &h, uint8_t *data, uint16_t *data_len);
Handle *handle_of(const void *pos_block);
int path_count(const Handle &h);

// reads.cpp
struct ReadArgs {
  uint8_t *data;
  uint16_t *data_len;
  uint8_t *key;
  bool key_only;
  uint16_t lock;  // lock bias (recman_lock_*), or 0
};
int op_get(Handle &h, uint16_t op, int key_no, const ReadArgs &a);
int op_step(Handle &h, uint16_t op, const ReadArgs &a);
int op_get_position(Handle &h, uint8_t *data, uint16_t *data_len);
int op_get_direct(Handle &h, int key_no, const ReadArgs &a);
void drop_stepper(Handle &h);
void set_current(Handle &h, int path, uint32_t pos, const uint8_t *rec);

// writes.cpp
int op_insert(Handle &h, const uint8_t *data, const uint16_t *data_len, uint8_t *key, int key_no);
int op_update(Handle &h, const uint8_t *data, const uint16_t *data_len, uint8_t *key, int key_no);
int op_delete(Handle &h);
void bind_record(Db &db, sqlite3_stmt *s, uint32_t pos, const uint8_t *rec);

// marker.cpp: the pending-commit marker in a file's lock file.
constexpr size_t id_size = 16;         // a commit's id: 128 random bits
constexpr size_t log_path_max = 4000;
struct Marker {
  uint8_t id[id_size];
  std::string log;
};
enum MarkerState { marker_none, marker_valid, marker_torn_held };
uint64_t checksum(const uint8_t *p, size_t n, uint64_t h = 0xcbf29ce484222325ULL);
void marker_open(Db &db);
void marker_close(Db &db);
bool marker_present(const Db &db);
MarkerState marker_read(const Db &db, Marker &m);
int marker_write(Db &db, const uint8_t *id, const std::string &log);
void marker_clear(Db &db, const uint8_t *id);  // when it still names id

// commitlog.cpp: the commit log, ".korcommit-<id>" beside the first file.
struct LogEntry {
  uint32_t pos;
  bool deleted;
  std::string rec;  // the record as committed, unless deleted
};
struct LogFile {
  std::string path;
  uint64_t dev = 0, ino = 0, born = 0;  // born: the inode's creation time, 0 when unknown
  uint32_t last_position = 0, record_count = 0, record_length = 0;
  std::vector<LogEntry> entries;
};
struct CommitLog {
  uint8_t id[id_size];
  std::vector<LogFile> files;
};
std::string log_name(const std::string &first_file, const uint8_t *id);
// Device, inode and creation time of a file (a reused inode is another file).
int file_identity(const std::string &path, LogFile &f);
bool same_file(const LogFile &f);
std::string log_encode(const CommitLog &log);
int log_decode(const std::string &bytes, CommitLog &log);
// Writes, syncs and names the log, locked for this process: fd stays open
// until log_release.  When it fails nothing is left under the log's name
// that a recovery could apply (a log named before the failure is voided
// and removed).
int log_create(const std::string &path, const std::string &bytes, mode_t mode, int &fd);
void log_release(int &fd);
enum LogState { log_gone, log_held, log_free };
// Takes the lock of a named log when it is free (fd then stays open).
LogState log_take(const std::string &path, int &fd);
int log_read(int fd, std::string &bytes);

// pending.cpp: pending commits found at the start of a transaction, and
// their recovery.
constexpr int pending_recovered = -1;  // the caller begins its transaction again
constexpr int pending_read_on = -2;    // the same, without looking again
int ensure_applied_table(Db &db);
int is_applied(Db &db, const uint8_t *id, bool &applied);
int check_pending(Db &db, bool writer);
int recover(const std::string &log_path, int &fd);
int apply_logged(Db &db, const LogFile &f, const uint8_t *id, const std::string &log_path);
int add_applied(Db &db, const uint8_t *id, const std::string &log_path);
void drop_gone_ids(Db &db);
void clear_marker_of(Db &db, const uint8_t *id);
void check_at_open(Db &db);

// replace.cpp
int op_replace(const char *source, const char *target);

// txn.cpp
int op_begin();
int op_end();
int op_abort();
void join_txn(Db &db);

}  // namespace kor::recman
