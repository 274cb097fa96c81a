// The forms file lib/forms: one line per form tying a form name to a
// printer, with a description, the system default flag, a printer
// capability and a preprinted form; the lists in memory and the lookup.
// The file is read and rewritten under the forms.lok lock (forms_lock.h).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/text/dyn_array.h"

namespace kor::report_manager {

struct printer_form {
  int32_t number = 0;
  std::string name, printer;
  std::string description;
  bool has_description = false;
  int16_t system_default = 0;
  int16_t user_choice = 0;
  std::string printcap, preprinted;
};

// Every form of the file, sorted, and those on a printer of the list.
dyn_array *all_forms();
dyn_array *listed_forms();
printer_form *form_at(const dyn_array *list, int index);
void free_forms();

// The path of lib/forms.
std::string forms_path();

// Reads every form from the text of the forms file and sorts them.
void load_forms(const std::string& text);
// The text of the forms file for all_forms.
std::string forms_text();
// Rewrites lib/forms from all_forms through a new file: 0, or the error.
int save_forms();
// load_forms, the listed forms, and the personal default forms applied
// and checked.
void load_listed_forms(const std::string& text);
// Adds a form (the list takes it) with the next number; removes one; the
// lists sorted and built again after a change.
void add_form(printer_form *f);
void remove_form(printer_form *f);
void resort_forms();
// The form chosen for a name (on a printer when one is given), or null.
printer_form *find_form(const std::string& name, const std::string& printer);
// Name, then default, printer and capability: below 0, 0 or above 0.
int compare_forms(const printer_form& a, const printer_form& b);

// The start-up read: the lock for reading, the file (made empty when
// missing), the lists, the unlock.  Ends the program when the lock is
// refused.
void read_forms_file();

}  // namespace kor::report_manager
