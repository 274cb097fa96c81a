// korsql's command line: option words, the enquiry name and its
// arguments, and the usage text.
#pragma once
#include <string>
#include <vector>

namespace kor::sql {

struct SqlOptions {
  bool batch = false;       // -b
  bool check_only = false;  // -c
  bool verbose = false;     // -d (cleared by -e and -l)
  bool external = false;    // -e: '|'-separated rows on standard output
  bool lotus = false;       // -l: ','-separated rows on standard output
  bool no_submit = false;   // -n
  bool print = false;       // -p
  bool spool = false;       // -r
  bool screen = false;      // -s
  bool keep_files = false;  // -x
  char html = 0;            // 'h' or 'H' with an HTML output file
  std::string report_name;  // -f name
  std::string html_file;    // -h/-H file
  std::string html_format;  // "-f" after the HTML file: the html format file
  std::string enquiry;      // the first word that is no option
  std::vector<std::string> args;  // the enquiry's arguments ($1 ...)
};

// Reads the words after the program name.  False when the usage text is
// due: a letter that is no option, an option without its argument, or no
// enquiry name.
bool parse_sql_options(const std::vector<std::string>& words, SqlOptions& o);

// The three usage lines for the program name (no line ends).
std::vector<std::string> sql_usage_lines(const std::string& program);

// What the options switch on or off.
inline bool text_to_stdout(const SqlOptions& o) { return o.external || o.lotus; }
// The message window is shown unless rows go to standard output or HTML
// is written.
inline bool has_message_window(const SqlOptions& o) { return !text_to_stdout(o) && !o.html; }
// The wait for acknowledgement at the end is switched off.
inline bool no_final_wait(const SqlOptions& o) { return o.batch || o.print || text_to_stdout(o); }
// No option switched the batch submission off.
inline bool submission_allowed(const SqlOptions& o) {
  return !o.batch && !o.check_only && !text_to_stdout(o) && !o.html && !o.no_submit &&
         !o.screen && !o.keep_files;
}

}  // namespace kor::sql
