// The data-grid export's file while an export runs: its name and
// descriptor, the columns whose headings were written, and the first
// write error (runtime/screen/actions/export_xml.cpp).
#pragma once
#include <string>
#include <vector>

namespace kor {

inline constexpr const char *kExportPrefix = "XPRT";

struct export_column {
  int column = 0;
  bool written = false;  // a value of the current row was written
};

struct export_file {
  int fd = -1;
  std::string path;
  std::vector<export_column> columns;  // in heading order
  int open_error = 0;                  // errno of a failed open
  int write_error = 0;                 // errno of the first failed write, 0 none
};

export_file& current_export();
// Makes the file (prefix XPRT, exclusive, owner-only): its descriptor, or -1.
int open_export_file();
// Writes a whole text; a failure is kept as the file's write error.
void export_write(const std::string& text);
// Clears every column's written mark before a row.
void export_new_row();
// Closes the file: its write error (a failed close counts), 0 none.
int close_export_file();
// Closes it when open and deletes it; the export is idle again.
void remove_export_file();
// Ends an export: closes the file, starts its consumer when launch is set
// and every write went through (key -38 the export module, -47 and -48
// korspl with datagrid-rpt or the custom process's arguments), and
// deletes the file (runtime/screen/actions/export.cpp).
void finish_export(bool launch, int key, const std::vector<std::string> *args);

// Where the export's rows come from: the screen's query restarted (0, or
// -1 when it cannot be), then its rows one by one through the grid's
// filters into the program's records (false after the last).  Tests put
// in rows of their own; the previous source is returned.
struct export_rows_t {
  int (*restart)(void *query) = nullptr;
  bool (*next)(void *query) = nullptr;
};
export_rows_t set_export_rows(const export_rows_t& rows);

}  // namespace kor
