// Printers: the current printer entry (where output goes, from lib/printers,
// and the control strings of its type, from lib/printcap), opening,
// writing text spool bytes to it, closing, and printing closed XML reports.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kor {

using cap_string = std::optional<std::string>;  // none, or the string

inline constexpr int PRINTER_FONTS = 16;
inline constexpr int PRINTER_BUFFER = 512;
inline constexpr int DRAWING_CODES = 32;

struct printer_entry {
  std::string name;  // the printer as opened
  // Printer capability strings.
  cap_string is1, rs1, form_length, ff, lf, sgr, sgr0, acs, und, und0, bold, bold0, dim, dim0,
      italic, italic0, altchar, altchar0, sub, sub0, super, super0;
  cap_string font[PRINTER_FONTS];
  cap_string pitch, point, home;
  int16_t cap_sheet_feed = 0;
  // Printers file strings and flags.
  cap_string type, form, sysname, dev, lock, lpr, list, kill;
  int16_t security = 0;
  int16_t skip_pages = 0;   // pages whose output is suppressed
  int16_t print_pages = 0;  // pages still to print; -1 exhausted; 0 no limit
  int16_t no_ff = 0, leave = 0, no_format = 0;
  int16_t def_length = 0;
  int16_t no_form_type = 0, sheet_feed = 0;
  cap_string xmlspool;
  int16_t korclient = 0;
  // Decoder state.
  int32_t font_next = 0;       // font of the next attribute change
  int32_t repeat = 0;          // pending repeat count
  bool repeat_pending = false;
  int32_t value04 = 0;
  bool next_font = false, next_attr = false, next_literal = false, next_04 = false;
  int32_t lines = 0;
  int32_t page_length = 0;     // 0 none; negative: lines per page, no form feeds
  int32_t width = 0;
  // Output.
  std::vector<char> buffer;    // capacity buffer_size
  int32_t buffer_size = PRINTER_BUFFER;
  int32_t current_attr = 0;    // -1: unknown
  std::string output_name;     // the temporary spool file or the device
  int forms_fd = -1, out_fd = -1;
  bool queue = false;          // a print queue: the job's bytes go to lp at close
  bool forms_warned = false;
  bool open = false;
  // Emulated bold and underline: the characters of the current line with
  // what they need.
  bool emulate_bold = false, emulate_und = false;
  std::string line_chars;
  std::string line_marks;      // 'b' bold, 'u' underline, 'x' both, ' ' none
  char drawing[DRAWING_CODES] = {};
};

// The current entry (none when nothing has been opened).
printer_entry *cur_printer();

// Lower-cases name in place and loads its lib/printers entry into the
// current entry; 0 or -1 after the message.
int find_printer(std::string& name);
// The printer's class as find_printer left its entry: 0 ordinary; 1 a
// printer at the user's terminal (device "slave" or "korclient"); 2 one
// the client prints on (the korclient flag, or a network queue "//..." or
// two backslashes, without an XML spooler).
int printer_class(const printer_entry& e);
// The key of the printer's record in the form type file: its system queue
// name, else its device.
std::string form_type_key(const printer_entry& e);
// Loads the capabilities of a printer type from lib/printcap.
int load_printcap(const std::string& type);

// Opens the named printer ("" or "korclient": none).  buffer_size 0 gives
// the default; skip/print select a page range (0: all).
int printer_open(const std::string& name, int page_length, int width, int buffer_size,
                 int skip_pages, int print_pages, const std::string& form_type,
                 const std::string& printer_type, const std::string& forms_file);
int printer_open_report(const std::string& name, int page_length, int width,
                        const std::string& form_type);
// Writes text spool bytes: 0, -1 on a write error (printing abandoned), -2
// when the page range is exhausted.  A length of 0 or less flushes.
int printer_put(const char *bytes, int length);
// Sends an attribute word; the bits that need emulating come back
// (RA_BOLD, RA_UNDERLINE).
int printer_attributes(int attr);
int printer_close(int copies);
int printer_abort(bool message);
printer_entry *printer_detach();
void printer_free(printer_entry *e);
int printer_resume(printer_entry *e);

// Is the printer's form type the wanted one?  Asks and records it; 0 or -1.
int check_form_type(const std::string& printer, const std::string& form_type);
// Called while the device's lock file exists: true to try again.
bool printer_in_use();

// Runs the entry's spooler command on a file with a copy count; 0 or -1.
int run_spooler(const printer_entry& e, const std::string& file, int copies);
// Splits a spooler command at blanks and puts the values in; words that
// are values stay one argument whatever they hold.
std::vector<std::string> spooler_words(const std::string& command, const std::string& queue,
                                       const std::string& file, int copies);

// Prints a closed XML report.
int spool_to_printer(const std::string& spool_path, const std::string& printer, int from_page,
                     int to_page, int copies);

// Renders an XML report through a style sheet into out_path (a new file
// beside it, renamed over it), in this process.  The report is read in
// recover mode; the style sheet may read files but never write them or
// reach the network.  0, or -1 when the libraries, the style sheet, the
// report or the output cannot be had.
int render_xml_report(const std::string& report, const std::string& style_sheet,
                      const std::string& out_path);

// The report viewer: a live view in the user's browser and printing XML
// reports on a print queue.
int pageglass_start(const std::string& spool_path, int pages);
int pageglass_set_pages(const std::string& spool_path, int pages, int changed);
int pageglass_end(const std::string& spool_path);
int pageglass_print(const std::string& spool_path, int from_page, int to_page,
                    const std::string& queue, int copies);
void reset_pageglass();  // tests: load the viewer again

// Puts the printers behind the report writer's printing calls.
void install_report_printing();

// Forget the current entry (tests).
void reset_printers();

}  // namespace kor
