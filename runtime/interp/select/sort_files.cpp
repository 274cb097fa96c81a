// Building, writing, reading, closing and re-opening the sort files of the
// query objects.  A sort file is an in-memory ISAM file of the query's
// rows, named by the in-memory ISAM, created when the query is first
// started and removed when it is closed or rebuilt.
#include "runtime/interp/select/sort_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/memfile/memfile.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/table_base.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/grid_requests.h"
#include "runtime/interp/select/read_internal.h"
#include "runtime/interp/select/select_internal.h"

namespace kor {

namespace {

constexpr int name_size = 260;
constexpr int busy_retries = 20;
constexpr long sort_cache_bytes = 32L << 20;  // the rows a sort file keeps in memory
bool without_screen = false;
file_driver sort_driver = memfile_call;

std::vector<unsigned char>& block_of(SelQuery& q) {
  return *static_cast<std::vector<unsigned char> *>(q.sort_object);
}

const char *name_of(const SelQuery& q) { return q.sort_name.empty() ? "" : q.sort_name.data(); }

// Opens (or creates) the named file; the too-many-files retry closes the
// least recently used file while one can be closed, and a busy file is
// tried again once a second.
int open_sort_file(SelQuery& q, uint32_t mode, bool busy_retry) {
  int retry = 1, busy = 0;
  for (;;) {
    int h = sort_file_call(q, op_open, mode, q.sort_name.data(), q.row_length, 1);
    if (h >= 0) return h;
    int status = iserrno;
    if (no_handle_status(status) && free_file_handle(retry, 1)) {
      retry = 0;
      continue;
    }
    if (busy_retry && status == 144 && busy++ < busy_retries) {
      gui().gui_sleep(1);
      continue;
    }
    iserrno = status;
    return -1;
  }
}

// A name from the in-memory ISAM, else a temporary file name of kind I.
bool make_sort_name(SelQuery& q) {
  std::vector<char> name(name_size, '\0');
  if (memfile_call(op_temp_name, 0, 0, name.data(), name_size, nullptr, 0, nullptr, 0) == 0) {
    name.resize(std::strlen(name.data()) + 1);
    q.sort_name = std::move(name);
    return true;
  }
  std::string t;
  if (temp_name(t, 'I') != 0) return false;
  q.sort_name.assign(t.begin(), t.end());
  q.sort_name.push_back('\0');
  return true;
}

// Name and file: the handle, or -1 (the fatal reports unless quiet).
int create_sort_file(SelQuery& q, bool quiet) {
  if (q.sort_name.empty() && !make_sort_name(q)) {
    if (quiet) return -1;
    misc_error("Can't generate sort file name (err=%d)", errno);
  }
  int h = open_sort_file(q, uint32_t(q.sort_mode) | 0x1001, true);
  if (h < 0 && !quiet)
    misc_error("Can't create sort file (errno=%d) '%.259s'", int(iserrno), name_of(q));
  // Every insert compares its row with rows already in the file, read
  // back through the in-memory ISAM's record cache: a sort file keeps its
  // rows cached up to a budget of its own rather than spill them.  (A
  // driver other than the in-memory ISAM has no such handle: nothing.)
  if (h >= 0) memfile_reserve_cache(h, int(sort_cache_bytes / std::max(int(q.row_length), 1)));
  return h;
}

// The row is in the current row: take it when its FOR_UPDATE record is
// still there and still qualifies.  1 taken, 0 skip, -1 locked.
int take_update_row(SelQuery& q) {
  std::memcpy(position_buffer, q.current_row, position_size);
  bool empty = std::all_of(q.current_row, q.current_row + position_size,
                           [](unsigned char c) { return c == 0; });
  if (empty) return 0;
  uint32_t object = q.from->object;
  // Re-read at the position, then read into the key buffer: with a lock
  // unless a screen holds the query.
  uint32_t lock = (q.flags & qf_screen_query) ? 0 : 0x0040;
  if (get_by_position(object, 0, true) != 0 ||
      get_current(object, lock, key_buffer(), fetch_list(q.from)) != 0)
    return iserrno == st_locked ? -1 : 0;
  if (!sel_take_row(&q, false)) return 0;
  object_info(object).row_owner = int32_t(q.select);  // the record is the row's again
  return 1;
}

// The position of the object's record just read, into its saved position:
// a FOR_UPDATE row carries it.  (The row reader's reads are internal and
// leave the object's at-start and at-end marks as they were, so the
// driver is asked directly.)
void take_record_position(uint32_t object) {
  ObjectInfo& info = object_info(object);
  if (object_call(object, op_get_position, file_call_flags(object), info.handle, nullptr, 0,
                  info.cur_index, 0) >= 0)
    std::memcpy(info.saved_position.data(), position_buffer, position_size);
}

void log_row(SelQuery& q) {
  log_delivered_row(q);
  q.flags &= ~(qf_at_start | qf_before_first | qf_after_last);
}

}  // namespace

void set_sort_without_screen(bool on) { without_screen = on; }

file_driver set_sort_file_driver(file_driver d) {
  file_driver was = sort_driver;
  sort_driver = d ? d : memfile_call;
  return was;
}

int sort_file_call(SelQuery& q, int op, uint32_t mode, void *buffer, int length, int key_no) {
  std::vector<unsigned char>& b = block_of(q);
  TableBaseScope scope(TableBase{b.data(), b.size(), nullptr, 0});
  return sort_driver(op, mode, q.sort_handle, buffer, length, &q.sort_key, key_no, b.data(), 0);
}

void free_sort_object(SelQuery& q) {
  delete static_cast<std::vector<unsigned char> *>(q.sort_object);
  q.sort_object = nullptr;
}

namespace {

// The progress of one build: timed (with the progress box after two
// seconds) for the current screen's query, and cancelled by the progress
// box's Cancel or an interrupt.
class SortProgress {
 public:
  explicit SortProgress(const SelQuery& q) {
    ScreenState& st = screen().state();
    st.break_request = false;
    st.progress_cancel = false;
    const ScreenFrame *top = screen_top();
    bool screen_select = !without_screen && top && top->proc &&
                         table().rec(top->proc, optab::proc::size).get(optab::proc::select) == q.select;
    timing_ = screen_select;
    if (timing_) start_ = gui().clock_ms();
    const GridState *g = top ? find_grid_state(*top) : nullptr;
    st.break_allowed = int16_t(screen_select && g && !g->sort_items.empty() ? 1 : -1);
  }
  ~SortProgress() { end(); }
  // After each row: false when the user cancelled.
  bool step() {
    ScreenState& st = screen().state();
    if (st.break_request || st.progress_cancel) {
      end();
      screen().clear_message_line();
      screen().message_line("Reverting to default sort order!");
      return false;
    }
    if (timing_ && !shown_ && gui().clock_ms() - start_ > 2000) {
      screen().show_progress(1);
      shown_ = true;
    }
    return true;
  }
  void end() {
    if (shown_) screen().show_progress(0);
    shown_ = false;
    screen().state().break_allowed = 0;
  }

 private:
  bool timing_ = false, shown_ = false;
  int64_t start_ = 0;
};

SortProgress *current_progress = nullptr;

// Inserts the current row into the sort file and polls Cancel.
int insert_row(SelQuery& q, const unsigned char *position, bool quiet) {
  if (sort_file_write(q, op_insert, position, quiet) < 0) return -1;
  return current_progress && !current_progress->step() ? -1 : 0;
}

}  // namespace

int build_sort_file(SelQuery& q, bool quiet) {
  SortProgress progress(q);
  SortProgress *outer = current_progress;
  current_progress = &progress;
  struct Restore {
    SortProgress *&at, *was;
    ~Restore() { at = was; }
  } restore{current_progress, outer};
  q.sort_key = key_desc{};
  if (!q.sort_object) {
    try {
      q.sort_object = new std::vector<unsigned char>(gen_sort_ob(q));
    } catch (const std::bad_alloc&) {
      if (quiet) return -1;
      misc_error("Can't create sort file (err=%d)", ENOMEM);
    }
  }
  q.sort_mode = 8;
  int h = create_sort_file(q, quiet);
  if (h < 0) return -1;
  q.sort_handle = int16_t(h);
  uint32_t first = (q.flags & qf_for_update) ? q.from->object : 0;
  while (sel_get(&q, sel_next) == 0) {
    if (first) take_record_position(first);
    const unsigned char *pos = first ? object_info(first).saved_position.data() : nullptr;
    if (insert_row(q, pos, quiet) < 0) return -1;
  }
  if (read_fault(iserrno)) {
    // A sort file of fewer rows than the query has would pass for all.
    if (quiet) return -1;
    io_error_report("GET NEXT (SELECT)", q.from ? q.from->object : 0, iserrno, 0);
  }
  if ((q.flags & qf_grouped) && group_sort_file(q, quiet) < 0) return -1;
  q.flags &= ~(qf_before_first | qf_after_last | qf_sort_required);
  q.flags |= qf_sort_built | qf_at_start;
  sort_file_call(q, op_start, uint32_t(q.sort_mode) | mode_first, q.current_row, q.row_length, 1);
  return 0;
}

int group_sort_file(SelQuery& q, bool quiet) {
  int16_t old_handle = q.sort_handle;
  std::vector<char> old_name = std::move(q.sort_name);
  q.sort_name.clear();
  int h = create_sort_file(q, true);
  if (h < 0) {
    int status = iserrno;
    q.sort_handle = old_handle;
    q.sort_name = std::move(old_name);
    if (quiet) return -1;
    misc_error("Can't create sort file (errno=%d) '%.259s'", status, name_of(q));
  }
  int16_t new_handle = int16_t(h);
  q.sort_handle = old_handle;
  sort_file_call(q, op_start, uint32_t(q.sort_mode) | mode_first, q.current_row, q.row_length, 1);
  q.flags |= qf_at_start | qf_group_delivered;
  int rows = 0, result = 0;
  auto put = [&]() {
    q.sort_handle = new_handle;
    int r = insert_row(q, nullptr, quiet);
    q.sort_handle = old_handle;
    return r;
  };
  while (sort_file_call(q, op_read, uint32_t(q.sort_mode) | mode_next, q.current_row,
                        q.row_length, 1) >= 0) {
    rows++;
    if (group_step(q, false) >= 0 && put() < 0) {
      result = -1;
      break;
    }
  }
  if (result == 0 && rows > 0 && group_step(q, true) == 0 && put() < 0) result = -1;
  sort_file_call(q, op_close, 0, nullptr, 0, 0);
  std::vector<char> new_name = std::move(q.sort_name);
  q.sort_name = std::move(old_name);
  sort_file_call(q, op_remove, 0, q.sort_name.data(), 0, 0);
  q.sort_name = std::move(new_name);
  q.sort_handle = new_handle;
  return result;
}

int sort_file_write(SelQuery& q, int op, const unsigned char *position, bool quiet) {
  if (q.sort_handle < 0) sort_file_reopen(q);
  if (position) std::memcpy(q.current_row, position, position_size);
  uint32_t mode = uint32_t(q.sort_mode) | (op == op_update ? mode_current : 0);
  if (op == op_delete) q.flags |= qf_no_row;
  if (sort_file_call(q, op, mode, q.current_row, q.row_length, 1) < 0) {
    if (iserrno == st_duplicate && (q.flags & qf_distinct)) return 0;
    if (quiet) return -1;
    misc_error("Error %d updating sort file '%.259s'", int(iserrno), name_of(q));
  }
  q.sort_stamp = int32_t(++object_state().use_counter);
  return 0;
}

void sort_file_reopen(SelQuery& q) {
  int h = open_sort_file(q, uint32_t(q.sort_mode), false);
  if (h < 0) misc_error("Can't re-open sort file '%.259s' (error=%d)", name_of(q), int(iserrno));
  q.sort_handle = int16_t(h);
  q.flags |= qf_no_row;
  bool saved = std::any_of(q.saved_sort_position.begin(), q.saved_sort_position.end(),
                           [](unsigned char c) { return c != 0; });
  if (!saved) return;
  std::memcpy(position_buffer, q.saved_sort_position.data(), position_size);
  if (sort_file_call(q, op_get_direct, uint32_t(q.sort_mode), q.current_row, q.row_length, 1) >= 0)
    q.flags &= ~qf_no_row;
}

int read_sort_file(SelQuery& q, int direction) {
  if (q.sort_handle < 0) sort_file_reopen(q);
  uint32_t mode = uint32_t(q.sort_mode);
  bool backward = direction == sel_previous || direction == sel_last;
  if (direction == sel_first || direction == sel_last) {
    sort_file_call(q, op_start, mode | (backward ? mode_last : mode_first), q.current_row,
                   q.row_length, 1);
  }
  mode |= backward ? mode_prev : mode_next;
  for (;;) {
    if (sort_file_call(q, op_read, mode, q.current_row, q.row_length, 1) < 0) {
      q.flags |= backward ? qf_before_first : qf_after_last;
      return -1;
    }
    std::memcpy(last_read_position().data(), position_buffer, position_size);
    if (!(q.flags & qf_for_update)) {
      log_row(q);
      return 0;
    }
    int r = take_update_row(q);
    if (r > 0) {
      log_row(q);
      return 0;
    }
    if (r < 0) {
      q.flags |= backward ? qf_before_first : qf_after_last;
      iserrno = st_locked;
      return -1;
    }
  }
}

namespace {

// The program's oldest open sort file that may be closed: a screen's, or
// one whose query has a current row to reopen it at.
void *oldest_sort_file(ProgFrame *program, uint32_t *stamp) {
  SelQuery *best = nullptr;
  for (SelQuery *q = program->queries; q; q = q->older) {
    if (q->sort_handle < 0 || ((q->flags & qf_no_row) && !(q->flags & qf_screen_query))) continue;
    if (!best || uint32_t(q->sort_stamp) < uint32_t(best->sort_stamp)) best = q;
  }
  if (best) *stamp = uint32_t(best->sort_stamp);
  return best;
}

void close_pooled_sort_file(void *file) {
  SelQuery& q = *static_cast<SelQuery *>(file);
  q.saved_sort_position.fill(0);
  unsigned char position[position_size];
  if (sort_files().position(q, position) == 0)
    std::copy(position, position + position_size, q.saved_sort_position.begin());
  sort_files().close(q);
}

}  // namespace

void join_sort_file_pool() { set_sort_file_pool({oldest_sort_file, close_pooled_sort_file}); }

int MemSortFiles::build(SelQuery& q, bool quiet) { return build_sort_file(q, quiet); }

int MemSortFiles::start(SelQuery& q, bool at_last) {
  if (q.sort_handle < 0) sort_file_reopen(q);
  q.flags |= qf_at_start;
  q.flags &= ~(qf_before_first | qf_after_last);
  return sort_file_call(q, op_start, uint32_t(q.sort_mode) | (at_last ? mode_last : mode_first),
                        q.current_row, q.row_length, 1) < 0 ? -1 : 0;
}

void MemSortFiles::close(SelQuery& q) {
  if (q.sort_handle < 0) return;
  if (sort_file_call(q, op_get_position, uint32_t(q.sort_mode), nullptr, 0, 1) >= 0)
    std::memcpy(q.saved_sort_position.data(), position_buffer, position_size);
  sort_file_call(q, op_close, 0, nullptr, 0, 0);
  q.sort_handle = -1;
}

int MemSortFiles::remove(SelQuery& q) {
  if (q.sort_name.empty() || !q.sort_object) return 0;
  if (sort_file_call(q, op_remove, 0, q.sort_name.data(), 0, 0) < 0 && iserrno != 2) return iserrno;
  return 0;
}

int MemSortFiles::position(SelQuery& q, unsigned char *position) {
  if (q.sort_handle < 0) return -1;
  if (sort_file_call(q, op_get_position, uint32_t(q.sort_mode), nullptr, 0, 1) < 0) return -1;
  std::memcpy(position, position_buffer, position_size);
  return 0;
}

}  // namespace kor
