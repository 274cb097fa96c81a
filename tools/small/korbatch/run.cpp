// korbatch's run: the options, the log, the start of the job, the wait
// and the mail.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/process.h"
#include "tools/small/korbatch/korbatch.h"

namespace kor::korbatch {

namespace {

bool log_in_environment() {
  const char *v = std::getenv("KORBATCHLOG");
  return v && *v;
}

// Makes the job's log: a new owner-only file "BL..." in the temporary
// directory, named by an absolute path so that the start directory does
// not change which file it is.  0 or an errno.
int make_log(std::string& path) {
  if (temp_file_create("", "", true, path, "BL") != 0) return errno ? errno : EEXIST;
  if (path[0] != '/') {
    char *cwd = getcwd(nullptr, 0);
    if (cwd) path = std::string(cwd) + "/" + path;
    std::free(cwd);
  }
  return 0;
}

// Puts KORBATCHLOG into the environment as the options left it.
void set_log_variable(const batch_settings& s, const std::string& temp_log) {
  if (s.log == log_setting::temp_file) setenv("KORBATCHLOG", temp_log.c_str(), 1);
  else if (s.log == log_setting::named_file) setenv("KORBATCHLOG", s.log_file.c_str(), 1);
}

// Starts the job (and waits for it when told); 0 or an errno.
int start_job(const job_command& c, bool wait) {
  if (wait) return run_and_wait(c.program, c.argv) < 0 ? errno : 0;
  return spawn_program(c.program, c.argv) < 0 ? errno : 0;
}

int cant_run(int error, const job_command& c, const std::string& temp_log) {
  if (!temp_log.empty()) unlink(temp_log.c_str());
  tell(cant_run_text(error, c.program));
  return 1;
}

}  // namespace

int run(int argc, char **argv) {
  std::int64_t start = clock_now();
  install_messages();
  init_install_dirs();
  batch_settings s;
  options_outcome o = read_options(arg_list(argc > 0 ? argv + 1 : argv, argv + argc), s);
  if (o == options_outcome::done) return 0;
  if (o == options_outcome::refused) {
    tell(incorrect_parameters_text());
    return 1;
  }
  std::string temp_log;
  if (s.make_log) {
    if (int e = make_log(temp_log)) return cant_run(e, job_command_for(s, true), "");
  }
  set_log_variable(s, temp_log);
  job_command c = job_command_for(s, log_in_environment());
  if (c.error) return cant_run(c.error, c, temp_log);
  if (!s.start_dir.empty() && chdir(s.start_dir.c_str()) != 0) return cant_run(errno, c, temp_log);
  if (int e = start_job(c, s.wait)) return cant_run(e, c, temp_log);
  if (s.wait && s.make_log) mail_log(temp_log, job_text(s.job), start, clock_now());
  return 0;
}

}  // namespace kor::korbatch
