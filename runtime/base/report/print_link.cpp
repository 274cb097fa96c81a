// The printing and viewer calls of the report writer before the printers
// take them over: every one fails.
#include "runtime/base/report/print_link.h"

namespace kor {

// Supplies the default answers, -1 or null, and the switch to another implementation.
// report_printing hands out the installed object, or one shared failing instance while the pointer
// is null, so callers need no null test.
int ReportPrinting::printer_open_report(const std::string&, int, int, const std::string&) {
  return -1;
}
int ReportPrinting::printer_put(const char *, int) { return -1; }
int ReportPrinting::printer_close(int) { return -1; }
printer_entry *ReportPrinting::printer_detach() { return nullptr; }
int ReportPrinting::printer_resume(printer_entry *) { return -1; }
void ReportPrinting::printer_free(printer_entry *) {}
int ReportPrinting::spool_to_printer(const std::string&, const std::string&, int, int, int) {
  return -1;
}
int ReportPrinting::pageglass_start(const std::string&, int) { return -1; }
int ReportPrinting::pageglass_set_pages(const std::string&, int, int) { return -1; }
int ReportPrinting::pageglass_end(const std::string&) { return -1; }

static ReportPrinting& failing() {
  static ReportPrinting none;
  return none;
}

// Returned by reference so that set_report_printing can assign through it.
static ReportPrinting *&current() {
  static ReportPrinting *p = nullptr;
  return p;
}

ReportPrinting& report_printing() { return current() ? *current() : failing(); }

// Only the pointer is stored and nothing is deleted, so p must outlive its use. A null result
// means that the failing instance was in use.
ReportPrinting *set_report_printing(ReportPrinting *p) {
  ReportPrinting *old = current();
  current() = p;
  return old;
}

}  // namespace kor
