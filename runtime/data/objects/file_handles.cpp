// Freeing a file handle when the process has none left: the least
// recently used file of every loaded program is closed, keeping its
// position, so that its object reopens where it was on its next use.
// Objects holding a record lock, opened exclusively, in the transaction
// or of in-memory files are never closed.  Beside plain files, the pool
// holds the overflow files of in-memory files and the spill files of
// scroll logs, and beside ISAM files the sort files of queries; their
// owners reopen them on their next use.
#include "runtime/base/install/tempfile.h"
#include "runtime/data/memfile/memfile.h"
#include "runtime/data/objects/objects.h"

namespace kor {

namespace ot = optab;

namespace {

struct Candidate {
  ProgFrame *program = nullptr;
  uint32_t object = 0;
  uint32_t stamp = 0;
  scroll_log *log = nullptr;         // a spill file instead of an object
  memfile_def *overflow = nullptr;   // an overflow file instead of an object
  void *sort_file = nullptr;         // a query's sort file instead of an object
};

SortFilePool sort_pool;

// A later entry replaces the choice only when it is strictly older, or
// when the choice has no stamp.
void consider(Candidate& best, const Candidate& c) {
  if (!best.program || c.stamp < best.stamp || best.stamp == 0) best = c;
}

template <class Visit>
void each_program(Visit visit) {
  ProgFrame *run = run_frame();
  for (ProgFrame *p = run ? run->programs : nullptr; p; p = p->next) visit(p);
}

template <class Visit>
void each_object(Visit visit) {
  each_program([&](ProgFrame *p) {
    if (!p->loaded()) return;
    const ot::Table& t = p->table;
    t.walk(t.head(ot::header::first_object), ot::object::size, ot::object::next,
           [&](const ot::Rec& o) {
             uint32_t n = o.get(ot::object::number);
             if (n < p->objects.size()) visit(p, o.offset(), p->objects[n], char(o.get(ot::object::file_type)));
           });
  });
}

bool close_lookup_handle() {
  bool done = false;
  each_object([&](ProgFrame *p, uint32_t object, ObjectInfo& info, char) {
    if (done || info.lookup_handle < 0) return;
    ProgFrame *was = current_program();
    set_program(p);
    object_call(object, op_close, file_call_flags(object), info.lookup_handle, nullptr, 0, 0, 0);
    info.lookup_handle = -1;
    set_program(was);
    done = true;
  });
  return done;
}

}  // namespace

int free_file_handle(int retry, int isam) {
  if (isam && close_lookup_handle()) return 1;
  Candidate best;
  if (!isam)
    each_program([&](ProgFrame *p) {
      uint32_t stamp = 0;
      if (memfile_def *d = memfile_oldest_overflow(p->memfiles, stamp)) consider(best, {p, 0, stamp, nullptr, d});
    });
  each_object([&](ProgFrame *p, uint32_t object, ObjectInfo& info, char stored) {
    if (info.handle < 0 || info.lock_state != 0 || (info.obj_flags & of_in_transaction)) return;
    char letter = info.driver_letter ? info.driver_letter : stored;
    if (letter == 'M') return;
    bool isam_file = letter == 'I' || (letter == 'D' && (info.obj_flags & of_server_held));
    if (isam_file == bool(isam)) consider(best, {p, object, info.use_stamp});
  });
  if (isam && sort_pool.oldest)
    each_program([&](ProgFrame *p) {
      uint32_t stamp = 0;
      if (void *f = sort_pool.oldest(p, &stamp)) consider(best, {p, 0, stamp, nullptr, nullptr, f});
    });
  if (!isam)
    each_program([&](ProgFrame *p) {
      for (scroll_log *log = p->scroll_logs.head; log; log = log->next)
        if (log->fd >= 0) consider(best, {p, 0, log->use_stamp, log});
    });
  if (best.overflow) {
    memfile_close_overflow(best.overflow);
    return 1;
  }
  if (best.log) {
    close_scroll_log_file(best.log);
    return 1;
  }
  if (best.sort_file) {
    ProgFrame *was = current_program();
    set_program(best.program);
    sort_pool.close(best.sort_file);
    set_program(was);
    return 1;
  }
  bool closed = false;
  if (best.program) {
    ProgFrame *was = current_program();
    set_program(best.program);
    closed = close_object(best.object, 1) >= 0 && object_info(best.object).handle < 0;
    set_program(was);
  }
  if (!closed && retry >= 0) return free_file_handle(-1, !isam);
  return closed ? 1 : 0;
}

void set_sort_file_pool(const SortFilePool& pool) { sort_pool = pool; }

bool release_object_handle() { return free_file_handle(1, 0) == 1; }

}  // namespace kor
