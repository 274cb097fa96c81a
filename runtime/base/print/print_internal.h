// What the printer files share: the static entry, output through the
// entry's buffer, and the pieces of a page.
#pragma once
#include <string>

#include "runtime/base/print/printer.h"

namespace kor {

printer_entry& static_printer();
printer_entry *&current_printer();

std::string lowered(std::string s);

// Output through the buffer; -1 on a write error (errno set).
int out_bytes(printer_entry& e, const char *p, size_t n);
int out_str(printer_entry& e, const std::string& s);
// A capability string expanded with p (none: all 0); nothing when none.
int out_cap(printer_entry& e, const cap_string& s, const int *p = nullptr);
int flush_output(printer_entry& e);
// Writes the forms overlay when the entry has one.
int forms_overlay(printer_entry& e);
// Ends a page (or, with form_feed false, turns it without one): the page
// range counted, the page end written, the overlay.  -2 when the range is
// exhausted.
int end_page(printer_entry& e, bool form_feed = true);
void reset_decoder(printer_entry& e);
// The line-drawing characters: defaults, then the acs pairs.
void reset_drawing(printer_entry& e);
void apply_acs(printer_entry& e);
// Closes the output file and the forms file.
void close_output(printer_entry& e);

// The print-queue command for a job file.
std::vector<std::string> queue_command(const std::string& queue, const std::string& file);
// Runs a print command on a file: 0, or -1 after the message; the file is
// deleted afterwards unless keep (and always after a failure).
int run_print_command(const std::vector<std::string>& argv, const std::string& file, bool keep);

// The report manager's conversion of a report to a text file; 0 or -1.
int report_to_text(const std::string& report, const std::string& text);

}  // namespace kor
