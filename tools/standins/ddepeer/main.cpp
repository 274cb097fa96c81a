// ddepeer-standin: a DDE service for tests, served on a local socket from
// a small script, logging what its clients send.
//
//   ddepeer-standin SOCKET SCRIPT LOG
//
// Script lines ('#' starts a comment):
//   topic NAME                 a topic it accepts (none listed: any topic)
//   item NAME VALUE            the value a request of the item answers
//                              (\t \r \n \0 \\ as escapes)
//   on KIND ACTION             KIND initiate, execute, poke or request;
//                              ACTION ok (the default), refuse, silent
//                              (never answer), hold (answer only when the
//                              next frame comes, before its own answer)
//                              or close (drop the client)
//   refuse PREFIX              an execute whose command starts with PREFIX
//                              is refused (the rest are answered as above)
// Log lines: "initiate TOPIC", "execute DATA", "poke ITEM DATA",
// "request ITEM", "terminate", bytes outside ' '..'~' and '\' as \xNN.
// The socket appears (by rename) once the peer listens; SIGTERM ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/os/dde_wire.h"

namespace wire = kor::dde_wire;

namespace {

struct Script {
  std::vector<std::string> topics;
  std::map<std::string, std::string> items;
  std::map<char, std::string> actions;  // frame kind -> action
  std::vector<std::string> refused;     // execute commands refused by prefix
};

volatile sig_atomic_t stop = 0;
int log_fd = -1;

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c == '0' ? '\0' : c;
  }
  return out;
}

std::string escape(const std::string& s) {
  std::string out;
  char hex[8];
  for (unsigned char c : s) {
    if (c >= ' ' && c <= '~' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void log_line(const std::string& line) {
  std::string l = line + "\n";
  if (write(log_fd, l.data(), l.size()) < 0) std::perror("log");
}

char kind_of(const std::string& word) {
  if (word == "initiate") return wire::kInitiate;
  if (word == "execute") return wire::kExecute;
  if (word == "poke") return wire::kPoke;
  if (word == "request") return wire::kRequest;
  return 0;
}

bool load_script(const char *path, Script& s) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string verb, a, b;
    words >> verb >> a;
    if (verb == "topic") {
      s.topics.push_back(a);
    } else if (verb == "item") {
      std::getline(words >> std::ws, b);
      s.items[a] = unescape(b);
    } else if (verb == "refuse") {
      s.refused.push_back(a);
    } else if (verb == "on") {
      words >> b;
      s.actions[kind_of(a)] = b;
    }
  }
  return true;
}

// What the frame says, for the log.
std::string describe(char kind, const std::string& body) {
  switch (kind) {
    case wire::kInitiate: return "initiate " + escape(body);
    case wire::kExecute: return "execute " + escape(body);
    case wire::kRequest: return "request " + escape(body);
    case wire::kTerminate: return "terminate";
    case wire::kPoke: {
      size_t nul = body.find('\0');
      if (nul == std::string::npos) return "poke " + escape(body);
      return "poke " + body.substr(0, nul) + " " + escape(body.substr(nul + 1));
    }
  }
  return "unknown " + escape(body);
}

std::map<int, std::string> held;  // answers held back, by client

bool send_all(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// The answer to one frame; false when the client is to be dropped.
bool answer(const Script& s, int fd, char kind, const std::string& body) {
  log_line(describe(kind, body));
  std::string late = held[fd];
  held.erase(fd);
  if (!late.empty() && !send_all(fd, late)) return false;
  if (kind == wire::kTerminate) return false;
  auto a = s.actions.find(kind);
  std::string action = a == s.actions.end() ? "ok" : a->second;
  if (action == "close") return false;
  if (action == "silent") return true;
  std::string reply = wire::frame(wire::kAccepted, "");
  bool refuse = action == "refuse";
  if (kind == wire::kInitiate && !s.topics.empty()) {
    refuse = refuse || std::find(s.topics.begin(), s.topics.end(), body) == s.topics.end();
  } else if (kind == wire::kExecute) {
    for (const std::string& prefix : s.refused) refuse = refuse || body.rfind(prefix, 0) == 0;
  } else if (kind == wire::kRequest) {
    auto it = s.items.find(body);
    refuse = refuse || it == s.items.end();
    if (!refuse) reply = wire::frame(wire::kData, it->second);
  }
  if (refuse) reply = wire::frame(wire::kRefused, "");
  if (action == "hold") {
    held[fd] = reply;
    return true;
  }
  return send_all(fd, reply);
}

int listen_on(const std::string& path) {
  std::string tmp = path + ".new";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (tmp.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, tmp.c_str(), tmp.size() + 1);
  unlink(tmp.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(fd, 128) != 0 || rename(tmp.c_str(), path.c_str()) != 0)
    return -1;
  return fd;
}

}  // namespace

int main(int argc, char **argv) {
  Script script;
  if (argc != 4 || !load_script(argv[2], script)) {
    std::fprintf(stderr, "usage: ddepeer-standin SOCKET SCRIPT LOG\n");
    return 2;
  }
  log_fd = open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  struct sigaction sa {};
  sa.sa_handler = [](int) { stop = 1; };
  sigaction(SIGTERM, &sa, nullptr);
  int listener = listen_on(argv[1]);
  if (log_fd < 0 || listener < 0) {
    std::perror("ddepeer-standin");
    return 2;
  }
  std::vector<pollfd> fds{{listener, POLLIN, 0}};
  std::map<int, std::string> pending;
  while (!stop) {
    if (poll(fds.data(), fds.size(), 1000) < 0) continue;
    for (size_t i = fds.size(); i-- > 1;) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      bool keep = n > 0;
      if (keep) pending[fd].append(buf, static_cast<size_t>(n));
      char kind;
      std::string body;
      int got;
      while (keep && (got = wire::take_frame(pending[fd], kind, body)) != 0)
        keep = got > 0 && answer(script, fd, kind, body);
      if (!keep) {
        close(fd);
        pending.erase(fd);
        held.erase(fd);
        fds.erase(fds.begin() + static_cast<long>(i));
      }
    }
    if (fds[0].revents & POLLIN) {
      int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) fds.push_back({c, POLLIN, 0});
    }
  }
  unlink(argv[1]);
  return 0;
}
