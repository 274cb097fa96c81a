// Starting other programs: by name along a search path with an argument
// vector (never a shell line), documents and URLs through the desktop's
// opener, and waiting for them while the GUI stays live.
//
// An exit status is the child's exit code shifted left by 8 bits; a child
// ended by a signal gives the signal number in the low byte.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kor {

using arg_vector = std::vector<std::string>;

// What the GUI front end reads while a child runs.
struct ChildState {
  pid_t last_child = -1;   // the last program started, -1 none
  pid_t child_thread = 0;  // the child being waited for, 0 otherwise
  int64_t start_tick = 0;  // clock ms at which a no-wait child started, else 0
};
const ChildState& child_state();

// Start a program.  argv[0] is the program as given (an empty argv gets
// the program); env replaces the process environment when given
// ("NAME=value" strings).  Returns the child's pid, or -1 with errno set.
// In wait mode (set by run_and_wait) the caller waits; otherwise a waiter
// thread reaps the child.
pid_t spawn_program(const std::string& program, const arg_vector& argv,
                    const arg_vector *env = nullptr);

// Start and wait: the exit status, or -1 when it could not be started.
// SIGINT is ignored while waiting.
int run_and_wait(const std::string& program, const arg_vector& argv,
                 const arg_vector *env = nullptr);
// run_and_wait with standard input read from /dev/null: the child takes
// nothing the caller's user types.
int run_and_wait_no_input(const std::string& program, const arg_vector& argv,
                          const arg_vector *env = nullptr);
inline int run_in_terminal(const std::string& program, const arg_vector& argv,
                           const arg_vector *env = nullptr) {
  return run_and_wait(program, argv, env);
}

// Wait for a child (pumping the GUI once a second).  The pid, or -1 with
// errno ECHILD when there is no such child.  The status goes to *status
// when given.
pid_t wait_child(pid_t pid, int *status);
pid_t wait_last_child(int *status);
// Wait for whichever of these no-wait children ends first (pumping the
// GUI once a second): its pid, or -1 with errno ECHILD when none of them
// is a child being reaped.
pid_t wait_any_child(const std::vector<pid_t>& pids, int *status);

// Find a program: the installation's bin/ first, then each absolute
// directory of the ':'- (or ';'-) separated list ("." and relative
// elements are never searched), then the installation's lbin/, the
// network installation's lbin/, $CUS and $HVT.  An empty list stands for
// /korvel/bin:/korvel/lbin:/korvel/hvt.  A name beginning with '/' is
// taken only as it is.  Only executable regular files count.
bool find_on_path(const std::string& name, const std::string& list, std::string& out);

// The reporting variants: "Can't execute '%s'" with argv[0] on failure.
int run_wait_report(const arg_vector& argv);
inline int execute_command(const arg_vector& argv) { return run_wait_report(argv); }
// Start without waiting: 0, or -1 after the report.
int run_nowait(const arg_vector& argv);
inline int run_nowait_term(const arg_vector& argv) { return run_nowait(argv); }
// Run and wait with interrupts off, the screen suspended meanwhile.
int run_wait(const arg_vector& argv);
inline int run_wait_term(const arg_vector& argv) { return run_wait(argv); }

// Replace the process by the program found on PATH; a file without a
// "#!" line runs under /bin/sh.  Returns -1 on failure.
int exec_program(const std::string& program, const arg_vector& argv,
                 const arg_vector *env = nullptr);

// The exit status of a waitpid() status word.
int exit_status_of(int wait_status);

}  // namespace kor
