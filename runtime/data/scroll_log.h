// The scroll log: the positions of the records a screen or a query has
// shown, in reading order, so that paging back works where the file
// cannot be read backwards and a record is found again after its file was
// closed.  Entries are fixed-size byte strings (as a rule an 18-byte
// record position); a log keeps them in memory while it is small (at most
// 119) and then in a spill file: entry i at i x entry_size, no header,
// created exclusively, owner-only, with the prefix "SL" in the temporary
// directory, and deleted when the log is freed.  A spill file's
// descriptor may be taken back to free a handle; it is reopened on its
// next use, by its path without following links and only when it is still
// the same file.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kor {

struct ScrollLogList;

struct scroll_log {
  scroll_log *next = nullptr;  // in the owning program's list, newest first
  scroll_log *prev = nullptr;
  ScrollLogList *owner = nullptr;
  int32_t entry_size = 0;
  int32_t count = 0;
  int32_t cur = -1;            // -1: before the first
  int32_t fd = -1;             // the spill file, -1 not open
  std::string file_name;       // none until the log first spills
  std::vector<unsigned char> entries;
  bool in_memory = false;      // the entries are in `entries`
  int32_t capacity = 0;
  int32_t reversed = 0;        // reading steps are inverted
  uint32_t use_stamp = 0;
  dev_t file_dev = 0;          // the spill file as it was created
  ino_t file_ino = 0;
};

// A program's logs; whatever is left is freed with the list.
struct ScrollLogList {
  scroll_log *head = nullptr;
  ScrollLogList() = default;
  ScrollLogList(const ScrollLogList&) = delete;
  ScrollLogList& operator=(const ScrollLogList&) = delete;
  ~ScrollLogList();
};

// The use stamps the logs take (the object layer's use counter).
using use_stamp_fn = uint32_t (*)();
void set_scroll_log_stamps(use_stamp_fn next_stamp);

// A new empty log at the head of the list; nullptr when out of memory.
scroll_log *new_scroll_log(ScrollLogList& list, int entry_size);
// Unlinks, closes and deletes the spill file, frees (nullptr: nothing).
void free_scroll_log(scroll_log *log);
// Closes the spill-file descriptors of the list's logs.
void close_scroll_log_files(ScrollLogList& list);
// Closes one log's spill-file descriptor (handle freeing).
void close_scroll_log_file(scroll_log *log);
// Empties the log and sets its direction; with truncate an existing
// spill file is emptied too.
void reset_scroll_log(scroll_log *log, int reversed, bool truncate);
// 0 (entry copied), 1 (stepped past the last), -1 (before the first:
// status 10004; an empty log with step 0: 112; a file error).
int read_scroll_log(scroll_log *log, unsigned char *dest, int step);
// Appends (replace false) or overwrites the current entry: 0 or -1.
int append_scroll_log(scroll_log *log, const unsigned char *entry, bool replace);
// 0 when found (the log is cut after it), -1 when not (the log is emptied).
int find_in_scroll_log(scroll_log *log, const unsigned char *position);

}  // namespace kor
