// Running a program from a test: argument vector, environment, standard
// input in, standard output and error collected, with a time limit.
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <climits>

#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/install.h"

// Starts child processes over pipes and gathers their output and the way they ended. run executes
// a program, with child setting up the new process and pump moving input and output in one poll
// loop; run_in_child forks and calls a function without an exec; LiveRun keeps a program going
// between calls. In each case the parent closes the child's pipe ends after the fork, because a
// read sees the end only when no writer is left.
extern char **environ;

namespace kor_test {

// Runs in the forked process and never returns: it ends in execve, or exits with 126 when the
// directory can't be entered and 127 when the program can't be executed.
static void child(const std::vector<std::string>& argv, const RunOptions& opts, int in_fd,
                  int out_fd, int err_fd) {
  dup2(in_fd, 0);
  int null_fd = opts.output_discarded ? open("/dev/null", O_WRONLY) : -1;
  // The copies made by dup2 don't inherit close-on-exec, so descriptors 0 to 2 survive execve
  // while the pipe ends they came from close.
  dup2(null_fd >= 0 ? null_fd : out_fd, 1);
  dup2(err_fd, 2);
  for (const auto& [k, v] : opts.env) {
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
  std::string prog = argv[0];
  if (prog.find('/') == std::string::npos) prog = build_bin() + "/" + prog;
  std::vector<char *> args;
  for (const auto& a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execve(prog.c_str(), args.data(), environ);
  _exit(127);
}

// Feed the input and drain both outputs until the child closes them.
static void pump(int in_w, int out_r, int err_r, const std::string& input, bool hold_input,
                 RunResult& r, std::chrono::steady_clock::time_point deadline, pid_t pid) {
  size_t sent = 0;
  int held = -1;  // the input's end once everything is sent, when it is held open
  // Setting in_w to -1 takes the input out of the poll set; a held end is closed only after both
  // outputs have ended.
  auto input_done = [&] {
    if (hold_input) held = in_w; else close(in_w);
    in_w = -1;
  };
  if (input.empty()) input_done();
  bool out_open = true, err_open = true;
  char buf[4096];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_r, POLLIN, 0};
    if (err_open) fds[n++] = {err_r, POLLIN, 0};
    if (in_w >= 0) fds[n++] = {in_w, POLLOUT, 0};
    // The 200 ms limit brings the loop round to the deadline check even when the child is silent.
    if (poll(fds, n, 200) < 0 && errno != EINTR) break;
    // Killing doesn't leave the loop: output already in the pipes is still read until both close,
    // and the result then shows signal 9 and exit code 137.
    if (std::chrono::steady_clock::now() > deadline) { kill(pid, SIGKILL); }
    for (int i = 0; i < n; i++) {
      // Any event counts, hang-up included, so that the read below returns 0 and marks that output
      // as closed.
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_w) {
        // A ready pipe takes PIPE_BUF bytes without blocking; more could
        // block while the child waits for its output to be read.
        ssize_t w = write(in_w, input.data() + sent, std::min<size_t>(input.size() - sent, PIPE_BUF));
        if (w > 0) sent += size_t(w);
        // A failed write, as when the child has closed its standard input, ends the input but not
        // the run.
        if (w < 0 || sent == input.size()) input_done();
        continue;
      }
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        if (fds[i].fd == out_r) out_open = false; else err_open = false;
      } else {
        (fds[i].fd == out_r ? r.out : r.err).append(buf, size_t(got));
      }
    }
  }
  if (in_w >= 0) close(in_w);
  if (held >= 0) close(held);
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& opts) {
  RunResult r;
  int in[2], out[2], err[2];
  // Close-on-exec matters here: a child keeping its own copy of the input's write end would never
  // see the end of its input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return r;
  // Without this, writing to a child that no longer reads would kill the test process instead of
  // making write fail.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) child(argv, opts, in[0], out[1], err[1]);
  close(in[0]); close(out[1]); close(err[1]);
  if (opts.on_start) opts.on_start(int(pid));
  // Taken after on_start returns, so the time spent there doesn't count against the limit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeout_seconds);
  pump(in[1], out[0], err[0], opts.input, opts.hold_input, r, deadline, pid);
  close(out[0]); close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) { r.signal = WTERMSIG(status); r.exit_code = 128 + r.signal; }
  return r;
}

RunResult run_in_child(const std::function<void()>& body) {
  RunResult r;
  int err[2];
  if (pipe(err) != 0) return r;
  // Buffered output would otherwise be copied by the fork and could be written twice, once by each
  // process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(err[1], 2);
    close(err[0]);
    unsetenv("KORVEL_KEYS");
    body();
    _exit(99);
  }
  close(err[1]);
  char buf[4096];
  // Reading to the end comes before waitpid: a child blocked on a full pipe would never finish. No
  // time limit applies here, and r.out stays empty because standard output isn't redirected.
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// If a pipe or the fork fails, pid_ stays -1 and started() is false. A failed exec shows only
// later, as exit code 98 in the wait status.
LiveRun::LiveRun(const std::vector<std::string>& argv, const RunOptions& opts) {
  int in[2], err[2];
  if (argv.empty() || pipe(in) != 0) return;
  if (pipe(err) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(err[1], 2);
    close(in[1]);
    close(err[0]);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(99);
    for (const auto& [name, value] : opts.env) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char *> args;
    for (const std::string& a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(98);
  }
  close(in[0]);
  close(err[1]);
  in_ = in[1];
  err_ = err[0];
}

LiveRun::~LiveRun() {
  if (pid_ > 0) end_with(SIGKILL);
  if (in_ >= 0) close(in_);
  if (err_ >= 0) close(err_);
}

// True only if a single write took the whole text.
bool LiveRun::type(const std::string& text) {
  return in_ >= 0 && write(in_, text.data(), text.size()) == ssize_t(text.size());
}

std::string LiveRun::read_until(const std::string& text) {
  std::string seen;
  // The search covers all that was read so far, so "Ready" is found even when it comes as "Rea"
  // and "dy". Each turn waits at most 100 ms, and turns that bring data count towards the 100 too.
  for (int turns = 0; turns < 100 && seen.find(text) == std::string::npos; ++turns) {
    pollfd p = {err_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(err_, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
  }
  return seen;
}

bool LiveRun::send(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

int LiveRun::end_with(int sig) {
  int status = 0;
  if (pid_ <= 0) return status;
  kill(pid_, sig);
  waitpid(pid_, &status, 0);
  // Forgetting the pid once it is reaped keeps the destructor or a later send from signalling a
  // process that has since been given the same number.
  pid_ = -1;
  return status;
}

}  // namespace kor_test
