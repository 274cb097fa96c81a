// The printers behind the report writer's printing and viewer calls.
#include "runtime/base/print/printer.h"
#include "runtime/base/report/print_link.h"

namespace kor {

namespace {

// Forwards the report writer's printing and viewer calls, with their arguments unchanged, to the
// functions of the same names in this namespace. The report writer reaches them through the
// ReportPrinting interface, and install_report_printing hands it the one object made here. The
// object holds no state of its own, since the current printer lives with the functions it calls.
class Printers : public ReportPrinting {
 public:
  int printer_open_report(const std::string& name, int page_length, int width,
                          const std::string& form_type) override {
    // Without kor:: the name would find this member again and the call would recurse endlessly.
    return kor::printer_open_report(name, page_length, width, form_type);
  }
  int printer_put(const char *bytes, int length) override {
    return kor::printer_put(bytes, length);
  }
  int printer_close(int copies) override { return kor::printer_close(copies); }
  printer_entry *printer_detach() override { return kor::printer_detach(); }
  int printer_resume(printer_entry *e) override { return kor::printer_resume(e); }
  void printer_free(printer_entry *e) override { kor::printer_free(e); }
  int spool_to_printer(const std::string& spool_path, const std::string& printer,
                       int from_page, int to_page, int copies) override {
    return kor::spool_to_printer(spool_path, printer, from_page, to_page, copies);
  }
  int pageglass_start(const std::string& spool_path, int pages) override {
    return kor::pageglass_start(spool_path, pages);
  }
  int pageglass_set_pages(const std::string& spool_path, int pages, int changed) override {
    return kor::pageglass_set_pages(spool_path, pages, changed);
  }
  int pageglass_end(const std::string& spool_path) override {
    return kor::pageglass_end(spool_path);
  }
};

}  // namespace

void install_report_printing() {
  // Static because a pointer to it is handed out and must stay valid after this returns;
  // installing again passes the same object.
  static Printers printers;
  set_report_printing(&printers);
}

}  // namespace kor
