// Running a program of the system from a test and collecting what it says.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kor_test {

struct RunResult {
  int exit_code = -1;   // 0..255, or 128 + signal when killed
  int signal = 0;       // the signal that killed it, else 0
  std::string out;      // standard output
  std::string err;      // standard error
};

struct RunOptions {
  std::vector<std::pair<std::string, std::string>> env;  // set (empty value: unset)
  std::string cwd;        // working directory, empty: inherit
  std::string input;      // standard input
  int timeout_seconds = 60;
  // Standard input stays open after the input until the child ends (a
  // program reading keys from it then waits instead of seeing the end).
  bool hold_input = false;
  // Standard output goes to /dev/null (a long run that says more than a
  // pipe holds while on_start still runs).
  bool output_discarded = false;
  // Called with the child's pid once it has started (to signal it, say);
  // its output is read after this returns.
  std::function<void(int pid)> on_start;
};

// Run argv[0] (a path, or a name looked up in build_bin()).
RunResult run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// Runs body in a forked child with standard input empty, KORVEL_KEYS
// unset and standard error collected; the body ends the process itself
// (coming back exits 99).  exit_code and signal as for run.
RunResult run_in_child(const std::function<void()>& body);

// A program left running, its standard input and error on pipes: the test
// types to it, reads what it says and ends it with a signal.
class LiveRun {
 public:
  // argv[0] is a path; env as in RunOptions; cwd the working directory.
  LiveRun(const std::vector<std::string>& argv, const RunOptions& opts);
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;
  bool started() const { return pid_ > 0; }
  // Writes the text to its standard input.
  bool type(const std::string& text);
  // Reads its standard error until the text has come (at most about ten
  // seconds); all that was read.
  std::string read_until(const std::string& text);
  // Sends the signal and waits for the end: the wait status.
  int end_with(int sig);
  // Sends the signal and goes on.
  bool send(int sig);

 private:
  int pid_ = -1, in_ = -1, err_ = -1;
};

}  // namespace kor_test
