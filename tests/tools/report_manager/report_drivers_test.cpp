// The report file and directory drivers: blocks read forward, again and
// back, rewriting the block just read, status records, scans without a
// directory part, and calls meant for a file server.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/report_drivers.h"

namespace {

namespace rm = kor::report_manager;
using kor::iserrno;

// Calls rfile and rdir directly, on files in the test's own directory. Results come back as the
// return value, and the reason for a failure in iserrno, which has to be read before the next call
// changes it.
class ReportDrivers : public ManagerTest {
 protected:
  // With flags of 0 the file can be rewritten as well as read. The path is a local string because
  // rfile takes a writable char pointer.
  int open(const std::string& name, uint32_t flags = 0) {
    std::string path = dir.file(name);
    return rm::rfile(kor::op_open, flags, 0, path.data(), 0);
  }
};

// Follows the position through a file of three blocks, a, b and c. Reading forward moves it on by
// 1024, reading the current block steps back one block first, and reading the previous one steps
// back two.
TEST_F(ReportDrivers, BlocksForwardAgainAndBack) {
  std::string bytes;
  for (char c : {'a', 'b', 'c'}) bytes += std::string(1024, c);
  dir.write("f", bytes);
  int fd = open("f", rm::rf_readonly);
  ASSERT_GE(fd, 0);
  char buf[1024];
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_next, fd, buf, 1024), 1024);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(iserrno, 110) << "a read leaves end of file as the status";
  // The position is 1024, and two blocks back would be before the file. The call fails but leaves
  // the position at 0, so the next forward read gives block a again.
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_prev, fd, buf, 1024), -1)
      << "one block before the position";
  EXPECT_EQ(iserrno, 110);
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_next, fd, buf, 1024), 1024);
  EXPECT_EQ(buf[0], 'a') << "moved to the start";
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_next, fd, buf, 1024), 1024);
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_current, fd, buf, 1024), 1024);
  EXPECT_EQ(buf[0], 'b') << "the block just read, again";
  // From 2048 it goes back to 0 and reads block a, which leaves the position at 1024.
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_prev, fd, buf, 1024), 1024);
  EXPECT_EQ(buf[0], 'a');
  // A read without a direction fails and does not move: the position saved next is still 1024.
  EXPECT_EQ(rm::rfile(kor::op_read, 0, fd, buf, 1024), -1) << "no direction";
  EXPECT_EQ(rm::rfile(kor::op_get_position, 0, fd, nullptr, 0), 0);
  EXPECT_EQ(rm::saved_position(), 1024u);
  // Moves away to the end first, so that reading b afterwards proves the saved position was
  // restored.
  EXPECT_EQ(rm::rfile(kor::op_start, kor::mode_last, fd, nullptr, 0), 0);
  EXPECT_EQ(rm::rfile(kor::op_get_direct, 0, fd, nullptr, 0), 0);
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_next, fd, buf, 1024), 1024);
  EXPECT_EQ(buf[0], 'b') << "back at the saved position";
  EXPECT_EQ(rm::rfile(kor::op_start, 0, fd, nullptr, 0), -1);
  EXPECT_EQ(iserrno, 102);
  EXPECT_EQ(rm::rfile(kor::op_close, 0, fd, nullptr, 0), 0);
}

// An update goes over the bytes that end at the position. After a read of 4 the position is 4, so
// ABCD replaces 0123 and the rest of the file stays; at position 0 there is nothing behind to
// replace.
TEST_F(ReportDrivers, RewritingTheBlockJustRead) {
  dir.write("f", "0123456789");
  int fd = open("f");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(rm::rfile(kor::op_update, 0, fd, const_cast<char *>("xy"), 2), -1)
      << "at position 0 nothing is written";
  char buf[4];
  EXPECT_EQ(rm::rfile(kor::op_read, kor::mode_next, fd, buf, 4), 4);
  EXPECT_EQ(rm::rfile(kor::op_update, 0, fd, const_cast<char *>("ABCD"), 4), 0);
  rm::rfile(kor::op_close, 0, fd, nullptr, 0);
  EXPECT_EQ(kor_test::read_file(dir.file("f")), "ABCD456789");
}

// The last argument of op_stat picks the record: -1 the file's status, 0 the record count.
TEST_F(ReportDrivers, StatusAndRecordCount) {
  dir.write("f", std::string(100, 'x'));
  int fd = open("f", rm::rf_readonly);
  rm::report_file_status st;
  ASSERT_EQ(rm::rfile(kor::op_stat, 0, fd, &st, sizeof st, -1), 0);
  EXPECT_EQ(st.size, 100);
  EXPECT_EQ(st.uid, geteuid());
  rm::report_record_count c;
  // Here the length is the record length, not the size of c: 100 bytes in records of 30 make 3
  // whole ones, and the 10 bytes left over do not count.
  ASSERT_EQ(rm::rfile(kor::op_stat, 0, fd, &c, 30, 0), 0);
  EXPECT_EQ(c.record_length, 30);
  EXPECT_EQ(c.records, 3);
  rm::rfile(kor::op_close, 0, fd, nullptr, 0);
  std::string missing = dir.file("nope");
  EXPECT_EQ(rm::rfile(kor::op_exists, 0, 0, missing.data(), 0), -1);
  EXPECT_EQ(iserrno, ENOENT);
  EXPECT_EQ(rm::rfile(kor::op_remove, 0, 0, missing.data(), 0), -1);
  EXPECT_EQ(rm::rfile(99, 0, 0, nullptr, 0), -1);
  EXPECT_EQ(iserrno, 102);
  int made = open("new", rm::rf_create | rm::rf_private);
  ASSERT_GE(made, 0);
  rm::rfile(kor::op_close, 0, made, nullptr, 0);
  EXPECT_EQ(open("new", rm::rf_create | rm::rf_exclusive), -1) << "exclusive: it exists";
}

// A pattern without a directory part is looked up in the working directory, so this relies on the
// test running in the directory it writes to.
TEST_F(ReportDrivers, ScansAndTheFileServer) {
  dir.write("#P1", "x");
  dir.write("#P2", "x");
  char pattern[] = "#P?$";
  ASSERT_EQ(rm::rdir(kor::op_open, 0, pattern, 0), 0) << "no directory part: '.'";
  char name[260];
  std::vector<std::string> seen;
  while (rm::rdir(kor::op_read, 0, name, sizeof name) == 0) seen.push_back(name);
  EXPECT_EQ(seen, (std::vector<std::string>{"#P1", "#P2"}));
  rm::rdir(kor::op_close, 0, nullptr, 0);

  // From here both drivers pass their calls to the file server's client unless flag_local is
  // given.
  rm::manager().remote = true;
  std::string path = dir.file("#P1");
  EXPECT_EQ(rm::rfile(kor::op_open, rm::rf_readonly, 0, path.data(), 0), -1);
  EXPECT_EQ(iserrno, 10008) << "no file server is named: the client's status";
  int fd = rm::rfile(kor::op_open, rm::rf_readonly | kor::flag_local, 0, path.data(), 0);
  EXPECT_GE(fd, 0) << "local, as asked";
  // The close needs flag_local too, since the manager is still remote and the descriptor is a
  // local one.
  rm::rfile(kor::op_close, kor::flag_local, fd, nullptr, 0);
  EXPECT_EQ(rm::rdir(kor::op_open, 0, pattern, 0), -1);
  // Back to local, so that the failure below comes from the flag bit and not from the remote
  // setting.
  rm::manager().remote = false;
  EXPECT_EQ(rm::rfile(kor::op_open, 0x10000000 | rm::rf_readonly, 0, path.data(), 0), -1)
      << "a server slot";
}

}  // namespace
