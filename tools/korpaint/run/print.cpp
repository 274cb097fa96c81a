// Printing the current screen's text: its lines into a text spool file
// titled "KORPAINT FILE PRINT", tabs as 8 blanks, cut at the report's
// width.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/base/report/report.h"
#include "runtime/base/text/text_helpers.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

// Pieces of up to 199 characters make one printed line each.
constexpr std::size_t kPrintPiece = 199;

void print_source_line(report_desc& r, const std::string& text) {
  if (r.page_length > 0 && r.line >= r.page_length) report_page(&r, 0);
  int width = r.width, col = 0;
  for (char c : text) {
    if (c == '\t') {
      for (int i = 0; i < 8 && col < width; ++i) r.line_chars[col++] = ' ';
    } else if (col < width) {
      r.line_chars[col++] = c;
    }
    if (col >= width) break;
  }
  report_line_out(&r);
  report_newlines(&r, 1);
}

// The printed pieces of the file's lines: the newline (and a CR before
// it) removed.
std::vector<std::string> pieces_of(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t nl = data.find('\n', start);
    std::size_t end = nl == std::string::npos ? data.size() : nl;
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    do {
      out.push_back(line.substr(0, kPrintPiece));
      line.erase(0, std::min(line.size(), kPrintPiece));
    } while (!line.empty());
    start = end + 1;
  }
  return out;
}

}  // namespace

int print_work_file() {
  if (!extract_screen_text()) return 0;
  remove_temp(Temp::p2);
  const std::string& p1 = temp_path(Temp::p1);
  int fd = open_for_reading(p1);
  if (fd < 0) {
    show(msg(M_CANT_OPEN) + " '" + p1 + "' - " + msg(M_ERROR) + " " +
         std::string(num_text(static_cast<unsigned>(errno)).view()));
    return 0;
  }
  std::vector<std::string> lines = pieces_of(fd);
  close(fd);
  report_desc r;
  r.flags = RF_TEXT;
  if (report_open(&r, msg(M_PRINT_TITLE).c_str()) < 0) {
    show(msg(M_CANT_CREATE_SPOOL) + " '" + r.spool_name + "'");
    remove_temp(Temp::p1);
    return 0;
  }
  for (const std::string& line : lines) print_source_line(r, line);
  report_close(&r);
  show(msg(M_SPOOL_FILE) + " '" + r.spool_name + "' " + msg(M_CREATED));
  remove_temp(Temp::p1);
  return 1;
}

}  // namespace kor::korpaint
