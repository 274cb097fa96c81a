// A randomized differential test of the record manager against a plain
// in-memory model: inserts, updates, deletes, keyed reads, Get Next and
// Previous, steps, positions and transactions through two position
// blocks on one file with three indexes (duplicates, a descending
// segment, floats with -0).  KOR_RECMAN_OPS and KOR_RECMAN_SEED change the
// length and the seed of the run (for example KOR_RECMAN_OPS=2000000 by hand).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

// The key fields take the first 18 bytes (4 + 2 + 2 + 8 + 2). The other 6 are random filler from
// random_record, so whole-record comparisons also cover bytes outside the keys.
const uint16_t reclen = 24;

// Operations of a run: fewer under the sanitizers, which slow the model.
#if defined(__SANITIZE_ADDRESS__)
const size_t default_ops = 40000;
#else
const size_t default_ops = 100000;
#endif

// key 0: id, signed 4 bytes at 1, unique
// key 1: code, 2-byte string at 5, then a descending unsigned 2 bytes at 7; duplicates
// key 2: amount, 8-byte float at 9, then a descending signed 2 bytes at 17; duplicates
const std::vector<std::vector<Seg>> key_segments = {
    {{1, 4, recman_seg_modifiable, recman_type_integer}},
    {{5, 2, recman_seg_duplicates | recman_seg_modifiable, recman_type_string},
     {7, 2, recman_seg_duplicates | recman_seg_modifiable | recman_seg_descending, recman_type_unsigned}},
    {{9, 8, recman_seg_duplicates | recman_seg_modifiable, recman_type_float},
     {17, 2, recman_seg_duplicates | recman_seg_modifiable | recman_seg_descending, recman_type_integer}},
};
const int nkeys = 3;
// The path number one past the last index stands for physical order. It selects no entry of
// key_segments, so code that takes a path must test for it before calling key_of or compare_keys.
const int physical = nkeys;

// ---- The model's idea of key order: values decoded and compared as what
// they are, not as bytes.

int64_t signed_of(const uint8_t *p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++) v |= uint64_t(p[i]) << (8 * i);
  // Extends the sign of a value shorter than 8 bytes. The bytes FE FF give v = 0xFFFE; bit 15 is
  // set, so the upper 48 bits are filled and the result is -2. The test n < 8 comes first because
  // a shift by 64 would be undefined.
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
  return int64_t(v);
}
uint64_t unsigned_of(const uint8_t *p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++) v |= uint64_t(p[i]) << (8 * i);
  return v;
}
double float_of(const uint8_t *p, size_t n) {
  if (n == 4) {
    float f;
    // Copied rather than cast, because a key value inside a record need not be aligned for a
    // float.
    std::memcpy(&f, p, 4);
    return f;
  }
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
// Built on < alone, so -0.0 and 0.0 come out equal although their bytes differ. On key 2 they are
// therefore duplicates, and the next segment or the position decides.
template <class T> int three_way(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }

// Compares two key values of index k (segments one after another).
int compare_keys(int k, const uint8_t *a, const uint8_t *b) {
  // a and b hold the segments packed together as key_of makes them, so the pointers advance by
  // s.len and s.pos plays no part here.
  for (const Seg &s : key_segments[size_t(k)]) {
    int c = 0;
    switch (s.type) {
      case recman_type_string: c = std::memcmp(a, b, s.len); c = c < 0 ? -1 : c > 0; break;
      case recman_type_unsigned: c = three_way(unsigned_of(a, s.len), unsigned_of(b, s.len)); break;
      case recman_type_integer: c = three_way(signed_of(a, s.len), signed_of(b, s.len)); break;
      case recman_type_float: c = three_way(float_of(a, s.len), float_of(b, s.len)); break;
    }
    // A descending segment turns its own result round and leaves the others alone. On key 1, AA
    // with 500 against AA with 2 ties on the string, then gives 1, turned to -1, so 500 comes
    // first.
    if (s.flags & recman_seg_descending) c = -c;
    if (c) return c;
    a += s.len;
    b += s.len;
  }
  return 0;
}

std::string key_of(int k, const std::string &r) {
  std::string out;
  // Segment positions count from 1, hence the - 1. For key 1 this takes 2 bytes at offset 4 and 2
  // at offset 6, a value of 4 bytes.
  for (const Seg &s : key_segments[size_t(k)]) out += r.substr(s.pos - 1u, s.len);
  return out;
}

bool dups(int k) { return k != 0; }

// Borrows the key bytes: the string they come from must outlive the entry. On the physical path
// key is null and pos alone gives the order.
struct Entry {
  const uint8_t *key;  // the key value on the path
  uint32_t pos;
};

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Order of (key, position) on index k; positions only among duplicates.
int compare_entries(int k, const Entry &a, const Entry &b) {
  int c = compare_keys(k, a.key, b.key);
  // Equal keys on a duplicates index follow in order of position, so each entry has a definite
  // place and Get Next can walk through a run of duplicates without repeating or skipping one.
  if (c || !dups(k)) return c;
  return three_way(a.pos, b.pos);
}

// A record of the model with its key values.
struct Record {
  std::string data;
  // Cut out once when the record is stored, since every search of the model compares the keys of
  // all records.
  std::string keys[3];
  Record() = default;
  explicit Record(const std::string &r) : data(r) {
    for (int k = 0; k < 3; k++) keys[k] = key_of(k, r);
  }
};

// What a position block should remember. The path is -1 until a read, insert or similar sets it.
// After a delete, gone bars update, delete and Get Position, but path, pos and rec stay so that
// Get Next and Get Previous can go on from the old place.
struct ModelCursor {
  int path = -1;
  bool gone = false;
  uint32_t pos = 0;
  std::string rec;  // the current record as it was when it became current
};

// The expected state of the file: records by position, the last position given out, and one cursor
// for each of the two handles. A delete does not lower last_pos, so its position is not given out
// again unless an abort restores the older number.
struct Model {
  std::map<uint32_t, Record> recs;
  uint32_t last_pos = 0;
  ModelCursor cur[2];

  // An update passes its own position as except, so that a record may keep its id. An insert
  // passes 0, which excludes nothing because positions start at 1.
  bool unique_clash(const std::string &r, uint32_t except) const {
    std::string key = key_of(0, r);
    for (auto &[p, x] : recs)
      if (p != except && compare_keys(0, bytes(x.keys[0]), bytes(key)) == 0) return true;
    return false;
  }

  // The first (or last) record on path k whose entry e satisfies pick(e).
  template <class Pick> std::optional<uint32_t> best(int k, bool lowest, Pick pick) const {
    // A plain scan of all records, deliberately without any index: the answer depends on
    // compare_entries and the caller's condition alone. On the physical path pick must not touch
    // e.key, which is null there.
    std::optional<Entry> found;
    for (auto &[p, x] : recs) {
      Entry e{k == physical ? nullptr : bytes(x.keys[k]), p};
      if (!pick(e)) continue;
      if (!found) {
        found = e;
        continue;
      }
      int c = k == physical ? three_way(e.pos, found->pos) : compare_entries(k, e, *found);
      if (lowest ? c < 0 : c > 0) found = e;
    }
    if (!found) return std::nullopt;
    return found->pos;
  }
};

struct Outcome {
  int status = 0;
  std::string data;
  std::string key;
  // Used by the check at the end of one_step. Data and key must agree too, so both sides leave
  // them empty when an operation fails.
  bool operator==(const Outcome &o) const { return status == o.status && data == o.data && key == o.key; }
};

std::string hex(const std::string &s) {
  static const char d[] = "0123456789abcdef";
  std::string o;
  for (unsigned char c : s) o += std::string{d[c >> 4], d[c & 15]};
  return o;
}

void PrintTo(const Outcome &o, std::ostream *os) {
  *os << "status " << o.status << " data " << hex(o.data) << " key " << hex(o.key);
}

class Differential : public ::testing::Test {
 protected:
  void TearDown() override { recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0); }

  std::mt19937_64 rng;
  Model m;
  File h[2];
  bool in_txn = false;
  // The whole model as it was at Begin, from which an abort takes back the records and the last
  // position.
  std::optional<Model> saved;
  std::map<uint32_t, int> txn_locked;  // records written in the transaction, by handle

  bool locked_for(int hi, uint32_t pos) const {
    // A record written by one handle in the open transaction is closed to the other handle,
    // although both belong to the same process; the writing handle may go on changing it.
    auto it = txn_locked.find(pos);
    return it != txn_locked.end() && it->second != hi;
  }
  void written(int hi, uint32_t pos) {
    // emplace keeps an existing entry, so a record written several times stays with the handle
    // that wrote it first.
    if (in_txn) txn_locked.emplace(pos, hi);
  }

  // All random choices come from this one generator, so a seed fixes the run. An added or removed
  // call changes every operation after it.
  size_t pick(size_t n) { return size_t(rng() % n); }

  std::string random_record() {
    static const char *codes[] = {"AA", "AB", "B ", "ZZ"};
    static const uint16_t small[] = {0, 1, 2, 500, 65535};
    static const double amounts[] = {-1.5, -0.0, 0.0, 2.0, 1e10, -3.25};
    static const int16_t tiny[] = {-32768, -2, -1, 0, 1, 32767};
    // Ids run from -300 to 300. With 601 possible values inserts often meet a duplicate id, and
    // the model never holds more than 601 records, which keeps its scans affordable. The other
    // fields come from short lists so that duplicates are common.
    std::string r = le(uint64_t(int64_t(pick(601)) - 300), 4) + codes[pick(4)] + le(small[pick(5)], 2) +
                    le_f64(amounts[pick(6)]) + le(uint64_t(int64_t(tiny[pick(6)])), 2);
    while (r.size() < reclen) r += char(pick(256));
    return r;
  }

  // A key value to look for: one of a record's, or a made-up one.
  std::string random_key(int k) {
    // About half the keys are taken from a stored record, so that exact matches happen often; the
    // rest mostly test the gaps between records.
    if (!m.recs.empty() && pick(2)) {
      auto it = m.recs.begin();
      std::advance(it, long(pick(m.recs.size())));
      return it->second.keys[k];
    }
    return key_of(k, random_record());
  }

  // The model's answer for a read that lands on pos (or nothing).
  Outcome land(int hi, int k, std::optional<uint32_t> pos, int missing) {
    Outcome o;
    // A read that finds nothing leaves the cursor where it was, so a later Get Next goes on from
    // the last successful read.
    if (!pos) {
      o.status = missing;
      return o;
    }
    const std::string &r = m.recs.at(*pos).data;
    // The cursor keeps its own copy of the record. Later updates compare it with the stored one to
    // detect a change made through the other handle.
    m.cur[hi] = {k, false, *pos, r};
    o.data = r;
    if (k != physical) o.key = key_of(k, r);
    return o;
  }

  Outcome model_get(int hi, uint16_t op, int k, const std::string &v) {
    auto cmp = [&](const Entry &e) { return compare_keys(k, e.key, bytes(v)); };
    switch (op) {
      // A miss here expects status 4; the other reads of this switch expect 9.
      case recman_get_equal: return land(hi, k, m.best(k, true, [&](const Entry &e) { return cmp(e) == 0; }), 4);
      case recman_get_greater: return land(hi, k, m.best(k, true, [&](const Entry &e) { return cmp(e) > 0; }), 9);
      case recman_get_greater_or_equal:
        return land(hi, k, m.best(k, true, [&](const Entry &e) { return cmp(e) >= 0; }), 9);
      case recman_get_less: return land(hi, k, m.best(k, false, [&](const Entry &e) { return cmp(e) < 0; }), 9);
      case recman_get_less_or_equal:
        return land(hi, k, m.best(k, false, [&](const Entry &e) { return cmp(e) <= 0; }), 9);
      case recman_get_first: return land(hi, k, m.best(k, true, [](const Entry &) { return true; }), 9);
      case recman_get_last: return land(hi, k, m.best(k, false, [](const Entry &) { return true; }), 9);
    }
    // Get Next / Get Previous, and the steps on the physical path.
    ModelCursor &c = m.cur[hi];
    Outcome o;
    // The order of these two checks matters: without a position the status is invalid positioning,
    // whatever key is asked for. A deleted current record is no error here.
    if (c.path < 0) return {recman_invalid_positioning, "", ""};
    if (c.path != k) return {recman_different_key_number, "", ""};
    bool forward = op == recman_get_next || op == recman_step_next;
    // Taken from the cursor's copy, not from m.recs: the record may since have been deleted or
    // given another key, and the walk goes on from where it was read. The string must stay alive
    // while here points into it.
    std::string here_key = k == physical ? std::string() : key_of(k, c.rec);
    Entry here{bytes(here_key), c.pos};
    auto rel = [&](const Entry &e) { return k == physical ? three_way(e.pos, here.pos) : compare_entries(k, e, here); };
    // The next entry is the lowest one strictly above here. If positions 3, 7 and 9 share a key
    // and the cursor is on 7, that is 9, then the first entry of the next key.
    if (forward) return land(hi, k, m.best(k, true, [&](const Entry &e) { return rel(e) > 0; }), 9);
    return land(hi, k, m.best(k, false, [&](const Entry &e) { return rel(e) < 0; }), 9);
  }

  // Step First, Last, Next and Previous: physical order, from any path.
  Outcome model_physical(int hi, uint16_t op) {
    auto any = [](const Entry &) { return true; };
    if (op == recman_step_first) return land(hi, physical, m.best(physical, true, any), 9);
    if (op == recman_step_last) return land(hi, physical, m.best(physical, false, any), 9);
    ModelCursor &c = m.cur[hi];
    if (c.path < 0) return {recman_invalid_positioning, "", ""};
    // model_get refuses a path other than the cursor's, so the path is switched to physical for
    // the call. If the step finds nothing the old cursor returns, and a walk along a key can
    // continue.
    ModelCursor before = c;
    c.path = physical;
    Outcome o = model_get(hi, op, physical, std::string());
    if (o.status) c = before;
    return o;
  }

  Outcome real_read(int hi, uint16_t op, int k, const std::string &v) {
    // An empty v means the operation takes no key value, so the handle's key buffer is left as it
    // is.
    if (!v.empty()) h[hi].set_key(v);
    Outcome o;
    o.status = h[hi].call(op, std::string(), int16_t(k == physical ? 0 : k), reclen);
    if (o.status == 0) {
      o.data = h[hi].data;
      if (k != physical) o.key = h[hi].key_bytes(v.empty() ? key_of(k, o.data).size() : v.size());
    }
    return o;
  }

  void one_step(size_t n) {
    int hi = int(pick(2));
    File &f = h[hi];
    ModelCursor &c = m.cur[hi];
    // Out of 100: 20 inserts, 10 updates, 8 deletes, 25 keyed reads, 27 Get Next or Previous, 4
    // physical steps, 3 positions, 2 transaction calls and 1 other. Each branch fills got from the
    // record manager and want from the model.
    size_t what = pick(100);
    Outcome want, got;
    std::string label;
    if (what < 20) {  // Insert on a key path, or -1
      int k = int(pick(4)) - 1;
      std::string r = random_record();
      label = "insert k" + std::to_string(k) + " " + hex(r);
      got.status = f.insert(r, int16_t(k));
      if (m.unique_clash(r, 0)) {
        want.status = recman_duplicate_key;
      } else {
        // A position is used up by a successful insert alone; a refused duplicate leaves last_pos
        // unchanged.
        uint32_t pos = ++m.last_pos;
        m.recs[pos] = Record(r);
        written(hi, pos);
        // With key number -1 the insert leaves the cursor on its former record and no key value is
        // compared.
        if (k >= 0) {
          c = {k, false, pos, r};
          want.key = key_of(k, r);
          got.key = f.key_bytes(want.key.size());
        }
      }
    } else if (what < 30) {  // Update
      int k = int(pick(4)) - 1;
      std::string r = random_record();
      label = "update k" + std::to_string(k) + " " + hex(r);
      got.status = f.update(r, int16_t(k));
      // The order of these checks decides which status is expected when several apply. A record
      // deleted by the other handle in the open transaction is still in txn_locked, so it counts
      // as locked; after the transaction ends it gives invalid positioning.
      if (c.path < 0 || c.gone) {
        want.status = recman_invalid_positioning;
      } else if (locked_for(hi, c.pos)) {
        want.status = recman_record_locked;
      } else if (!m.recs.count(c.pos)) {
        want.status = recman_invalid_positioning;
      } else if (m.recs.at(c.pos).data != c.rec) {
        want.status = recman_conflict;  // the other position block changed it
      } else if (m.unique_clash(r, c.pos)) {
        want.status = recman_duplicate_key;
      } else {
        m.recs[c.pos] = Record(r);
        written(hi, c.pos);
        // Key number -1 keeps the current path, another number moves the cursor to that path. The
        // copy is renewed either way, so that a second update through this handle is no conflict.
        c = {k == -1 ? c.path : k, false, c.pos, r};
        if (c.path != physical) {
          want.key = key_of(c.path, r);
          got.key = f.key_bytes(want.key.size());
        }
      }
    } else if (what < 38) {  // Delete
      label = "delete";
      got.status = f.remove();
      if (c.path < 0 || c.gone) {
        want.status = recman_invalid_positioning;
      } else if (locked_for(hi, c.pos)) {
        want.status = recman_record_locked;
      } else if (!m.recs.count(c.pos)) {
        want.status = recman_invalid_positioning;
      } else if (m.recs.at(c.pos).data != c.rec) {
        want.status = recman_conflict;
      } else {
        m.recs.erase(c.pos);
        // The position stays locked after the record is gone, so the other handle is refused with
        // the locked status until the transaction ends.
        written(hi, c.pos);
        c.gone = true;
      }
    } else if (what < 63) {  // keyed reads
      static const uint16_t ops[] = {recman_get_equal, recman_get_greater, recman_get_greater_or_equal,
                                     recman_get_less, recman_get_less_or_equal, recman_get_first, recman_get_last};
      uint16_t op = ops[pick(7)];
      int k = int(pick(nkeys));
      std::string v = op == recman_get_first || op == recman_get_last ? std::string() : random_key(k);
      label = "get op" + std::to_string(op) + " k" + std::to_string(k) + " " + hex(v);
      got = real_read(hi, op, k, v);
      want = model_get(hi, op, k, v);
    } else if (what < 90) {  // Get Next / Get Previous, mostly on the current path
      uint16_t op = pick(3) ? recman_get_next : recman_get_previous;
      // Nine times in ten the current key path is kept, so that walks get some length. Otherwise
      // the key is random, which also tries the status for a different key number.
      int k = c.path >= 0 && c.path < nkeys && pick(10) ? c.path : int(pick(nkeys));
      label = "step op" + std::to_string(op) + " k" + std::to_string(k);
      got = real_read(hi, op, k, std::string());
      want = model_get(hi, op, k, std::string());
    } else if (what < 94) {  // physical order
      static const uint16_t ops[] = {recman_step_first, recman_step_last, recman_step_next, recman_step_previous};
      uint16_t op = ops[pick(4)];
      label = "physical op" + std::to_string(op);
      got = real_read(hi, op, physical, std::string());
      want = model_physical(hi, op);
    } else if (what < 97) {  // Get Position, then Get Direct on some path
      label = "position/direct";
      uint32_t pos = 0;
      got.status = f.position(pos);
      if (c.path < 0 || c.gone) {
        want.status = recman_invalid_positioning;
      } else {
        // Three times in four the current position, otherwise one from 0 to last_pos + 2. That
        // range takes in 0, deleted records and two positions not yet given out, which expect a
        // bad address.
        uint32_t target = pick(4) ? c.pos : uint32_t(pick(m.last_pos + 3));
        int k = int(pick(nkeys));
        got.data = std::to_string(pos);
        want.data = std::to_string(c.pos);
        // Get Direct is tried after the positions agree. If they do not, got and want already
        // differ and the final check reports both numbers.
        if (got.status == 0 && got.data == want.data) {
          label += " " + std::to_string(target) + " k" + std::to_string(k);
          got.status = f.direct(target, int16_t(k));
          if (got.status == 0) {
            got.data = f.data;
            got.key = f.key_bytes(key_of(k, f.data).size());
          } else {
            // data still holds the position as text from the first half; a failed Get Direct is
            // expected to return none.
            got.data.clear();
          }
          if (!m.recs.count(target)) {
            want.status = recman_bad_record_address;
            want.data.clear();
          } else {
            // The target is known to exist, so the status for a missing record is not used. The
            // cursor moves to path k even if it stood on another one.
            want = land(hi, k, target, 0);
          }
        }
      }
    } else if (what < 99) {  // transactions
      size_t t = pick(3);
      label = "txn " + std::to_string(t);
      if (t == 0) {
        got.status = txn(recman_begin_transaction);
        want.status = in_txn ? recman_transaction_active : 0;
        // A second Begin is refused and must not replace the saved model, or an abort would keep
        // the changes made since the first.
        if (!in_txn) saved = m;
        in_txn = true;
      } else {
        got.status = txn(t == 1 ? recman_end_transaction : recman_abort_transaction);
        want.status = in_txn ? 0 : recman_no_transaction;
        if (in_txn && t == 2) {
          // The cursors are not put back. One that updated a record before the abort still holds
          // the new bytes, so its next update or delete expects a conflict with the restored
          // record.
          m.recs = saved->recs;
          m.last_pos = saved->last_pos;
        }
        in_txn = false;
        txn_locked.clear();
      }
    } else {  // Stat, Close and Open again, or an idle moment
      size_t t = pick(3);
      label = "misc " + std::to_string(t);
      if (t == 0) {
        std::string spec;
        got.status = f.stat(spec);
        // The number of records stands at offset 6 of what Stat returns.
        got.data = std::to_string(get_le32(spec, 6));
        want.data = std::to_string(m.recs.size());
      } else if (t == 1 && !in_txn) {
        // Closing is tried outside a transaction; inside one this choice becomes an idle call. The
        // reopened handle has no position, hence the fresh cursor.
        got.status = f.close();
        if (!got.status) got.status = f.open(name);
        c = ModelCursor();
      } else {
        recman_idle();
      }
    }
    ASSERT_EQ(got, want) << "operation " << n << " on handle " << hi << ": " << label;
  }

  kor_test::TempDir dir;
  // Must be declared after dir, since members are initialized in order of declaration.
  std::string name = dir.file("diff.btr");
};

TEST_F(Differential, AgreesWithTheModel) {
  const char *ops_env = std::getenv("KOR_RECMAN_OPS");
  const char *seed_env = std::getenv("KOR_RECMAN_SEED");
  size_t ops = ops_env ? std::strtoull(ops_env, nullptr, 10) : default_ops;
  rng.seed(seed_env ? std::strtoull(seed_env, nullptr, 10) : 20240611);
  ASSERT_EQ(File::create(name, make_spec(reclen, key_segments)), 0);
  ASSERT_EQ(h[0].open(name), 0);
  ASSERT_EQ(h[1].open(name), 0);
  for (size_t n = 0; n < ops; n++) {
    one_step(n);
    // A failed ASSERT leaves one_step alone, not the test. Without this return the run would go on
    // with model and file apart, and later failures would hide the first.
    if (HasFatalFailure()) return;
  }
  // At the end the file holds what the model holds, in every order.
  if (in_txn) {
    ASSERT_EQ(txn(recman_end_transaction), 0);
  }
  for (int k = 0; k <= nkeys; k++) {
    // The walk moves the model's cursor 0, so the model is put back after each path.
    Model copy = m;
    std::vector<std::string> want, got;
    uint16_t first = k == physical ? recman_step_first : recman_get_first;
    uint16_t next = k == physical ? recman_step_next : recman_get_next;
    auto model_read = [&](uint16_t op) { return k == physical ? model_physical(0, op) : model_get(0, op, k, ""); };
    for (Outcome o = model_read(first); o.status == 0; o = model_read(next)) want.push_back(o.data);
    // File and model are each walked until a status other than 0, and the lists compared
    // afterwards, so a missing, extra or misplaced record shows up.
    for (Outcome o = real_read(0, first, k, ""); o.status == 0; o = real_read(0, next, k, "")) got.push_back(o.data);
    EXPECT_EQ(got, want) << "key " << k;
    m = copy;
  }
}

}  // namespace
