// The choosers of printers and report directories, the checks of a typed
// printer, and the Form Type Maintenance screen that records which form
// type is loaded in a printer.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kor::report_manager {

// Printer names compared lower-cased over at most 15 characters.
int printer_name_compare(const std::string& a, const std::string& b);
// Type-ahead in a sorted chooser: the first name at or after the prefix
// over its length, both lower-cased (the last name when none is).
int type_ahead_position(const std::vector<std::string>& names, const std::string& prefix);
// The choosers: 1 when a printer was chosen (it is the current printer).
int choose_printer();
int choose_any_printer();
int choose_printer_sorted();
// The help key of a printer field: the chooser over every printer, the
// name chosen put into the field's buffer.
std::function<int(int)> printer_help(char *buffer, size_t size);
// The report directory chooser: 1 when a directory was chosen (in path).
int choose_report_dir(std::string& path);

// The printer field checks: 0 accepts, -1 stays in the field (the value
// it had put back).
int check_printer(char *value);
int check_printer_or_blank(char *value);
int check_printer_default(char *value);
int check_printer_mandatory(char *value);
// The print screens' printer field: blank or a printer; the current
// form's entry on that printer supplies its values.
int check_form_printer(char *value);
// The print screens' form field (a buffer of size bytes): "<none>", a
// form of the forms file, or the value accepted last.
int check_form(char *value, size_t size);

// The Form Type Maintenance screen.
void set_form_type();

}  // namespace kor::report_manager
