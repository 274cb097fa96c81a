// What the query objects take from their neighbours that are built
// elsewhere: the sort files (building, starting, closing, removing and
// asking their position), the query-level aggregates and the scroll log
// of delivered rows.  Each is reached through a small service that its
// own layer installs; until then the defaults below stand in.  A query
// that needs a sort file is never read unsorted: the default builder ends
// the run with "Internal error - can't run SELECT yet (build_sort_file)",
// and a quiet caller gets -1.
#pragma once
#include <cstdint>

namespace kor {

struct SelQuery;

class SortFileService {
 public:
  virtual ~SortFileService() = default;
  // Builds the query's sort file from its rows: 0, or -1 in quiet mode.
  virtual int build(SelQuery& q, bool quiet);
  // Starts a built sort file at its first row, or its last.
  virtual int start(SelQuery& q, bool at_last);
  // Closes the open sort file (the handle becomes -1).
  virtual void close(SelQuery& q);
  // Removes the named sort file: 0, or the file status (144: still busy).
  virtual int remove(SelQuery& q);
  // The position of the sort file's current row into position (18 bytes): 0 or -1.
  virtual int position(SelQuery& q, unsigned char *position);
};
SortFileService& sort_files();
SortFileService *set_sort_files(SortFileService *s);

// The scroll log of a query's delivered rows (a scroll_log of the current
// program's list, runtime/data/scroll_log.h).
class ScrollLogService {
 public:
  virtual ~ScrollLogService() = default;
  virtual void *make(int entry_size);
  virtual void release(void *log);
};
ScrollLogService& scroll_logs();
ScrollLogService *set_scroll_logs(ScrollLogService *s);

// Zeroes the counts of the query's aggregates outside break groups.
void reset_aggregates(SelQuery& q);

}  // namespace kor
