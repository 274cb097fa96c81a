// memfile_call: the driver call of file type M (held signals, the handle
// looked up on the current lists, memory exhaustion caught), the current
// lists, closing everything at the end of a program, and what the tests
// and benchmarks look at.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "runtime/base/os/signals.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/memfile/memfile_ops.h"

namespace kor {

namespace memfile {

namespace {

// Carries a driver call to the operation that serves it. memfile_call holds signals and calls run,
// which picks the operation and, where one is needed, finds the handle; the outcome comes back as
// a result, or as -1 with iserrno set. current_lists decides which files a call can see, so a
// handle number from other lists is not found. running points to the definition being worked on,
// so that its locked pages are released afterwards and its memory is given up if an allocation
// fails.
MemfileLists process_lists;
MemfileLists *current_lists = &process_lists;
memfile_def *running = nullptr;

memfile_handle *find_handle(int number) {
  for (memfile_handle *h = lists().handles; h; h = h->next)
    if (h->number == number) return h;
  return nullptr;
}

int run_on_handle(const Request& rq, memfile_handle& h) {
  switch (rq.op) {
    case op_close: return op_close_handle(h);
    case op_start: return op_start_at(rq, h);
    case op_read: return op_read_record(rq, h);
    case op_insert: return op_insert_record(rq, h);
    case op_update: return op_update_record(rq, h);
    case op_delete: return op_delete_record(h);
    case op_unlock: return 0;
    case op_stat: return op_stat_file(rq, h);
    case op_get_position: return op_position(h);
    case op_get_direct:
    case op_get_direct_alt: return op_direct(rq, h);
    default: return st_bad_argument;
  }
}

// Names the same operations as run_on_handle, and the two must change together: an operation
// missing here is refused with st_bad_argument before its handle is looked up.
bool needs_handle(int op) {
  switch (op) {
    case op_close: case op_start: case op_read: case op_insert: case op_update: case op_delete:
    case op_unlock: case op_stat: case op_get_position: case op_get_direct:
    case op_get_direct_alt:
      return true;
    default:
      return false;
  }
}

int run(const Request& rq, int handle, int& result) {
  switch (rq.op) {
    case op_open: return op_open_file(rq, result);
    case op_remove: return op_remove_file(rq);
    case op_close_all: memfile_close_all(false); return 0;
    case op_temp_name: return op_make_temp_name(rq);
    default: break;
  }
  if (!needs_handle(rq.op)) return st_bad_argument;
  memfile_handle *h = find_handle(handle);
  if (!h) return st_not_open;
  // A close leaves running null, so memfile_call does not touch the definition after the handle is
  // closed.
  running = rq.op == op_close ? nullptr : h->def;
  return run_on_handle(rq, *h);
}

[[noreturn]] void out_of_memory() {
  // The trees and cached records are given up for good, so the file is of no use afterwards.
  // Signals are still held at this point, and data_misc_error must not return.
  if (running) {
    drop_trees(*running);
    drop_cache(*running);
  }
  char text[64];
  std::snprintf(text, sizeof text, "Can't allocate memory (errno=%d)", ENOMEM);
  data_misc_error(text);
}

}  // namespace

MemfileLists& lists() { return *current_lists; }
// Returned by reference, so an operation can set the pointer itself.
memfile_def *&running_def() { return running; }

}  // namespace memfile

using namespace memfile;

MemfileLists *set_memfile_lists(MemfileLists *l) {
  // The process's own lists are reported as nullptr, and nullptr passed back makes them current
  // again, so a caller can save and restore without a special case.
  MemfileLists *old = current_lists == &process_lists ? nullptr : current_lists;
  current_lists = l ? l : &process_lists;
  return old;
}

MemfileLists *memfile_lists() { return current_lists; }

MemfileLists::~MemfileLists() {
  if (!defs && !handles) return;
  // memfile_close_all works on the current lists, so these become current for the clean-up. If
  // they already were, saved is null and the process's own lists take over, which keeps
  // current_lists from pointing at a destroyed object.
  MemfileLists *saved = current_lists == this ? nullptr : current_lists;
  current_lists = this;
  memfile_close_all(true);
  current_lists = saved ? saved : &process_lists;
}

int memfile_call(int op, uint32_t flags, int handle, void *buffer, int length, const key_desc *,
                 int key_no, const unsigned char *object, uint32_t) {
  hold_signals();
  Request rq{op, flags, static_cast<unsigned char *>(buffer), length, key_no, object};
  int result = 0, status = 0;
  running = nullptr;
  try {
    status = run(rq, handle, result);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  // Reached after a failed status too, so pages locked by a failed operation can be evicted again.
  if (running) unlock_pages(*running);
  running = nullptr;
  release_signals();
  if (status != 0) {
    iserrno = status;
    return -1;
  }
  return result;
}

void memfile_close_all(bool all) {
  MemfileLists& l = lists();
  // Handles go before definitions because each handle's definition is still used here. Every one
  // is taken off the list before it is deleted.
  while (memfile_handle *h = l.handles) {
    l.handles = h->next;
    h->def->open_count--;
    close_overflow(*h->def);
    delete h;
  }
  if (!all) return;
  while (memfile_def *d = l.defs) {
    l.defs = d->next;
    free_def(d);
  }
}

void set_memfile_stamps(uint32_t (*next_stamp)()) { set_overflow_stamps(next_stamp); }

// Within the lists the smallest stamp wins, the first found on a tie.
memfile_def *memfile_oldest_overflow(const MemfileLists& l, uint32_t& stamp) {
  memfile_def *best = nullptr;
  for (memfile_def *d = l.defs; d; d = d->next)
    if (d->fd >= 0 && (!best || d->use_stamp < best->use_stamp)) best = d;
  // stamp is left as it was when no overflow file is open, so the result must be checked first.
  if (best) stamp = best->use_stamp;
  return best;
}

void memfile_close_overflow(memfile_def *def) {
  if (def) close_overflow(*def);
}

int memfile_reserve_cache(int handle, int records) {
  memfile_handle *h = find_handle(handle);
  if (!h) return st_not_open;
  // Only the limit rises; take_slot still makes the slots as they are needed. A file with a limit
  // of 50 that is asked for 20 keeps 50.
  h->def->cache_max = std::max(h->def->cache_max, records);
  return 0;
}

int memfile_exists(const char *name) {
  for (memfile_def *d = lists().defs; d; d = d->next)
    if (name && d->name == name) return 1;
  return 0;
}

bool memfile_inspect(const char *name, memfile_info& out) {
  memfile_def *d = nullptr;
  for (memfile_def *e = lists().defs; e; e = e->next)
    if (name && e->name == name) d = e;
  if (!d) return false;
  out = memfile_info{};
  out.record_length = d->record_length;
  out.cache_max = d->cache_max;
  out.cache_pages = int(d->cache.pages.size());
  out.cache_peak = d->cache_peak;
  out.handed_out = d->handed_out;
  out.open_handles = d->open_count;
  out.overflow_name = d->overflow_name;
  for (int ix = 0; ix < d->layout.n_indexes; ix++) {
    std::vector<int> leaves;
    int depth = 0;
    if (Node *root = d->roots[ix]) {
      // Levels count from 0, so a root at level 0 gives depth 1, and 0 is left to mean an empty
      // index.
      depth = root->level + 1;
      for (Node *l = leftmost(root); l; l = l->next) leaves.push_back(l->count);
    }
    out.leaves.push_back(std::move(leaves));
    out.tree_bytes.push_back(tree_bytes(d->roots[ix], d->layout.indexes[ix]));
    out.depth.push_back(depth);
  }
  return true;
}

int memfile_would_read(int handle, bool next) {
  memfile_handle *h = nullptr;
  for (memfile_handle *e = lists().handles; e; e = e->next)
    if (e->number == handle) h = e;
  if (!h) return -st_not_open;
  if (index_empty(*h->def, h->index)) return -st_end_of_file;
  // step moves a copy of the handle's place, so the handle's next real read starts from where it
  // was.
  Cursor c{h->leaf, h->pos, h->state};
  if (!step(*h->def, h->index, c, next)) return -st_end_of_file;
  return c.leaf->recs[c.pos];
}

}  // namespace kor
