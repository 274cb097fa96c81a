// korprint's entry: the command line table, the batch actions and the
// review of one report.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "tools/report_manager/convert.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/mail/mail_reports.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/printing/print_reports.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"
#include "tools/report_manager/review.h"

namespace kor::report_manager {

namespace {

// Picks one action from the command line and runs it to the end of the process. korprint_main
// fills in the defaults in manager() and tests the options in turn; the actions do not return, so
// its tests need no else. An action that scans for reports first loads the manager data, sets the
// name pattern and user filter and enters the report directory, because the scan goes by these.
// Batch mode is set in both the manager and the screen state, so that the two agree.
void set_batch(bool on) {
  manager().batch = on;
  screen().state().batch_mode = on;
}

// Compares the first two characters only, so "-version" also counts as "-v".
bool option_is(const char *arg, const char *option) { return std::strncmp(arg, option, 2) == 0; }

// -d [-a] [days]: removes old reports.
[[noreturn]] void remove_old(int argc, char **argv) {
  manager_state& m = manager();
  set_batch(true);
  load_manager_data(argc, argv);
  m.name_pattern = "?*";
  // Limits the run to the user's own reports, unless -a below clears the filter and so takes in
  // every user.
  m.user_filter = login_name();
  m.remove_days = 0;
  m.remove_all = false;
  if (argc > 4) prog_exit(kExitUsage);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-a") == 0) {
      m.user_filter.clear();
      m.remove_all = true;
      // The order of the arguments matters: "-a 3" ends with 3 days, "3 -a" with 7.
      m.remove_days = 7;
    } else {
      // Text that is not a number gives 0, and a negative count is raised to 0.
      m.remove_days = std::max(0, std::atoi(argv[i]));
    }
  }
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  scan_reports();
  if (report_count() <= 0) report_message(get_msg(11122));
  else remove_multiple();
  prog_exit(kExitOk);
}

// The output name of -t, as the user's working directory at start names it.
std::string output_path(const char *arg) {
  std::string out = arg;
  // Made absolute because the working directory can change before the name is used: "out.txt" from
  // a start in /work becomes "/work/out.txt".
  if (!out.empty() && out[0] != '/') out = manager().start_dir + "/" + out;
  return out;
}

// -t [-h] [-q] REPORT OUT: converts one report.
[[noreturn]] void convert_action(int argc, char **argv) {
  manager_state& m = manager();
  int i = 2;
  if (i < argc && std::strcmp(argv[i], "-h") == 0) {
    conversion().html = true;
    ++i;
  }
  // The two options have a fixed order: a -h that follows -q is taken as a plain argument.
  if (i < argc && std::strcmp(argv[i], "-q") == 0) {
    m.quiet = true;
    ++i;
  }
  set_batch(true);
  load_manager_data(argc, argv);
  if (argc - i != 2) prog_exit(kExitUsage);
  std::string report_arg = argv[i];
  m.output_name = output_path(argv[i + 1]);
  m.user_filter.clear();
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  // Only '/' separates a directory; the name is matched whole.
  if (!enter_argument_dir(report_arg)) prog_exit(kExitFailed);
  m.name_pattern = exact_pattern(report_arg);
  conversion().keep_form_feeds = true;
  // A pattern the scan would cut short could match other names.
  if (m.name_pattern.size() <= kMaxScanPattern) scan_reports();
  // A pattern too long to scan is handled like a report that was not found: the message, and still
  // exit code 0.
  if (m.name_pattern.size() > kMaxScanPattern || report_count() <= 0) {
    report_message(get_msg(11122));
    prog_exit(kExitOk);
  }
  prog_exit(convert_reports() < 0 ? kExitFailed : kExitOk);
}

// -v REPORT: reviews one report (also after -r).
[[noreturn]] void review_action(int argc, char **argv, int report_index) {
  manager_state& m = manager();
  if (argc <= report_index) prog_exit(kExitFailed);
  std::string arg = argv[report_index];
  load_manager_data(argc, argv);
  m.user_filter.clear();
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  if (!enter_argument_dir(arg)) prog_exit(kExitFailed);
  m.name_pattern = exact_pattern(arg);
  if (m.name_pattern.size() <= kMaxScanPattern) scan_reports();
  // With a pattern too long to scan, the list was not filled and is not asked. Otherwise the
  // pattern is exact and the first entry is taken.
  report_entry_rec *e = m.name_pattern.size() <= kMaxScanPattern ? report_entry(0) : nullptr;
  if (!e) {
    report_message_fmt("%s %s", arg.c_str(), get_msg(11387));
    prog_exit(kExitFailed);
  }
  reports()->current = 0;
  show_report(e->file_name, true);
  prog_exit(kExitOk);
}

// Is the report name one korprint takes: "#..." or one ".xml" extension?
bool report_name_ok(const std::string& name) {
  if (!name.empty() && name[0] == '#') return true;
  // Measured from the first dot: "a.xml" has 4 characters from there and can pass, "a.b.xml" has 6
  // and fails.
  size_t dot = name.find('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  std::string ext = name.substr(dot + 1);
  // Setting this bit turns ASCII capitals into small letters, so ".XML" passes too.
  for (char& c : ext) c = static_cast<char>(c | 0x20);
  return ext == "xml";
}

// The interactive report list.
[[noreturn]] void interactive_list(int argc, char **argv) {
  report_list_loop(argc, argv);
  prog_exit(kExitOk);
}

// A report argument (also after -r and -s), then a printer or -m users.
[[noreturn]] void report_action(int argc, char **argv, int report_index) {
  set_batch(true);
  // At least one user must follow -m: with the report at index 1, argc has to be 4 or more.
  if (argc > report_index + 1 && std::strcmp(argv[report_index + 1], "-m") == 0 &&
      argc < report_index + 3)
    prog_exit(kExitUsage);
  std::string arg = argv[report_index];
  if (argc > report_index + 1) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole argument is the
    // name.
    std::string name = arg.substr(arg.rfind('/') + 1);
    if (!report_name_ok(name)) prog_exit(kExitUsage);
    if (std::strcmp(argv[report_index + 1], "-m") == 0) mail_named_report(argc, argv, report_index);
    print_named_report(argc, argv, arg, argv[report_index + 1]);
  }
  size_t slash = arg.rfind('/');
  if (slash != std::string::npos) {
    // A slash at position 0 means the root directory, for which the substr would give an empty
    // name.
    std::string dir = slash == 0 ? "/" : arg.substr(0, slash);
    if (chdir(dir.c_str()) != 0) {
      load_manager_data(argc, argv);
      report_message_fmt("%s %s", get_msg(11124), dir.c_str());
      prog_exit(kExitFailed);
    }
    arg = arg.substr(slash + 1);
  }
  if (!report_name_ok(arg)) prog_exit(kExitUsage);
  // The report alone: the list, positioned on that report.
  manager().name_pattern = arg.substr(0, 9);
  selection().scan_at_once = true;
  interactive_list(argc, argv);
}

// Every other way out of the run (a fatal error, the data layer's exit,
// the main window closed for good) ends through prog_exit, which releases
// what the run holds.
void exit_hook(int code) { prog_exit(code); }

void install_exit_hooks() {
  set_end_program_hook(exit_hook);
  // An empty set is put in only to get the present hooks back; one is then changed and all are set
  // again, which keeps the others.
  DataHooks hooks = set_data_hooks(DataHooks{});
  hooks.prog_exit = exit_hook;
  set_data_hooks(hooks);
}

}  // namespace

bool enter_argument_dir(std::string& arg) {
  size_t slash = arg.rfind('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : arg.substr(0, slash);
  if (chdir(dir.c_str()) != 0) {
    report_message_fmt("%s %s", get_msg(11124), dir.c_str());
    return false;
  }
  // Asked for after the change of directory, so a relative argument also ends up as an absolute
  // report directory.
  manager().report_dir = current_directory();
  arg = arg.substr(slash + 1);
  return true;
}

void korprint_main(int argc, char **argv) {
  install_manager_messages();
  install_exit_hooks();
  manager_state& m = manager();
  // Taken before an action changes directory, as output_path later builds on it.
  m.start_dir = current_directory();
  m.report_dir = m.start_dir;
  m.page_length = page_length_from_env();
  m.current.page_length = std::to_string(m.page_length);
  char none[64];
  std::snprintf(none, sizeof none, "<%s>", get_msg(11136));
  m.none_form = none;
  m.current.form = m.none_form;
  m.name_pattern = "?*";
  if (argc < 2) interactive_list(argc, argv);
  const char *a = argv[1];
  if (option_is(a, "-v")) review_action(argc, argv, 2);
  if (option_is(a, "-r")) {
    m.restricted = true;
    if (argc < 3) prog_exit(kExitUsage);
    if (option_is(argv[2], "-v")) review_action(argc, argv, 3);
    report_action(argc, argv, 2);
  }
  if (option_is(a, "-d")) remove_old(argc, argv);
  if (option_is(a, "-p") || option_is(a, "-b")) {
    set_batch(true);
    bool batched_only = option_is(a, "-b");
    if (batched_only && argc > 2 && std::strcmp(argv[2], "-m") == 0) mail_batch(argc, argv);
    print_batch(argc, argv, batched_only);
  }
  if (option_is(a, "-t")) convert_action(argc, argv);
  if (option_is(a, "-s")) {
    // Three arguments open the plain list; with four, the last one is the report.
    if (argc == 3) interactive_list(argc, argv);
    if (argc == 4) report_action(argc, argv, 3);
    prog_exit(kExitUsage);
  }
  if (option_is(a, "-?")) {
    set_batch(true);
    load_manager_data(argc, argv);
    prog_exit(kExitUsage);
  }
  // An argument that matched no option above is taken as a report name, so only -h reaches the
  // lines below.
  if (!option_is(a, "-h")) report_action(argc, argv, 1);
  m.remote = true;
  if (argc < 3) prog_exit(kExitUsage);
  m.host_directory = argv[2];
  interactive_list(argc, argv);
}

}  // namespace kor::report_manager
