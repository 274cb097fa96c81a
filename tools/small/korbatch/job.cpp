// The job's command (program and argument vector) and its text for the
// mail.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "tools/small/korbatch/korbatch.h"

namespace kor::korbatch {

namespace {

// 0 when the path is a program that can be run, else the errno that
// starting it would give.  Checked here so that a file that is no program
// is never handed to the desktop's opener.
int runnable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return EACCES;
  return 0;
}

std::string current_dir() {
  char *cwd = getcwd(nullptr, 0);
  std::string out = cwd ? cwd : "";
  std::free(cwd);
  return out;
}

// Mode "c": a first argument with a '/' is the program as it is (relative
// to the runner's directory), a bare name is looked up along PATH.
void command_program(const std::string& name, job_command& c) {
  c.program = name;
  if (name.find('/') != std::string::npos) {
    if (name[0] != '/') c.program = current_dir() + "/" + name;
    return;
  }
  const char *path = std::getenv("PATH");
  if (!find_on_path(name, path ? path : "", c.program)) c.error = ENOENT;
}

}  // namespace

job_command job_command_for(const batch_settings& s, bool has_log) {
  job_command c;
  const std::string& bin = install_dirs().bin;
  if (s.mode == 'c') {
    command_program(s.job[0], c);
    c.argv = s.job;
  } else if (s.wait || has_log) {
    c.program = bin + (s.mode == 'q' ? "korsql" : "korspl");
    c.argv = {c.program, "-b"};
    c.argv.insert(c.argv.end(), s.job.begin(), s.job.end());
  } else {
    c.program = bin + "korbatch";
    c.argv = {c.program, "-q", std::string(1, s.mode), "-m", "-z"};
    c.argv.insert(c.argv.end(), s.job.begin(), s.job.end());
  }
  if (!c.error) c.error = runnable(c.program);
  return c;
}

std::string quote_argument(const std::string& arg) {
  if (!arg.empty() && arg.find(' ') == std::string::npos && arg[0] != '"') return arg;
  std::string out = "\"";
  for (char ch : arg) {
    out += ch;
    if (ch == '"') out += '"';
  }
  return out + "\"";
}

std::string job_text(const arg_list& job) {
  std::string out;
  for (const std::string& a : job) {
    if (!out.empty()) out += ' ';
    out += quote_argument(a);
  }
  return out;
}

}  // namespace kor::korbatch
