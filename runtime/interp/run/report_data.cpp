// The default data services of the fatal reports.
#include "runtime/interp/run/report_data.h"

#include "runtime/data/file_driver.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

namespace {
ReportData default_data;
ReportData *current = nullptr;

// Gives null when no program is current or n is outside its object table, so callers must test the
// result before reading an entry.
const ObjectInfo *info(int n) {
  ProgFrame *p = current_program();
  if (!p || n < 0 || size_t(n) >= p->objects.size()) return nullptr;
  return &p->objects[size_t(n)];
}
}  // namespace

bool ReportData::in_transaction() { return false; }
int ReportData::rollback_transaction() { return 0; }
void ReportData::close_all_objects(bool) {}
void ReportData::close_scroll_log_files() {}
std::string ReportData::io_error_text(int status) { return kor::io_error_text(status); }
std::string ReportData::file_name_override(uint32_t, int) { return ""; }
bool ReportData::version_suppressed(uint32_t, int) { return false; }
// Without an entry for n the answer is index 1; the object offset plays no part here.
int ReportData::current_index(uint32_t, int n) {
  const ObjectInfo *o = info(n);
  return o ? o->cur_index : 1;
}

ReportData& report_data() { return current ? *current : default_data; }

// Only the pointer is kept, so d must outlive its installation. Passing the returned pointer back
// restores the earlier state, null included.
ReportData *set_report_data(ReportData *d) {
  ReportData *old = current;
  current = d;
  return old;
}

}  // namespace kor
