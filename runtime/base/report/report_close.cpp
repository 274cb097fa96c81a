// Closing a report: the last page, the end of the XML document, the flush,
// the page count patched into the head, the printer job or the printing of
// an XML report, and suspending a report that another one displaces.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/report/print_link.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

// Ends or suspends a report according to its state. report_close writes what is still in memory,
// flushes, patches the head in place, closes the descriptor and only then prints an XML report,
// which is passed on by name. report_suspend just flushes and closes, keeping the spool name for
// the reopening. The destructor releases what a report still holds without writing its end.
report_desc::~report_desc() {
  xml_free_sections(this);
  free_drill_templates(this);
  if (state == spool_state::open && fd >= 0) ::close(fd);
  if (printer_job) report_printing().printer_free(printer_job);
}

void free_line_buffers(report_desc *r) {
  // Swapping with an empty vector gives the memory back, which clear() need not do. The line
  // pointers point into these vectors, so they are nulled too.
  std::vector<char>().swap(r->page_chars);
  std::vector<int16_t>().swap(r->page_attrs);
  std::vector<drill_template *>().swap(r->page_fields);
  r->line_chars = nullptr;
  r->line_attrs = nullptr;
  r->line_fields = nullptr;
}

int report_suspend(report_desc *r) {
  if (!spool_is_open(r)) return 0;
  // The file is closed and the report marked suspended even when the flush fails; the caller gets
  // that result.
  int rc = report_flush(r);
  ::close(r->fd);
  r->fd = -1;
  r->state = spool_state::suspended;
  return rc;
}

// The page count into the ten digits after the second LF, and the status.
static void patch_text_head(report_desc *r) {
  char head[SPOOL_HEAD_BYTES];
  // pread and pwrite take their own offset, so the head is reached wherever the file position
  // stands.
  ssize_t n = pread(r->fd, head, sizeof head, 0);
  if (n <= 0) return;
  const char *first = static_cast<const char *>(std::memchr(head, '\n', static_cast<size_t>(n)));
  const char *second = first ? static_cast<const char *>(
      std::memchr(first + 1, '\n', static_cast<size_t>(head + n - first - 1))) : nullptr;
  // The count is written only when the digit field ends in LF exactly where expected; otherwise
  // only the status byte changes.
  if (second && second + 1 + SPOOL_PAGE_DIGITS < head + n &&
      second[1 + SPOOL_PAGE_DIGITS] == '\n') {
    char *digits = head + (second + 1 - head);
    unsigned long count = static_cast<unsigned long>(r->pages < 0 ? 0 : r->pages);
    // Fills from the right over the zeros that report_header wrote: 12 pages put 2 in the last
    // place and 1 before it, giving 0000000012. The OR works because '0' has its low four bits
    // clear.
    for (int i = SPOOL_PAGE_DIGITS - 1; i >= 0 && count > 0; i--, count /= 10)
      digits[i] = static_cast<char>(digits[i] | ('0' + count % 10));
  }
  head[0] = report_batch_mode() ? SPOOL_CLOSED_BATCH : SPOOL_CLOSED;
  if (pwrite(r->fd, head, static_cast<size_t>(n), 0) != n) return;
}

static void remove_companions(report_desc *r) {
  std::string base = r->spool_name;
  std::string xsl = style_sheet_path(base);
  // The name must end in SPOOL_XSL_EXT, since that many characters are cut off before the other
  // extension is added.
  std::string acl = xsl.substr(0, xsl.size() - std::strlen(SPOOL_XSL_EXT)) + SPOOL_ACL_EXT;
  unlink(base.c_str());
  unlink(xsl.c_str());
  unlink(acl.c_str());
  r->spool_name.clear();
}

// The XML document's end.
static void finish_xml(report_desc *r) {
  if (is_full_xml(r)) {
    xml_close_sections(r);
    report_put_str(r, "</report>\r\n");
    return;
  }
  report_xml_close_body(r);
  report_put_str(r, "</report>\r\n");
  if ((r->flags & RF_XSL_STALE) && !(r->flags & RF_CUSTOM_XSL)) write_basic_xsl(r);
}

void report_close(report_desc *r) {
  if (!r) return;
  if (r->state == spool_state::suspended) {
    int fd = open_report_file(r->spool_name, O_RDWR);
    if (fd < 0) return;
    r->fd = fd;
    r->state = spool_state::open;
    // A reopened file starts at offset 0, so without the seek the closing text would overwrite the
    // head.
    lseek(fd, 0, SEEK_END);
  }
  if (!spool_is_open(r) && !r->printer_job && !r->screen_report) return;
  // Must come before free_line_buffers, since a FULL-PAGE report still holds its last page there.
  report_write_page(r);
  if (is_xml(r)) finish_xml(r);
  ReportGlobals& g = report_globals();
  if (g.direct_report == r) g.direct_report = nullptr;
  // The flush also precedes the head patches, because patch_text_head reads the head back from the
  // file.
  report_flush(r);
  r->write_buffer.clear();
  r->write_used = 0;
  if (is_xml(r)) {
    report_patch_xml_header(r);
    if (r->flags & RF_LIVE_VIEW) {
      report_view_end(r);
      g.live_view_open = false;
    }
    xml_free_sections(r);
  }
  free_line_buffers(r);
  free_drill_templates(r);
  if (r->screen_report) {
    r->screen_report = false;
    r->window = nullptr;
    return;
  }
  if (!is_xml(r) && (r->flags & RF_DIRECT) && r->printer_job) {
    if (spool_is_open(r)) ::close(r->fd);
    r->fd = -1;
    r->state = spool_state::none;
    // The job was detached when the report opened, so it is resumed before it can be closed.
    // Nulling the pointer afterwards keeps the destructor from freeing it again.
    ReportPrinting& p = report_printing();
    p.printer_resume(r->printer_job);
    p.printer_close(1);
    p.printer_free(r->printer_job);
    r->printer_job = nullptr;
    return;
  }
  if (!spool_is_open(r)) return;
  if (is_coded_text(r)) patch_text_head(r);
  ::close(r->fd);
  r->fd = -1;
  r->state = spool_state::none;
  // The spool and its companions are deleted only after a successful print; on failure they stay
  // on disk.
  if (is_xml(r) && (r->flags & RF_DIRECT) && !r->printer_name.empty() &&
      !r->spool_name.empty() &&
      report_printing().spool_to_printer(r->spool_name, r->printer_name, 0, 0, 1) == 0)
    remove_companions(r);
}

}  // namespace kor
