// What every action shares: messages, the start-up, entering the report
// directory, the usage text and the exit.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/print/printer.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_server.h"
#include "tools/report_manager/forms/forms.h"
#include "tools/report_manager/forms/forms_lock.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/review.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/printer_choosers.h"
#include "tools/report_manager/printer_lists.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"
#include "tools/report_manager/settings.h"

namespace kor::report_manager {

namespace {

// A host:directory form: a ':' that is not the second character.
bool is_host_directory(const std::string& path) {
  // A colon in second place, as in C:/x, makes the path local even if more colons follow, so a
  // host name of one letter is not recognised.
  return path.find(':') != std::string::npos && !(path.size() > 1 && path[1] == ':');
}

// Clearing report_dir keeps the directory held before from passing as the current one after a
// failed change.
void not_entered(const std::string& path, int error) {
  report_message_fmt("%s '%s' (%s=%d)", get_msg(11287), path.c_str(), get_msg(11210), error);
  manager().report_dir.clear();
}

}  // namespace

std::string current_directory() {
  char buf[4096];
  // A failure, including a path too long for the buffer, gives an empty string.
  return getcwd(buf, sizeof buf) ? buf : "";
}

manager_state& manager() {
  static manager_state m;
  return m;
}

int page_length_from_env() {
  const char *v = std::getenv("KORLENGTH");
  // Only digits are accepted, so a sign or a blank gives the default. The limit of six characters
  // keeps the value at 999999 or below, which atoi can hold: "066" gives 66, "1000000" the
  // default.
  if (!v || !*v || std::strspn(v, "0123456789") != std::strlen(v) || std::strlen(v) > 6)
    return kDefaultPageLength;
  return std::atoi(v);
}

void report_message(const std::string& text) {
  const manager_state& m = manager();
  // quiet silences both ways out, the batch line on stderr and the message box.
  if (m.quiet) return;
  if (m.batch) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    return;
  }
  screen().message_box(get_msg(11116), text.c_str());
}

void report_message_fmt(const char *format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  // Text beyond 2047 characters is cut. The result is passed on as plain text, so percent signs
  // that came in through the arguments are not read as formats again.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  report_message(buf);
}

void progress_message(const std::string& text) {
  // In batch the text goes through report_message and so obeys quiet; the interactive message line
  // does not look at quiet.
  if (manager().batch) report_message(text);
  else screen().message_line(text.c_str());
}

// The string still belongs to the array, and the pointer is good only until that entry is freed.
// Null comes back when array_item has no slot to give.
const std::string *string_item(const dyn_array *a, int index) {
  auto *p = static_cast<std::string **>(array_item(a, index));
  return p ? *p : nullptr;
}

// The array is made on first use, which is why the pointer is taken by reference; capacity and
// step count only then. When the append fails the copy is freed, and the caller is not told.
void append_string(dyn_array *&a, const std::string& s, int capacity, int step) {
  if (!a) a = array_new(capacity, sizeof(std::string *), step);
  auto *copy = new std::string(s);
  if (array_append(a, &copy) != 0) delete copy;
}

void free_strings(dyn_array *&a) {
  if (!a) return;
  for (int i = 0; i < a->count; ++i) delete string_item(a, i);
  array_free(a);
  // Setting the caller's pointer to null makes a second call harmless and lets append_string start
  // a new array.
  a = nullptr;
}

void usage_text() {
  const char *p = manager().program_name.c_str();
  // These pointers are held across further get_msg calls, so get_msg must not hand out one shared
  // buffer that it overwrites.
  const char *spool = get_msg(11427), *file = get_msg(11177), *user = get_msg(11102),
             *name = get_msg(11104), *printer = get_msg(11138);
  std::fprintf(stderr, "%s: %s\n", get_msg(11305), p);
  std::fprintf(stderr, "       %s [-?]\n", p);
  std::fprintf(stderr, "       %s [-d [-a | <%s>]]\n", p, get_msg(11424));
  std::fprintf(stderr, "       %s [-h <%s:%s>]\n", p, get_msg(11425), get_msg(11426));
  std::fprintf(stderr, "       %s [-t [-q] <%s-%s> <%s-%s>]\n", p, spool, file, get_msg(11428),
               file);
  std::fprintf(stderr, "       %s [-t -h [-q] <%s-%s> <%s-%s>]\n", p, spool, file,
               get_msg(11448), file);
  std::fprintf(stderr, "       %s [-p [<%s-%s>]]\n", p, printer, name);
  std::fprintf(stderr, "       %s [-b [<%s-%s>]]\n", p, printer, name);
  std::fprintf(stderr, "       %s [-b [-m <%s-%s> [<%s-%s...>]]]\n", p, user, name, user, name);
  std::fprintf(stderr, "       %s [%s-%s [-m <%s-%s> [<%s-%s...>]]]\n", p, spool, file, user,
               name, user, name);
  std::fprintf(stderr, "       %s [%s-%s [<%s-%s>]]\n", p, spool, file, printer, name);
  std::fflush(stderr);
}

void prog_exit(int code) {
  // An exit from within the exit ends at once.
  static bool exiting = false;
  // The cleanup below calls into many modules, and one that fails may call prog_exit again. That
  // second call skips the rest of the cleanup. _Exit does not flush the streams, hence the fflush
  // before it.
  if (exiting) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  exiting = true;
  forms_release_holds();
  close_report();
  drop_viewed_copies();
  dir_close();
  printer_abort(false);
  // The usage text needs the program name and the messages, so it is printed before the lists and
  // the screen are released.
  if (code == kExitUsage) usage_text();
  free_report_list();
  manager_state& m = manager();
  free_strings(m.printer_list);
  free_strings(m.printcap_list);
  free_strings(m.report_dirs);
  free_forms();
  free_personal_forms();
  // Settings changed but not yet saved through ini_put with a null section are discarded here.
  ini_drop();
  screen().free_root_window();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void load_manager_data(int, char **argv) {
  manager_state& m = manager();
  m.report_dir = current_directory();
  // The window comes first because the checks below may have to show a message box.
  screen().init_root_window();
  int cell = gui().screen_metric(1);
  // The test on cell guards the division. The quotient must reach 132: with a cell of 8, a metric
  // of 1056 is wide and 1055 is not.
  m.wide_screen = cell > 0 && gui().screen_metric(3) / cell > 131;
  // An unregistered user ends the program here, with the message where
  // the run's messages go.
  user_entry me;
  if (find_user_entry(login_name(), me) != 0) {
    report_message(std::string(get_msg(5022)) + " - " + login_name());
    prog_exit(kExitFailed);
  }
  load_user_profile(m.batch);
  std::string program = argv && argv[0] ? argv[0] : "korprint";
  size_t slash = program.rfind('/');
  // Only the last part of the path is kept, so /usr/bin/korprint shows as korprint in the usage
  // text.
  m.program_name = slash == std::string::npos ? program : program.substr(slash + 1);
  m.remote = false;
  load_printcap_list();
  load_printer_list();
  // The run cannot go on without a printer, and prog_exit does not return, so the loads below can
  // count on a list with at least one entry.
  if (!m.printer_list || m.printer_list->count == 0) {
    report_message(get_msg(11120));
    prog_exit(kExitFailed);
  }
  load_personal_defaults();
  read_forms_file();
  load_report_dirs();
}

// A report directory host:directory on a file server: the server's
// REPORTDIR when it has one (its directory changed to it), else the
// directory after the colon.  A failed connection ends the run.
static int enter_server_dir(const std::string& path) {
  manager_state& m = manager();
  m.remote = true;
  size_t colon = path.find(':');
  std::string host = path.substr(0, colon);
  if (connect_server(host) < 0) prog_exit(kExitFailed);
  // The buffer works both ways: it carries the variable's name to the server and brings its value
  // back.
  char value[260] = "REPORTDIR";  // a report directory of 259 characters
  int rc = server_request('X', op_server_env, 0, 0, value, sizeof value, nullptr, 0, nullptr, 0);
  m.host_directory = path;
  if (rc < 0 || value[0] == '\0') {
    // For srv:/reports/a the host is srv and report_dir becomes /reports/a. No change of directory
    // is requested from the server on this path.
    m.report_dir = path.substr(colon + 1);
    return 1;
  }
  if (server_request('X', op_chdir, 0, 0, value, sizeof value, nullptr, 0, nullptr, 0) < 0) {
    not_entered(value, iserrno);
    return 0;
  }
  m.report_dir = value;
  return 1;
}

// Gives 1 when a directory was entered, 0 when that failed, and -1 when the user declined the
// choice after an earlier local entry, in which case the current directory stays.
int enter_report_dir(bool offer) {
  manager_state& m = manager();
  static bool entered = false;
  const std::string *first = string_item(m.report_dirs, 0);
  std::string path = first ? *first : "";
  if (offer && m.report_dirs && m.report_dirs->count > 1 && !choose_report_dir(path)) {
    if (entered) return -1;
    // Nothing has been entered yet, so declining falls back to the first directory. path is set
    // again because the chooser was given it to change.
    path = first ? *first : "";
  }
  if (is_host_directory(path)) return enter_server_dir(path);
  // An empty list leaves path empty; chdir refuses that, and it is reported like any other
  // failure.
  if (chdir(path.c_str()) != 0) {
    not_entered(path, errno);
    return 0;
  }
  // The directory is read back from the system, so report_dir is absolute even when the list holds
  // a relative path.
  m.report_dir = current_directory();
  entered = true;
  return 1;
}

}  // namespace kor::report_manager
