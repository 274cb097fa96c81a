// korserver-standin: a file server for tests over loopback.  It listens
// on a loopback address only, serves each connection in a child process
// through the project's own drivers, and exits when its standard input
// closes.
//
//   korserver-standin [--listen 127.0.0.N] [--port N] [--root DIR]
//     [--user NAME]... [--host NAME] [--read-only] [--notice TEXT]
//     [--level N] [--env NAME=VALUE]... [--fail TYPE[:ERROR]]... [--log FILE]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/standins/korserver/standin.h"

using korserver::Settings;

namespace {

[[noreturn]] void usage(const char *why) {
  fprintf(stderr, "korserver-standin: %s\n", why);
  exit(2);
}

Settings parse(int argc, char **argv) {
  Settings s;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value for " + a).c_str());
      return argv[++i];
    };
    if (a == "--listen") s.listen = value();
    else if (a == "--port") s.port = atoi(value().c_str());
    else if (a == "--root") s.root = value();
    else if (a == "--user") s.users.push_back(value());
    else if (a == "--host") s.host = value();
    else if (a == "--read-only") s.read_only = true;
    else if (a == "--notice") s.notice = value();
    else if (a == "--level") s.level = atoi(value().c_str());
    else if (a == "--log") s.log = value();
    else if (a == "--env") {
      std::string v = value();
      size_t eq = v.find('=');
      if (eq == std::string::npos) usage("--env takes NAME=VALUE");
      s.env[v.substr(0, eq)] = v.substr(eq + 1);
    } else if (a == "--fail") {
      std::string v = value();
      size_t colon = v.find(':');
      int error = colon == std::string::npos ? 5 : atoi(v.c_str() + colon + 1);
      s.fail[atoi(v.c_str())] = error;
    } else {
      usage(("unknown argument " + a).c_str());
    }
  }
  return s;
}

int listen_on(const Settings& s) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(s.port));
  if (inet_pton(AF_INET, s.listen.c_str(), &a.sin_addr) != 1 ||
      (ntohl(a.sin_addr.s_addr) >> 24) != 127)
    usage("--listen takes a loopback address (127.0.0.N)");
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
    perror("korserver-standin");
    exit(1);
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  printf("port %d\n", ntohs(a.sin_port));
  fflush(stdout);
  return fd;
}

}  // namespace

int main(int argc, char **argv) {
  Settings s = parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  int lfd = listen_on(s);
  std::vector<pid_t> children;
  for (;;) {
    pollfd p[2] = {{0, POLLIN, 0}, {lfd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (p[0].revents) {
      char b[64];
      ssize_t r = read(0, b, sizeof b);
      if (r <= 0) break;
    }
    if (p[1].revents & POLLIN) {
      int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
      if (cfd < 0) continue;
      pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(lfd);
        korserver::serve_connection(cfd, s);
        _exit(0);
      }
      close(cfd);
      if (pid > 0) children.push_back(pid);
    }
  }
  // Connections still being served get two seconds to finish what their
  // client sent (its last request logged), then they are ended.
  for (int tick = 0; tick < 200; tick++) {
    bool running = false;
    for (pid_t pid : children) running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    if (!running) break;
    usleep(10000);
  }
  for (pid_t pid : children) kill(pid, SIGTERM);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  return 0;
}
