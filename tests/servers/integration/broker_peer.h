// The broker stand-in driven from a test: started on a free port of
// 127.0.0.1, given commands on its standard input, its output read line
// by line with a time limit.  The destructor ends it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/install.h"

namespace kor_test {

class BrokerPeer {
 public:
  BrokerPeer() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::string prog = build_bin() + "/broker-standin";
      execl(prog.c_str(), prog.c_str(), "--port", "0", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    std::string first = line();
    if (first.rfind("port ", 0) == 0) port_ = std::stoi(first.substr(5));
  }
  ~BrokerPeer() {
    close_input();
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  BrokerPeer(const BrokerPeer&) = delete;
  BrokerPeer& operator=(const BrokerPeer&) = delete;

  int port() const { return port_; }

  void command(const std::string& text) {
    std::string t = text + "\n";
    if (in_ >= 0 && write(in_, t.data(), t.size()) != ssize_t(t.size())) close_input();
  }
  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The next line the stand-in prints; "(timeout)" when none comes in time.
  std::string line(int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || out_ < 0) return "(timeout)";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) continue;
      char buf[65536];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return "(end)";
      buffer_.append(buf, size_t(n));
    }
  }

  // The next line that korapi sent ("< " taken off), or what came instead.
  std::string reply(int timeout_ms = 10000) {
    std::string l = line(timeout_ms);
    return l.rfind("< ", 0) == 0 ? l.substr(2) : l;
  }

  // Sends the command and gives the next line korapi sent.
  std::string ask(const std::string& command_text) {
    command(command_text);
    return reply();
  }

 private:
  int pid_ = -1, in_ = -1, out_ = -1, port_ = 0;
  std::string buffer_;
};

}  // namespace kor_test
