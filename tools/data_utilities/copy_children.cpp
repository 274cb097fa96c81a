// The children of a parallel run: started by absolute path from the
// installation's bin/ with the run's own options, "-f" with the child's
// output file korcopy_<pid>_<slot>.tmp (made beforehand by the parent,
// exclusively, owner-only, in the working directory) and the object's
// name.  A child's end frees its slot; its exit status counts in the run's
// worst status and its file is copied into the log, line for line, and
// removed.
#include "tools/data_utilities/copy_children.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

constexpr int exit_code_one = 1 << 8;

struct Slot {
  pid_t pid = -1;
  std::string file;
};

std::vector<Slot>& slots() {
  static std::vector<Slot> s;
  return s;
}

std::string child_file(int slot) {
  return "korcopy_" + std::to_string(getpid()) + "_" + std::to_string(slot) + ".tmp";
}

// The end of the child in the slot: its status counted, its output taken
// in, its file removed.
void child_ended(size_t slot, int status) {
  Slot& s = slots()[slot];
  if (status == exit_code_one) raise_status(1);
  else if (status != 0) raise_status(2);
  if (settings().verbose) log_message("Output of korcopy (%d):", int(slot));
  std::ifstream in(s.file, std::ios::binary);
  for (std::string line; std::getline(in, line);) log_text(line.empty() ? " " : line);
  in.close();
  unlink(s.file.c_str());
  s = Slot{};
}

// Waits for one running child; false when none runs.
bool wait_for_one() {
  std::vector<pid_t> running;
  for (const Slot& s : slots())
    if (s.pid > 0) running.push_back(s.pid);
  if (running.empty()) return false;
  int status = 0;
  pid_t pid = wait_any_child(running, &status);
  for (size_t i = 0; i < slots().size(); ++i) {
    if (slots()[i].pid <= 0) continue;
    if (pid < 0) {
      // Not ours to wait for any more: counted as failed.
      child_ended(i, 0xFF);
      return true;
    }
    if (slots()[i].pid == pid) {
      child_ended(i, status);
      return true;
    }
  }
  return true;
}

int free_slot(int processes) {
  if (int(slots().size()) < processes) slots().resize(size_t(processes));
  for (;;) {
    for (size_t i = 0; i < slots().size(); ++i)
      if (slots()[i].pid <= 0) return int(i);
    wait_for_one();
    // An abort that came meanwhile ends the run here (its end waits for
    // the other children).
    check_abort();
  }
}

arg_vector child_arguments(const std::string& program, const std::string& file, const std::string& name) {
  arg_vector argv = {program};
  for (const std::string& a : settings().option_args) argv.push_back(a);
  argv.insert(argv.end(), {"-f", file, name});
  return argv;
}

void not_started(const std::string& program, int error, const std::string& name) {
  log_message("Can't execute: %s (errno=%d)", program.c_str(), error);
  log_message("NOTE: Object not processed: %s", name.c_str());
  raise_status(2);
}

}  // namespace

void start_child_copy(const std::string& name, int processes) {
  int slot = free_slot(processes);
  Slot& s = slots()[size_t(slot)];
  std::string program = install_dirs().bin + "korcopy";
  s.file = child_file(slot);
  int fd = open(s.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    not_started(program, errno, name);
    s = Slot{};
    return;
  }
  close(fd);
  pid_t pid = spawn_program(program, child_arguments(program, s.file, name));
  if (pid < 0) {
    int error = errno;
    unlink(s.file.c_str());
    s = Slot{};
    return not_started(program, error, name);
  }
  s.pid = pid;
  output().finish_children = finish_child_copies;
  log_message("Invoking %s process ...", name.c_str());
  if (settings().verbose) log_message("Invoked korcopy (%d)", slot);
}

void finish_child_copies() {
  while (wait_for_one()) {
  }
  output().finish_children = nullptr;
  check_abort();
}

}  // namespace kor::datautil
