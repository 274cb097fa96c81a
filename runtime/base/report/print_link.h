// What the report writer asks of printing and of the report viewer.  The
// printers install their own implementation; until then every call fails,
// so that a report asked for a printer is spooled instead and a live view
// never starts (the report stays a spool file).
#pragma once
#include <string>

namespace kor {

struct printer_entry;

class ReportPrinting {
 public:
  virtual ~ReportPrinting() = default;
  // Printing a text report line by line.
  virtual int printer_open_report(const std::string& name, int page_length, int width,
                                  const std::string& form_type);
  virtual int printer_put(const char *bytes, int length);
  virtual int printer_close(int copies);
  virtual printer_entry *printer_detach();
  virtual int printer_resume(printer_entry *e);
  virtual void printer_free(printer_entry *e);
  // Printing a closed XML report.
  virtual int spool_to_printer(const std::string& spool_path, const std::string& printer,
                               int from_page, int to_page, int copies);
  // The report viewer.
  virtual int pageglass_start(const std::string& spool_path, int pages);
  virtual int pageglass_set_pages(const std::string& spool_path, int pages, int changed);
  virtual int pageglass_end(const std::string& spool_path);
};

ReportPrinting& report_printing();
// Installs p (nullptr: back to the one that fails); returns the old one.
ReportPrinting *set_report_printing(ReportPrinting *p);

}  // namespace kor
