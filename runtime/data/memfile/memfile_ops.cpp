// The record operations of memory files: open and create, close and
// remove, starts and reads in the four directions, insert, update and
// delete across every index, positions and direct reads.
#include "runtime/data/memfile/memfile_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/install/tempfile.h"

namespace kor::memfile {

namespace {

// Bytes a caller's buffer gives or takes.
int copy_length(const memfile_def& d, int length) {
  // A positive length is cut to the stored record length; otherwise the declared length is used,
  // with a negative one taken as 0. This bounds the copy on the file's side, while the caller's
  // buffer must really hold that many bytes.
  if (length > 0) return std::min(length, d.record_length);
  return std::min(std::max(d.layout.record_length, 0), d.record_length);
}

void set_position(int32_t n) {
  // Clearing first leaves the bytes after the record number zero, whatever the buffer held before.
  std::memset(position_buffer, 0, position_size);
  std::memcpy(position_buffer, &n, sizeof n);
}

int next_number() {
  int highest = -1;
  for (memfile_handle *h = lists().handles; h; h = h->next) highest = std::max(highest, int(h->number));
  // Normally the next number is one above the highest in use. Only when highest_handle itself is
  // taken are the gaps searched, lowest first: with 0, 1 and highest_handle open, the result is 2.
  if (highest < highest_handle) return highest + 1;
  std::vector<bool> used(highest_handle + 1);
  for (memfile_handle *h = lists().handles; h; h = h->next)
    if (h->number >= 0 && h->number <= highest_handle) used[size_t(h->number)] = true;
  for (int i = 0; i <= highest_handle; i++)
    if (!used[size_t(i)]) return i;
  return -1;
}

memfile_def *find_def(const std::string& name) {
  for (memfile_def *d = lists().defs; d; d = d->next)
    if (d->name == name) return d;
  return nullptr;
}

void unlink_def(memfile_def *d) {
  for (memfile_def **p = &lists().defs; *p; p = &(*p)->next)
    if (*p == d) {
      *p = d->next;
      return;
    }
}

memfile_def *make_def(const std::string& name, Layout&& layout) {
  auto *d = new memfile_def;
  d->name = name;
  d->layout = std::move(layout);
  d->record_length = std::max(d->layout.record_length, record_min);
  // Longer records get fewer cached pages, within limits: 100 bytes give 200 pages, 1000 bytes
  // give 20 raised to 64, and 40 bytes give 500 cut to 400.
  d->cache_max = std::clamp(20000 / d->record_length, 64, 400);
  memfile_def **p = &lists().defs;
  while (*p) p = &(*p)->next;
  *p = d;
  return d;
}

// The index a call names (key number 0: the current one); a different
// one becomes current and the handle forgets its place.  -1: no such index.
int use_index(const Request& rq, memfile_handle& h) {
  // Key numbers start at 1 and slots at 0, so key number 3 means slot 2.
  int ix = rq.key_no > 0 ? rq.key_no - 1 : h.index;
  if (ix >= h.def->layout.n_indexes || !h.def->layout.indexes[ix].present) return -1;
  if (ix != h.index) {
    h.index = int16_t(ix);
    // The old leaf belongs to another index's tree, so neither it nor the position in it may be
    // carried over. With recno cleared as well, a read of the current record fails until the
    // handle is placed again.
    h.leaf = nullptr;
    h.recno = 0;
    h.pos = 0;
    h.state = st_before;
  }
  return ix;
}

// The index of a start or read, or -status (no such index, or empty).
int positioning_index(const Request& rq, memfile_handle& h) {
  int ix = use_index(rq, h);
  // Statuses are negated to keep them apart from slot numbers; callers turn them back with -ix.
  if (ix < 0) return -st_bad_argument;
  if (index_empty(*h.def, ix)) return -st_end_of_file;
  return ix;
}

// The caller's record in a buffer of the record length.
std::vector<unsigned char> padded(const memfile_def& d, const Request& rq) {
  // Key parts are read at their record offsets, so a short search buffer must be widened to a full
  // record; the missing bytes count as zero.
  std::vector<unsigned char> r(size_t(d.record_length), 0);
  if (rq.buffer) std::memcpy(r.data(), rq.buffer, size_t(copy_length(d, rq.length)));
  return r;
}

void place(memfile_handle& h, Leaf *l, int pos, uint16_t state) {
  h.leaf = l;
  h.pos = int16_t(pos);
  h.state = state;
  // The record number follows from the place, and becomes 0 when there is no leaf or the position
  // is outside its entries.
  h.recno = l && pos >= 0 && pos < l->count ? l->recs[pos] : 0;
}

// Puts the handle on the entry of c and copies its record to the caller.
int deliver(const Request& rq, memfile_handle& h, const Cursor& c) {
  // The handle moves before the record is fetched, so it stays on the entry even if the fetch
  // fails.
  place(h, c.leaf, c.pos, st_on);
  memfile_page *p = fetch(*h.def, h.recno);
  if (!p) return iserrno;
  if (rq.buffer) std::memcpy(rq.buffer, p->bytes.get(), size_t(copy_length(*h.def, rq.length)));
  set_position(h.recno);
  return 0;
}

// The record the handle is on, locked for the operation; 0 or a status.
int current_page(memfile_handle& h, memfile_page *&p) {
  // Update and delete both come through here, so they need a handle that is exactly on an entry,
  // not before or after one.
  if (h.state != st_on || !h.recno) return st_no_current;
  p = fetch(*h.def, h.recno);
  if (!p) return iserrno;
  lock_page(*h.def, p);
  return 0;
}

int read_current(memfile_handle& h, int ix, Cursor& c) {
  // A handle still on its entry answers at once. Otherwise the remembered record number is used:
  // the record is fetched and looked up again by its own key, which works after an update has
  // moved the entry in this index.
  if (h.state == st_on && h.recno && h.leaf) {
    c = {h.leaf, h.pos, st_on};
    return 0;
  }
  memfile_def& d = *h.def;
  memfile_page *p = h.recno ? fetch(d, h.recno) : nullptr;
  Found f;
  if (p) {
    lock_page(d, p);
    f = locate(d, ix, h.recno, p->bytes.get());
  }
  if (!f.equal) {
    h.state = st_before;
    return st_no_current;
  }
  c = {f.leaf, f.pos, st_on};
  return 0;
}

}  // namespace

// The state tells whether the entry at the position has been passed. Forward from before an entry
// yields that entry, and backward from after it does likewise; from on an entry the step goes to
// its neighbour. On success the state is left as it was, and deliver sets st_on.
bool step(memfile_def& d, int ix, Cursor& c, bool forward) {
  if (!c.leaf) c = {leftmost(d.roots[ix]), 0, st_before};
  Leaf *l = c.leaf;
  if (forward) {
    int p = (c.state & (st_before | st_no_cur)) ? c.pos : c.pos + 1;
    if (p < 0) p = 0;
    // From position 63 of a 64-entry leaf the candidate is 64, so the walk goes on at position 0
    // of the next leaf.
    while (p >= l->count) {
      if (!l->next) {
        // At the end the cursor rests after the last entry, so a backward step then returns that
        // entry; the backward branch mirrors this at the start.
        c = {l, l->count - 1, st_after};
        return false;
      }
      l = static_cast<Leaf *>(l->next);
      p = 0;
    }
    c = {l, p, c.state};
    return true;
  }
  int p = (c.state & (st_after | st_no_cur)) ? c.pos : c.pos - 1;
  if (p >= l->count) p = l->count - 1;
  while (p < 0) {
    if (!l->prev) {
      c = {l, 0, st_before};
      return false;
    }
    l = static_cast<Leaf *>(l->prev);
    p = l->count - 1;
  }
  c = {l, p, c.state};
  return true;
}

void empty_def(memfile_def& d) {
  drop_trees(d);
  drop_cache(d);
  delete_overflow(d);
  d.free_head = 0;
  d.handed_out = 0;
  for (memfile_handle *h = lists().handles; h; h = h->next)
    if (h->def == &d) h->recno = 0;
}

void free_def(memfile_def *d) {
  drop_trees(*d);
  drop_cache(*d);
  delete_overflow(*d);
  delete d;
}

int op_open_file(const Request& rq, int& result) {
  std::string name = rq.buffer ? reinterpret_cast<const char *>(rq.buffer) : "";
  // The handle number and the caller's layout are settled first, so a failure in either leaves
  // existing files untouched.
  int number = next_number();
  if (number < 0) return st_too_many_files;
  Layout given;
  if (int st = read_layout(rq.object, given)) return st;
  memfile_def *d = find_def(name);
  if (!(rq.flags & open_create)) {
    if (!d) return 2;
    if (!same_layout(d->layout, given)) return st_bad_definition;
  } else if (d && same_layout(d->layout, given)) {
    // Creating over a file of the same layout empties it in place, even while other handles have
    // it open, and those handles stay valid.
    empty_def(*d);
  } else if (d) {
    // A different layout needs a new definition, and the old one can only be freed when no handle
    // points to it.
    if (d->open_count > 0) return 17;
    unlink_def(d);
    free_def(d);
    d = nullptr;
  }
  if (!d) {
    if (name.empty()) return st_bad_definition;
    d = make_def(name, std::move(given));
  }
  running_def() = d;
  auto *h = new memfile_handle;
  h->def = d;
  h->number = int16_t(number);
  h->next = lists().handles;
  lists().handles = h;
  // The count guards the definition's lifetime: op_remove_file and a create with another layout
  // free it only at 0.
  d->open_count++;
  result = number;
  return 0;
}

int op_close_handle(memfile_handle& h) {
  for (memfile_handle **p = &lists().handles; *p; p = &(*p)->next)
    if (*p == &h) {
      *p = h.next;
      break;
    }
  // The definition stays on the list even at count 0, so its records are there for the next open
  // by name.
  h.def->open_count--;
  close_overflow(*h.def);
  delete &h;
  return 0;
}

int op_remove_file(const Request& rq) {
  std::string name = rq.buffer ? reinterpret_cast<const char *>(rq.buffer) : "";
  memfile_def *d = find_def(name);
  if (!d) return 2;
  empty_def(*d);
  // With handles still open the file is only emptied and keeps its name; the definition is freed
  // only when the count is 0.
  if (d->open_count == 0) {
    unlink_def(d);
    free_def(d);
  }
  return 0;
}

int op_start_at(const Request& rq, memfile_handle& h) {
  int ix = positioning_index(rq, h);
  if (ix < 0) return -ix;
  memfile_def& d = *h.def;
  if (rq.flags & mode_first) {
    place(h, leftmost(d.roots[ix]), 0, st_before);
    return 0;
  }
  if (rq.flags & mode_last) {
    Leaf *l = rightmost(d.roots[ix]);
    place(h, l, l->count - 1, st_after);
    return 0;
  }
  // After-or-previous starts look for the last entry with the key, the others for the first. With
  // keys 10, 20, 20, 30 and key 20, the first kind stops after the second 20 and the other before
  // the first.
  bool upward = (rq.flags & (mode_after | mode_prev)) != 0;
  std::vector<unsigned char> key = padded(d, rq);
  Found f = find_leaf(d, ix, key.data(), upward ? find_last : find_first);
  if (!f.leaf || f.pos < 0 || f.pos > f.leaf->count) {
    h.state = st_before | st_no_cur;
    return st_end_of_file;
  }
  bool at_end = f.pos == f.leaf->count;
  // Past the last entry, the handle goes after that entry, keeping the position on a real one. An
  // upward search that matched also stands after its entry, so the next forward step skips all
  // equal keys and a backward step returns the last of them.
  place(h, f.leaf, at_end ? f.pos - 1 : f.pos, (at_end || (upward && f.equal)) ? st_after : st_before);
  // The handle has been placed by now, so after st_not_found it stands next to where the key would
  // be.
  if ((rq.flags & mode_current) && !f.equal) return st_not_found;
  return 0;
}

int op_read_record(const Request& rq, memfile_handle& h) {
  int ix = positioning_index(rq, h);
  if (ix < 0) return -ix;
  memfile_def& d = *h.def;
  // The move is worked out on a copy of the handle's place, which deliver or the failed-step
  // branch then writes back.
  Cursor c{h.leaf, h.pos, h.state};
  uint32_t f = rq.flags;
  if (f & (mode_next | mode_prev | mode_current)) {
    if (!c.leaf) c = {leftmost(d.roots[ix]), 0, st_before};
    if (f & (mode_next | mode_prev)) {
      if (!step(d, ix, c, (f & mode_next) != 0)) {
        // A step off either end is stored too, so reading the other way continues from that edge.
        place(h, c.leaf, c.pos, c.state);
        return st_end_of_file;
      }
    } else {
      // read_current works from the handle, so a cursor that was just set to the first leaf has to
      // be written back first.
      h.leaf = c.leaf;
      h.pos = int16_t(c.pos);
      h.state = c.state;
      if (int st = read_current(h, ix, c)) return st;
    }
  } else if (f & mode_first) {
    c = {leftmost(d.roots[ix]), 0, st_on};
  } else if (f & mode_last) {
    Leaf *l = rightmost(d.roots[ix]);
    c = {l, l->count - 1, st_on};
  } else {
    // With no direction given, the buffer holds the key: an exact start on a copy of the request
    // finds the first match, which is then delivered into the same buffer.
    Request start = rq;
    start.flags = mode_current;
    if (int st = op_start_at(start, h)) return st;
    c = {h.leaf, h.pos, st_on};
  }
  return deliver(rq, h, c);
}

int op_insert_record(const Request& rq, memfile_handle& h) {
  memfile_def& d = *h.def;
  memfile_page *p = new_record(d);
  if (!p) return iserrno;
  lock_page(d, p);
  int32_t n = p->recno;
  // The whole record is cleared first, so bytes beyond a short buffer are zero.
  std::memset(p->bytes.get(), 0, size_t(d.record_length));
  if (rq.buffer) std::memcpy(p->bytes.get(), rq.buffer, size_t(copy_length(d, rq.length)));
  p->dirty = 1;
  Found here;
  for (int ix = 0; ix < d.layout.n_indexes; ix++) {
    if (!d.layout.indexes[ix].present) continue;
    Found w;
    if (int st = insert_entry(d, ix, n, p->bytes.get(), &w)) {
      // insert_entry refuses a duplicate before changing its tree, so only the indexes before the
      // failing one need undoing. The page must keep the new bytes until then, because they are
      // the key for finding those entries.
      for (int j = 0; j < ix; j++)
        if (d.layout.indexes[j].present) remove_entry(d, j, n, p->bytes.get(), nullptr);
      if (!free_record(d, n)) return iserrno;
      return st;
    }
    // Only the entry in the handle's own index can place it. Inserts into later indexes change
    // other trees, so this leaf and position stay valid.
    if (ix == h.index) here = w;
  }
  place(h, here.leaf, here.pos, st_on);
  h.recno = n;
  set_position(n);
  return 0;
}

int op_update_record(const Request& rq, memfile_handle& h) {
  memfile_def& d = *h.def;
  int32_t n = h.recno;
  memfile_page *p = nullptr;
  if (int st = current_page(h, p)) return st;
  std::vector<unsigned char> old(p->bytes.get(), p->bytes.get() + d.record_length);
  // Starting from the old bytes keeps the part a short buffer doesn't cover: 10 bytes given for a
  // 50-byte record replace only the first 10.
  std::vector<unsigned char> fresh = old;
  if (rq.buffer) std::memcpy(fresh.data(), rq.buffer, size_t(copy_length(d, rq.length)));
  std::vector<int> changed;
  for (int ix = 0; ix < d.layout.n_indexes; ix++) {
    const IndexShape& s = d.layout.indexes[ix];
    // Indexes whose key is unchanged are left alone, which also keeps the handles placed in them.
    if (s.present && key_compare(s, old.data(), false, fresh.data(), false) != 0) changed.push_back(ix);
  }
  // Old entries go while the page still holds the old bytes. Tree searches compare against the
  // stored records, so changing the bytes first would put this record out of order in its own
  // index.
  for (int ix : changed) remove_entry(d, ix, n, old.data(), &h);
  std::memcpy(p->bytes.get(), fresh.data(), fresh.size());
  p->dirty = 1;
  for (size_t i = 0; i < changed.size(); i++) {
    int st = insert_entry(d, changed[i], n, p->bytes.get(), nullptr);
    if (st == 0) continue;
    // On a duplicate, the new entries made so far are removed under the new key, then the old
    // bytes return and every changed index gets its old entry back, since all of them lost it
    // above.
    for (size_t j = 0; j < i; j++) remove_entry(d, changed[j], n, p->bytes.get(), nullptr);
    std::memcpy(p->bytes.get(), old.data(), old.size());
    for (int ix : changed) insert_entry(d, ix, n, p->bytes.get(), nullptr);
    return st;
  }
  return 0;
}

int op_delete_record(memfile_handle& h) {
  memfile_def& d = *h.def;
  int32_t n = h.recno;
  memfile_page *p = nullptr;
  if (int st = current_page(h, p)) return st;
  // Set before the removal, so that remove_entry can still change it to st_after when the deleted
  // entry was the last.
  h.state = st_before;
  for (int ix = 0; ix < d.layout.n_indexes; ix++)
    if (d.layout.indexes[ix].present) remove_entry(d, ix, n, p->bytes.get(), &h);
  h.recno = 0;
  // The record is released last, as the removals need its bytes to find the entries.
  if (!free_record(d, n)) return iserrno;
  return 0;
}

int op_stat_file(const Request& rq, memfile_handle& h) {
  if (rq.key_no != 0 || !rq.buffer) return st_bad_argument;
  stat_record s{0, int16_t(h.def->record_length), 0, h.def->handed_out};
  std::memcpy(rq.buffer, &s, sizeof s);
  return 0;
}

int op_position(memfile_handle& h) {
  std::memset(position_buffer, 0, position_size);
  if (h.state != st_on || !h.recno) return st_no_current;
  set_position(h.recno);
  return 0;
}

int op_direct(const Request& rq, memfile_handle& h) {
  int ix = use_index(rq, h);
  if (ix < 0) return st_bad_argument;
  memfile_def& d = *h.def;
  int32_t n = 0;
  std::memcpy(&n, position_buffer, sizeof n);
  // The number comes from the caller, so it is checked against the numbers handed out before any
  // fetch.
  memfile_page *p = n >= 1 && n <= d.handed_out ? fetch(d, n) : nullptr;
  Found f;
  if (p) {
    lock_page(d, p);
    // Fetching the record isn't enough: it must also have an entry in the chosen index, which
    // gives the handle a place to read on from.
    f = locate(d, ix, n, p->bytes.get());
  }
  if (!f.equal) {
    h.state = st_no_cur;
    return st_not_found;
  }
  place(h, f.leaf, f.pos, st_on);
  return 0;
}

int op_make_temp_name(const Request& rq) {
  std::string name;
  if (temp_name(name, 'M') != 0) return st_bad_argument;
  // The buffer must take the closing zero as well: a name of 12 characters needs a length of 13.
  if (!rq.buffer || rq.length < int(name.size()) + 1) return st_name_too_long;
  std::memcpy(rq.buffer, name.c_str(), name.size() + 1);
  return 0;
}

}  // namespace kor::memfile
