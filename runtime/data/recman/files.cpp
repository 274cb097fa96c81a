// Open files: the handle table behind the position blocks, Open, Create,
// Remove, Close, Reset and Stat.
//
// A position block holds "KRM1", the slot number and the slot's generation
// (little-endian, 4 bytes each); the rest stays as the caller left it.
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

const uint8_t block_magic[4] = {'K', 'R', 'M', '1'};

// The file name in the key buffer: NUL-terminated within its 255 bytes.
int file_name(const void *key, std::string &name) {
  if (!key) return recman_key_buffer_error;
  const char *p = static_cast<const char *>(key);
  // The scan stops at recman_key_max, so a buffer without a NUL is not read past its end; it is
  // refused like an empty name.
  size_t n = strnlen(p, recman_key_max);
  if (n == 0 || n == recman_key_max) return recman_bad_file_name;
  name.assign(p, n);
  return recman_ok;
}

// The real path of an existing file, so that every name of one file finds
// the same lock file and connection.
int resolve(const std::string &name, std::string &path, struct stat &st) {
  // stat follows symbolic links, so st holds the target's device and inode, by which op_open finds
  // a Db that is already open.
  if (stat(name.c_str(), &st) != 0) return status_from_errno(errno);
  if (S_ISDIR(st.st_mode)) return recman_directory_error;
  if (!S_ISREG(st.st_mode)) return recman_not_a_recman_file;
  char buf[PATH_MAX];
  if (!realpath(name.c_str(), buf)) return status_from_errno(errno);
  path = buf;
  return recman_ok;
}

// Finds a slot without claiming it: op_open fills it as one of its last steps, so an open that
// fails leaves it free. Both vectors grow together because they share the slot number as index.
int free_slot() {
  Globals &g = globals();
  for (size_t i = 0; i < g.slots.size(); i++)
    if (!g.slots[i]) return int(i);
  if (g.slots.size() >= max_handles) return -1;
  g.slots.emplace_back();
  g.generations.push_back(1);
  return int(g.slots.size() - 1);
}

// Statements are finalized before store_close, because SQLite does not fully close a connection
// that still has some. The Db is shared by every handle on the file and closed with the last one,
// so db may be gone on return.
void release(Handle &h) {
  drop_stepper(h);
  for (auto &row : h.steppers)
    for (sqlite3_stmt *&s : row) finalize(s);
  lock_close(h.lock_fd);
  Db &db = *h.db;
  for (size_t i = 0; i < db.handles.size(); i++)
    if (db.handles[i] == &h) {
      db.handles.erase(db.handles.begin() + long(i));
      break;
    }
  if (db.handles.empty()) store_close(db);
}

void free_handle(size_t slot) {
  Globals &g = globals();
  release(*g.slots[slot]);
  g.slots[slot].reset();
  // Makes copies of the old position block stale. If slot 2 was opened at generation 1 and closed,
  // its next user gets generation 2, and handle_of refuses a block that still says 1.
  g.generations[slot]++;
}

}  // namespace

// Matching by device and inode rather than by path lets two hard links to one file share a Db.
Db *open_db_of(dev_t dev, ino_t ino) {
  for (auto &db : globals().dbs)
    if (db->dev == dev && db->ino == ino) return db.get();
  return nullptr;
}

Globals &globals() {
  static Globals g;
  return g;
}

Globals::~Globals() { op_reset(); }

Handle *handle_of(const void *pos_block) {
  const uint8_t *p = static_cast<const uint8_t *>(pos_block);
  if (std::memcmp(p, block_magic, 4) != 0) return nullptr;
  uint32_t slot = get_u32(p + 4), generation = get_u32(p + 8);
  Globals &g = globals();
  if (slot >= g.slots.size() || !g.slots[slot] || g.generations[slot] != generation) return nullptr;
  return g.slots[slot].get();
}

int path_count(const Handle &h) { return int(h.db->spec.keys.size()) + 1; }

int op_open(void *pos_block, const void *, uint16_t *, const void *key, int16_t mode) {
  if (!pos_block) return recman_pos_block_error;
  // The block's content is read before anything is written to it, so callers should pass
  // initialised memory, as recman_check does with its zeroed block.
  if (handle_of(pos_block)) return recman_pos_block_error;  // still open: Close it first
  std::string name, path;
  if (int st = file_name(key, name)) return st;
  bool read_only = mode == recman_mode_read_only, exclusive = mode == recman_mode_exclusive;
  if (mode != 0 && mode != -1 && mode != -3 && !read_only && !exclusive) return recman_mode_error;
  struct stat st;
  if (int s = resolve(name, path, st)) return s;
  int slot = free_slot();
  if (slot < 0) return recman_too_many_files;
  auto h = std::make_unique<Handle>();
  h->read_only = read_only;
  h->exclusive = exclusive;
  // From here on a failure must give the lock back; the earlier returns hold nothing yet.
  if (int s = lock_open(path, exclusive, h->lock_fd)) return s;
  Db *db = open_db_of(st.st_dev, st.st_ino);
  if (!db) {
    if (int s = store_open(path, st.st_dev, st.st_ino, db)) {
      lock_close(h->lock_fd);
      return s;
    }
  }
  check_at_open(*db);
  // SQLite may have opened the database read-only although the mode asked for writing; the handle
  // then follows the database.
  if (sqlite3_db_readonly(db->conn, "main") == 1) h->read_only = true;
  h->db = db;
  h->steppers.resize(size_t(path_count(*h)));
  db->handles.push_back(h.get());
  Globals &g = globals();
  g.slots[size_t(slot)] = std::move(h);
  uint8_t *p = static_cast<uint8_t *>(pos_block);
  std::memcpy(p, block_magic, 4);
  put_u32(p + 4, uint32_t(slot));
  put_u32(p + 8, g.generations[size_t(slot)]);
  return recman_ok;
}

int op_create(const void *data, const uint16_t *data_len, const void *key, int16_t key_no) {
  std::string name, path;
  if (int st = file_name(key, name)) return st;
  FileSpec spec;
  if (int st = parse_spec(static_cast<const uint8_t *>(data), data && data_len ? *data_len : 0, spec)) return st;
  struct stat sb;
  // A key_no of -1 refuses an existing file, while other values go on to store_create with its
  // real path. A file not found has no real path yet, so the name is used as given.
  int st = resolve(name, path, sb);
  if (st == recman_ok && key_no == -1) return recman_file_exists;
  if (st == recman_file_not_found) {
    path = name;
  } else if (st != recman_ok) {
    return st;
  }
  int fd = -1;
  if ((st = lock_open(path, true, fd))) return st;
  st = store_create(path, spec);
  lock_close(fd);
  return st;
}

int op_remove(const void *key) {
  std::string name, path;
  if (int st = file_name(key, name)) return st;
  struct stat sb;
  if (int st = resolve(name, path, sb)) return st;
  int fd = -1;
  if (int st = lock_open(path, true, fd)) return st;
  int st = store_remove(path);
  lock_close(fd);
  return st;
}

int op_close(void *pos_block, Handle &h) {
  // Only a file drawn into the running transaction is kept open; others may be closed meanwhile.
  if (globals().in_txn && h.db->in_user_txn) return recman_invalid_in_transaction;
  uint8_t *p = static_cast<uint8_t *>(pos_block);
  // This destroys h, so it must not be touched below. The slot is read from the block before the
  // block is cleared, and the cleared magic makes a second Close find no handle.
  free_handle(get_u32(p + 4));
  std::memset(p, 0, 12);
  return recman_ok;
}

// The transaction is aborted first, while its handles still exist. The callers' position blocks
// are out of reach here and keep their bytes, but the raised generations make them invalid.
int op_reset() {
  Globals &g = globals();
  if (g.in_txn) op_abort();
  for (size_t i = 0; i < g.slots.size(); i++)
    if (g.slots[i]) free_handle(i);
  return recman_ok;
}

int op_stat(Handle &h, uint8_t *data, uint16_t *data_len) {
  Db &db = *h.db;
  size_t need = spec_size(db.spec);
  if (!data || *data_len < need) return recman_buffer_too_short;
  if (int st = ensure_read(db)) return st;
  if (db.txn != Db::txn_write) {
    if (int st = load_state(db)) return st;
  }
  // A key without duplicates has as many distinct values as there are records, so the record count
  // stands for it and only the other keys need a query.
  std::vector<uint32_t> distinct(db.spec.keys.size(), db.record_count);
  for (size_t k = 0; k < db.spec.keys.size(); k++) {
    if (!db.spec.keys[k].dups) continue;
    sqlite3_stmt *&s = db.distinct[k];
    if (!s) {
      // The substr drops the position stored behind the key, which would make every value
      // distinct: keys A, A, B count as 2, not 3. The statement is prepared once per key and kept
      // in the Db.
      s = prepare(db, "SELECT count(DISTINCT substr(k" + std::to_string(k) + ", 1, ?1)) FROM records");
      if (!s) return recman_io_error;
    }
    sqlite3_bind_int(s, 1, db.spec.keys[k].length);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) distinct[k] = uint32_t(sqlite3_column_int64(s, 0));
    // Reset before either return, so the kept statement can run again and does not hold its read
    // open.
    sqlite3_reset(s);
    if (rc != SQLITE_ROW) return status_from_sqlite(rc);
  }
  write_spec(db.spec, db.record_count, distinct, data);
  *data_len = uint16_t(need);
  return recman_ok;
}

}  // namespace kor::recman
