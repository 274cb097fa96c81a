// recman_check: the checks behind "btrdump -c".
#include "runtime/data/recman/check.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor {

namespace {

using namespace recman;

// The result is cut to 511 characters by the buffer, so pending_check joins the log's path with +
// instead of passing it through here. The attribute on the declaration lets the compiler check
// each argument against fmt.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string hex_id(const uint8_t *id) {
  std::string out;
  for (size_t i = 0; i < id_size; i++) out += format("%02x", id[i]);
  return out;
}

// quick_check answers a single row "ok" for an undamaged database and otherwise one row per
// problem. Just the first row is read, and its text becomes the fault.
std::string sqlite_check(Db &db) {
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(db.conn, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK) return "cannot be checked";
  std::string fault;
  if (sqlite3_step(s) == SQLITE_ROW) {
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
    if (!text || std::strcmp(text, "ok") != 0) fault = std::string("damaged: ") + (text ? text : "");
  }
  sqlite3_finalize(s);
  return fault;
}

// Every stored key column against the key encoded again from its record,
// and the records against file_state.
std::string records_check(Db &db) {
  const FileSpec &spec = db.spec;
  // With two keys this reads "SELECT pos, data, k0, k1 FROM records ORDER BY pos", so key k is
  // result column k + 2. The order makes last the highest position once the loop has run through.
  std::string sql = "SELECT pos, data";
  for (size_t k = 0; k < spec.keys.size(); k++) sql += ", k" + std::to_string(k);
  sql += " FROM records ORDER BY pos";
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(db.conn, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return "has no records table";
  std::string fault;
  uint32_t count = 0;
  int64_t last = 0;
  uint8_t enc[enc_max];
  while (fault.empty() && sqlite3_step(s) == SQLITE_ROW) {
    int64_t pos = sqlite3_column_int64(s, 0);
    const uint8_t *rec = static_cast<const uint8_t *>(sqlite3_column_blob(s, 1));
    count++;
    last = pos;
    if (!rec || sqlite3_column_bytes(s, 1) != spec.record_length) {
      fault = format("the record at position %" PRId64 " has the wrong length", pos);
      break;
    }
    for (size_t k = 0; k < spec.keys.size(); k++) {
      const Index &ix = spec.keys[k];
      encode_record_key(spec, ix, rec, enc);
      // An index that allows duplicates stores the record's position behind the key bytes, so
      // equal keys still give different column values. The comparison below covers that suffix
      // too.
      if (ix.dups) put_be32(enc + ix.length, uint32_t(pos));
      const void *stored = sqlite3_column_blob(s, int(k) + 2);
      if (sqlite3_column_bytes(s, int(k) + 2) != int(ix.column_length()) || !stored ||
          std::memcmp(stored, enc, ix.column_length()) != 0) {
        fault = format("key %zu of the record at position %" PRId64 " does not match the record", k, pos);
        break;
      }
    }
  }
  sqlite3_finalize(s);
  if (!fault.empty()) return fault;
  if (int st = load_state(db)) return format("its state cannot be read (status %d)", st);
  if (db.record_count != count) return format("holds %" PRIu32 " records, its count says %" PRIu32, count, db.record_count);
  // A last position above the highest record passes, one below it does not: with the highest
  // record at 8, a stored last position of 10 is accepted and 7 is a fault.
  if (last > int64_t(db.last_position))
    return format("position %" PRId64 " is beyond the last position %" PRIu32, last, db.last_position);
  return "";
}

std::string pending_check(Db &db) {
  Marker m;
  MarkerState ms = marker_read(db, m);
  if (ms == marker_torn_held) return "a commit is being marked on it";
  if (ms != marker_valid) return "";
  bool applied = false;
  if (is_applied(db, m.id, applied) != recman_ok || applied) return "";
  int fd = -1;
  // Taking the log only tells whether it still exists, so it is released at once. A log that is
  // gone leaves nothing to finish; one that is held or free means the commit is still pending on
  // this file.
  LogState ls = log_take(m.log, fd);
  log_release(fd);
  if (ls == log_gone) return "";
  return "commit " + hex_id(m.id) + " is pending (" + m.log + ")";
}

}  // namespace

int recman_check(const char *name, std::string &fault) {
  fault.clear();
  uint8_t pb[recman_pos_block_size] = {};
  char key[recman_key_max] = {};
  // The name must leave room for its NUL, since open refuses a key buffer without one.
  if (std::strlen(name) >= sizeof key) return recman_bad_file_name;
  std::strcpy(key, name);
  uint16_t len = 0;
  if (int st = recman_call(recman_open, pb, nullptr, &len, key, recman_mode_read_only)) return st;
  Handle *h = handle_of(pb);
  Db &db = *h->db;
  int st = ensure_read(db);
  if (st == recman_ok) {
    fault = sqlite_check(db);
    if (fault.empty()) fault = records_check(db);
    if (fault.empty()) fault = pending_check(db);
  }
  // This has to come before the close, which may destroy db along with its last handle; h and db
  // must not be used afterwards.
  end_read(db);
  recman_call(recman_close, pb, nullptr, &len, key, 0);
  return st;
}

}  // namespace kor
