// Printing reports: one report's copies through the printer service (an
// XML report whole to its spooler), the user's unprinted or batched
// reports, and the batch actions -p, -b and a report with a printer.
#pragma once
#include <functional>
#include <string>

#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

// What one print of the open report needs.
struct print_job {
  std::string form, printer, printcap, preprinted;
  int copies = 1;
  int from_page = 1;   // 0: a banner page first
  int to_page = 0;     // 0: to the last page
};

// One copy of the open text report: 0, else the printer service's failure.
int print_one_copy(const print_job& job);
// Every copy of the open text report, each from page 1; stops at a failure.
int print_report_copies(const print_job& job);
// The open report, XML or text: 0 on success.
int print_open_report(const print_job& job);
// The form's printer capability and preprinted form on the printer, from
// the forms file entry (empty without one).
void form_settings(print_job& job);
// Opens each report of the list in list order and hands over those
// neither printed nor still being spooled (with batched_only only the
// batched ones): the number of reports that did not open.
int each_unprinted_report(bool batched_only, const std::function<void(report_entry_rec *)>& each);
// Prints every report of the list neither printed nor still being spooled
// (with batched_only only the batched ones) on the current printer, and
// says how many.
void print_unprinted(int copies, int from_page, bool batched_only);

// -p and -b: the user's unprinted or batched reports.  Does not return.
[[noreturn]] void print_batch(int argc, char **argv, bool batched_only);
// A report argument and a printer.  Does not return.
[[noreturn]] void print_named_report(int argc, char **argv, const std::string& name,
                                     const std::string& printer);

}  // namespace kor::report_manager
