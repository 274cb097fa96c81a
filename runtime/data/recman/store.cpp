// The SQLite side of a file: its schema, the connection and its settings,
// the statements shared by the handles, and the read and write
// transactions.
//
// A ".btr" file holds four tables:
//   file_spec     one row: record length, page size, index count, flags,
//                 preallocation
//   key_segments  one row per key segment, in order
//   file_state    one row: the last position given out (positions are
//                 never reused) and the number of records
//   records       pos (the 4-byte position), data (the record) and one
//                 encoded key column k<n> per index, each with its own
//                 SQLite index key<n>
#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

// build_database stamps this number into the database header and store_connect compares it, which
// tells our files from other SQLite databases.
const int application_id = 0x4B524D31;  // "KRM1"
// store_connect accepts versions from 1 up to this one, so raising it keeps older files openable,
// while a program with the lower number refuses the newer files.
const int format_version = 1;

// The monotonic clock does not jump when the system time is set. Its coarse variant is cheap and
// exact enough for ensure_read, which only measures the age of a read transaction.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string key_column(size_t k) { return "k" + std::to_string(k); }

// Builds one script for the whole schema. The keys are walked twice because their columns belong
// inside CREATE TABLE, while the indexes can only follow it.
std::string schema_sql(const FileSpec &spec) {
  std::string sql =
      "CREATE TABLE file_spec(record_length INTEGER NOT NULL, page_size INTEGER NOT NULL,"
      " index_count INTEGER NOT NULL, file_flags INTEGER NOT NULL, preallocation INTEGER NOT NULL);"
      "CREATE TABLE key_segments(segment INTEGER PRIMARY KEY, key_number INTEGER NOT NULL,"
      " position INTEGER NOT NULL, length INTEGER NOT NULL, flags INTEGER NOT NULL,"
      " type INTEGER NOT NULL, null_value INTEGER NOT NULL);"
      "CREATE TABLE file_state(last_position INTEGER NOT NULL, record_count INTEGER NOT NULL);"
      "INSERT INTO file_state VALUES(0, 0);"
      "CREATE TABLE applied_commits(id BLOB PRIMARY KEY, log TEXT NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (size_t k = 0; k < spec.keys.size(); k++) sql += ", " + key_column(k) + " BLOB NOT NULL";
  sql += ");";
  // Key 1 without duplicates gives "CREATE UNIQUE INDEX key1 ON records(k1);". SQLite itself then
  // refuses a second equal key, which status_from_sqlite turns into recman_duplicate_key.
  for (size_t k = 0; k < spec.keys.size(); k++)
    sql += std::string("CREATE ") + (spec.keys[k].dups ? "" : "UNIQUE ") + "INDEX key" + std::to_string(k) +
           " ON records(" + key_column(k) + ");";
  return sql;
}

// Runs the statements in turn and stops at the first that fails, returning the raw SQLite code,
// not a status.
int exec(sqlite3 *conn, const std::string &sql) {
  return sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
}

// Runs inside the transaction that build_database has left open, so the schema and these rows
// become visible together or not at all. Returns a raw SQLite code.
int insert_spec_rows(sqlite3 *conn, const FileSpec &spec) {
  sqlite3_stmt *s = nullptr;
  int rc = sqlite3_prepare_v2(conn, "INSERT INTO file_spec VALUES(?1, ?2, ?3, ?4, ?5)", -1, &s, nullptr);
  if (rc) return rc;
  sqlite3_bind_int(s, 1, spec.record_length);
  sqlite3_bind_int(s, 2, spec.page_size);
  sqlite3_bind_int(s, 3, int(spec.keys.size()));
  sqlite3_bind_int(s, 4, spec.file_flags);
  sqlite3_bind_int(s, 5, spec.prealloc);
  rc = sqlite_run(s);
  sqlite3_finalize(s);
  if (rc) return rc;
  rc = sqlite3_prepare_v2(conn, "INSERT INTO key_segments VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &s, nullptr);
  if (rc) return rc;
  for (size_t k = 0; k < spec.keys.size() && !rc; k++) {
    const Index &ix = spec.keys[k];
    for (unsigned i = 0; i < ix.count && !rc; i++) {
      const Segment &g = spec.segs[ix.first + i];
      // Segments are numbered through the whole file, not per key: if key 0 has two segments and
      // key 1 has one, the rows are 0, 1, 2 with key numbers 0, 0, 1. read_spec relies on this
      // order.
      sqlite3_bind_int(s, 1, ix.first + i);
      sqlite3_bind_int(s, 2, int(k));
      // The table keeps positions counted from 1, so offset 0 is stored as 1. read_spec hands the
      // stored number to parse_spec unchanged.
      sqlite3_bind_int(s, 3, g.offset + 1);
      sqlite3_bind_int(s, 4, g.length);
      sqlite3_bind_int(s, 5, g.flags);
      sqlite3_bind_int(s, 6, g.type);
      sqlite3_bind_int(s, 7, g.null_value);
      rc = sqlite_run(s);
    }
  }
  sqlite3_finalize(s);
  return rc;
}

// Failures are ignored, since usually some or all of these files do not exist. It must not run
// while a connection to path is in use, whose WAL may hold commits not yet in the main file.
void unlink_sidecars(const std::string &path) {
  for (const char *ext : {"-wal", "-shm", "-journal"}) unlink((path + ext).c_str());
}

// A new empty file beside path, for building the database before it is
// renamed into place.
int make_temp_beside(const std::string &path, std::string &temp) {
  static std::mt19937_64 rng(std::random_device{}());
  for (int attempt = 0; attempt < 100; attempt++) {
    // The directory is that of path, which keeps the later rename within one file system. For
    // "a.btr" and process 42 a name looks like "a.btr.new42-123456".
    temp = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(rng() % 1000000000);
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // O_EXCL has reserved the name, and SQLite opens the file by that name later. An empty file
    // counts as an empty database.
    if (fd >= 0) {
      close(fd);
      return recman_ok;
    }
    // Only a name already taken is worth another try; other errors would come back each time.
    // After 100 taken names the result is an I/O error.
    if (errno != EEXIST) return status_from_errno(errno);
  }
  return recman_io_error;
}

// The order of the script matters: synchronous cannot be changed inside a transaction, so it comes
// before BEGIN, and WAL mode can only be switched on after COMMIT. WAL mode is recorded in the
// file, so later connections find it set.
int build_database(const std::string &temp, const FileSpec &spec) {
  sqlite3 *conn = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  if (rc == SQLITE_OK)
    rc = exec(conn, "PRAGMA synchronous=FULL; PRAGMA application_id=" + std::to_string(application_id) +
                        "; PRAGMA user_version=" + std::to_string(format_version) + "; BEGIN;" + schema_sql(spec));
  if (rc == SQLITE_OK) rc = insert_spec_rows(conn, spec);
  if (rc == SQLITE_OK) rc = exec(conn, "COMMIT; PRAGMA journal_mode=WAL;");
  // The system error belongs to the connection and has to be read before it is closed.
  int err = conn ? sqlite3_system_errno(conn) : 0;
  sqlite3_close_v2(conn);
  if (rc == SQLITE_OK) return recman_ok;
  if ((rc & 0xFF) == SQLITE_CANTOPEN && err) return status_from_errno(err);
  return status_from_sqlite(rc);
}

// One integer column of the current row, within 0..max, else -1.
int64_t column_in(sqlite3_stmt *s, int col, int64_t max) {
  // Without the type check SQLite would convert, and a text value would pass as 0.
  if (sqlite3_column_type(s, col) != SQLITE_INTEGER) return -1;
  int64_t v = sqlite3_column_int64(s, col);
  return v < 0 || v > max ? -1 : v;
}

// A single integer answer of a statement, or -1.
int64_t pragma_value(sqlite3 *conn, const char *sql, int &rc) {
  sqlite3_stmt *s = nullptr;
  rc = sqlite3_prepare_v2(conn, sql, -1, &s, nullptr);
  int64_t v = -1;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      v = sqlite3_column_int64(s, 0);
      // SQLITE_ROW is turned into SQLITE_OK so that callers can test rc alone; without a row or on
      // an error, rc keeps the other code and the answer is -1.
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return v;
}

// Reads the file specification back from its tables; a missing or broken
// one means the file is not one of ours.
int read_spec(sqlite3 *conn, FileSpec &spec) {
  // The rows are laid out again as the binary specification that parse_spec takes, so a stored
  // file passes through the same parser. Bytes not filled below stay zero.
  uint8_t buf[recman_spec_max] = {};
  std::vector<int> key_of_segment;
  sqlite3_stmt *s = nullptr;
  int rows = 0;
  bool bad = false;
  if (sqlite3_prepare_v2(conn, "SELECT record_length, page_size, index_count, file_flags, preallocation FROM file_spec",
                         -1, &s, nullptr))
    return recman_not_a_recman_file;
  while (sqlite3_step(s) == SQLITE_ROW) {
    rows++;
    static const int at[5] = {0, 2, 4, 10, 14};  // where each column goes in the specification
    for (int c = 0; c < 5; c++) {
      int64_t v = column_in(s, c, 0xFFFF);
      if (v < 0) bad = true;
      // A rejected column is written as 0xFFFF here, which does no harm: bad makes the function
      // return before the buffer is parsed.
      put_u16(buf + at[c], uint16_t(v));
    }
  }
  sqlite3_finalize(s);
  if (rows != 1 || bad) return recman_not_a_recman_file;
  if (sqlite3_prepare_v2(conn, "SELECT key_number, position, length, flags, type, null_value FROM key_segments ORDER BY segment",
                         -1, &s, nullptr))
    return recman_not_a_recman_file;
  while (!bad && sqlite3_step(s) == SQLITE_ROW) {
    size_t n = key_of_segment.size();
    int64_t key = column_in(s, 0, recman_max_segments), pos = column_in(s, 1, 0xFFFF), len = column_in(s, 2, 0xFFFF),
            flags = column_in(s, 3, 0xFFFF), type = column_in(s, 4, 0xFF), null_value = column_in(s, 5, 0xFF);
    // The test on n has to come before q is computed, as it bounds the writes to
    // recman_max_segments segments however many rows the table holds.
    if (n >= recman_max_segments || key < 0 || pos < 0 || len < 0 || flags < 0 || type < 0 || null_value < 0) {
      bad = true;
      break;
    }
    uint8_t *q = buf + recman_spec_header + n * recman_spec_segment;
    put_u16(q, uint16_t(pos));
    put_u16(q + 2, uint16_t(len));
    put_u16(q + 4, uint16_t(flags));
    q[10] = uint8_t(type);
    q[11] = uint8_t(null_value);
    key_of_segment.push_back(int(key));
  }
  sqlite3_finalize(s);
  if (bad || parse_spec(buf, sizeof buf, spec) != recman_ok || spec.segs.size() != key_of_segment.size())
    return recman_not_a_recman_file;
  // parse_spec works out by itself which segments form a key. The stored key numbers must agree:
  // if segment 1 is stored under key 0 but parsed as part of key 1, the file is refused.
  for (size_t k = 0; k < spec.keys.size(); k++)
    for (unsigned i = 0; i < spec.keys[k].count; i++)
      if (key_of_segment[spec.keys[k].first + i] != int(k)) return recman_not_a_recman_file;
  return recman_ok;
}

// Key k is bound to parameter k + 3, after the position (?1) and the data (?2). Two keys give
// "INSERT INTO records(pos, data, k0, k1) VALUES(?1, ?2, ?3, ?4)", and the update uses the same
// numbers.
int prepare_shared(Db &db) {
  size_t n = db.spec.keys.size();
  std::string cols, params, sets;
  for (size_t k = 0; k < n; k++) {
    cols += ", " + key_column(k);
    params += ", ?" + std::to_string(k + 3);
    sets += ", " + key_column(k) + " = ?" + std::to_string(k + 3);
  }
  db.begin_read = prepare(db, "BEGIN");
  // IMMEDIATE takes the write lock at once, so a conflict shows here and not at the first change.
  // The plain BEGIN above takes no lock until something is read.
  db.begin_write = prepare(db, "BEGIN IMMEDIATE");
  db.commit = prepare(db, "COMMIT");
  db.rollback = prepare(db, "ROLLBACK");
  db.get_state = prepare(db, "SELECT last_position, record_count FROM file_state");
  db.put_state = prepare(db, "UPDATE file_state SET last_position = ?1, record_count = ?2");
  db.insert = prepare(db, "INSERT INTO records(pos, data" + cols + ") VALUES(?1, ?2" + params + ")");
  db.update = prepare(db, "UPDATE records SET data = ?2" + sets + " WHERE pos = ?1");
  db.remove = prepare(db, "DELETE FROM records WHERE pos = ?1");
  db.by_pos = prepare(db, "SELECT data FROM records WHERE pos = ?1");
  // Deletes only if the record still has the given bytes; otherwise no row is touched and the
  // statement succeeds all the same.
  db.remove_same = prepare(db, "DELETE FROM records WHERE pos = ?1 AND data = ?2");
  // One statement that cannot be prepared, say because a key column is missing, rejects the file.
  // Those already prepared are left for store_connect to finalize.
  bool ok = db.begin_read && db.begin_write && db.commit && db.rollback && db.get_state && db.put_state &&
            db.insert && db.update && db.remove && db.by_pos && db.remove_same;
  return ok ? recman_ok : recman_not_a_recman_file;
}

// Works on a half-prepared Db too, since finalizing a null statement does nothing. It has to run
// before the connection is closed, as an open statement would keep the connection alive. A
// statement added to Db must be added to this list.
void finalize_shared(Db &db) {
  for (sqlite3_stmt **s : {&db.begin_read, &db.begin_write, &db.commit, &db.rollback, &db.get_state, &db.put_state,
                           &db.insert, &db.update, &db.remove, &db.by_pos, &db.remove_same, &db.applied, &db.applied_add,
                           &db.applied_list, &db.applied_drop})
    finalize(*s);
  for (sqlite3_stmt *&s : db.distinct) finalize(s);
}

}  // namespace

void remove_sidecars(const std::string &path) { unlink_sidecars(path); }

// Runs a prepared statement that returns no row, and resets it.
int sqlite_run(sqlite3_stmt *stmt) {
  int rc = sqlite3_step(stmt);
  // The reset is needed after a failure as well, or the statement could not be bound and run
  // again. A statement that does return a row counts as failed here, with SQLITE_ROW.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A rename or unlink is only sure to survive a power failure once the directory is synced.
// "/d/a.btr" syncs "/d", "/a.btr" syncs "/", and "a.btr" syncs ".".
int sync_directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  int st = fsync(fd) == 0 ? recman_ok : status_from_errno(errno);
  close(fd);
  return st;
}

bool sync_full() {
  const char *v = std::getenv("KORSYNC");
  return v && strcasecmp(v, "FULL") == 0;
}

// Returns null on failure without the reason. The caller owns the statement; PERSISTENT tells
// SQLite that it will be kept for long.
sqlite3_stmt *prepare(Db &db, const std::string &sql) {
  globals().statements_prepared++;
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v3(db.conn, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return s;
}

void finalize(sqlite3_stmt *&stmt) {
  sqlite3_finalize(stmt);
  stmt = nullptr;
}

// The database is built complete under a temporary name and renamed over path, so a failure before
// the rename leaves a file already at path as it was.
int store_create(const std::string &path, const FileSpec &spec) {
  std::string temp;
  if (int st = make_temp_beside(path, temp)) return st;
  int st = build_database(temp, spec);
  unlink_sidecars(temp);
  if (st == recman_ok && rename(temp.c_str(), path.c_str()) != 0) st = status_from_errno(errno);
  if (st != recman_ok) {
    unlink(temp.c_str());
    return st;
  }
  // What the replaced database left beside it must not be taken for the
  // new one's.
  unlink_sidecars(path);
  // The result is ignored: the new file is already in place, and reporting a failure would say
  // that it is not.
  sync_directory_of(path);
  return recman_ok;
}

// The main file goes first. If that fails, nothing beside it has been touched and the database is
// still whole.
int store_remove(const std::string &path) {
  if (unlink(path.c_str()) != 0) return status_from_errno(errno);
  unlink_sidecars(path);
  unlink((path + "-lock").c_str());
  sync_directory_of(path);
  return recman_ok;
}

// Each stage runs only while st is still ok. On success the caller must call store_disconnect; on
// failure everything is released here and conn is null, so calling it anyway, as check_database
// does, is harmless.
int store_connect(const std::string &path, Db &db) {
  db.path = path;
  int rc = sqlite3_open_v2(path.c_str(), &db.conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  int st = recman_ok;
  if (rc != SQLITE_OK) {
    // The system error is preferred because SQLite's code for a failed open does not tell a
    // missing file from a forbidden one.
    int err = db.conn ? sqlite3_system_errno(db.conn) : 0;
    st = err ? status_from_errno(err) : status_from_sqlite(rc);
  }
  if (st == recman_ok) {
    // The first read already waits out another process's checkpoint at
    // its close or its WAL recovery at its open.
    sqlite3_busy_timeout(db.conn, busy_timeout_ms);
    int64_t id = pragma_value(db.conn, "PRAGMA application_id", rc);
    int64_t version = rc == SQLITE_OK ? pragma_value(db.conn, "PRAGMA user_version", rc) : -1;
    int code = rc & 0xFF;
    // SQLite does not read the file when opening it, so a file that is no database is first
    // noticed by these two reads.
    if (rc != SQLITE_OK)
      st = code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? recman_not_a_recman_file : status_from_sqlite(rc);
    else if (id != application_id || version < 1 || version > format_version)
      st = recman_not_a_recman_file;
  }
  if (st == recman_ok) {
    // With WAL, NORMAL may lose the latest commits in a power failure but keeps the database
    // consistent; FULL syncs at each commit. A negative cache size counts KiB, so -65536 is 64
    // MiB; the mapping is at most 1 GiB.
    std::string settings = std::string("PRAGMA synchronous=") + (sync_full() ? "FULL" : "NORMAL") +
                           "; PRAGMA cache_size=-65536; PRAGMA mmap_size=1073741824; PRAGMA temp_store=MEMORY;";
    if (exec(db.conn, settings) != SQLITE_OK) st = recman_io_error;
  }
  if (st == recman_ok) st = read_spec(db.conn, db.spec);
  if (st == recman_ok) {
    db.has_applied_table = pragma_value(db.conn, "SELECT count(*) FROM sqlite_master WHERE name = 'applied_commits'", rc) > 0;
    st = prepare_shared(db);
  }
  if (st != recman_ok) {
    finalize_shared(db);
    sqlite3_close_v2(db.conn);
    db.conn = nullptr;
    return st;
  }
  // One stretch of enc_max bytes per key. The slots of distinct start out null, which
  // finalize_shared accepts.
  db.scratch.resize(db.spec.keys.size() * enc_max);
  db.distinct.resize(db.spec.keys.size());
  marker_open(db);
  return recman_ok;
}

void store_disconnect(Db &db) {
  if (!db.conn) return;
  // A write transaction still open here is given up, not committed. After that end_read finds
  // nothing to do; it acts only when a read transaction was open.
  if (db.txn == Db::txn_write) rollback_db(db);
  end_read(db);
  finalize_shared(db);
  sqlite3_close_v2(db.conn);
  db.conn = nullptr;
  marker_close(db);
}

// The global list owns the Db, and out is a borrowed pointer that is good until store_close. On
// failure out is not set and the Db is freed here.
int store_open(const std::string &path, dev_t dev, ino_t ino, Db *&out) {
  auto db = std::make_unique<Db>();
  db->dev = dev;
  db->ino = ino;
  if (int st = store_connect(path, *db)) return st;
  out = db.get();
  globals().dbs.push_back(std::move(db));
  return recman_ok;
}

// Erasing the entry destroys the Db, so the reference passed in, and any pointer to it, is dead on
// return.
void store_close(Db &db) {
  store_disconnect(db);
  auto &dbs = globals().dbs;
  for (size_t i = 0; i < dbs.size(); i++)
    if (dbs[i].get() == &db) {
      dbs.erase(dbs.begin() + long(i));
      break;
    }
}

// The statement is not reset, because rec points into SQLite's memory and is lost at the next step
// or reset of by_pos. The caller copies what it needs and then resets, as log_file does.
int fetch_record(Db &db, uint32_t pos, const uint8_t *&rec) {
  sqlite3_stmt *s = db.by_pos;
  sqlite3_bind_int64(s, 1, pos);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? recman_bad_record_address : status_from_sqlite(rc);
  rec = static_cast<const uint8_t *>(sqlite3_column_blob(s, 0));
  return rec && sqlite3_column_bytes(s, 0) == db.spec.record_length ? recman_ok : recman_io_error;
}

void drop_steppers(Db &db) {
  for (Handle *h : db.handles) drop_stepper(*h);
}

// A read transaction is shared by successive reads for up to read_txn_ms and shows one snapshot
// all that time. Once older, it is replaced, so that other processes' commits come into view. An
// open write transaction serves reads as it is.
int ensure_read(Db &db) {
  if (db.txn == Db::txn_write) return recman_ok;
  int64_t now = now_ms();
  if (db.txn == Db::txn_read) {
    if (now - db.read_since_ms <= read_txn_ms) return recman_ok;
    end_read(db);
  }
  bool look = true;
  // Positive results are failures, negative ones ask for another round. If each check reports
  // pending_recovered, the checks are made on attempts 0, 1 and 2, and attempt 3 returns without
  // looking. BEGIN fails inside a transaction, so a negative result must come back with this one
  // ended.
  for (int attempt = 0;; attempt++) {
    if (int rc = sqlite_run(db.begin_read)) return status_from_sqlite(rc);
    db.txn = Db::txn_read;
    db.read_since_ms = now;
    int st = look && marker_present(db) ? check_pending(db, false) : recman_ok;
    if (st == recman_ok) return recman_ok;
    if (st > 0) {
      end_read(db);
      return st;
    }
    // Another process's commit was finished (or cannot be now): read again.
    look = st == pending_recovered && attempt < 2;
  }
}

void end_read(Db &db) {
  if (db.txn != Db::txn_read) return;
  drop_steppers(db);
  // If the COMMIT fails and autocommit is still off, the transaction is still open; the rollback
  // ends it, or the next BEGIN would fail.
  if (sqlite_run(db.commit) != SQLITE_OK && !sqlite3_get_autocommit(db.conn)) sqlite_run(db.rollback);
  db.txn = Db::txn_none;
}

void end_all_reads() {
  for (auto &db : globals().dbs) end_read(*db);
}

// Called inside a write transaction, so no other process can change the counters after they are
// read. Values beyond 32 bits, or an empty table, give an I/O error.
int load_state(Db &db) {
  sqlite3_stmt *s = db.get_state;
  int rc = sqlite3_step(s);
  int st = recman_ok;
  if (rc == SQLITE_ROW) {
    int64_t last = column_in(s, 0, UINT32_MAX), count = column_in(s, 1, UINT32_MAX);
    if (last < 0 || count < 0) st = recman_io_error;
    db.last_position = uint32_t(last);
    db.record_count = uint32_t(count);
  } else {
    st = rc == SQLITE_DONE ? recman_io_error : status_from_sqlite(rc);
  }
  sqlite3_reset(s);
  db.state_dirty = false;
  return st;
}

// Leaves db.txn for the caller to set. retry_file uses it directly, to pass by the pending check
// and join_txn of begin_write.
int begin_write_raw(Db &db) { return sqlite_run(db.begin_write); }

int begin_write(Db &db) {
  drop_steppers(db);
  // Later writes in a user transaction stop here, so the file joins once and txn_written keeps the
  // positions of the earlier writes.
  if (db.txn == Db::txn_write) return recman_ok;
  // The read transaction is ended, not upgraded: SQLite refuses to write from a snapshot that
  // another process's commit has made old.
  end_read(db);
  bool look = true;
  for (int attempt = 0;; attempt++) {
    if (int rc = begin_write_raw(db)) return status_from_sqlite(rc);
    db.txn = Db::txn_write;
    int st = load_state(db);
    if (st == recman_ok) st = ensure_applied_table(db);
    if (st == recman_ok && look && marker_present(db)) st = check_pending(db, true);
    if (st == recman_ok) break;
    // Gives up sooner than ensure_read: a third negative result is reported as a locked file,
    // since a write may not go on with the check undecided.
    if (st > 0 || attempt == 2) {
      rollback_db(db);
      return st > 0 ? st : recman_file_locked;
    }
    // Another process's commit was finished (or needs nothing of this
    // file): begin again.
    look = st == pending_recovered;
  }
  db.txn_written.clear();
  if (globals().in_txn) join_txn(db);
  return recman_ok;
}

int end_write(Db &db, int status) {
  if (db.in_user_txn) {
    // Autocommit back on means that no transaction is left. Clearing in_user_txn takes the file
    // out of written_files, and txn_status, which keeps the first failure, makes op_end roll back
    // the other files.
    if (status != recman_ok && sqlite3_get_autocommit(db.conn)) {
      // SQLite gave up the whole transaction (disk full, I/O error).
      db.txn = Db::txn_none;
      db.in_user_txn = false;
      if (!globals().txn_status) globals().txn_status = status;
    }
    return status;
  }
  if (status == recman_ok) return commit_db(db);
  rollback_db(db);
  return status;
}

int commit_db(Db &db) {
  drop_steppers(db);
  int rc = SQLITE_OK;
  // The counters go into the same transaction as the records, so that both are kept or lost
  // together. Writes that left them alone skip the update.
  if (db.state_dirty) {
    sqlite3_bind_int64(db.put_state, 1, db.last_position);
    sqlite3_bind_int64(db.put_state, 2, db.record_count);
    rc = sqlite_run(db.put_state);
  }
  if (rc == SQLITE_OK) rc = sqlite_run(db.commit);
  if (rc != SQLITE_OK) {
    rollback_db(db);
    return status_from_sqlite(rc);
  }
  db.txn = Db::txn_none;
  db.in_user_txn = false;
  db.state_dirty = false;
  return recman_ok;
}

// SQLite may have rolled back by itself already, hence the autocommit test. last_position and
// record_count keep their values in memory; the next begin_write loads them afresh.
void rollback_db(Db &db) {
  drop_steppers(db);
  if (!sqlite3_get_autocommit(db.conn)) sqlite_run(db.rollback);
  db.txn = Db::txn_none;
  db.in_user_txn = false;
  db.state_dirty = false;
}

}  // namespace kor::recman
