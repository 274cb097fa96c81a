// korbatch, the batch job runner: runs one background job (a 4GL program
// through korspl -b, an enquiry through korsql -b, or a command).  Without
// a log it starts a second copy of itself that makes the log, waits for
// the job and mails the log to the user, and returns at once.
//
// Jobs are started with argument vectors: every argument arrives as it
// was given, and a job the system cannot pass whole is not started.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor::korbatch {

using arg_list = std::vector<std::string>;

// Where the job's KORBATCHLOG comes from: the last of -m and -o.
enum class log_setting { none, temp_file, named_file };

// The run settings read from the options.
struct batch_settings {
  char mode = 0;                 // 's' 4GL program, 'q' enquiry, 'c' command
  std::string start_dir;         // -h, empty: the current directory
  bool wait = false;             // -m or -w
  bool make_log = false;         // -m
  log_setting log = log_setting::none;
  std::string log_file;          // -o
  arg_list job;                  // the job and its arguments
};

// What the options ask for.
enum class options_outcome { run, done, refused };

// Reads the arguments after the program name.  run: the settings are
// complete (a mode and a job); done: an option that ends the program at
// once with 0; refused: wrong options.
options_outcome read_options(const arg_list& args, batch_settings& out);

// The program to start and its argument vector (argv[0] included).
struct job_command {
  std::string program;  // the path started, or the name that was not found
  arg_list argv;
  int error = 0;        // errno when the program cannot be started
};

// The job's command for the settings: mode "c" runs the job itself, else
// korspl or korsql from the installation's bin/ with -b when there is a
// log (has_log) or the wait flag, else a second korbatch that makes one.
job_command job_command_for(const batch_settings& s, bool has_log);

// An argument as the job text shows it: in double quotes (inner quotes
// doubled) when it holds a blank, is empty or begins with a double quote.
std::string quote_argument(const std::string& arg);
// The job's arguments so quoted, separated by blanks (the mail's
// "Program:" line).
std::string job_text(const arg_list& job);

// The mail's recipient: KORBATCHMAIL when set and not empty, else the
// login name, else "self".
std::string mail_recipient();

// Mails the log file (nothing when it cannot be read) with the job text
// and the start and end instants; tells the user when it cannot be sent.
void mail_log(const std::string& log_path, const std::string& text, std::int64_t start,
              std::int64_t end);

// The program's own message texts.
void install_messages();
std::string incorrect_parameters_text();
std::string cant_run_text(int error, const std::string& program);
std::string unable_to_mail_text(const std::string& recipient);

// Whether the boxes go on the display: the main says so when the Qt front
// end is the one installed.
void show_boxes(bool on);
// Tells the user: a message box titled "KORBATCH" on a display, else the
// line "KORBATCH: <text>" on standard error (nothing waits for a key).
void tell(const std::string& text);

// The whole run: the exit code (0 or 1).
int run(int argc, char **argv);

}  // namespace kor::korbatch
