// Outgoing TCP connections with their attempts and pauses, host address
// look-up, and the local host's full name.
#include "runtime/data/remote/tcp_connect.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/data/remote/remote_internal.h"

namespace kor {

// Resolves IPv4 hosts and opens TCP sockets with a bounded number of tries. tcp_connect resolves
// the host, settles the port and passes the finished address to tcp_connect_address, which makes a
// new socket for each try. A result of -2 means that no socket was attempted because the look-up
// failed. get_host_name uses the same look-up to replace the local name by its canonical form.
bool host_address(const std::string& host, sockaddr_in& out, std::string *canonical) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *res = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  // The AF_INET hint ensures an IPv4 address, so sizeof out bytes are there to copy. No service
  // was given to the look-up, so the caller has to fill in the port.
  std::memcpy(&out, res->ai_addr, sizeof out);
  if (canonical && res->ai_canonname) *canonical = res->ai_canonname;
  freeaddrinfo(res);
  return true;
}

int tcp_connect_address(const sockaddr_in& to, int attempts) {
  // Counts the tries left after the first: 3 attempts give 2, and zero or a negative number still
  // leaves one try.
  int counter = attempts > 0 ? attempts - 1 : 0;
  remote::note_connect_attempt(true);
  for (;;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    remote::note_connect_attempt(false);
    if (bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0) {
      int r;
      do r = connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
      while (r < 0 && errno == EINTR);
      if (r == 0) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
      }
    }
    // close and the pause can change errno, so the reason for the failed try is saved and put back
    // after each.
    int e = errno;
    close(fd);
    errno = e;
    if (counter-- == 0) return -1;
    // The counter is already lowered here, and the pause is skipped while its 4 bit is set. With
    // 10 attempts it runs from 8 down to 0: there is a pause at 8, none at 7 to 4, and a pause
    // again at 3 to 0.
    if (!(counter & 0x4)) remote::connect_pause(1);
    errno = e;
  }
}

int tcp_connect(const std::string& host, int port, const char *service, int attempts) {
  sockaddr_in to{};
  if (!host_address(host, to, nullptr)) return -2;
  if (service && *service)
    if (servent *e = getservbyname(service, "tcp")) port = ntohs(uint16_t(e->s_port));
  // Checked after the services look-up, so a port argument out of range does no harm when the
  // service is known.
  if (port < 1 || port > 65535) {
    errno = EINVAL;
    return -1;
  }
  to.sin_port = htons(uint16_t(port));
  return tcp_connect_address(to, attempts);
}

int get_host_name(char *buffer, int size) {
  if (!buffer || size < 1) return -1;
  buffer[0] = 0;
  char name[256] = "";
  // The last byte is held back and stays zero, so the name is terminated even if it was cut.
  if (gethostname(name, sizeof name - 1) != 0) return -1;
  std::string full = name;
  sockaddr_in a{};
  std::string canonical;
  // A failed look-up is no error; the plain host name is returned instead.
  if (host_address(full, a, &canonical) && !canonical.empty()) full = canonical;
  std::snprintf(buffer, size_t(size), "%s", full.c_str());
  return 0;
}

}  // namespace kor
