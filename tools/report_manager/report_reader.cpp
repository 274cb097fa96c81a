// Reading a report's stored lines: 1024-byte blocks through the byte-file
// driver, one line at a time (a code's argument byte is always taken with
// its code), pages by form feed or by line count, and the page index.
#include "runtime/data/file_driver.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

constexpr unsigned char kAttr = 1, kLevel = 4;

bool is_code(unsigned char c) { return c >= kAttr && c <= kLevel; }

}  // namespace

bool read_next_block() {
  current_report& r = report();
  if (rfile(op_get_position, 0, r.handle, nullptr, 0) < 0) return false;
  uint32_t at = saved_position();
  int n = rfile(op_read, mode_next, r.handle, r.block, kBlockSize);
  if (n <= 0) return false;
  r.block_pos = at;
  r.block_len = n;
  r.offset = 0;
  return true;
}

namespace {

// Makes p the reading position.
bool go_to(const page_start& p) {
  current_report& r = report();
  set_saved_position(p.block);
  if (rfile(op_get_direct, 0, r.handle, nullptr, 0) < 0) return false;
  r.block_len = r.offset = 0;
  r.block_pos = p.block;
  if (!read_next_block()) return p.offset == 0;
  r.offset = p.offset;
  return true;
}

// Counts the line just read into its page.
void count_line(int level_digit) {
  current_report& r = report();
  ++r.line_count;
  bool by_ff = r.line[0] == '\f' || (!r.form_feeds && r.page == 0);
  bool by_count = !by_ff && !r.form_feeds && r.line_count > r.lines_per_page;
  if (by_ff || by_count) {
    if (r.page_index && r.page_index->count == r.page) array_append(r.page_index, &r.line_start);
    ++r.page;
    r.line_count = 1;
    if (by_count) r.page_break_by_count = true;
  }
  if (level_digit >= 0 && level_digit <= 9) r.level = r.level_in_force = level_digit;
  else r.level = r.level_in_force;
}

// The page before page n of the index is the reading position; the next
// line read begins page n.
bool to_indexed_page(int n) {
  current_report& r = report();
  auto *p = static_cast<page_start *>(array_item(r.page_index, n - 1));
  if (!p || !go_to(*p)) return false;
  r.page = n - 1;
  r.line_count = r.lines_per_page;
  return true;
}

}  // namespace

void rewind_report() {
  current_report& r = report();
  if (r.handle >= 0) rfile(op_start, mode_first, r.handle, nullptr, 0);
  r.page = 0;
  r.line_count = 0;
  r.block_pos = 0;
  r.block_len = r.offset = 0;
  r.line.clear();
}

int read_spool_line(int size) {
  current_report& r = report();
  r.line.clear();
  r.line_cut = false;
  r.page_break_by_count = false;
  if (r.handle < 0 || size < 4) return 0;
  size_t room = static_cast<size_t>(size - 1);
  bool argument = false, level_next = false, started = false, element = false;
  int level_digit = -1;
  for (;;) {
    if (r.offset >= r.block_len && !read_next_block()) break;
    unsigned char c = r.block[r.offset];
    if (argument) {
      // The byte after a code is its argument, whatever it is.
      r.line += static_cast<char>(c);
      ++r.offset;
      if (level_next) level_digit = c - '0';
      argument = level_next = false;
      continue;
    }
    if (c == '\r' && !element) {
      ++r.offset;
      continue;
    }
    if (c == '\f' && !element && !r.line.empty()) break;
    // A repeat count keeps room for its element (a code and its argument
    // at most); the byte after a count is the element, never a count.
    size_t need = is_code(c) ? 2 : c >= 0x80 && !element ? 4 : 1;
    if (r.line.size() + need > room) {
      r.line_cut = true;
      break;
    }
    if (!started) {
      r.line_start = page_start{r.block_pos, r.offset};
      started = true;
    }
    r.line += static_cast<char>(c);
    ++r.offset;
    bool count = c >= 0x80 && !element;
    bool was_element = element;
    element = count;
    if (c == '\n' && !was_element) break;
    if (is_code(c)) {
      argument = true;
      level_next = c == kLevel;
    }
  }
  if (!r.line.empty() && !r.header_reading) count_line(level_digit);
  return static_cast<int>(r.line.size());
}

int seek_page(int n) {
  current_report& r = report();
  if (r.handle < 0) return 0;
  if (n < 1) n = 1;
  if (n == 1) r.level_in_force = 1;
  int indexed = r.page_index ? r.page_index->count : 0;
  if (r.level_known && indexed >= n) {
    if (!to_indexed_page(n)) return 0;
    return read_spool_line() > 0 && r.page == n ? 1 : 0;
  }
  bool from_index = r.level_known && indexed > 0;
  r.level_known = true;
  if (from_index) {
    if (!to_indexed_page(indexed)) return 0;
  } else {
    if (!go_to(r.body)) return 0;
    r.page = 0;
    r.line_count = 0;
    r.level_in_force = 1;
  }
  while (r.page < n)
    if (read_spool_line() == 0) return 0;
  return 1;
}

}  // namespace kor::report_manager
