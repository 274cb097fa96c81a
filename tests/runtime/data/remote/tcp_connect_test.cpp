// Outgoing TCP connections: one attempt or several, the port a known
// service name stands for, hosts that cannot be resolved, and the local
// host's full name.
#include "runtime/data/remote/tcp_connect.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/runtime/data/remote/remote_fixture.h"

namespace {

using namespace remote_test;
using kor::get_host_name;
using kor::tcp_connect;

// Connects to raw peers on the loopback address and checks the descriptor or error code returned,
// the count of attempts, and the pauses counted through the hook that RemoteTest installs.
class TcpConnect : public RemoteTest {};

TEST_F(TcpConnect, ConnectsToAListeningPeerAndSeesItsBytes) {
  RawPeer peer([](int fd) { (void)!write(fd, "hi", 2); });
  int fd = tcp_connect("127.0.0.1", peer.port(), nullptr, 1);
  ASSERT_GE(fd, 0);
  char buf[2] = {};
  EXPECT_EQ(read(fd, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  close(fd);
  EXPECT_EQ(kor::remote::last_connect_attempts(), 1);
}

TEST_F(TcpConnect, AttemptsAreCountedAndPausedAsAsked) {
  int port;
  {
    // Borrows a port number from a peer that is gone by the end of the block, so that nothing
    // listens there and a connection is refused at once.
    RawPeer closed([](int) {});
    port = closed.port();
  }
  EXPECT_EQ(tcp_connect("127.0.0.1", port, nullptr, 1), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(kor::remote::last_connect_attempts(), 1);
  EXPECT_EQ(pauses, 0);
  // Pauses do not follow every attempt: 21 attempts make only 12 of them, and the single attempt
  // above made none.
  EXPECT_EQ(tcp_connect("127.0.0.1", port, nullptr, 21), -1);
  EXPECT_EQ(kor::remote::last_connect_attempts(), 21);
  EXPECT_EQ(pauses, 12);  // the file server's pattern of pauses
}

TEST_F(TcpConnect, UnknownHostAndBadPortAreRefused) {
  // A host that cannot be resolved gives -2, and so does an empty name. A port outside 1 to 65535
  // gives -1, the same as a failed connection.
  EXPECT_EQ(tcp_connect("no-such-host.invalid", 80, nullptr, 1), -2);
  EXPECT_EQ(tcp_connect("", 80, nullptr, 1), -2);
  EXPECT_EQ(tcp_connect("127.0.0.1", 0, nullptr, 1), -1);
  EXPECT_EQ(tcp_connect("127.0.0.1", 70000, nullptr, 1), -1);
}

TEST_F(TcpConnect, ServiceNameTheSystemDoesNotKnowLeavesThePort) {
  RawPeer peer([](int) {});
  // The connection can succeed only on the number passed in, as the service lookup finds nothing
  // to replace it with.
  int fd = tcp_connect("127.0.0.1", peer.port(), "no-such-service-here", 1);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST_F(TcpConnect, HostNameIsTheFullNameAndFitsTheBuffer) {
  char full[1024];
  ASSERT_EQ(get_host_name(full, sizeof full), 0);
  char plain[256] = "";
  // The array starts zeroed and its last byte is kept out of the call, so the name stays
  // terminated even if it is cut.
  gethostname(plain, sizeof plain - 1);
  std::string f = full;
  // The resolver's canonical name of the system's name, else that name.
  std::string expected = plain;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *res = nullptr;
  // Mirrors the fallback expected of get_host_name: without a resolver answer, or with an empty
  // canonical name, the plain system name stands.
  if (getaddrinfo(plain, nullptr, &hints, &res) == 0 && res) {
    if (res->ai_canonname && *res->ai_canonname) expected = res->ai_canonname;
    freeaddrinfo(res);
  }
  EXPECT_EQ(f, expected);
  char small[4];
  // A short buffer is not an error: four bytes take three characters and the terminating zero.
  ASSERT_EQ(get_host_name(small, sizeof small), 0);
  EXPECT_EQ(std::string(small), f.substr(0, 3));
  EXPECT_EQ(get_host_name(nullptr, 10), -1);
}

}  // namespace
