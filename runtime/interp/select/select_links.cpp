// The stand-ins for the sort files and the scroll log until their layers
// install their own, and the reset of query-level aggregates.
#include "runtime/interp/select/select_links.h"

#include <cerrno>
#include <cstdio>

#include "runtime/data/scroll_log.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/sort_files.h"
#include "runtime/optab/layout.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// Hands callers a sort-file service and a scroll-log service through two accessors, each returning
// the installed object or, while none is installed, a static default. The sort-file default is
// MemSortFiles, which overrides all of the SortFileService bodies here, so those serve a service
// that leaves them as they are.
int SortFileService::build(SelQuery&, bool quiet) {
  if (quiet) return -1;
  not_available("SELECT", "build_sort_file");
}

int SortFileService::start(SelQuery&, bool) { not_available("SELECT", "start_sort_file"); }

void SortFileService::close(SelQuery& q) { q.sort_handle = -1; }

// A file that is already gone counts as removed, and EBUSY becomes 144, the busy status that
// open_sort_file also tests for.
int SortFileService::remove(SelQuery& q) {
  if (q.sort_name.empty()) return 0;
  if (std::remove(q.sort_name.data()) == 0 || errno == ENOENT) return 0;
  return errno == EBUSY ? 144 : errno;
}

int SortFileService::position(SelQuery&, unsigned char *) { return -1; }

namespace {

MemSortFiles default_sort_files;
SortFileService *current_sort_files = nullptr;

// The logs of queries run outside a program (tests, tools).
ScrollLogList& loose_logs() {
  static ScrollLogList list;
  return list;
}

ScrollLogService default_scroll_logs;
ScrollLogService *current_scroll_logs = nullptr;

}  // namespace

SortFileService& sort_files() { return current_sort_files ? *current_sort_files : default_sort_files; }

// Returns null when the default was in use; passing the result back restores the earlier state
// either way.
SortFileService *set_sort_files(SortFileService *s) {
  SortFileService *old = current_sort_files;
  current_sort_files = s;
  return old;
}

void *ScrollLogService::make(int entry_size) {
  // The log joins the current program's list, or loose_logs() when no program is running.
  ProgFrame *p = current_program();
  scroll_log *log = new_scroll_log(p ? p->scroll_logs : loose_logs(), entry_size);
  if (!log) misc_error("Can't allocate memory (errno=%d)", ENOMEM);
  return log;
}

void ScrollLogService::release(void *log) { free_scroll_log(static_cast<scroll_log *>(log)); }

ScrollLogService& scroll_logs() {
  return current_scroll_logs ? *current_scroll_logs : default_scroll_logs;
}

ScrollLogService *set_scroll_logs(ScrollLogService *s) {
  ScrollLogService *old = current_scroll_logs;
  current_scroll_logs = s;
  return old;
}

}  // namespace kor
