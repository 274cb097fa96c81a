// Outgoing TCP connections (the file server, the integration broker) and
// the local host's full name.
#pragma once
#include <netinet/in.h>

#include <string>

namespace kor {

// Opens a TCP connection to host (a name or a dotted address) at port;
// when the system's services database knows service (may be null) for
// "tcp", its port is used instead.  Up to attempts tries (at least one),
// pausing a second between some of them (see set_server_pause); the
// connected socket has SO_KEEPALIVE and TCP_NODELAY.  The socket, -2 for
// a host that cannot be resolved, or -1 with errno set.
int tcp_connect(const std::string& host, int port, const char *service, int attempts);

// The same to an address already resolved (its port included).
int tcp_connect_address(const sockaddr_in& to, int attempts);

// The IPv4 address of host; the system's canonical name in *canonical when
// asked.  False when the host cannot be resolved.
bool host_address(const std::string& host, sockaddr_in& out, std::string *canonical);

// The local host's full name: the system's host name, then its canonical
// name from the resolver when it has one.  0, or -1 (buffer untouched
// beyond an empty text).  At most size - 1 characters.
int get_host_name(char *buffer, int size);

}  // namespace kor
