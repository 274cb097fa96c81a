// Handing a finished job file to the spooler: the installation's spooler
// command (lpr) with the queue, file and copies put into its words, or the
// print queue's lp.  Values never pass through a shell and a value is
// always one argument, whatever it holds.
#include <unistd.h>

#include <cstdlib>

#include "runtime/base/os/process.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

// Turns a print request into an argument vector and runs it. spooler_words splits the command at
// blanks and tabs and put_values then fills in each word, so run_spooler can pass the result to
// run_print_command. That function takes over the job file: each failure removes it, and success
// keeps it only when asked. A command gives at most 19 words; further ones are dropped.
constexpr size_t kMaxWords = 19;

// Replaces $0 by the queue, $1 by the file, $2 by the copies and $$ by one dollar sign. With queue
// "lab", "-P$0" becomes "-Plab" and "$$1" becomes "$1"; "$5" or a dollar at the end stays.
// Inserted values are not scanned again.
std::string put_values(const std::string& word, const std::string& queue,
                       const std::string& file, const std::string& copies) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    char next = i + 1 < word.size() ? word[i + 1] : '\0';
    if (word[i] != '$' || !(next == '0' || next == '1' || next == '2' || next == '$')) {
      out += word[i];
      continue;
    }
    ++i;
    out += next == '0' ? queue : next == '1' ? file : next == '2' ? copies : "$";
  }
  return out;
}

}  // namespace

std::vector<std::string> spooler_words(const std::string& command, const std::string& queue,
                                       const std::string& file, int copies) {
  std::vector<std::string> words;
  std::string n = std::to_string(copies > 0 ? copies : 1);
  size_t i = 0;
  while (words.size() < kMaxWords) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    if (i >= command.size()) break;
    size_t end = command.find_first_of(" \t", i);
    if (end == std::string::npos) end = command.size();
    // Splitting comes before filling in, so a blank inside a file name cannot start a new word.
    words.push_back(put_values(command.substr(i, end - i), queue, file, n));
    i = end;
  }
  return words;
}

std::vector<std::string> queue_command(const std::string& queue, const std::string& file) {
  return {"lp", "-d", queue, "-o", "raw", "-t", "KORVEL report", file};
}

int run_print_command(const std::vector<std::string>& argv, const std::string& file,
                      bool keep) {
  ScreenServices& s = screen();
  if (argv.empty()) {
    s.display_message_now_fmt("Empty printer spooler command line - can't print");
    unlink(file.c_str());
    return -1;
  }
  const char *path = std::getenv("PATH");
  std::string found;
  if (!find_on_path(argv[0], path ? path : "", found)) {
    s.display_message_now_fmt("Can't run line printer spooler '%s'", argv[0].c_str());
    unlink(file.c_str());
    return -1;
  }
  int status = run_wait(argv);
  if (status != 0) {
    // A negative status fails without a message here.
    if (status > 0) s.display_message_now_fmt("Error printing file (status %d)", status);
    unlink(file.c_str());
    return -1;
  }
  if (!keep) unlink(file.c_str());
  return 0;
}

// A missing lpr gives no words, which run_print_command reports as an empty command line.
int run_spooler(const printer_entry& e, const std::string& file, int copies) {
  return run_print_command(spooler_words(e.lpr.value_or(""), e.sysname.value_or(""), file, copies),
                           file, e.leave);
}

}  // namespace kor
