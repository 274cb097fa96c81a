// The memory-file driver against a model: one std::multimap per index
// (equal keys in the order they went in), record numbers from a free
// stack, and four handles that each stand on an entry of their index.
// Random inserts, updates, deletes, starts, reads and direct reads; after
// each the status and the record must agree, and so must what every
// handle would read next and previous.  KOR_MEMFILE_OPS sets the number
// of operations (default 100000), KOR_MEMFILE_SEED the seed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/base/values/collate.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/storage.h"
#include "tests/runtime/data/memfile/memfile_fixture.h"

namespace mem_test {
namespace {

using Bytes = std::vector<unsigned char>;

// The field sizes add up to this: 6 + 2 + 2 + 4 + 4 + 82 = 100. SetUp checks that the table comes
// to the same length.
constexpr int reclen = 100;
constexpr int n_handles = 4;
// These are bits tested with masks, and on is the absence of all of them. With before or after the
// handle stands beside its entry, and with no_cur a step either way gives the entry itself.
constexpr uint16_t before = 0x1, after = 0x2, no_cur = 0x4, on = 0;

// Record: code (6 characters), qty (2-byte signed), grp (2 characters),
// val (4-byte signed), serial (4-byte signed), filler.
// Index 1: qty, duplicates.  Index 2: code, unique.  Index 3: grp, then
// val descending, duplicates.
struct Part {
  // A text part has its length as its type, so code has size 6 and type 6. The numeric parts name
  // their storage type instead.
  int offset, size;
  uint16_t type;
  bool descending;
};
// Indexes count from 0 here and key numbers from 1 in the driver, so key_parts[2] describes key 3.
const std::vector<Part> key_parts[3] = {
    {{6, 2, int16_signed, false}},
    {{0, 6, 6, false}},
    {{8, 2, 2, false}, {10, 4, int32_signed, true}},
};

// The driver's comparison, written out: numbers by value, texts in
// collation order, descending parts negated.
int compare(int ix, const Bytes& a, const Bytes& b) {
  // The first part that differs decides. For index 3, two records in group AA with val 5 and 9
  // compare as -1 on val, which is negated to 1, so the 9 comes first.
  for (const Part& p : key_parts[ix]) {
    int c;
    if (tw_numeric(p.type)) {
      double x = 0, y = 0;
      fld_to_dbl(a.data() + p.offset, p.type, &x);
      fld_to_dbl(b.data() + p.offset, p.type, &y);
      c = val_cmp(&x, &y, p.type, p.type);
    } else {
      c = coll_cmp(a.data() + p.offset, size_t(p.size), b.data() + p.offset, size_t(p.size));
      // Bringing the result down to -1, 0 or 1 means the negation for a descending part can't
      // overflow.
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (c) return p.descending ? -c : c;
  }
  return 0;
}

// The three maps share one type, so each carries its index number in its comparison.
struct Less {
  int ix;
  bool operator()(const Bytes& a, const Bytes& b) const { return compare(ix, a, b) < 0; }
};
using Index = std::multimap<Bytes, int32_t, Less>;
using It = Index::iterator;

// The iterator has a meaning only while placed is true. The record number is kept apart from it:
// when an entry is erased the iterator moves to a neighbour, but recno still names the old record,
// which lets a later read of the current record look for it.
struct MHandle {
  int ix = 0;
  bool placed = false;  // has a place in its index
  It it;
  uint16_t state = before;
  int32_t recno = 0;
};

// What a call gave: its status and, after a read, the record number.
struct Outcome {
  // The number stays 0 for calls other than reads and inserts, on both sides of the comparison,
  // because equality covers both fields.
  int status = 0;
  int32_t recno = 0;
  bool operator==(const Outcome&) const = default;
};

// The records are held by number and each index maps a copy of a record to that number. A record
// number counts as in use while its live flag is set; a freed one waits on free_stack, and the
// last one freed is taken first.
class Model {
 public:
  Model() : idx{Index(Less{0}), Index(Less{1}), Index(Less{2})} {}

  Index idx[3];
  std::vector<Bytes> records{Bytes()};  // by number; [0] unused
  std::vector<bool> live{false};
  std::vector<int32_t> free_stack;
  MHandle h[n_handles];

  // Records with equal keys are told apart by their number, so the whole run of equals is
  // searched. The end iterator means the record isn't in this index.
  It find(int ix, int32_t n, const Bytes& key) {
    auto [lo, hi] = idx[ix].equal_range(key);
    for (It i = lo; i != hi; ++i)
      if (i->second == n) return i;
    return idx[ix].end();
  }

  // Removes an entry; a handle on it stands before the one that followed.
  void erase(int ix, It e) {
    // Handles must be moved before the entry goes, since erasing from a multimap invalidates just
    // the iterators to that entry. With entries 10, 20 and 30, a handle on 20 comes to stand
    // before 30, one on 30 after 20, and one on a sole entry loses its place.
    for (MHandle& m : h) {
      if (m.ix != ix || !m.placed || m.it != e) continue;
      m.state = before;
      It nx = std::next(e);
      if (nx != idx[ix].end()) {
        m.it = nx;
      } else if (e != idx[ix].begin()) {
        m.it = std::prev(e);
        m.state = after;
      } else {
        m.placed = false;
      }
    }
    idx[ix].erase(e);
  }
  void erase(int ix, int32_t n, const Bytes& key) {
    It e = find(ix, n, key);
    if (e != idx[ix].end()) erase(ix, e);
  }
  // The key is taken from records, so the record has to be stored there first. A multimap puts a
  // new entry after its equals, which gives duplicates their order of arrival.
  It insert(int ix, int32_t n) { return idx[ix].insert({records[size_t(n)], n}); }
  bool unique_clash(int ix, const Bytes& r) const { return ix == 1 && idx[1].count(r) > 0; }

  // Key number 0 keeps the handle's index, and naming the index it already has changes nothing. A
  // different index resets the handle completely: no place, no record number.
  void use_index(MHandle& m, int key_no) {
    int ix = key_no > 0 ? key_no - 1 : m.ix;
    if (ix == m.ix) return;
    m = MHandle{};
    m.ix = ix;
  }

  Outcome on_entry(MHandle& m, It e) {
    m.placed = true;
    m.it = e;
    m.state = on;
    m.recno = e->second;
    return {0, m.recno};
  }

  Outcome insert_record(MHandle& m, const Bytes& r) {
    int32_t n;
    if (!free_stack.empty()) {
      // The driver must hand out the same numbers, so the order in which freed ones come back is
      // part of what the test compares.
      n = free_stack.back();
      free_stack.pop_back();
    } else {
      n = int32_t(records.size());
      records.emplace_back();
      live.push_back(false);
    }
    records[size_t(n)] = r;
    It where[3];
    for (int ix = 0; ix < 3; ix++) {
      if (unique_clash(ix, r)) {
        // A clash comes at the unique index, after the entry in index 1 has gone in. That entry is
        // taken out again and the number goes to the free stack, even if it was newly made, so the
        // next insert gets it. The inserting handle hasn't moved.
        for (int j = 0; j < ix; j++) erase(j, where[j]);
        free_stack.push_back(n);
        return {100, 0};
      }
      where[ix] = insert(ix, n);
    }
    live[size_t(n)] = true;
    // After an insert the handle stands on the new record in its own index, so an update or delete
    // may follow directly.
    on_entry(m, where[m.ix]);
    return {0, n};
  }

  Outcome update_record(MHandle& m, const Bytes& fresh) {
    if (m.state != on || !m.recno) return {112, 0};
    int32_t n = m.recno;
    // A copy is needed: the slot is overwritten below, and both removing the old entries and
    // undoing the update depend on the old keys.
    Bytes old = records[size_t(n)];
    std::vector<int> changed;
    // An index whose key is unchanged keeps its entry, with its place among duplicates and the
    // handles on it. The bytes stored in that entry may then be older than the record, but they
    // agree in the parts that order it.
    for (int ix = 0; ix < 3; ix++)
      if (compare(ix, old, fresh) != 0) changed.push_back(ix);
    // This moves the updating handle too when its own index is among the changed ones. It then
    // stands beside the old place, so a second update gives 112 until a read puts it on a record
    // again.
    for (int ix : changed) erase(ix, n, old);
    records[size_t(n)] = fresh;
    for (size_t i = 0; i < changed.size(); i++) {
      if (!unique_clash(changed[i], fresh)) {
        insert(changed[i], n);
        continue;
      }
      // To undo, the new entries made so far are removed by the fresh key, the old record is put
      // back, and the old entries are inserted from it. This order matters because insert reads
      // the record from its slot. The restored entries go behind their equals.
      for (size_t j = 0; j < i; j++) erase(changed[j], n, fresh);
      records[size_t(n)] = old;
      for (int ix : changed) insert(ix, n);
      return {100, 0};
    }
    return {0, 0};
  }

  Outcome delete_record(MHandle& m) {
    if (m.state != on || !m.recno) return {112, 0};
    int32_t n = m.recno;
    m.state = before;
    // The deleting handle is moved by erase like any other, to the neighbour it will read next.
    // Other handles keep the number, but with live cleared a read of their current record gives
    // 112.
    for (int ix = 0; ix < 3; ix++) erase(ix, n, records[size_t(n)]);
    m.recno = 0;
    live[size_t(n)] = false;
    free_stack.push_back(n);
    return {0, 0};
  }

  // Where a read in a direction goes; nullopt at an end.
  std::optional<It> step(const MHandle& m, bool forward) {
    // With keys 10, 20 and 30 and a handle before 20, forward gives 20 and backward 10; with the
    // handle on 20 they give 30 and 10. A handle without a place counts as standing before the
    // first entry. Nothing is moved here.
    Index& x = idx[m.ix];
    It at = m.placed ? m.it : x.begin();
    uint16_t state = m.placed ? m.state : before;
    if (forward) {
      It c = (state & (before | no_cur)) ? at : std::next(at);
      if (c == x.end()) return std::nullopt;
      return c;
    }
    if (state & (after | no_cur)) return at;
    if (at == x.begin()) return std::nullopt;
    return std::prev(at);
  }

  // Looks ahead without changing the handle, so it can be asked for all four handles after each
  // operation.
  int would_read(int hn, bool forward) {
    MHandle& m = h[hn];
    if (idx[m.ix].empty()) return -110;
    std::optional<It> c = step(m, forward);
    return c ? (*c)->second : -110;
  }

  Outcome start(MHandle& m, uint32_t flags, const Bytes& key, int key_no) {
    use_index(m, key_no);
    Index& x = idx[m.ix];
    if (x.empty()) return {110, 0};
    // The record number is filled in, yet the state is never on, so an update or delete right
    // after a start is refused with 112.
    auto put = [&](It e, uint16_t state) {
      m.placed = true;
      m.it = e;
      m.state = state;
      m.recno = e->second;
    };
    if (flags & mode_first) {
      put(x.begin(), before);
      return {};
    }
    if (flags & mode_last) {
      put(std::prev(x.end()), after);
      return {};
    }
    // An upward start stands after the last entry equal to the key, the others before the first
    // one. With keys 10, 20 and 30, mode_after on 20 finds 30, steps back to 20 and stands after
    // it, while on 25 it stands before 30.
    bool upward = flags & (mode_after | mode_prev);
    It e = upward ? x.upper_bound(key) : x.lower_bound(key);
    bool equal;
    if (upward) {
      equal = e != x.begin() && compare(m.ix, std::prev(e)->first, key) == 0;
      if (equal) --e;
    } else {
      equal = e != x.end() && compare(m.ix, e->first, key) == 0;
    }
    if (e == x.end()) put(std::prev(e), after);
    else put(e, upward && equal ? after : before);
    // The handle has already been moved when 111 is returned: a failed exact start on 25 still
    // leaves it between 20 and 30.
    if ((flags & mode_current) && !equal) return {111, 0};
    return {};
  }

  Outcome read(MHandle& m, uint32_t flags, const Bytes& key, int key_no) {
    use_index(m, key_no);
    Index& x = idx[m.ix];
    if (x.empty()) return {110, 0};
    if (flags & (mode_next | mode_prev)) {
      if (!m.placed) {
        m.placed = true;
        m.it = x.begin();
        m.state = before;
      }
      bool forward = flags & mode_next;
      std::optional<It> c = step(m, forward);
      if (c) return on_entry(m, *c);
      // Running off an end leaves the handle just outside the last or first entry, so turning
      // round gives that entry: after 110 at the end, a read backwards returns the last record.
      m.it = forward ? std::prev(x.end()) : x.begin();
      m.state = forward ? after : before;
      m.recno = m.it->second;
      return {110, 0};
    }
    if (flags & mode_current) {
      if (!m.placed) {
        m.placed = true;
        m.it = x.begin();
        m.state = before;
      }
      if (m.state == on && m.recno) return on_entry(m, m.it);
      // The handle isn't on its entry, perhaps because an update moved the key, so the record is
      // looked up by its number. A number no longer live gives 112.
      It e = m.recno && live[size_t(m.recno)] ? find(m.ix, m.recno, records[size_t(m.recno)]) : x.end();
      if (e == x.end()) {
        m.state = before;
        return {112, 0};
      }
      return on_entry(m, e);
    }
    if (flags & mode_first) return on_entry(m, x.begin());
    if (flags & mode_last) return on_entry(m, std::prev(x.end()));
    // A read by key is an exact start followed by a step onto the entry, so among duplicates it
    // gets the first. If the key is missing, the handle stays where the start put it. The index
    // was chosen above, hence key number 0.
    Outcome s = start(m, mode_current, key, 0);
    if (s.status) return s;
    return on_entry(m, m.it);
  }

  Outcome direct(MHandle& m, int32_t n, int key_no) {
    use_index(m, key_no);
    It e = n >= 1 && size_t(n) < records.size() && live[size_t(n)]
               ? find(m.ix, n, records[size_t(n)])
               : idx[m.ix].end();
    if (e == idx[m.ix].end()) {
      // The old place is kept and marked no_cur, so a read in either direction then gives the
      // entry the handle was standing at.
      m.state = no_cur;
      return {111, 0};
    }
    m.placed = true;
    m.it = e;
    m.state = on;
    m.recno = n;
    return {};
  }
};

class MemfileDifferential : public MemTest {
 protected:
  void SetUp() override {
    MemTest::SetUp();
    const struct {
      const char *name;
      int size;
      uint16_t type;
    } fields[] = {{"code", 6, 6},     {"qty", 2, int16_signed},    {"grp", 2, 2},
                  {"val", 4, int32_signed}, {"serial", 4, int32_signed}, {"filler", 82, 82}};
    std::vector<uint32_t> f;
    for (const auto& d : fields) f.push_back(t.field(d.name, d.type));
    uint32_t k1 = t.b.add_key(t.object, 1, 0);
    t.b.add_key_field(k1, f[1]);
    uint32_t k2 = t.b.add_key(t.object, 2, 1);
    t.b.add_key_field(k2, f[0]);
    uint32_t k3 = t.b.add_key(t.object, 3, 0);
    t.b.add_key_field(k3, f[2]);
    t.b.add_key_field(k3, f[3], true);
    t.publish();
    ASSERT_EQ(t.length, reclen);
    // The first open creates the file and the other three join it, so changes made through one
    // handle must show in the rest.
    for (int i = 0; i < n_handles; i++) {
      handles[i] = open(t, "diff", i == 0 ? open_create : 0);
      ASSERT_GE(handles[i], 0);
    }
  }

  Bytes random_record() {
    Record r(reclen);
    // A braced list is evaluated from left to right, so the same seed gives the same code. With 26
    // x 26 x 26 x 10 values chance clashes are scarce, whereas qty has just 61 values and grp
    // four, which makes long runs of duplicates.
    std::string code = {char('A' + rng() % 26), char('A' + rng() % 26), char('A' + rng() % 26),
                        char('0' + rng() % 10)};
    r.text(0, code, 6);
    r.put(6, int64_t(rng() % 61) - 30, 2);
    static const char *groups[] = {"AA", "AB", "B ", "ZZ"};
    r.text(8, groups[rng() % 4], 2);
    r.put(10, int64_t(rng() % 2001) - 1000, 4);
    r.put(14, ++serial, 4);
    r.text(18, "payload " + std::to_string(serial), 82);
    return r.bytes;
  }

  // A key: a random record, or the key fields of a record that is there.
  Bytes random_key() {
    Bytes k = random_record();
    if (rng() % 2 && !model.idx[0].empty()) {
      auto e = model.idx[0].begin();
      // Advancing a multimap iterator takes linear time, so the choice is limited to the first 50
      // entries.
      std::advance(e, long(rng() % std::min<size_t>(model.idx[0].size(), 50)));
      k = e->first;
    }
    return k;
  }

  // The record the handle is on changed in some of its fields.
  Bytes changed_record(int32_t n) {
    Bytes r = n > 0 && size_t(n) < model.records.size() ? model.records[size_t(n)] : random_record();
    Bytes fresh = random_record();
    // 0 changes nothing but the payload, so no index is touched. 3 takes grp and val together,
    // bytes 8 to 13, and 4 takes all the key fields. The serial number at 14 is kept.
    int what = int(rng() % 5);
    auto take = [&](int at, int size) { std::memcpy(r.data() + at, fresh.data() + at, size_t(size)); };
    take(18, 82);  // the payload always
    if (what == 1) take(6, 2);
    if (what == 2) take(0, 6);
    if (what == 3) take(8, 6);
    if (what == 4) take(0, 14);
    return r;
  }

  Outcome driver(int op, uint32_t flags, int hn, Bytes& buf, int key_no) {
    int rc = memfile_call(op, flags, handles[hn], buf.data(), reclen, nullptr, key_no, t.obj(), 0);
    if (rc < 0) return {iserrno, 0};
    int32_t n = 0;
    // The driver leaves the record number in position_buffer. It is passed on for reads and
    // inserts, the calls for which the model reports one.
    std::memcpy(&n, position_buffer, 4);
    return {0, op == op_read || op == op_insert ? n : 0};
  }

  // One random operation (kind: 0..99 to choose it instead).
  void one_operation(long step, int kind = -1) {
    int hn = int(rng() % n_handles);
    MHandle& m = model.h[hn];
    int key_no = rng() % 8 == 0 ? int(rng() % 3) + 1 : 0;
    size_t n_live = model.idx[0].size();
    if (kind < 0) kind = int(rng() % 100);
    // Above the cap, kinds 0 to 49 turn into 45, a delete. With 50 and 51 that makes 52 operations
    // in 100 deletes, so the file shrinks back.
    if (n_live > live_cap) kind = kind < 50 ? 45 : kind;  // more deletes
    Bytes buf(reclen, 0);
    Outcome got, want;
    std::string what;
    if (kind < 30) {
      what = "insert";
      // One insert in ten starts from an existing record. In three of the five kinds of change the
      // code stays the same, so the unique index refuses it with 100.
      buf = rng() % 10 == 0 && n_live ? changed_record(model.idx[0].begin()->second) : random_record();
      Bytes r = buf;
      want = model.insert_record(m, r);
      got = driver(op_insert, 0, hn, buf, 0);
    } else if (kind < 42) {
      what = "update";
      buf = changed_record(m.recno);
      want = model.update_record(m, buf);
      got = driver(op_update, 0, hn, buf, 0);
    } else if (kind < 52) {
      what = "delete";
      want = model.delete_record(m);
      got = driver(op_delete, 0, hn, buf, 0);
    } else if (kind < 95) {
      static const uint32_t start_modes[] = {mode_first, mode_last, mode_after, mode_before,
                                             mode_current, mode_prev, 0};
      static const uint32_t read_modes[] = {mode_next, mode_next, mode_prev, mode_prev,
                                            mode_current, 0, mode_first, mode_last};
      bool starting = kind < 67;
      uint32_t mode = starting ? start_modes[rng() % 7] : read_modes[rng() % 8];
      what = (starting ? "start " : "read ") + std::to_string(mode);
      buf = random_key();
      Bytes key = buf;
      want = starting ? model.start(m, mode, key, key_no) : model.read(m, mode, key, key_no);
      got = driver(starting ? op_start : op_read, mode, hn, buf, key_no);
      // The bytes are compared when both sides succeeded; a difference in status is left to the
      // check below.
      if (!starting && want.status == 0 && got.status == 0) {
        ASSERT_EQ(buf, model.records[size_t(want.recno)]) << "step " << step << " " << what;
      }
    } else {
      what = "position and direct";
      int32_t n = 0;
      if (memfile_call(op_get_position, 0, handles[hn], nullptr, 0, nullptr, 0, t.obj(), 0) == 0) {
        std::memcpy(&n, position_buffer, 4);
        ASSERT_EQ(n, m.recno) << "step " << step;
      } else {
        // The driver may refuse a position only when the model's handle isn't on a record. A
        // random number then takes its place, from 0 to one past the next unused number, so direct
        // reads also meet numbers that don't exist.
        ASSERT_FALSE(m.state == on && m.recno) << "step " << step;
        n = int32_t(rng() % (model.records.size() + 2));
        std::memcpy(position_buffer, &n, 4);
      }
      int other = int(rng() % n_handles);
      want = model.direct(model.h[other], n, key_no);
      got = driver(op_get_direct, 0, other, buf, key_no);
    }
    ASSERT_EQ(got, want) << "step " << step << " " << what << " on handle " << hn;
    statuses[what.substr(0, what.find(' ')) + " " + std::to_string(got.status)]++;
    // All the handles are checked, not just the one used, because a delete or update through one
    // can move the others.
    for (int i = 0; i < n_handles; i++)
      for (bool forward : {true, false})
        ASSERT_EQ(memfile_would_read(handles[i], forward), model.would_read(i, forward))
            << "step " << step << " after " << what << ": handle " << i
            << (forward ? " next" : " previous");
  }

  void check_whole_file(int peak_live);

  static long env_number(const char *name, long fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
  }

  ObjectTable t{'M'};
  int handles[n_handles] = {};
  Model model;
  // The fixture is built anew for each test, so both tests begin with the same seed.
  std::mt19937 rng{uint32_t(env_number("KOR_MEMFILE_SEED", 20261217))};
  int64_t serial = 0;
  size_t live_cap = 1500;
  std::map<std::string, long> statuses;  // "operation status": count
};

TEST_F(MemfileDifferential, AgreesWithTheModel) {
  long ops = env_number("KOR_MEMFILE_OPS", 100000);
  int peak_live = 0;
  for (long step = 0; step < ops; step++) {
    one_operation(step);
    // A failed ASSERT returns from one_operation alone. Without this the run would go on after the
    // two sides had parted.
    if (HasFatalFailure()) return;
    peak_live = std::max(peak_live, int(model.idx[0].size()));
  }
  check_whole_file(peak_live);
  // Every kind of outcome came up.
  for (const char *k : {"insert 0", "insert 100", "update 0", "update 100", "update 112", "delete 0",
                        "delete 112", "start 0", "start 111", "read 0", "read 110", "read 112",
                        "read 111", "position 0", "position 111"})
    EXPECT_GT(statuses[k], 0) << k;
  for (const auto& [k, n] : statuses) std::printf("%s: %ld\n", k.c_str(), n);
}

// Enough records for branches to split: every index three levels deep.
TEST_F(MemfileDifferential, DeepTreesAgreeWithTheModel) {
  live_cap = 12000;
  long step = 0;
  while (model.idx[0].size() < 10000) {
    // Three operations in four are forced inserts and the rest are random, so the file grows
    // towards 10000 while its trees are still being disturbed.
    one_operation(step++, rng() % 4 ? 0 : -1);
    if (HasFatalFailure()) return;
  }
  for (long end = step + env_number("KOR_MEMFILE_OPS", 100000) / 4; step < end; step++) {
    one_operation(step);
    if (HasFatalFailure()) return;
  }
  memfile_info i;
  ASSERT_TRUE(memfile_inspect("diff", i));
  for (int d : i.depth) EXPECT_GE(d, 3);
  check_whole_file(int(model.idx[0].size()));
}

void MemfileDifferential::check_whole_file(int peak_live) {
  memfile_info i;
  ASSERT_TRUE(memfile_inspect("diff", i));
  EXPECT_FALSE(i.overflow_name.empty()) << "the cache spilled";
  EXPECT_LE(i.cache_peak, i.cache_max);
  // With more than twice as many records as cache places, a good part of the reads must have come
  // through the overflow file.
  EXPECT_GT(peak_live, 2 * i.cache_max);
  // Every index holds every record, in the model's order.
  for (int ix = 0; ix < 3; ix++) {
    std::vector<int32_t> order;
    Bytes buf(reclen, 0);
    // The first call chooses the index and its first entry. The later ones name the same index,
    // which keeps the handle's place, until the end of the file stops the loop.
    for (uint32_t mode = mode_first;
         memfile_call(op_read, mode, handles[0], buf.data(), reclen, nullptr, ix + 1, t.obj(), 0) == 0;
         mode = mode_next) {
      int32_t n = 0;
      std::memcpy(&n, position_buffer, 4);
      order.push_back(n);
    }
    std::vector<int32_t> expect;
    for (const auto& e : model.idx[ix]) expect.push_back(e.second);
    EXPECT_EQ(order, expect) << "index " << ix + 1;
  }
}

}  // namespace
}  // namespace mem_test
