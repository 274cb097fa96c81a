// Buffered output of a report: the 512-byte buffer, run-length coding and
// attribute changes of text spools, the mapped bytes of XML reports and
// plain files, and the flush to the file or the printer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/os/fd_write.h"
#include "runtime/base/report/print_link.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

// Carries report characters to the spool file or printer. In coded text report_putc holds repeats
// back in run_count and run_char; other output goes through this mapping. Both end in store, which
// gathers bytes in write_buffer until a line end, a page end or the flush mark. Bytes therefore
// wait in two places, and report_flush must empty the run before the buffer, or the last
// characters would be lost or out of order.
unsigned char map_control_byte(unsigned char c) {
  switch (c) {
    case 0: return ' ';
    case 25: return '|';
    case 26:
    case 28: return '-';
    case 27: return '*';
    case '\n':
    case '\r':
    case '\f': return c;
    default: return c < 0x20 ? '+' : c;
  }
}

// Writes what the buffer holds.
static int write_buffer(report_desc *r) {
  if (r->write_used == 0) return 0;
  int n = r->write_used;
  // Cleared before the write, so the bytes of a failed write are dropped and not sent again by a
  // later flush.
  r->write_used = 0;
  if (r->flags & RF_DIRECT && r->printer_job) {
    ReportPrinting& p = report_printing();
    if (p.printer_resume(r->printer_job) < 0) return -1;
    return p.printer_put(reinterpret_cast<const char *>(r->write_buffer.data()), n) < 0 ? -1 : 0;
  }
  if (!spool_is_open(r)) {
    errno = EBADF;
    return -1;
  }
  return write_all(r->fd, r->write_buffer.data(), static_cast<size_t>(n));
}

static int store(report_desc *r, unsigned char c) {
  if (r->write_buffer.empty()) r->write_buffer.resize(REPORT_BUFFER_SIZE);
  r->write_buffer[static_cast<size_t>(r->write_used++)] = c;
  // Flushing at 508 right after the append keeps the index below the 512 bytes allocated.
  if (c == SPOOL_LF || c == SPOOL_FF || r->write_used >= REPORT_BUFFER_FLUSH)
    return write_buffer(r);
  return 0;
}

// The pending run of a text spool: a count byte when it repeats or the
// character is 0x80 or above, 0x03 before a control character.
static int write_run(report_desc *r) {
  if (r->run_count == 0) return 0;
  int n = r->run_count;
  unsigned char c = r->run_char;
  r->run_count = 0;
  // Five blanks become 0x85 0x20, a lone 0xE9 becomes 0x81 0xE9, and three of 0x19 become 0x83
  // 0x03 0x19.
  if ((n > 1 || c >= 0x80) && store(r, static_cast<unsigned char>(SPOOL_RUN + n)) < 0) return -1;
  if (c < 0x20 && store(r, SPOOL_LITERAL) < 0) return -1;
  return store(r, c);
}

int report_putc(report_desc *r, int ch, bool compressible) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (!is_coded_text(r)) return store(r, map_control_byte(c));
  // The run stops at 127 because 0x80 + 127 is 0xFF, the largest count byte; the next equal
  // character starts a new run.
  if (compressible && r->run_count > 0 && c == r->run_char && r->run_count < SPOOL_MAX_RUN) {
    r->run_count++;
    return 0;
  }
  // The waiting run goes out first, so a code byte cannot overtake the characters before it.
  if (write_run(r) < 0) return -1;
  if (compressible) {
    r->run_char = c;
    r->run_count = 1;
    return 0;
  }
  return store(r, c);
}

int report_put_raw(report_desc *r, const char *s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (report_putc(r, static_cast<unsigned char>(s[i]), false) < 0) return -1;
  return 0;
}

int report_puts(report_desc *r, const char *s) { return report_put_str(r, s); }

int report_put_text(report_desc *r, const char *s) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  const unsigned char *end = p + std::strlen(s);
  while (p < end) {
    int extra = 0;
    if (report_put_str(r, xml_escape(p, end, &extra)) < 0) return -1;
    // extra holds the bytes a character took beyond its first, so the step covers whole
    // characters.
    p += 1 + extra;
  }
  return 0;
}

int report_flush(report_desc *r) {
  if (is_coded_text(r) && write_run(r) < 0) return -1;
  return write_buffer(r);
}

int report_write_direct(report_desc *r, const char *bytes, size_t length) {
  // Earlier output must reach the file first, because the bytes below bypass run and buffer.
  if (report_flush(r) < 0) return -1;
  if (!spool_is_open(r)) {
    errno = EBADF;
    return -1;
  }
  return write_all(r->fd, bytes, length);
}

// The two bit layouts differ: RA_BOLD with RA_UNDERLINE, 0x0600, becomes 0x83. The font is left
// out, as it travels in its own code.
static unsigned char attribute_byte(int attr) {
  unsigned char a = SA_BASE;
  if (attr & RA_UNDERLINE) a |= SA_UNDERLINE;
  if (attr & RA_BOLD) a |= SA_BOLD;
  if (attr & RA_ITALIC) a |= SA_ITALIC;
  if (attr & RA_DIM) a |= SA_DIM;
  if (attr & RA_SUBSCRIPT) a |= SA_SUBSCRIPT;
  if (attr & RA_SUPERSCRIPT) a |= SA_SUPERSCRIPT;
  if (attr & RA_ALTCHAR) a |= SA_ALTCHAR;
  return a;
}

int report_attr(report_desc *r, int attr) {
  if (!is_coded_text(r)) return 0;
  // Changing to font 3 writes 0x02 0x43. The attribute change after it is written in any case, as
  // the format requires.
  if ((attr & RA_FONT) != (r->current_attr & RA_FONT)) {
    if (report_putc(r, SPOOL_FONT, false) < 0 ||
        report_putc(r, SF_BASE + (attr & RA_FONT), false) < 0)
      return -1;
  }
  r->current_attr = static_cast<int16_t>(attr);
  if (report_putc(r, SPOOL_ATTR, false) < 0) return -1;
  return report_putc(r, attribute_byte(attr), false);
}

}  // namespace kor
