// The scroll log's entries in memory and in its spill file.
#include "runtime/data/scroll_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"

namespace kor {

namespace {

// Stores fixed-size entries in a vector, moves them to a temporary file when the vector reaches
// its limit, and steps through them with a cursor. count is the number of valid entries, and cur
// is an index that may also rest just outside them, at -1 or at count. A spill file's descriptor
// may be closed between calls, so reading and appending go through file_open, which creates the
// file or reopens it by name. write_entry uses the descriptor as it is and therefore has to follow
// a successful spill.
inline constexpr int32_t first_capacity = 40, grow_by = 40, last_growth = 100;
inline constexpr int32_t position_entry = 18;

uint32_t own_stamps() {
  static uint32_t n = 0;
  return ++n;
}
use_stamp_fn next_stamp = own_stamps;

// Runs open_fn while it fails for want of descriptors and another file
// can be closed.
template <class Open>
int with_descriptors(Open open_fn) {
  int fd;
  // Each round gives up one other file handle and tries again. Any error other than EMFILE ends
  // the loop at once.
  while ((fd = open_fn()) < 0 && errno == EMFILE) {
    if (!release_file_handle()) {
      // release_file_handle may have changed errno, and the caller reports it.
      errno = EMFILE;
      break;
    }
  }
  return fd;
}

// The spill file opened again: by its path, no link followed, and only
// when it is still the file the log created.
int reopen(scroll_log *log) {
  int fd = with_descriptors([&] { return ::open(log->file_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return -1;
  struct stat st;
  // Device and inode identify the file, so another file now found under the same path is refused
  // with ESTALE.
  if (fstat(fd, &st) != 0 || st.st_dev != log->file_dev || st.st_ino != log->file_ino) {
    ::close(fd);
    errno = ESTALE;
    return -1;
  }
  if (log->count == 0 && ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int create(scroll_log *log) {
  std::string name;
  int fd = with_descriptors([&] { return temp_file_open(temp_dir(), "SL", "", name); });
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // No log refers to the new file yet, so it has to be removed here or it would be left behind.
    int e = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = e;
    return -1;
  }
  log->file_name = name;
  log->file_dev = st.st_dev;
  log->file_ino = st.st_ino;
  return fd;
}

// The spill file open; false after its message on the message line.
bool file_open(scroll_log *log, bool creating) {
  if (log->fd >= 0) return true;
  // An empty name means that the log has never spilled. Only a caller that may create the file
  // gets one; a reader gets ENOENT.
  bool fresh = log->file_name.empty();
  if (fresh && !creating) errno = ENOENT;
  int fd = fresh ? (creating ? create(log) : -1) : reopen(log);
  if (fd < 0) {
    screen().message_line_fmt(fresh ? "Can't open scroll log (errno=%d)" : "Can't re-open scroll log (errno=%d)",
                              errno);
    return false;
  }
  log->fd = fd;
  return true;
}

// Both factors are widened before the multiplication, so the offset is not limited to 32 bits.
off_t offset_of(const scroll_log *log, int32_t i) { return off_t(i) * off_t(log->entry_size); }

bool read_entry(scroll_log *log, int32_t i, unsigned char *dest) {
  size_t n = size_t(log->entry_size);
  if (log->in_memory) {
    std::memcpy(dest, log->entries.data() + size_t(i) * n, n);
    return true;
  }
  if (!file_open(log, false)) return false;
  return pread(log->fd, dest, n, offset_of(log, i)) == ssize_t(n);
}

bool write_entry(scroll_log *log, int32_t i, const unsigned char *entry) {
  size_t n = size_t(log->entry_size);
  return pwrite(log->fd, entry, n, offset_of(log, i)) == ssize_t(n);
}

// Moves the entries in memory (all but the one being appended) to the file.
bool spill(scroll_log *log, int32_t kept) {
  if (!file_open(log, true)) return false;
  // For a log that has already spilled, the call only makes sure that the file is open.
  if (log->in_memory) {
    size_t n = size_t(log->entry_size) * size_t(kept);
    // The vector is released only after a complete write, so a failed spill leaves the entries in
    // memory and the log readable.
    if (n && pwrite(log->fd, log->entries.data(), n, 0) != ssize_t(n)) return false;
    log->entries.clear();
    log->entries.shrink_to_fit();
    log->in_memory = false;
  }
  return true;
}

}  // namespace

// free_scroll_log moves head on to the next log, which is what ends this loop.
ScrollLogList::~ScrollLogList() {
  while (head) free_scroll_log(head);
}

void set_scroll_log_stamps(use_stamp_fn stamps) { next_stamp = stamps ? stamps : own_stamps; }

scroll_log *new_scroll_log(ScrollLogList& list, int entry_size) {
  if (entry_size <= 0) return nullptr;
  auto *log = new (std::nothrow) scroll_log;
  if (!log) return nullptr;
  log->entry_size = entry_size;
  // Larger entries get no vector: in_memory stays false, and the first append goes straight to the
  // spill file.
  if (entry_size <= position_entry) {
    try {
      log->entries.resize(size_t(first_capacity) * size_t(entry_size));
    } catch (const std::bad_alloc&) {
      delete log;
      return nullptr;
    }
    log->in_memory = true;
    log->capacity = first_capacity;
  }
  log->owner = &list;
  log->next = list.head;
  if (list.head) list.head->prev = log;
  list.head = log;
  return log;
}

// The name, device and inode stay in the log, so the next access can reopen the file.
void close_scroll_log_file(scroll_log *log) {
  if (!log || log->fd < 0) return;
  ::close(log->fd);
  log->fd = -1;
}

void free_scroll_log(scroll_log *log) {
  if (!log) return;
  if (log->owner) {
    if (log->prev) log->prev->next = log->next;
    else log->owner->head = log->next;
    if (log->next) log->next->prev = log->prev;
  }
  close_scroll_log_file(log);
  if (!log->file_name.empty()) ::unlink(log->file_name.c_str());
  delete log;
}

void close_scroll_log_files(ScrollLogList& list) {
  for (scroll_log *log = list.head; log; log = log->next) close_scroll_log_file(log);
}

void reset_scroll_log(scroll_log *log, int reversed, bool truncate) {
  if (!log) return;
  // The vector and its capacity are kept, and a log that has spilled goes on using its file.
  log->count = 0;
  log->cur = -1;
  log->reversed = reversed;
  if (truncate && log->fd >= 0 && ftruncate(log->fd, 0) != 0) close_scroll_log_file(log);
}

int read_scroll_log(scroll_log *log, unsigned char *dest, int step) {
  // Only the direction of a step counts, not its size. In a reversed log a positive step moves
  // towards the first entry and can therefore end in -1 with status 10004.
  if (log->reversed) step = -step;
  if (step > 0) {
    if (++log->cur >= log->count) {
      // The cursor rests just past the last entry, so a step back returns that entry. With 3
      // entries it goes from 2 to 3, and back to 2.
      log->cur = log->count;
      return 1;
    }
  } else if (step < 0) {
    if (--log->cur < 0) {
      log->cur = -1;
      iserrno = 10004;
      return -1;
    }
  } else if (log->count == 0) {
    iserrno = st_no_current;
    return -1;
  }
  iserrno = 0;
  // Matters for step 0, where the cursor may still rest outside the entries: -1 becomes 0, and
  // count becomes count - 1.
  if (log->cur < 0) log->cur = 0;
  if (log->cur >= log->count) log->cur = log->count - 1;
  if (!read_entry(log, log->cur, dest)) return -1;
  log->use_stamp = next_stamp();
  return 0;
}

int append_scroll_log(scroll_log *log, const unsigned char *entry, bool replace) {
  if (replace) {
    if (log->cur < 0 || log->cur >= log->count) {
      errno = st_no_current;
      return -1;
    }
  } else {
    // The old count is the index of the new entry. Both changes are undone below if the entry
    // cannot be written.
    log->cur = log->count++;
  }
  // Capacity grows from 40 to 80 to 120 and then stops, being above last_growth. The 120th append
  // finds count equal to capacity and spills, so memory holds at most 119 entries.
  if (log->in_memory && log->count >= log->capacity && log->capacity <= last_growth) {
    try {
      log->entries.resize(size_t(log->capacity + grow_by) * size_t(log->entry_size));
      log->capacity += grow_by;
    } catch (const std::bad_alloc&) {
    }
  }
  // Also false after a failed growth, which therefore causes an earlier spill and not an error.
  if (log->in_memory && log->count < log->capacity) {
    std::memcpy(log->entries.data() + size_t(log->cur) * size_t(log->entry_size), entry,
                size_t(log->entry_size));
    return 0;
  }
  // An append has already counted the new entry, which is not in the vector yet, so it is left out
  // of the move.
  int32_t kept = replace ? log->count : log->count - 1;
  if (!spill(log, kept) || !write_entry(log, log->cur, entry)) {
    // The cursor ends on the last remaining entry, or at -1 when there is none.
    if (!replace) log->cur = --log->count - 1;
    return -1;
  }
  log->use_stamp = next_stamp();
  return 0;
}

int find_in_scroll_log(scroll_log *log, const unsigned char *position) {
  std::vector<unsigned char> entry(size_t(log->entry_size));
  size_t n = entry.size();
  // The current entry is tried first, so it wins when the same position occurs more than once.
  // Otherwise the search runs from the newest entry back.
  bool found = log->cur >= 0 && log->cur < log->count && read_entry(log, log->cur, entry.data()) &&
               std::memcmp(entry.data(), position, n) == 0;
  for (int32_t i = log->count - 1; !found && i >= 0; i--) {
    // A read error ends the search as not found, so the log is emptied in that case too.
    if (!read_entry(log, i, entry.data())) break;
    if (std::memcmp(entry.data(), position, n) == 0) {
      log->cur = i;
      found = true;
    }
  }
  if (!found) {
    reset_scroll_log(log, log->reversed, false);
    return -1;
  }
  // Later entries are dropped by the count alone: a match at index 4 of 10 leaves 5 entries, and
  // the next append overwrites index 5.
  log->count = log->cur + 1;
  return 0;
}

}  // namespace kor
