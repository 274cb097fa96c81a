// The driver of file type M: keyed ISAM files that live in the process
// (memory files, temporary ISAM objects, the SELECT engine's sort files).
// B+-trees in memory index records held in a bounded cache that spills to
// an overflow file.  Memory files belong to the program that made them:
// the data layer works on the lists that set_memfile_lists made current,
// which set_program points at the current program's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/file_driver.h"

namespace kor {

struct memfile_def;
struct memfile_handle;

// A program's memory files: its definitions and its open handles.  Lists
// that go away drop what they still hold, so no overflow file outlives
// its program.
struct MemfileLists {
  memfile_def *defs = nullptr;
  memfile_handle *handles = nullptr;

  MemfileLists() = default;
  MemfileLists(const MemfileLists&) = delete;
  MemfileLists& operator=(const MemfileLists&) = delete;
  ~MemfileLists();
};

// Makes lists current (nullptr: the process's own lists, used while no
// program is current); returns the lists it replaces.
MemfileLists *set_memfile_lists(MemfileLists *lists);
MemfileLists *memfile_lists();

int memfile_call(int op, uint32_t flags, int handle, void *buffer, int length,
                 const key_desc *keys, int key_no, const unsigned char *object,
                 uint32_t fields);

// Closes every handle of the current lists and, with all, drops every
// definition with its records and overflow file.
void memfile_close_all(bool all);

// Overflow files in the handle-freeing pool.  Their use stamps come from
// next_stamp (the object layer's use counter, so that they compare with
// the other files'); memfile_oldest_overflow finds the open overflow file
// of the lists least recently used (nullptr when none is open), and
// memfile_close_overflow closes it.  A closed overflow file is reopened
// on its next use, by its path without following a link, and only when
// it is still the file that was created.
void set_memfile_stamps(uint32_t (*next_stamp)());
memfile_def *memfile_oldest_overflow(const MemfileLists& lists, uint32_t& stamp);
void memfile_close_overflow(memfile_def *def);

// Lets the memory file of an open handle keep up to records records in
// its cache (never fewer than it keeps already), for a file whose every
// record is read again and again while it is filled, as a sort file's
// are.  0, or the status (no such handle).
int memfile_reserve_cache(int handle, int records);

// 1 when the current lists hold a memory file of that name, else 0.
int memfile_exists(const char *name);

// What a memory file holds, for its tests and benchmarks.
struct memfile_info {
  int record_length = 0;
  int cache_max = 0;
  int cache_pages = 0;      // records cached now
  int cache_peak = 0;       // the most ever cached at once
  int32_t handed_out = 0;   // record numbers handed out
  int open_handles = 0;
  std::string overflow_name;
  std::vector<std::vector<int>> leaves;  // per index: the entries of each leaf, in order
  std::vector<size_t> tree_bytes;        // per index: the bytes its nodes take
  std::vector<int> depth;                // per index: levels (0: empty)
};
// False when the current lists hold no memory file of that name.
bool memfile_inspect(const char *name, memfile_info& out);

// The record number a next (or previous) read of the handle would give
// without moving it: > 0, or -status (-110 at an end, -101 no handle).
int memfile_would_read(int handle, bool next);

}  // namespace kor
