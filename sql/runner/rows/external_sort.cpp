// The external sort: batches of keys sorted in memory, merged into two
// work files of record numbers that take turns holding the result.
#include "sql/runner/rows/external_sort.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "sql/runner/run/runner_end.h"

namespace kor::sql {

namespace {

// The key points into SortState's keys buffer, so sorting moves these small entries and leaves the
// key bytes in place. That buffer must not be resized while entries are in use.
struct SortEntry {
  unsigned char *key;
  int32_t record;
};

struct SortState {
  sort_fetch_fn fetch;
  sort_compare_fn compare;
  int key_size = 0;
  int slot = 0;
  int capacity = 0;
  std::vector<unsigned char> keys;       // capacity + 1 slots
  std::vector<SortEntry> entries;
  std::vector<unsigned char> last_key;   // key of the record written last
  int32_t last_written = -1;
  int32_t counter = 0;                   // records numbered so far
  bool input_ended = false;
  // A descriptor is -1 when there is no file, -2 when the file is closed but still to be deleted,
  // and otherwise open.
  int fd[2] = {-1, -1};
  std::string name[2];
  int result = 0;                        // the work file that holds the records sorted so far
  std::size_t next = 0;                  // in-memory read-back position
  bool trapped = false;
  struct sigaction saved_int {}, saved_term {};
};

SortState state;
// The handler may do little more than set a flag of this type; check_signal does the real work
// outside signal context.
volatile sig_atomic_t signalled = 0;

void note_signal(int) { signalled = 1; }

void trap_signals() {
  // A second trap would save note_signal itself as the handler to restore, and the program's own
  // handlers would be lost.
  if (state.trapped) return;
  struct sigaction sa {};
  sa.sa_handler = note_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &state.saved_int);
  sigaction(SIGTERM, &sa, &state.saved_term);
  state.trapped = true;
}

void restore_signals() {
  if (!state.trapped) return;
  sigaction(SIGINT, &state.saved_int, nullptr);
  sigaction(SIGTERM, &state.saved_term, nullptr);
  state.trapped = false;
}

// Cleanup must come before runner_exit, which does not return; otherwise the work files would stay
// behind.
[[noreturn]] void fail_clean(const std::string& text) {
  runner_message(text);
  sort_cleanup();
  runner_exit(-1);
}

// Where the sort looks for a signal noted by its handler.
void check_signal() {
  if (!signalled) return;
  signalled = 0;
  sort_cleanup();
  runner_exit(-1);
}

// std::sort does not keep equal elements in order, so equal keys are told apart by record number.
// entry_compare gives the same order to the merge, and the two must agree.
bool entry_before(const SortEntry& a, const SortEntry& b) {
  int c = state.compare(a.key, b.key);
  return c != 0 ? c < 0 : a.record < b.record;
}

int entry_compare(const SortEntry& a, const SortEntry& b) {
  int c = state.compare(a.key, b.key);
  if (c != 0) return c;
  return a.record < b.record ? -1 : (a.record > b.record ? 1 : 0);
}

void write_number(int fd, int32_t record) {
  if (write(fd, &record, sizeof record) != int(sizeof record))
    fail_clean("sort: error writing new work file (errno=" + std::to_string(errno) + ")");
}

void remember_written(int32_t record, const unsigned char *key) {
  state.last_written = record;
  std::memcpy(state.last_key.data(), key, std::size_t(state.slot));
}

void create_work_files() {
  for (int i = 0; i < 2; ++i) {
    std::string name;
    int fd = temp_file_open("", i == 0 ? "w1" : "w2", "", name);
    if (fd <= 0) {
      // The error number is saved first because close may change it.
      int err = errno;
      if (fd == 0) close(fd);
      fail_clean("sort: can't create " + temp_dir() + "/w" + std::to_string(i + 1) +
                 " (errno=" + std::to_string(err) + ")");
    }
    state.fd[i] = fd;
    state.name[i] = name;
  }
  state.result = 0;
}

// Reads the next record number of the old work file and its key: false at
// its end.
bool read_old(int fd, SortEntry& e) {
  // Work files hold record numbers without keys, so the key is fetched again. The caller's fetch
  // must therefore be able to deliver any earlier record, not just the next one.
  int32_t record;
  ssize_t n = read(fd, &record, sizeof record);
  if (n == 0) return false;
  if (n != ssize_t(sizeof record)) fail_clean("sort: read error on old work file");
  e.record = record;
  if (state.fetch(record, e.key) <= 0) fail_clean("sort: read error on sort file");
  return true;
}

// Merges the sorted batch with the current result into the other file, then that file is the
// result. The output is overwritten from its start without being truncated, which works because a
// result never has fewer numbers than the one before it. On the first merge the input is empty and
// the batch is simply written out.
void merge_batch(std::size_t held) {
  int in = state.fd[state.result], out = state.fd[1 - state.result];
  state.result = 1 - state.result;
  if (lseek(in, 0, SEEK_SET) < 0) fail_clean("sort: can't seek on old work file");
  if (lseek(out, 0, SEEK_SET) < 0) fail_clean("sort: can't seek on new work file");
  // The spare slot behind the batch's own slots holds the old file's current key.
  SortEntry old{state.keys.data() + std::size_t(state.capacity) * std::size_t(state.slot), -1};
  bool have_old = read_old(in, old);
  std::size_t i = 0;
  const unsigned char *last_key = nullptr;
  int32_t last = -1;
  while (have_old || i < held) {
    check_signal();
    if (!have_old || (i < held && entry_compare(state.entries[i], old) <= 0)) {
      write_number(out, state.entries[i].record);
      last = state.entries[i].record;
      // A batch key stays in place until the next fill, so a pointer is enough here and the copy
      // is made once, after the loop.
      last_key = state.entries[i].key;
      ++i;
    } else {
      write_number(out, old.record);
      last = old.record;
      remember_written(last, old.key);  // the old key's slot is refilled next
      last_key = nullptr;
      have_old = read_old(in, old);
    }
  }
  if (last_key) remember_written(last, last_key);
  else state.last_written = last;
}

// Fills one batch; appends keys that sort after the record written last
// straight to the result file.  The count of entries held.
std::size_t fill_batch() {
  std::size_t held = 0;
  // Input that is already in order avoids the batch: after a merge the result file is positioned
  // at its end, so a key above the last one written can be added there. If the last key is 50,
  // then 60 and 70 are appended, while 65 after them goes into the batch, and so does every later
  // key of this fill. Appended records take no slot.
  bool appending = state.last_written >= 0;
  while (held < std::size_t(state.capacity)) {
    check_signal();
    unsigned char *key = state.keys.data() + held * std::size_t(state.slot);
    // Clears what an earlier key left in the slot, including the padding byte of an odd key size.
    std::memset(key, 0, std::size_t(state.slot));
    if (state.fetch(state.counter, key) != state.key_size) {
      state.input_ended = true;
      break;
    }
    int32_t record = state.counter++;
    if (appending && state.compare(state.last_key.data(), key) < 0) {
      write_number(state.fd[state.result], record);
      remember_written(record, key);
      continue;
    }
    appending = false;
    state.entries[held] = SortEntry{key, record};
    ++held;
  }
  return held;
}

}  // namespace

void sort_records(int key_size, int32_t expected, sort_fetch_fn fetch, sort_compare_fn compare) {
  // Drops whatever an earlier sort still holds, so its files and buffers do not leak into this
  // one.
  sort_cleanup();
  signalled = 0;
  trap_signals();
  state.fetch = std::move(fetch);
  state.compare = std::move(compare);
  state.key_size = key_size;
  // The slot is the key size rounded up to an even number: a key of 7 bytes takes 8, and 30000 / 8
  // gives batches of 3750 keys.
  state.slot = (key_size + 1) & ~1;
  if (state.slot > kSortMaxSlot || key_size <= 0) fail_clean("sort: sort key size is too large");
  state.capacity = kSortBatchBytes / state.slot;
  // The one extra place keeps an exact estimate in memory: with 3 records expected the capacity is
  // 4, so the batch ends unfilled and no work files are created.
  if (expected > 0 && expected < state.capacity) state.capacity = expected + 1;
  try {
    state.keys.assign(std::size_t(state.capacity + 1) * std::size_t(state.slot), 0);
    state.entries.assign(std::size_t(state.capacity), SortEntry{nullptr, 0});
    state.last_key.assign(std::size_t(state.slot), 0);
  } catch (const std::bad_alloc&) {
    fail_clean("sort: can't allocate memory");
  }
  state.last_written = -1;
  state.counter = 0;
  state.input_ended = false;
  state.next = 0;
  std::size_t held = 0;
  do {
    held = fill_batch();
    std::sort(state.entries.begin(), state.entries.begin() + std::ptrdiff_t(held), entry_before);
    // A first batch that is not full has reached the end of the input, so files are created only
    // when it fills. Once they exist, every batch is merged, the last partial one included.
    if (state.fd[0] < 0 && held == std::size_t(state.capacity)) create_work_files();
    if (state.fd[0] >= 0) merge_batch(held);
  } while (!state.input_ended);
  if (state.fd[0] < 0) {
    // The entries are cut to those in use, because sort_read_next takes their number as the end.
    state.entries.resize(held);
    return;
  }
  state.keys = {};
  state.entries = {};
  int other = 1 - state.result;
  close(state.fd[other]);
  state.fd[other] = -2;  // closed, still to be deleted
  if (lseek(state.fd[state.result], 0, SEEK_SET) < 0)
    fail_clean("sort: can't seek to start of sorted file");
}

int32_t sort_read_next() {
  check_signal();
  // Tests for -1 and not for any negative value, since fd[0] is -2 when the second file holds the
  // result. After the cleanup at the end of the file this branch also answers further calls with
  // -1.
  if (state.fd[0] == -1) {
    if (state.next >= state.entries.size()) return -1;
    return state.entries[state.next++].record;
  }
  int fd = state.fd[state.result];
  int32_t record;
  ssize_t n = fd >= 0 ? read(fd, &record, sizeof record) : 0;
  if (n == ssize_t(sizeof record)) return record;
  if (n != 0) fail_clean("sort: read error on sorted file");
  sort_cleanup();
  return -1;
}

void sort_cleanup() {
  for (int i = 0; i < 2; ++i) {
    if (state.fd[i] >= 0) close(state.fd[i]);
    // A file marked -2 is already closed but is still deleted here.
    if (state.fd[i] != -1 && !state.name[i].empty() && unlink(state.name[i].c_str()) != 0)
      runner_message("sort: can't remove " + state.name[i] + "\n");
    state.fd[i] = -1;
  }
  state.keys = {};
  state.entries = {};
  state.next = 0;
  restore_signals();
}

int sort_batch_capacity() { return state.capacity; }

const std::string& sort_work_name(int which) { return state.name[which ? 1 : 0]; }

}  // namespace kor::sql
