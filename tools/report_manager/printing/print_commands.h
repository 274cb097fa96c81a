// The printing commands of the report screens.
#pragma once

namespace kor::report_manager {

// Print (other false) or Other: the current report, or every tagged one
// on the report list, in tag order.  The print values shown stay as
// they were.
void print_reports(bool other);
// The print dialog over the current print values: 0 on Accept, -1 when
// left.  locked: the page length cannot be changed.
int print_dialog(bool locked);
// Unprinted: the dialog, then every report of the list neither printed
// nor being spooled; 0 when the dialog was left, else 1.
int print_unprinted_dialog();
// Flag: the printed status of the tagged reports, else the current one,
// turned over; the number changed.
int toggle_printed();

}  // namespace kor::report_manager
