// Reads: the Get operations by key, the Step operations in physical order,
// Get Position and Get Direct.
//
// Every read is one step of a stepping statement of the handle: a bound
// (>=, >, <=, <) on the path's stored key column, or on the position for
// physical order.  The statement stays positioned after the record it
// returned, so that a run of Get Next (or Get Previous) costs one step each;
// it is dropped when the handle moves otherwise, at every write to the file
// and when the read transaction ends, and the next read seeks again from
// the cursor's key.
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

bool is_forward(Bound b) { return b == bound_ge || b == bound_gt; }

sqlite3_stmt *stepper(Handle &h, int path, Bound b) {
  sqlite3_stmt *&s = h.steppers[size_t(path)][b];
  if (!s) {
    static const char *const ops[4] = {" >= ", " > ", " <= ", " < "};
    bool physical = path == path_count(h) - 1;
    std::string col = physical ? "pos" : "k" + std::to_string(path);
    s = prepare(*h.db, "SELECT pos, data FROM records WHERE " + col + ops[b] + "?1 ORDER BY " + col +
                           (is_forward(b) ? "" : " DESC"));
  }
  return s;
}

// Makes the stepping statement of path and bound the handle's active one.
sqlite3_stmt *activate(Handle &h, int path, Bound b) {
  drop_stepper(h);
  sqlite3_stmt *s = stepper(h, path, b);
  if (s) {
    h.active = s;
    h.active_forward = is_forward(b);
    h.active_path = path;
  }
  return s;
}

// Starts a key path's statement from a stored-key value of n bytes.
int start(Handle &h, int path, Bound b, const uint8_t *value, size_t n) {
  sqlite3_stmt *s = activate(h, path, b);
  if (!s) return recman_io_error;
  if (n == 0)
    sqlite3_bind_zeroblob(s, 1, 0);
  else
    sqlite3_bind_blob(s, 1, value, int(n), SQLITE_TRANSIENT);
  return recman_ok;
}

// Starts the physical order's statement from a position.
int start_physical(Handle &h, Bound b, int64_t pos) {
  sqlite3_stmt *s = activate(h, path_count(h) - 1, b);
  if (!s) return recman_io_error;
  sqlite3_bind_int64(s, 1, pos);
  return recman_ok;
}

bool keeps_going(const Handle &h, int path, bool forward) {
  return h.active && h.active_path == path && h.active_forward == forward;
}

void deliver(const Handle &h, const ReadArgs &a, const uint8_t *rec, bool with_key) {
  const FileSpec &spec = h.db->spec;
  if (!a.key_only) {
    std::memcpy(a.data, rec, spec.record_length);
    *a.data_len = spec.record_length;
  }
  if (with_key && a.key && h.cur.path < int(spec.keys.size()))
    record_key_value(spec, spec.keys[size_t(h.cur.path)], rec, a.key);
}

// Reads the record at pos again in a new read transaction, so that the
// record returned is the one committed now, not the one of the older
// snapshot that found it.  A record gone meanwhile gives 43.
int read_fresh(Handle &h, int path, const ReadArgs &a, uint32_t pos, bool with_key, const uint8_t *key_before) {
  Db &db = *h.db;
  if (db.txn == Db::txn_read) end_read(db);
  int st = ensure_read(db);
  const uint8_t *rec = nullptr;
  if (st == recman_ok) st = fetch_record(db, pos, rec);
  if (st == recman_ok && key_before) {
    const Index &ix = db.spec.keys[size_t(path)];
    uint8_t now[enc_max];
    encode_record_key(db.spec, ix, rec, now);
    if (std::memcmp(now, key_before, ix.length) != 0) st = recman_bad_record_address;  // moved away meanwhile
  }
  if (st == recman_ok) {
    set_current(h, path, pos, rec);
    deliver(h, a, rec, with_key);
  }
  sqlite3_reset(db.by_pos);
  return st;
}

// A record found by a read with a lock: locked, then read again as it is
// committed now.  When it changed its key or went away meanwhile, the
// lock is given up and 84 asks the caller to try again.
int take_locked(Handle &h, int path, const ReadArgs &a, uint32_t pos, const uint8_t *rec, bool with_key) {
  if (int st = lock_record(h, pos, a.lock)) {
    drop_stepper(h);
    return st;
  }
  const FileSpec &spec = h.db->spec;
  uint8_t key_before[enc_max];
  bool keyed = path < int(spec.keys.size());
  if (keyed) encode_record_key(spec, spec.keys[size_t(path)], rec, key_before);
  int st = read_fresh(h, path, a, pos, with_key, keyed ? key_before : nullptr);
  if (st != recman_ok) {
    unlock_record(h, pos);
    if (st == recman_bad_record_address) st = recman_record_locked;
  }
  return st;
}

// Steps the active statement once.  On a record (whose key starts with
// `equal`, when given) it becomes the current record and is returned; the
// cursor stays as it was otherwise.
int take_row(Handle &h, int path, const ReadArgs &a, const uint8_t *equal, bool with_key) {
  const FileSpec &spec = h.db->spec;
  int rc = sqlite3_step(h.active);
  if (rc != SQLITE_ROW) {
    drop_stepper(h);
    if (rc == SQLITE_DONE) return equal ? recman_key_not_found : recman_end_of_file;
    return status_from_sqlite(rc);
  }
  int64_t pos = sqlite3_column_int64(h.active, 0);
  const uint8_t *rec = static_cast<const uint8_t *>(sqlite3_column_blob(h.active, 1));
  if (!rec || sqlite3_column_bytes(h.active, 1) != spec.record_length || pos <= 0 || pos > UINT32_MAX) {
    drop_stepper(h);
    return recman_io_error;
  }
  if (equal) {
    const Index &ix = spec.keys[size_t(path)];
    uint8_t enc[enc_max];
    encode_record_key(spec, ix, rec, enc);
    if (std::memcmp(enc, equal, ix.length) != 0) {
      drop_stepper(h);
      return recman_key_not_found;
    }
  }
  if (a.lock) return take_locked(h, path, a, uint32_t(pos), rec, with_key);
  set_current(h, path, uint32_t(pos), rec);
  deliver(h, a, rec, with_key);
  return recman_ok;
}

bool buffer_holds_record(const Handle &h, const ReadArgs &a) {
  return a.key_only || (a.data && *a.data_len >= h.db->spec.record_length);
}

}  // namespace

void drop_stepper(Handle &h) {
  if (h.active) sqlite3_reset(h.active);
  h.active = nullptr;
}

void set_current(Handle &h, int path, uint32_t pos, const uint8_t *rec) {
  const FileSpec &spec = h.db->spec;
  Cursor &c = h.cur;
  c.path = path;
  c.pos = pos;
  c.gone = false;
  c.enc_len = 0;
  h.image.assign(rec, rec + spec.record_length);
  if (path < int(spec.keys.size())) {
    const Index &ix = spec.keys[size_t(path)];
    encode_record_key(spec, ix, rec, c.enc.data());
    if (ix.dups) put_be32(c.enc.data() + ix.length, pos);
    c.enc_len = ix.column_length();
  }
}

int op_get(Handle &h, uint16_t op, int key_no, const ReadArgs &a) {
  Db &db = *h.db;
  const FileSpec &spec = db.spec;
  if (key_no < 0 || key_no >= int(spec.keys.size())) return recman_bad_key_number;
  if (!buffer_holds_record(h, a)) return recman_buffer_too_short;
  if (!a.key) return recman_key_buffer_error;
  const Index &ix = spec.keys[size_t(key_no)];
  if (int st = ensure_read(db)) return st;

  if (op == recman_get_next || op == recman_get_previous) {
    if (h.cur.path < 0) return recman_invalid_positioning;
    if (h.cur.path != key_no) return recman_different_key_number;
    bool forward = op == recman_get_next;
    if (!keeps_going(h, key_no, forward)) {
      if (int st = start(h, key_no, forward ? bound_gt : bound_lt, h.cur.enc.data(), h.cur.enc_len)) return st;
    }
    return take_row(h, key_no, a, nullptr, true);
  }

  uint8_t value[enc_max + 1];
  size_t n = ix.length;
  Bound b = bound_ge;
  if (op == recman_get_first) {
    n = 0;
  } else if (op == recman_get_last) {
    std::memset(value, 0xFF, sizeof value);  // above every stored key
    n = sizeof value;
    b = bound_lt;
  } else {
    encode_key_value(spec, ix, static_cast<const uint8_t *>(a.key), value);
    // Past every duplicate of the value: a position above all positions.
    bool past_dups = ix.dups && (op == recman_get_greater || op == recman_get_less_or_equal);
    if (past_dups) {
      put_be32(value + n, UINT32_MAX);
      n += 4;
    }
    switch (op) {
      case recman_get_greater: b = bound_gt; break;
      case recman_get_less: b = bound_lt; break;
      case recman_get_less_or_equal: b = bound_le; break;
      default: b = bound_ge; break;  // Get Equal and Get Greater Or Equal
    }
  }
  if (int st = start(h, key_no, b, value, n)) return st;
  return take_row(h, key_no, a, op == recman_get_equal ? value : nullptr, true);
}

int op_step(Handle &h, uint16_t op, const ReadArgs &a) {
  if (!buffer_holds_record(h, a)) return recman_buffer_too_short;
  if (int st = ensure_read(*h.db)) return st;
  int path = path_count(h) - 1;
  int st = recman_ok;
  if (op == recman_step_first) {
    st = start_physical(h, bound_ge, 0);
  } else if (op == recman_step_last) {
    st = start_physical(h, bound_le, UINT32_MAX);
  } else {
    if (h.cur.path < 0) return recman_invalid_positioning;
    bool forward = op == recman_step_next;
    if (!keeps_going(h, path, forward)) st = start_physical(h, forward ? bound_gt : bound_lt, h.cur.pos);
  }
  if (st) return st;
  return take_row(h, path, a, nullptr, false);
}

int op_get_position(Handle &h, uint8_t *data, uint16_t *data_len) {
  if (h.cur.path < 0 || h.cur.gone) return recman_invalid_positioning;
  if (!data || *data_len < 4) return recman_buffer_too_short;
  put_u32(data, h.cur.pos);
  *data_len = 4;
  return recman_ok;
}

int op_get_direct(Handle &h, int key_no, const ReadArgs &a) {
  Db &db = *h.db;
  if (key_no < 0 || key_no >= int(db.spec.keys.size())) return recman_bad_key_number;
  if (!a.data || *a.data_len < 4 || !buffer_holds_record(h, a)) return recman_buffer_too_short;
  if (!a.key) return recman_key_buffer_error;
  uint32_t pos = get_u32(a.data);
  if (pos == 0) return recman_bad_record_address;
  drop_stepper(h);
  if (a.lock) {
    // Locked first, then read as committed now.
    if (int st = lock_record(h, pos, a.lock)) return st;
    int st = read_fresh(h, key_no, a, pos, true, nullptr);
    if (st != recman_ok) unlock_record(h, pos);
    return st;
  }
  if (int st = ensure_read(db)) return st;
  const uint8_t *rec = nullptr;
  int st = fetch_record(db, pos, rec);
  if (st == recman_ok) {
    set_current(h, key_no, pos, rec);
    deliver(h, a, rec, true);
  }
  sqlite3_reset(db.by_pos);
  return st;
}

}  // namespace kor::recman
