// Customisation triggers: the trigger for a point of a screen's life, and
// its action run: a 4GL program in a child korspl (whose answer can become
// a field's default), a command, a document through its registered
// opener, or the data grid's custom process.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace {

namespace A = oprec::accept_record;

constexpr int kReturnRead = 511;

// The extension of a program or document word: from the last '.' of its
// last path component, lower-cased; "" without one.
std::string extension_of(const std::string& word) {
  std::size_t slash = word.find_last_of('/');
  std::size_t dot = word.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = word.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The first line of the return file (at most 511 bytes read), or false
// when there is none.  The file is never followed through a link.
bool read_return_line(const std::string& path, std::string *line) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[kReturnRead];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 0) return false;
  std::size_t end = 0;
  while (end < static_cast<std::size_t>(n) && buf[end] && buf[end] != '\r' && buf[end] != '\n')
    ++end;
  line->assign(buf, end);
  return true;
}

// A 4GL program's answer: into the value buffer, and unless it feeds a
// displayed item, padded to the value's size into the field's accept node.
void take_answer(custom_list *list, uint32_t point, const char *name, unsigned tag,
                 const std::string& line, char *value, int value_size) {
  std::string v = line.substr(0, static_cast<std::size_t>(value_size));
  if (point & tp_display) {
    std::memcpy(value, v.c_str(), v.size() + 1);
    return;
  }
  v.resize(static_cast<std::size_t>(value_size), ' ');
  std::memcpy(value, v.c_str(), v.size() + 1);
  custom_node *accept = find_custom_node(list, ck_accept, name, nullptr, tag, 0, 0);
  if (!accept) return;
  if (point & tp_before_accept) {
    accept->default_value = v;
    accept->flags &= ~cf_default_name;
  } else {
    accept->one_shot = v;
  }
}

// The result of a waited child by its status: the exit code, or -1 when
// it could not start or ended by a signal.
int exit_code_of(int status) {
  if (status < 0 || (status & 0xFF)) return -1;
  return (status >> 8) & 0xFF;
}

}  // namespace

int run_custom_action(custom_list *list, uint32_t point, const char *name, const char *orig_text,
                      unsigned tag, char *value, int value_size) {
  custom_node *n = find_custom_trigger(list, point, name, orig_text, tag);
  if (!n) return 0;
  // Failures count only where the trigger's status does.
  const int failed = n->flags & cf_ignore_status ? 0 : -1;
  if (!value) value_size = 0;
  arg_vector argv;
  std::string return_file;
  if (build_action_argv(argv, n->run, value, value_size, n->flags, &return_file) != 0 ||
      argv.empty())
    return failed;
  std::string ext = extension_of(argv[0]);
  if (!(n->flags & (cf_korvel | cf_export_grid | cf_command)) && ext == ".exe")
    n->flags = (n->flags & ~cf_document) | cf_command;

  int result = 0;
  switch (n->flags & (cf_export_grid | cf_korvel | cf_document | cf_command)) {
    case cf_export_grid:
      if (point & tp_confirmed) export_columns(-48, &argv);
      return 0;
    case cf_korvel: {
      int status = run_wait(argv);
      std::string line;
      if (status == 0 && value_size > 0 && read_return_line(return_file, &line))
        take_answer(list, point, name, tag, line, value, value_size);
      if (!return_file.empty()) unlink(return_file.c_str());
      result = exit_code_of(status);
      break;
    }
    default:
      if ((n->flags & cf_command) && (ext.empty() || ext == ".exe")) {
        result = exit_code_of(run_wait(argv));
        break;
      }
      if (expand_open_command(ext, argv) != 0) return failed;
      result = exit_code_of(run_wait(argv));
      break;
  }
  if (n->flags & cf_ignore_status) return 0;
  return result != 0 ? -1 : 0;
}

custom_node *trigger_for_field(custom_list *list, const accept_desc& d, uint32_t point) {
  std::string name = custom_field_name(desc_get(d, A::field), desc_get(d, A::subscript));
  return find_custom_trigger(list, point, name.c_str(), nullptr, desc_get(d, A::tag));
}

int run_field_trigger(custom_list *list, const accept_desc& d, uint32_t point, char *value,
                      int value_size) {
  if (!list) return 0;
  std::string name = custom_field_name(desc_get(d, A::field), desc_get(d, A::subscript));
  if (name.empty()) return 0;
  return run_custom_action(list, point, name.c_str(), nullptr, desc_get(d, A::tag), value,
                           value_size);
}

void run_before_accept(const accept_desc& d, char *text, int size) {
  int width = std::min<int>(d.width, size - 1);
  if (width > 0) run_field_trigger(output_custom_list(), d, tp_before_accept, text, width);
}

namespace {

// The field's current value as its actions are given it: of its width,
// in a buffer of kValueMax + 1 bytes.
constexpr int kValueMax = 1024;
int field_value(const accept_desc& d, char *value) {
  format_accept_value(d, value, kValueMax + 1);
  return std::clamp<int>(d.width, 1, kValueMax);
}

}  // namespace

bool field_has_help_action(const accept_desc& d) {
  return trigger_for_field(output_custom_list(), d, tp_on_help) != nullptr;
}

bool run_field_help(const accept_desc& d, bool *left) {
  custom_list *list = output_custom_list();
  if (!trigger_for_field(list, d, tp_on_help)) return false;
  char value[kValueMax + 1] = {};
  int width = field_value(d, value);
  run_field_trigger(list, d, tp_on_help, value, width);
  *left = d.custom && !d.custom->one_shot.empty();
  return true;
}

int run_after_accept(const accept_desc& d) {
  custom_list *list = output_custom_list();
  if (!trigger_for_field(list, d, tp_after_accept)) return 0;
  char value[kValueMax + 1] = {};
  int width = field_value(d, value);
  return run_field_trigger(list, d, tp_after_accept, value, width);
}

std::string run_display_trigger(unsigned tag, int width) {
  std::string value(static_cast<std::size_t>(std::max(width, 0)) + 1, '\0');
  if (width > 0)
    run_custom_action(output_custom_list(), tp_display, "", nullptr, tag, value.data(), width);
  value.resize(std::strlen(value.c_str()));
  return value;
}

int run_option_trigger(custom_list *list, uint32_t option_op, uint32_t point) {
  if (!list) return 0;
  std::string name, text;
  custom_option_keys(option_op, &name, &text);
  return run_custom_action(list, point, name.c_str(), text.c_str(), 0);
}

}  // namespace kor
