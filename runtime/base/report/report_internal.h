// Helpers shared by the files of the report writer.
#pragma once
#include <cstring>
#include <string>

#include "runtime/base/report/report.h"

namespace kor {

inline bool is_xml(const report_desc *r) { return !(r->flags & RF_TEXT); }
inline bool is_full_xml(const report_desc *r) { return is_xml(r) && (r->flags & RF_FULL_XML); }
// A text spool with a head, attribute codes and runs (also direct printing).
inline bool is_coded_text(const report_desc *r) {
  return (r->flags & RF_TEXT) && !(r->flags & RF_PLAIN);
}
inline bool spool_is_open(const report_desc *r) { return r->state == spool_state::open; }

// The form type counts as present when its first byte is above blank.
inline bool has_form_type(const report_desc *r) {
  return !r->form_type.empty() && static_cast<unsigned char>(r->form_type[0]) > ' ';
}

// The attribute tags of XML text in the order they open; closed in reverse.
struct attribute_tag {
  int16_t bit;
  const char *name;
};
inline constexpr attribute_tag kAttributeTags[] = {{RA_UNDERLINE, "u"}, {RA_BOLD, "b"},
                                                   {RA_ITALIC, "i"}, {RA_SUBSCRIPT, "sub"},
                                                   {RA_SUPERSCRIPT, "sup"}};

// report_putc of each byte, not compressible.
int report_put_raw(report_desc *r, const char *s, size_t n);
inline int report_put_str(report_desc *r, const char *s) {
  return report_put_raw(r, s, std::strlen(s));
}
inline int report_put_str(report_desc *r, const std::string& s) {
  return report_put_raw(r, s.data(), s.size());
}

// The byte that XML reports and plain files store for a control byte.
unsigned char map_control_byte(unsigned char c);

// Opens a file for the report, releasing a descriptor once when the process
// has run out of them.
int open_report_file(const std::string& path, int flags);

// The current data directory, else the working directory.
std::string report_data_directory();

// Shows a message at once (a box, or the message line in batch mode).
void report_message(const char *text);

// Whether the user's screen is in batch mode.
bool report_batch_mode();

// Writes the line end of the report's kind (no counting).
int report_line_end_out(report_desc *r);

// A FULL-PAGE report writes its page.
int report_write_page(report_desc *r);

// Frees the line and page buffers.
void free_line_buffers(report_desc *r);

}  // namespace kor
