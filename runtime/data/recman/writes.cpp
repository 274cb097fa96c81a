// Writes: Insert, Update and Delete.  Each runs in a write transaction of
// its own, or in the process's transaction when one is open.  A record
// locked through another position block is neither updated nor deleted,
// nor is one changed since the position block read it (80): its changes
// would be lost.
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

// Runs a bound write statement and resets it.
int run_write(sqlite3_stmt *s) {
  int rc = sqlite3_step(s);
  int st = rc == SQLITE_DONE ? recman_ok : status_from_sqlite(rc);
  sqlite3_reset(s);
  return st;
}

// Common checks of Insert and Update: the key path to follow (-1 keeps the
// handle's) and the record's length.
int check_write(const Handle &h, const uint8_t *data, const uint16_t *data_len, const uint8_t *key, int key_no) {
  const FileSpec &spec = h.db->spec;
  if (h.read_only) return recman_access_denied;
  if (!data || *data_len != spec.record_length) return recman_buffer_too_short;
  if (key_no != -1 && (key_no < 0 || key_no >= int(spec.keys.size()))) return recman_bad_key_number;
  if (key_no >= 0 && !key) return recman_key_buffer_error;
  return recman_ok;
}

// Makes the record just written current on the path, returning its key.
void follow(Handle &h, int path, uint32_t pos, const uint8_t *rec, uint8_t *key) {
  drop_stepper(h);
  set_current(h, path, pos, rec);
  const FileSpec &spec = h.db->spec;
  if (key && path >= 0 && path < int(spec.keys.size())) record_key_value(spec, spec.keys[size_t(path)], rec, key);
}

// A key that may not change between the old and the new record.
bool changes_fixed_key(const FileSpec &spec, const uint8_t *old_rec, const uint8_t *new_rec) {
  for (const Index &ix : spec.keys) {
    if (ix.modifiable) continue;
    for (unsigned i = 0; i < ix.count; i++) {
      const Segment &s = spec.segs[ix.first + i];
      if (std::memcmp(old_rec + s.offset, new_rec + s.offset, s.length) != 0) return true;
    }
  }
  return false;
}

// The stored record is still the one the position block read: nobody
// changed it since.
bool same_as_read(const Handle &h, const uint8_t *stored) {
  return h.image.size() == h.db->spec.record_length && std::memcmp(h.image.data(), stored, h.image.size()) == 0;
}

// A write of the process's transaction locks its record for the position
// block first (kept until End or Abort); once written, its position goes
// into the commit.  A write that fails gives up a lock it took.
struct TxnWrite {
  Handle &h;
  uint32_t pos;
  bool inserted = false;
  bool taken = false;
  int lock() { return h.db->in_user_txn ? lock_for_txn(h, pos, inserted, taken) : recman_ok; }
  void done(int st) {
    if (st != recman_ok) {
      if (taken) unlock_for_txn(h, pos);
    } else if (h.db->in_user_txn) {
      h.db->txn_written.push_back(pos);
    }
  }
};

}  // namespace

// Binds the record and its stored keys (parameters 2, 3, ...) of the
// record at pos; the keys are encoded into the file's scratch space.
void bind_record(Db &db, sqlite3_stmt *s, uint32_t pos, const uint8_t *rec) {
  const FileSpec &spec = db.spec;
  sqlite3_bind_int64(s, 1, pos);
  sqlite3_bind_blob(s, 2, rec, spec.record_length, SQLITE_STATIC);
  for (size_t k = 0; k < spec.keys.size(); k++) {
    const Index &ix = spec.keys[k];
    uint8_t *enc = db.scratch.data() + k * enc_max;
    encode_record_key(spec, ix, rec, enc);
    if (ix.dups) put_be32(enc + ix.length, pos);
    sqlite3_bind_blob(s, int(k) + 3, enc, ix.column_length(), SQLITE_STATIC);
  }
}

int op_insert(Handle &h, const uint8_t *data, const uint16_t *data_len, uint8_t *key, int key_no) {
  if (int st = check_write(h, data, data_len, key, key_no)) return st;
  Db &db = *h.db;
  if (int st = begin_write(db)) return st;
  int st = recman_ok;
  uint32_t pos = db.last_position + 1;
  TxnWrite tw{h, pos, true};
  if (db.last_position >= UINT32_MAX - 1) st = recman_file_full;
  if (st == recman_ok) st = tw.lock();
  if (st == recman_ok) {
    bind_record(db, db.insert, pos, data);
    st = run_write(db.insert);
  }
  tw.done(st);
  if (st == recman_ok) {
    db.last_position = pos;
    db.record_count++;
    db.state_dirty = true;
  }
  st = end_write(db, st);
  if (st == recman_ok && key_no >= 0) follow(h, key_no, pos, data, key);
  return st;
}

int op_update(Handle &h, const uint8_t *data, const uint16_t *data_len, uint8_t *key, int key_no) {
  if (int st = check_write(h, data, data_len, key, key_no)) return st;
  if (h.cur.path < 0 || h.cur.gone) return recman_invalid_positioning;
  uint32_t pos = h.cur.pos;
  if (locked_by_other(h, pos)) return recman_record_locked;
  Db &db = *h.db;
  if (int st = begin_write(db)) return st;
  const uint8_t *old_rec = nullptr;
  int st = fetch_record(db, pos, old_rec);
  if (st == recman_bad_record_address)
    st = recman_invalid_positioning;  // deleted meanwhile by another process
  else if (st == recman_ok && !same_as_read(h, old_rec))
    st = recman_conflict;
  else if (st == recman_ok && changes_fixed_key(db.spec, old_rec, data))
    st = recman_key_not_modifiable;
  sqlite3_reset(db.by_pos);
  TxnWrite tw{h, pos};
  if (st == recman_ok) st = tw.lock();
  if (st == recman_ok) {
    bind_record(db, db.update, pos, data);
    st = run_write(db.update);
  }
  tw.done(st);
  st = end_write(db, st);
  if (st == recman_ok) {
    follow(h, key_no == -1 ? h.cur.path : key_no, pos, data, key);
    unlock_single(h);
  }
  return st;
}

int op_delete(Handle &h) {
  if (h.read_only) return recman_access_denied;
  if (h.cur.path < 0 || h.cur.gone) return recman_invalid_positioning;
  if (locked_by_other(h, h.cur.pos)) return recman_record_locked;
  Db &db = *h.db;
  if (int st = begin_write(db)) return st;
  TxnWrite tw{h, h.cur.pos};
  int st = tw.lock();
  if (st == recman_ok) {
    sqlite3_bind_int64(db.remove_same, 1, h.cur.pos);
    sqlite3_bind_blob(db.remove_same, 2, h.image.data(), int(h.image.size()), SQLITE_STATIC);
    st = run_write(db.remove_same);
  }
  if (st == recman_ok) {
    if (sqlite3_changes(db.conn) == 0) {
      // Deleted meanwhile by another process, or changed since it was read.
      const uint8_t *rec = nullptr;
      st = fetch_record(db, h.cur.pos, rec);
      sqlite3_reset(db.by_pos);
      st = st == recman_ok ? recman_conflict : st == recman_bad_record_address ? recman_invalid_positioning : st;
    } else {
      if (db.record_count) db.record_count--;
      db.state_dirty = true;
    }
  }
  tw.done(st);
  st = end_write(db, st);
  if (st == recman_ok) {
    h.cur.gone = true;
    unlock_record(h, h.cur.pos);
    unlock_single(h);
  }
  return st;
}

}  // namespace kor::recman
