// The lists the report manager loads at start-up: the printers the user
// may choose, the printer capability entries and the report directories.
#pragma once

namespace kor::report_manager {

void load_printer_list();
void load_printcap_list();
void load_report_dirs();

}  // namespace kor::report_manager
