// The report manager's program state and the routines every part of it
// uses: messages, the start-up shared by every action, entering the report
// directory, the usage text and the exit.
#pragma once
#include <string>

#include "runtime/base/text/dyn_array.h"

namespace kor::report_manager {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = -1;
inline constexpr int kExitUsage = -2;

inline constexpr int kDefaultPageLength = 70;
inline constexpr size_t kNameLength = 16;    // printer names are shorter
inline constexpr size_t kFormLength = 30;

// The print values of the run (shared with the printing and forms parts).
struct print_values {
  std::string printer;        // 16 characters
  std::string form;           // 30 characters; "<none>" when none
  std::string printcap;
  std::string preprinted;
  std::string description;
  std::string from_page, to_page, copies, page_length;
};

struct manager_state {
  std::string program_name = "korprint";
  bool batch = false;         // messages to standard error
  bool quiet = false;         // messages not shown at all (-t -q)
  bool restricted = false;    // -r
  bool remote = false;        // the report directory is on a file server
  bool wide_screen = false;   // the screen shows more than 131 columns
  std::string host_directory;   // -h
  std::string report_dir;       // absolute
  std::string start_dir;        // the working directory at start
  int page_length = kDefaultPageLength;
  std::string name_pattern = "?*";
  std::string user_filter;      // empty: every user
  print_values current;
  std::string none_form;        // "<none>"
  std::string output_name;      // -t, Text File Create
  std::string mail_recipients;
  // -d: every user's reports or only printed ones, and their age.
  bool remove_all = false;
  int remove_days = 0;
  dyn_array *printer_list = nullptr;   // std::string * elements
  dyn_array *printcap_list = nullptr;  // std::string *
  dyn_array *report_dirs = nullptr;    // std::string *
};

manager_state& manager();

// Installs korprint's message block.
void install_manager_messages();

// The working directory, or "" when it cannot be had.
std::string current_directory();

// The page length from KORLENGTH: its digits, else 70.
int page_length_from_env();

// A message: nothing in quiet mode, a line on standard error in batch
// mode, else a box titled "Report Manager".
void report_message(const std::string& text);
void report_message_fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// What a run is doing ("Now printing ..."): a line on standard error in
// batch mode, else the message line (never a box that waits).
void progress_message(const std::string& text);

// Closes what is open and ends the process with the code (-2 writes the
// usage first).
[[noreturn]] void prog_exit(int code);

// The start of every action: the user, the program name, the printers,
// the forms and the report directories.  Ends the program on failure.
void load_manager_data(int argc, char **argv);

// Enters the (first) report directory: 1 entered, 0 or -1 not.
int enter_report_dir(bool offer);

// Writes the usage lines to standard error.
void usage_text();

// A report argument's directory part (before its last "/") entered and
// made the report directory, the argument left with the name: false
// after message 11124.
bool enter_argument_dir(std::string& arg);

// The elements of a dyn_array of std::string pointers.
const std::string *string_item(const dyn_array *a, int index);
void append_string(dyn_array *&a, const std::string& s, int capacity, int step);
void free_strings(dyn_array *&a);

// The program: the command line, one action, the exit.
[[noreturn]] void korprint_main(int argc, char **argv);

}  // namespace kor::report_manager
