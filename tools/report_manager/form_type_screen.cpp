// Form Type Maintenance: which form type is loaded in a printer, kept in
// the runtime's form type file through the runtime's own record calls, so
// that the printing run's form check finds what was set here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/base/print/form_type.h"
#include "runtime/base/print/printer.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/printer_choosers.h"

namespace kor::report_manager {

namespace {

constexpr int kFormTypeWidth = 30;

struct form_type_state {
  int fd = -1;
  std::string path;
  std::string key;              // the printer's record key
  form_type_record record;
  char printer[kNameLength + 1] = {};
  char form[kFormTypeWidth + 1] = {};
};

// The printer field: a known printer that is not at the terminal; its
// record's form type is shown.
int check_formtype_printer(form_type_state& s, char *value) {
  if (check_printer_default(value) < 0) return -1;
  std::string name = value;
  std::string found = name;
  bool slave = name == get_msg(11188) || find_printer(found) < 0 || !cur_printer() ||
               printer_class(*cur_printer()) != 0;
  if (slave) {
    report_message(get_msg(11395));
    std::snprintf(value, kNameLength + 1, "%s", settings().default_printer.c_str());
    return -1;
  }
  s.key = form_type_key(*cur_printer());
  form_type_lock(s.fd, F_RDLCK);
  if (form_type_find(s.fd, s.key, s.record) < 0) s.record = {};
  form_type_lock(s.fd, F_UNLCK);
  if (!s.record.found) s.record.form = "<none>";
  std::snprintf(s.form, sizeof s.form, "%s", s.record.form.c_str());
  return 3;
}

int check_form_type_name(char *value) {
  if (std::strspn(value, " ") == std::strlen(value)) std::snprintf(value, kFormTypeWidth + 1, "<none>");
  return 0;
}

void write_form_type(form_type_state& s) {
  // The record is looked up again under the write lock: another run may
  // have added it meanwhile.
  int rc = form_type_lock(s.fd, F_WRLCK);
  form_type_record r;
  if (rc == 0 && form_type_find(s.fd, s.key, r) < 0) rc = form_type_seek_failed;
  if (rc == 0) rc = form_type_write(s.fd, s.key, s.form, r.offset);
  int error = errno;
  form_type_lock(s.fd, F_UNLCK);
  if (rc == 0) {
    report_message(get_msg(11220));
    return;
  }
  report_message_fmt("%s %d %s '%s'", get_msg(11217), error,
                     get_msg(rc == form_type_write_failed ? 11219 : 11218), s.path.c_str());
}

}  // namespace

void set_form_type() {
  form_type_state s;
  s.path = form_type_path();
  s.fd = ::open(s.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (s.fd < 0) {
    report_message_fmt("%s '%s'", get_msg(11216), s.path.c_str());
    return;
  }
  manager_state& m = manager();
  std::string saved_printer = m.current.printer;
  m.current.form = m.none_form;
  std::snprintf(s.printer, sizeof s.printer, "%s", m.current.printer.c_str());
  dialog_text texts[2];
  texts[0].row = 1, texts[0].column = 1, texts[0].message = 11011;
  texts[1].row = 2, texts[1].column = 1, texts[1].message = 11012;
  dialog_field fields[2];
  fields[0].row = 1, fields[0].column = 18, fields[0].value = s.printer;
  fields[0].width = kNameLength + 1, fields[0].input_length = kNameLength;
  fields[0].help_message = 11013;
  fields[0].check = [&s](char *v) { return check_formtype_printer(s, v); };
  fields[0].help_key = printer_help(s.printer, sizeof s.printer);
  fields[1].row = 2, fields[1].column = 18, fields[1].value = s.form;
  fields[1].width = kFormTypeWidth + 1, fields[1].input_length = kFormTypeWidth;
  fields[1].check = check_form_type_name;
  menu_item buttons[2];
  accept_correct_buttons(buttons, 4);
  int rc = dialog_form_box(5, 50, -1, -1, get_msg(11010), texts, 2, fields, 2, buttons, 2, 0,
                           correct_form_callback, 1);
  if ((rc == 0 || rc == KEY_PAGE_DOWN) && !s.key.empty()) write_form_type(s);
  m.current.printer = saved_printer;
  ::close(s.fd);
}

}  // namespace kor::report_manager
