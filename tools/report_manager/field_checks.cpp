// The field checks of the report manager's dialogs.
#include "tools/report_manager/field_checks.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// An empty text passes, so checks that need a value must test for it themselves.
bool digits(const char *v) { return std::strspn(v, "0123456789") == std::strlen(v); }

// The value of a digits text, capped so that a long one stays large.
long number(const char *v) {
  // Once n reaches 100000000 further digits are ignored: 12345678901 gives 123456789. That is far
  // above the limits tested here and fits a 32-bit long. The result means something only for text
  // that passes digits().
  long n = 0;
  for (; *v; ++v) n = n < 100000000 ? n * 10 + (*v - '0') : n;
  return n;
}

bool blank_text(const char *v) { return v[std::strspn(v, " \t")] == '\0'; }

// Returns -1, the refusal the checks hand back, so that message and result fit one return.
int refuse(int message) {
  report_message(get_msg(message));
  return -1;
}

int range_message(long top) {
  report_message_fmt("%s 0 %s %ld %s", get_msg(11404), get_msg(11409), top, get_msg(11405));
  return -1;
}

void upper_case(char *v) {
  for (; *v; ++v)
    if (*v >= 'a' && *v <= 'z') *v = static_cast<char>(*v - 32);
}

// Empty or its first character one of the two letters (upper-cased).
int one_of(char *value, char a, char b, int message) {
  // Changes the field itself, so later readers find capitals: "yes" becomes "YES" and passes on
  // its first letter.
  upper_case(value);
  if (!*value || *value == a || *value == b) return 0;
  return refuse(message);
}

// If stat fails for any reason the path counts as missing, and directory is left as it was.
bool exists(const char *path, bool *directory = nullptr) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  if (directory) *directory = S_ISDIR(st.st_mode);
  return true;
}

}  // namespace

int check_days(char *value) { return digits(value) ? 0 : refuse(11390); }

int check_from_page(char *value) {
  if (!digits(value)) return refuse(11402);
  int pages = report().page_count;
  // A page past the end is refused, but the field is set to the last page: with 12 pages, 40
  // becomes 12. A page count of 0 skips the test.
  if (pages > 0 && pages < number(value)) {
    // The page count has no more digits than the value it replaces.
    std::string count = std::to_string(pages);
    std::memcpy(value, count.c_str(), count.size() + 1);
    return range_message(pages);
  }
  return 0;
}

int check_to_page(char *value, const char *from_page) {
  if (!digits(value)) return refuse(11406);
  long to = number(value);
  if (to == 0) return refuse(11407);
  // The order is tested only when a from page is given and numeric; an empty one counts as 0 and
  // so does not refuse.
  if (from_page && digits(from_page) && to < number(from_page)) return refuse(11408);
  return 0;
}

int check_copies(char *value) {
  long n = number(value);
  // The test for an empty value only makes the refusal explicit, as that reads as 0; the digits
  // test discards a number computed from other characters.
  return *value && digits(value) && n >= 1 && n <= 999 ? 0 : refuse(11411);
}

int check_skip(char *value) {
  return std::strspn(value, "-0123456789") == std::strlen(value) ? 0 : refuse(11415);
}

int check_hold_lines(char *value) {
  if (!digits(value)) return refuse(11416);
  // An empty field reads as 0 and is accepted, unlike in check_scale and check_page_length, where
  // 0 is out of range.
  return number(value) > 20 ? range_message(20) : 0;
}

int check_scale(char *value) {
  if (!digits(value)) return refuse(11430);
  long n = number(value);
  return n >= 50 && n <= 100 ? 0 : refuse(11431);
}

int check_page_length(char *value) {
  if (!digits(value)) return refuse(11436);
  return number(value) > 0 ? 0 : refuse(11435);
}

int check_yes_no(char *value) { return one_of(value, 'Y', 'N', 11160); }

int check_user_or_date(char *value) { return one_of(value, 'U', 'D', 11134); }

int check_normal_wide(char *value) {
  // An empty field passes; after a refusal the field is put back to N, but the result is still -1.
  if (one_of(value, 'N', 'W', 11002) == 0) return 0;
  *value = 'N';
  return -1;
}

int check_output_file(char *value) {
  if (blank_text(value)) return refuse(11417);
  if (!exists(value)) return 0;
  // Above level 7 the user may agree to use the existing file, 0 being the answer that lets it
  // through; at 7 and below it is refused outright.
  if (user_profile().security_level > 7)
    return yes_no_box(get_msg(11116), 1, get_msg(11419)) == 0 ? 0 : -1;
  report_message_fmt("%s, %s '%s' %s", get_msg(11388), get_msg(11177), value, get_msg(11418));
  return -1;
}

// Tidies value in place before looking for the file: backslashes become slashes and trailing
// blanks go, so a blank found after that lies inside the name and is refused. form_file is set
// only on success.
int check_pcl_file(char *value, std::string& form_file) {
  if (blank_text(value)) {
    *value = '\0';
    return refuse(11417);
  }
  for (char *p = value; *p; ++p)
    if (*p == '\\') *p = '/';
  size_t n = std::strlen(value);
  while (n > 0 && value[n - 1] == ' ') value[--n] = '\0';
  if (char *blank = std::strchr(value, ' ')) {
    *blank = '\0';
    return refuse(11401);
  }
  bool directory = false;
  if (!exists(value, &directory)) {
    report_message_fmt("%s '%s' %s", get_msg(11005), value, get_msg(11400));
    return -1;
  }
  if (directory) {
    report_message_fmt("'%s' %s", value, get_msg(11004));
    *value = '\0';
    return -1;
  }
  std::string name = value;
  size_t slash = name.rfind('/'), dot = name.rfind('.');
  // A dot counts as the start of an extension only after the last slash: /a/form.pcl gives
  // /a/form.frm, while /a.b/form gives /a.b/form.frm.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  form_file = name + ".frm";
  return 0;
}

int check_form_file(char *value, const char *pcl_file) {
  // The form file must not have the PCL file's own name, as it would be written over its source;
  // this is a plain text comparison.
  if (pcl_file && std::strcmp(value, pcl_file) == 0) {
    *value = '\0';
    return refuse(11003);
  }
  return check_output_file(value);
}

}  // namespace kor::report_manager
