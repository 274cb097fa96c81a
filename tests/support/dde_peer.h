// ddepeer-standin started for a test: serving the socket from its script
// and logging to the log file; the pid once the socket is there, else -1
// (the peer, if it started, is ended).
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/install.h"

extern char **environ;

namespace kor_test {

inline pid_t start_dde_peer(std::string socket, std::string script, std::string log) {
  std::string bin = build_bin() + "/ddepeer-standin";
  char *argv[] = {bin.data(), socket.data(), script.data(), log.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  for (int i = 0; i < 2000 && access(socket.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (access(socket.c_str(), F_OK) == 0) return pid;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace kor_test
