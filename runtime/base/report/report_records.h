// The report records: the byte layout of a text spool file, the elements
// of an XML report's head, and the descriptor of a report being written
// with the section, line and field records of a full XML report.  The
// report writer, the report manager and the printers all read them here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

struct screen_window;
struct printer_entry;

// ---- Text spool files ---------------------------------------------------
//
//   offset 0   status byte: 'S' while written, ' ' closed, 'B' closed in batch
//   1          title, LF
//              "<page length>,<width>" in decimal, LF
//              ten digits "0000000000" (the page count at close), LF
//              form type (when present), LF
//              80 blanks, LF
//              form feed, then the body
//
// Body bytes: SPOOL_ATTR a (a = 0x80 | SA_... bits), SPOOL_FONT f
// (f = 0x40 + font, always followed by an attribute change), SPOOL_LITERAL c
// (c is a character although below 0x20), SPOOL_RUN + n, c (c repeated n
// times, n 2..127; n = 1 before a lone character of 0x80 or above), LF
// ends a line, FF a page; other bytes are characters, 0x10..0x1C drawing
// codes.
inline constexpr char SPOOL_WRITING = 'S';
inline constexpr char SPOOL_CLOSED = ' ';
inline constexpr char SPOOL_CLOSED_BATCH = 'B';
inline constexpr unsigned char SPOOL_ATTR = 0x01;
inline constexpr unsigned char SPOOL_FONT = 0x02;
inline constexpr unsigned char SPOOL_LITERAL = 0x03;
inline constexpr unsigned char SPOOL_RUN = 0x80;
inline constexpr unsigned char SPOOL_LF = 0x0A;
inline constexpr unsigned char SPOOL_FF = 0x0C;
inline constexpr int SPOOL_MAX_RUN = 127;
inline constexpr int SPOOL_PAGE_DIGITS = 10;
inline constexpr int SPOOL_RULE_BLANKS = 80;
// Bytes read back at close to patch the head (text and XML).
inline constexpr int SPOOL_HEAD_BYTES = 2048;

// Bits of the attribute-change byte.
inline constexpr unsigned char SA_BASE = 0x80;
inline constexpr unsigned char SA_UNDERLINE = 0x01;
inline constexpr unsigned char SA_BOLD = 0x02;
inline constexpr unsigned char SA_ITALIC = 0x04;
inline constexpr unsigned char SA_DIM = 0x08;
inline constexpr unsigned char SA_SUBSCRIPT = 0x10;
inline constexpr unsigned char SA_SUPERSCRIPT = 0x20;
inline constexpr unsigned char SA_ALTCHAR = 0x40;
inline constexpr unsigned char SF_BASE = 0x40;

// Names of numbered spool files: "#Pnnnnn" (text), "nnnnn.xml" (XML), and
// the companions of an XML report.
inline constexpr const char *SPOOL_TEXT_PREFIX = "#P";
inline constexpr const char *SPOOL_XML_EXT = ".xml";
inline constexpr const char *SPOOL_XSL_EXT = ".xsl";
inline constexpr const char *SPOOL_ACL_EXT = ".acl";
inline constexpr int SPOOL_NUMBERS = 100000;

// ---- XML reports ---------------------------------------------------------
//
// Lines end CR LF.  The head: the prolog, the style-sheet instruction
// naming "<nnnnn>.xsl", "<report>", then <report_info> with, in order,
// page_count (eight digits), printed ('S' while written, 'N' or 'B' at
// close), title, form_type (when given), length, width, real_length and
// real_width (four digits each), def_font_num (when not 0), data_dir and
// style_sheet_type ("basic" or "full").
inline constexpr int XML_PAGE_DIGITS = 8;
inline constexpr int XML_REAL_DIGITS = 4;
inline constexpr char XML_PRINTED_WRITING = 'S';
inline constexpr char XML_PRINTED_NOT = 'N';
inline constexpr char XML_PRINTED_BATCH = 'B';

// ---- The attribute word of a column ------------------------------------
inline constexpr int16_t RA_FONT = 0x000F;
inline constexpr int16_t RA_SUBSCRIPT = 0x0010;
inline constexpr int16_t RA_SUPERSCRIPT = 0x0020;
inline constexpr int16_t RA_DIM = 0x0040;
inline constexpr int16_t RA_ALTCHAR = 0x0080;
inline constexpr int16_t RA_ITALIC = 0x0100;
inline constexpr int16_t RA_BOLD = 0x0200;
inline constexpr int16_t RA_UNDERLINE = 0x0400;

// ---- Report flags --------------------------------------------------------
inline constexpr int32_t RF_TEXT = 0x1;            // declared / forced: text spool
inline constexpr int32_t RF_NO_VIEW = 0x2;         // declared: never in the live viewer
inline constexpr int32_t RF_XSL_STALE = 0x4;       // style sheet out of date
inline constexpr int32_t RF_LIVE_VIEW = 0x8;       // shown while written
inline constexpr int32_t RF_LINE_OPEN = 0x10;      // an XML line element is open
inline constexpr int32_t RF_SUB_SECTION = 0x20;    // the PRINT addresses a sub-section
inline constexpr int32_t RF_PAGE_PENDING = 0x40;   // basic XML: a page break waits
inline constexpr int32_t RF_FULL_XML = 0x80;       // declared: full XML report
inline constexpr int32_t RF_FULL_PAGE = 0x200;     // declared: page composed in memory
inline constexpr int32_t RF_SCREEN = 0x400;        // screen report / view only
inline constexpr int32_t RF_PLAIN = 0x800;         // plain output file
inline constexpr int32_t RF_DIRECT = 0x1000;       // direct printing
inline constexpr int32_t RF_NOTHING_YET = 0x2000;  // nothing printed since the open
inline constexpr int32_t RF_LINE_TEXT = 0x4000;    // the line buffer holds text
inline constexpr int32_t RF_HEAD_FOOT = 0x8000;    // a page header or footer is printed
inline constexpr int32_t RF_CUSTOM_XSL = 0x80000;  // a custom style sheet is in use
inline constexpr int32_t RF_PAGE_HEADER = 0x100000;  // page-header lines are printed
inline constexpr int32_t RF_SECT_DETAIL = 0x200000;  // basic XML current section
inline constexpr int32_t RF_SECT_HEADER = 0x400000;
inline constexpr int32_t RF_SECT_PAGE_DETAIL = RF_SECT_DETAIL | RF_SECT_HEADER;
inline constexpr int32_t RF_SECT_MASK = RF_SECT_PAGE_DETAIL;
// The flags an open keeps.
inline constexpr int32_t RF_KEPT_AT_OPEN = RF_TEXT | RF_NO_VIEW | RF_LIVE_VIEW | RF_FULL_XML |
                                           RF_FULL_PAGE | RF_SCREEN | RF_PLAIN | RF_DIRECT |
                                           RF_CUSTOM_XSL;

// ---- Full XML reports ----------------------------------------------------

// Kinds of a drill-down argument.
inline constexpr int16_t DRILL_END = 0;
inline constexpr int16_t DRILL_FIELD = 1;      // the value of another field
inline constexpr int16_t DRILL_LITERAL = 10;   // a literal word
inline constexpr int16_t DRILL_OWN_TEXT = 11;  // the field's own text
inline constexpr int DRILL_ARGS = 5;

// One per field name per report.
struct drill_template {
  drill_template *next = nullptr;
  std::string field_name;   // 39 characters
  std::string definition;   // 79 characters
  std::string args[DRILL_ARGS];
  int16_t kinds[DRILL_ARGS] = {};
  std::string value_text;   // 79 characters
  int16_t drill_number = 0;
  const void *field = nullptr;  // the program's field description
};

// Field-record flags (the attribute bits plus these).
inline constexpr int16_t XF_RIGHT = 0x800;
inline constexpr int16_t XF_ALIGN_GIVEN = 0x1000;
inline constexpr int16_t XF_LITERAL = 0x2000;
inline constexpr int16_t XF_ATTRIBUTES = RA_SUBSCRIPT | RA_SUPERSCRIPT | RA_ITALIC | RA_BOLD |
                                         RA_UNDERLINE;

struct xml_field {
  xml_field *next = nullptr;
  std::string name;          // 39 characters
  std::string element;       // the element name in report and style sheet
  int16_t column = 0;
  int16_t placed_column = 0;
  int16_t width = 0;
  int16_t flags = 0;
  int16_t warned = 0;
  int16_t third = 0;
  uint32_t foreground = 0, background = 0;
  drill_template *drill = nullptr;
  std::string literal;       // literal markup (XF_LITERAL)
};

inline constexpr int16_t XL_SKIP_TO = 1;

struct xml_line {
  xml_line *next = nullptr;
  int32_t number = 0;
  int16_t kind = 0;
  xml_field *fields = nullptr;
};

// Section flags.
inline constexpr int16_t XS_HIDDEN = 1;
inline constexpr int16_t XS_OPEN = 2;
inline constexpr int16_t XS_IN_HIDDEN = 4;

struct xml_section {
  xml_section *next = nullptr;
  xml_section *parent = nullptr;
  xml_section *first_child = nullptr;
  xml_section *next_sibling = nullptr;
  std::string path;          // "\" separators, 199 characters
  std::string label;         // 39 characters
  xml_line *lines = nullptr;
  int16_t flags = 0;
  int16_t current_line = 1;
  int16_t state = 0;         // 0 not entered, 1 entered, 2 a field written
  int16_t highest_line = 1;
  int16_t parent_line = 0;
  int16_t drill_counter = 0;
  int16_t broken = 0;
  uint32_t foreground = 0, background = 0, third = 0;
};

// Capacities of the text fields that users and files see.
inline constexpr size_t REPORT_TITLE_MAX = 59;
inline constexpr size_t REPORT_FORM_MAX = 29;
inline constexpr size_t REPORT_PATH_MAX = 199;
inline constexpr size_t REPORT_NAME_MAX = 39;
inline constexpr size_t REPORT_LABEL_MAX = 39;
inline constexpr int REPORT_BUFFER_SIZE = 512;
inline constexpr int REPORT_BUFFER_FLUSH = 508;

// The state of a spool file's handle beyond its number.
enum class spool_state : uint8_t { none, open, suspended };

// One report being written.  The report statements zero it, fill the
// declared fields, open, print and close it.
struct report_desc {
  int fd = 0;                 // the open spool file, -1 when none
  spool_state state = spool_state::none;
  std::string spool_name;     // path of the spool file (or the output file / printer)
  std::string form_type;
  std::string title;
  std::string section_path;   // full XML: section the PRINT addresses
  std::string open_path;      // full XML: sections open in the document
  std::string printer_name;
  int16_t left_margin = 0;
  int16_t width = 0;
  int16_t body_depth = 0;     // -1 none
  int16_t page_length = 0;    // 0 unpaged
  int16_t default_font = 0;
  int32_t page_number = 0;    // 32 bits: the ten digits hold it
  int16_t line = 0;
  int32_t flags = 0;
  int16_t current_attr = 0;
  // The current line (pointers into the page buffers of a FULL-PAGE report).
  char *line_chars = nullptr;
  int16_t *line_attrs = nullptr;
  drill_template **line_fields = nullptr;
  std::vector<char> page_chars;        // page length x (width + 2)
  std::vector<int16_t> page_attrs;
  std::vector<drill_template *> page_fields;
  float scale[2] = {};
  int16_t attr_reset = 0;
  drill_template *drills = nullptr;
  printer_entry *printer_job = nullptr;
  xml_section *sections = nullptr;
  int32_t tag_counter = 0;
  uint32_t foreground = 0, background = 0;
  int64_t view_time = 0;
  uint8_t run_count = 0;
  uint8_t run_char = 0;
  std::vector<unsigned char> write_buffer;  // REPORT_BUFFER_SIZE once allocated
  int write_used = 0;
  int16_t highest_line = 0;
  int16_t widest_line = 0;
  int32_t pages = 0;
  bool view_started = false;  // the live view has been started
  bool screen_report = false; // writes into the report window
  screen_window *window = nullptr;

  report_desc() = default;
  report_desc(const report_desc&) = delete;
  report_desc& operator=(const report_desc&) = delete;
  ~report_desc();
};

}  // namespace kor
