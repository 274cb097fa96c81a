// The checks of the report manager's dialog fields.  Each takes the
// field's text (which it may rewrite), shows its own message through
// report_message and gives 0 to accept the value or -1 to stay in the
// field.  "Digits" means every character is a decimal digit; an empty
// text passes and counts as 0.
#pragma once
#include <string>

namespace kor::report_manager {

int check_days(char *value);
// Against the page count of the current report.
int check_from_page(char *value);
int check_to_page(char *value, const char *from_page);
int check_copies(char *value);
int check_skip(char *value);
int check_hold_lines(char *value);
int check_scale(char *value);
int check_page_length(char *value);
int check_yes_no(char *value);
int check_user_or_date(char *value);
int check_normal_wide(char *value);
// A file to create: an existing one is overwritten only by a user of
// security level above 7 who says Yes.
int check_output_file(char *value);
// A PCL file to convert: on acceptance form_file is its name ending in
// ".frm".
int check_pcl_file(char *value, std::string& form_file);
int check_form_file(char *value, const char *pcl_file);

}  // namespace kor::report_manager
