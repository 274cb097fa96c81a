// One report file at a time: opening it and reading its header (a text
// spool file or an XML report), reading its lines page by page with a
// page index, rewriting its printed status in place, removing it with its
// companions, and the scan of the report directory.  Every file operation
// goes through the report drivers.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/text/dyn_array.h"

namespace kor::report_manager {

inline constexpr int kBlockSize = 1024;
inline constexpr int kLineSize = 500;        // 499 characters and the end
inline constexpr size_t kTitleLength = 49;
inline constexpr size_t kJobLength = 99;
inline constexpr size_t kFormTypeLength = 49;
inline constexpr int kReviewLinesPerPage = 9999;

// Report status.
inline constexpr int kStatusSpooling = -1;
inline constexpr int kStatusNotPrinted = 0;
inline constexpr int kStatusPrinted = 1;
inline constexpr int kStatusBatched = 2;

// Where a page begins: the block's position in the file and the offset
// of the page's first byte in it.
struct page_start {
  uint32_t block = 0;
  int32_t offset = 0;
};

struct current_report {
  int handle = -1;
  std::string file_name;
  bool xml = false;
  int status = kStatusNotPrinted;
  std::string title;
  std::string job_name;
  int page_count = 0;
  int length = 0, width = 0;
  std::string form_type;
  bool form_feeds = false;
  std::string owner;          // account name, or the uid in decimal
  uint32_t uid = 0;
  int64_t size = 0;
  int64_t time = 0;
  // Reading state.
  unsigned char block[kBlockSize] = {};
  uint32_t block_pos = 0;     // the block's position in the file
  int block_len = 0;          // bytes in the block
  int offset = 0;             // next byte in the block
  std::string line;           // the current line, as stored
  bool line_cut = false;      // the line ended at the size, not a line end
  page_start line_start;      // where the current line began
  page_start body;            // where the lines after the header begin
  int page = 0;
  int line_count = 0;
  int lines_per_page = 0;
  int level = 1;              // of the current line
  int level_in_force = 1;
  bool level_known = false;
  bool header_reading = false;
  bool page_break_by_count = false;
  dyn_array *page_index = nullptr;   // page_start elements; entry n: page n + 1
};

current_report& report();

// Scan counters.
struct scan_counters {
  int seen = 0;
  int64_t seen_kb = 0;
  int inaccessible = 0;
  int selected = 0;
  int64_t selected_kb = 0;
};
scan_counters& scan_counts();

// Is the name an XML report's (its last extension ".xml", any case)?
bool is_xml_name(const std::string& name);

// Opens the report: the handle, or -1 (messages 11303 / 11304 with
// show_errors).
int open_report(const std::string& name, bool show_errors);
void close_report();
// Reads the header of the open report: 0, or -1 at a premature end.
int read_report_header(const std::string& name);
// Reads the next stored line into the current line (at most size - 1
// bytes): the bytes read, 0 at the end.
int read_spool_line(int size = kLineSize);
// Reads the next block of the open report into its buffer; false at the end.
bool read_next_block();
// Makes the first line of page n the current line: 1 when it exists.
int seek_page(int n);
void rewind_report();
// Rewrites the printed status: 1 done, 0 or -1 not.
int set_printed_flag(bool printed);
// Removes the report (and an XML report's .xsl and .acl): the driver's result.
int delete_report();
// Removes the tagged reports, else the current one (asking first with
// ask): the number removed, or -1 when refused.
int remove_reports(bool ask);
// Removes the reports of the list that qualify (-d, Remove of many).
int remove_multiple();

// The directory scan.
int scan_dir_open(const std::string& directory, const std::string& pattern);
// The next report file's name, its header read; empty at the end.
bool scan_dir_next(std::string& name);
void scan_dir_close();

// Asks about a report still being spooled (kind 1 marking printed, 2
// converting, mailing or printing): 1 Yes, 0 No, -1 Escape.
int warning_box(int kind);

}  // namespace kor::report_manager
