// What the fatal reports ask of data access: the transaction to roll
// back, the objects and scroll-log files to close, the wording of a file
// status, and an object's file name, version character and current index.
// Data access installs its own; until it does, the default answers "no
// transaction", closes nothing, words a status with io_error_text and
// reads the rest from the program's object_info entries.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

class ReportData {
 public:
  virtual ~ReportData() = default;
  virtual bool in_transaction();
  virtual int rollback_transaction();
  // Close every object of the program (terminating: for good).
  virtual void close_all_objects(bool terminating);
  virtual void close_scroll_log_files();
  virtual std::string io_error_text(int status);
  // object: the object_desc offset, n its object_info index.
  virtual std::string file_name_override(uint32_t object, int n);
  virtual bool version_suppressed(uint32_t object, int n);
  virtual int current_index(uint32_t object, int n);
};

ReportData& report_data();
// Installs d (nullptr: the default); returns the one it replaces.
ReportData *set_report_data(ReportData *d);

}  // namespace kor
