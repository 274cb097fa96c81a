// Starting programs with posix_spawn, waiting for them (one reaper per
// child: the waiting caller, or the waiter thread of a no-wait child) and
// the reporting variants.
#include "runtime/base/os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "runtime/base/install/install.h"
#include "runtime/base/os/signals.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"

// Starts child programs, waits for them and collects their exit status. spawn_program resolves the
// name, start_process launches it, and the wait mode decides who reaps: in wait mode the caller
// does so through wait_own, otherwise a detached thread posts the status in the reaped map, where
// wait_child and wait_any_child find it. The mode and the null-input flag are one-shot globals,
// set just before a spawn and cleared by it. The run_ functions add signal, screen and error
// message handling around this core, while exec_program replaces the current process instead.
extern char **environ;

namespace kor {

namespace {

ChildState state;
// Applies to the next spawn_program only, which reads and clears it.
bool wait_mode = false;
bool null_input = false;  // the next child reads /dev/null

// Searched when PATH is empty ("." is never searched).
const std::string kDefaultSearchPath = "/korvel/bin:/korvel/lbin:/korvel/hvt";

// Children reaped by a waiter thread, with their status once known.
struct Reaped {
  bool done = false;
  int status = 0;
};
// Guards the reaped map and the fields of each Reaped in it; reaped_cv is notified when a child's
// status has been posted.
std::mutex reaped_mutex;
std::condition_variable reaped_cv;
std::map<pid_t, std::shared_ptr<Reaped>> reaped;

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A URL: a scheme (a letter, then letters, digits, '+', '-' or '.'), ':'
// and more text, with no '/' before the ':'.
bool is_url(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  size_t i = 1;
  while (i < name.size() && (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '+' ||
                             name[i] == '-' || name[i] == '.'))
    ++i;
  // There must be text after the colon: "mailto:x" is a URL, "a:" is not, and "dir/a:b" fails
  // because the scan stops at the '/'.
  return i + 1 < name.size() && name[i] == ':';
}

// A document: an existing file or directory that is not an executable
// program.
bool is_document(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || access(name.c_str(), X_OK) != 0;
}

// The pointers refer to the strings in v, so v must outlive the result and stay unchanged. The
// closing null is what the exec calls need to find the end.
std::vector<char *> c_vector(const arg_vector& v) {
  std::vector<char *> out;
  out.reserve(v.size() + 1);
  for (const auto& s : v) out.push_back(const_cast<char *>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

pid_t start_process(const std::string& path, const arg_vector& argv, const arg_vector *env) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A child inherits the signal mask and any ignored signals. An empty mask and default
  // dispositions keep the caller's settings, such as SIGINT ignored during a wait, from reaching
  // it.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGALRM})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char *> args = c_vector(argv);
  std::vector<char *> envs;
  if (env) envs = c_vector(*env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (null_input) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Cleared even when the spawn fails, so that a later child gets its normal input.
  null_input = false;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), env ? envs.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error instead of setting errno, and callers here look at errno.
    errno = rc;
    return -1;
  }
  return pid;
}

void start_waiter(pid_t pid) {
  auto r = std::make_shared<Reaped>();
  {
    std::lock_guard<std::mutex> lock(reaped_mutex);
    // Entered before the thread starts, so a wait_child call made right after the spawn finds the
    // entry and doesn't compete with the thread for waitpid.
    reaped[pid] = r;
  }
  // The thread holds its own reference to the record, which stays valid even after the map entry
  // is erased.
  std::thread([pid, r] {
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(reaped_mutex);
    r->status = exit_status_of(ws);
    r->done = true;
    reaped_cv.notify_all();
  }).detach();
}

// Wait for a child that a waiter thread reaps.
int wait_reaped(std::shared_ptr<Reaped> r, pid_t pid) {
  std::unique_lock<std::mutex> lock(reaped_mutex);
  while (!reaped_cv.wait_for(lock, std::chrono::milliseconds(1000), [&] { return r->done; })) {
    // The lock is dropped while the GUI runs: the waiter thread needs it to post a status, and a
    // GUI action that came back into these functions would block on it.
    lock.unlock();
    gui().gui_idle_pump();
    lock.lock();
  }
  reaped.erase(pid);
  return r->status;
}

// Wait for our own child: poll its pidfd (or, without one, look every
// 20 ms), pumping the GUI once a second.
int wait_own(pid_t pid, bool& ok) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto last_pump = std::chrono::steady_clock::now();
  int ws = 0;
  for (;;) {
    // Checked before the first sleep, so a child that has already ended is collected at once. A
    // result of 0 means it is still running.
    pid_t r = waitpid(pid, &ws, WNOHANG);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // The signal pipe is polled along with the child so that a caught signal ends the sleep early.
    // Its action runs here only when no section is held and interrupts are accepted.
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    if (pidfd >= 0) poll(fds, 2, 1000);
    else poll(fds + 1, 1, 20);
    if (fds[1].revents && !signals_held() && intr_accepted()) dispatch_signals();
    auto now = std::chrono::steady_clock::now();
    // With a pidfd the poll itself may sleep up to a second, so each round pumps. Without one the
    // rounds come about every 20 ms, and the clock spaces the pumps a second apart.
    if (now - last_pump >= std::chrono::milliseconds(pidfd >= 0 ? 0 : 1000)) {
      gui().gui_idle_pump();
      last_pump = now;
    }
  }
  if (pidfd >= 0) close(pidfd);
  return exit_status_of(ws);
}

void report_cant_execute(const std::string& name) {
  screen().display_message_fmt("Can't execute '%s'", name.c_str());
  screen().flush_message_line();
}

std::string env_dir(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : "";
}

}  // namespace

const ChildState& child_state() { return state; }

int exit_status_of(int ws) {
  // Exit code 3 gives 768, while a child killed by signal 9 gives 9, so the two kinds can't be
  // confused.
  if (WIFEXITED(ws)) return WEXITSTATUS(ws) << 8;
  if (WIFSIGNALED(ws)) return WTERMSIG(ws) & 0x7F;
  return 0xFF;
}

pid_t spawn_program(const std::string& program, const arg_vector& argv, const arg_vector *env) {
  bool waiting = wait_mode;
  // Cleared before anything can fail, or an unsuccessful start would leave the next one in wait
  // mode.
  wait_mode = false;
  arg_vector args = argv.empty() ? arg_vector{program} : argv;
  std::string name = program;
  // Quotes around the name mean that it is a path to use as it stands, without a search.
  bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
  if (quoted) name = name.substr(1, name.size() - 2);

  std::string path;
  // Tested before the search, so an existing non-executable file or a directory of that name goes
  // to the opener even if a program on the path has the same name.
  if (is_url(name) || is_document(name)) {
    // Documents and URLs go to the desktop's opener.
    if (!find_on_path("xdg-open", env_dir("PATH"), path)) {
      errno = ENOENT;
      return -1;
    }
    // The caller's arguments are replaced: the opener gets just the document or URL.
    args = {"xdg-open", name};
  } else if (quoted) {
    path = name;
  } else if (!find_on_path(name, env_dir("PATH"), path)) {
    errno = ENOENT;
    return -1;
  }
  pid_t pid = start_process(path, args, env);
  if (pid < 0) return -1;
  state.last_child = pid;
  // In wait mode no waiter thread is started, so the caller must reap the child itself with
  // wait_child.
  if (waiting) {
    state.child_thread = pid;
    state.start_tick = 0;
  } else {
    state.child_thread = 0;
    state.start_tick = gui().clock_ms();
    start_waiter(pid);
  }
  return pid;
}

pid_t wait_child(pid_t pid, int *status) {
  if (pid <= 0) {
    errno = ECHILD;
    return -1;
  }
  std::shared_ptr<Reaped> r;
  {
    std::lock_guard<std::mutex> lock(reaped_mutex);
    auto it = reaped.find(pid);
    if (it != reaped.end()) r = it->second;
  }
  bool ok = true;
  // An entry in the map means a waiter thread owns the waitpid for this child. Without one, the
  // child is reaped directly.
  int st = r ? wait_reaped(r, pid) : wait_own(pid, ok);
  if (!ok) {
    errno = ECHILD;
    return -1;
  }
  if (status) *status = st;
  state.child_thread = 0;
  state.start_tick = 0;
  return pid;
}

pid_t wait_any_child(const std::vector<pid_t>& pids, int *status) {
  std::unique_lock<std::mutex> lock(reaped_mutex);
  for (;;) {
    bool any = false;
    for (pid_t pid : pids) {
      auto it = reaped.find(pid);
      if (it == reaped.end()) continue;
      // A listed child counts only if it has a map entry, so one started in wait mode is passed
      // over. Among several that have ended, the first in the order of pids is returned.
      any = true;
      if (!it->second->done) continue;
      if (status) *status = it->second->status;
      reaped.erase(it);
      return pid;
    }
    if (!any) {
      errno = ECHILD;
      return -1;
    }
    if (reaped_cv.wait_for(lock, std::chrono::milliseconds(1000)) == std::cv_status::timeout) {
      lock.unlock();
      gui().gui_idle_pump();
      lock.lock();
    }
  }
}

pid_t wait_last_child(int *status) {
  pid_t pid = state.last_child;
  // Cleared first, so a second call without a new start fails with ECHILD.
  state.last_child = -1;
  return wait_child(pid, status);
}

int run_and_wait(const std::string& program, const arg_vector& argv, const arg_vector *env) {
  wait_mode = true;
  pid_t pid = spawn_program(program, argv, env);
  if (pid < 0) return -1;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Set after the start and put back after the wait, so an interrupt typed for the child doesn't
  // end the caller.
  sigaction(SIGINT, &ignore, &old);
  int status = 0;
  while (wait_child(pid, &status) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &old, nullptr);
  // Another program may have been started while the GUI was pumped, and its pid must not be lost.
  if (state.last_child == pid) state.last_child = -1;
  return status;
}

int run_and_wait_no_input(const std::string& program, const arg_vector& argv,
                          const arg_vector *env) {
  null_input = true;
  int status = run_and_wait(program, argv, env);
  // Needed when the start fails before start_process, which would otherwise have cleared the flag.
  null_input = false;
  return status;
}

bool find_on_path(const std::string& name, const std::string& given, std::string& out) {
  if (name.empty()) return false;
  if (name[0] == '/') {
    if (!is_executable_file(name)) return false;
    out = name;
    return true;
  }
  std::vector<std::string> dirs;
  const InstallDirs& inst = install_dirs();
  dirs.push_back(inst.bin);
  const std::string& list = given.empty() ? kDefaultSearchPath : given;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(":;", start);
    if (end == std::string::npos) end = list.size();
    std::string d = list.substr(start, end - start);
    // "/a:.:/b" adds /a and /b. Empty and relative elements are dropped, as are those of 260
    // characters or more.
    if (!d.empty() && d[0] == '/' && d.size() < 260) dirs.push_back(d);
    start = end + 1;
  }
  dirs.push_back(inst.root + "lbin/");
  if (inst.network) dirs.push_back(inst.net_root + "lbin/");
  for (const char *v : {"CUS", "HVT"}) {
    std::string d = env_dir(v);
    if (!d.empty() && d[0] == '/') dirs.push_back(d);
  }
  for (const auto& d : dirs) {
    std::string p = d + (d.back() == '/' ? "" : "/") + name;
    if (is_executable_file(p)) {
      out = p;
      return true;
    }
  }
  return false;
}

int run_wait_report(const arg_vector& argv) {
  if (argv.empty()) return -1;
  int status = run_and_wait(argv[0], argv);
  if (status == -1) report_cant_execute(argv[0]);
  return status;
}

int run_nowait(const arg_vector& argv) {
  if (argv.empty()) return -1;
  // Makes sure that a waiter thread reaps this child, since no one here waits for it.
  wait_mode = false;
  if (spawn_program(argv[0], argv) < 0) {
    report_cant_execute(argv[0]);
    return -1;
  }
  return 0;
}

int run_wait(const arg_vector& argv) {
  if (argv.empty()) return -1;
  bool accepted = intr_accepted();
  ignore_intr();
  ScreenServices& s = screen();
  bool screen_up = s.state().screen_up;
  if (screen_up) s.suspend_screen();
  int status = run_and_wait(argv[0], argv);
  // The screen comes back before any failure message is written to it, and only if it was up at
  // the start.
  if (screen_up) s.resume_screen(1);
  // Outside a held section this sets the flag again and also runs the actions of signals that
  // arrived meanwhile, which accept_intr would not do.
  if (accepted) release_signals();
  if (status == -1) {
    report_cant_execute(argv[0]);
    return -1;
  }
  return status;
}

int exec_program(const std::string& program, const arg_vector& argv, const arg_vector *env) {
  std::string path;
  if (!find_on_path(program, env_dir("PATH"), path)) {
    errno = ENOENT;
    return -1;
  }
  arg_vector args = argv.empty() ? arg_vector{program} : argv;
  std::vector<char *> envs;
  if (env) envs = c_vector(*env);
  char **envp = env ? envs.data() : environ;
  std::vector<char *> a = c_vector(args);
  execve(path.c_str(), a.data(), envp);
  // execve returns only on failure, and ENOEXEC means the file is executable but in no format the
  // system knows.
  if (errno != ENOEXEC) return -1;
  // A script without a "#!" line of its own: run it under /bin/sh.
  arg_vector sh = {"/bin/sh", path};
  // The script's path takes the place of argv[0], so copying starts at 1. The vector stops at 99
  // entries, which leaves room for 97 arguments.
  for (size_t i = 1; i < args.size() && sh.size() < 99; ++i) sh.push_back(args[i]);
  std::vector<char *> s = c_vector(sh);
  execve("/bin/sh", s.data(), envp);
  return -1;
}

}  // namespace kor
