// The screens over the forms file: the form chooser of the print screens,
// the forms administration screen (under the administration hold of
// forms.lok, rewriting the file under the write hold), the personal
// default forms screen, and the Personal Defaults dialog.
#pragma once

namespace kor::report_manager {

// The form choosers: 1 when a form was chosen (it is the current form).
int choose_form_any();
int choose_form_printer();
void forms_admin();
// The personal default forms screen; on leaving, the default printer and
// the personal default forms are saved.
void personal_forms_screen();
// The Personal Defaults dialog; on leaving, its values are saved.
int personal_defaults_dialog();

int check_form_name_mandatory(char *value);
int check_preprinted_form(char *value);

}  // namespace kor::report_manager
