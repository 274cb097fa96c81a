// Raw streams (N): exact reads from a FIFO another process feeds, a short
// one at its end, exact writes to a FIFO another process drains, and a
// reader that went away.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/runtime/data/textfiles/textfile_fixture.h"

namespace txt_test {
namespace {

class PipeTest : public TextFileTest {
 protected:
  void SetUp() override {
    TextFileTest::SetUp();
    fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  // A child that writes bytes into the FIFO in pieces of `piece`, then
  // closes it.
  pid_t feed(const std::string& bytes, size_t piece) {
    pid_t pid = fork();
    if (pid == 0) {
      int w = open(fifo.c_str(), O_WRONLY);
      for (size_t at = 0; w >= 0 && at < bytes.size(); at += piece) {
        if (write(w, bytes.data() + at, std::min(piece, bytes.size() - at)) < 0) _exit(1);
        usleep(2000);
      }
      _exit(0);
    }
    return pid;
  }
  // A child that reads the FIFO to its end into out.
  pid_t drain(const std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
      int r = open(fifo.c_str(), O_RDONLY);
      std::string got;
      char buf[256];
      ssize_t n;
      while ((n = read(r, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
      write_file(out, got);
      _exit(0);
    }
    return pid;
  }
  static int wait_for(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string fifo;
  Driver n{'N'};
};

TEST_F(PipeTest, ExactReadsFromAFifo) {
  pid_t child = feed("abcdefghij", 3);
  int fd = n.open(fifo, open_readonly, 4);
  ASSERT_GE(fd, 0) << io_error_text(-1);
  EXPECT_EQ(n.read(fd, mode_next, 4), "abcd");
  EXPECT_EQ(n.read(fd, 0, 4), "efgh");
  EXPECT_EQ(n.read(fd, mode_prev, 2), "!102");
  EXPECT_EQ(n.read(fd, mode_current, 2), "!102");
  EXPECT_EQ(n.read(fd, mode_next, 4), "!110");  // two bytes left
  EXPECT_EQ(close_fd(n, fd), 0);
  EXPECT_EQ(wait_for(child), 0);
}

TEST_F(PipeTest, ExactWritesToAFifo) {
  std::string out = dir / "out";
  pid_t child = drain(out);
  int fd = n.open(fifo, 0, 4);
  ASSERT_GE(fd, 0) << io_error_text(-1);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_WRONLY);
  std::string big(100000, 'z');
  EXPECT_EQ(n.call(op_insert, 0, fd, const_cast<char *>("wxyz"), 4), 0);
  EXPECT_EQ(n.call(op_insert, 0, fd, big.data(), int(big.size())), 0);
  EXPECT_EQ(close_fd(n, fd), 0);
  EXPECT_EQ(wait_for(child), 0);
  EXPECT_EQ(read_file(out), "wxyz" + big);
}

TEST_F(PipeTest, AReaderGoneAwayFailsTheWrite) {
  pid_t child = fork();
  if (child == 0) {
    int r = open(fifo.c_str(), O_RDONLY);
    _exit(r >= 0 ? 0 : 1);  // closes at once
  }
  int fd = n.open(fifo, 0, 4);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(wait_for(child), 0);
  EXPECT_EQ(n.call(op_insert, 0, fd, const_cast<char *>("data"), 4), -1);
  EXPECT_EQ(iserrno, EPIPE);
  close(fd);
}

TEST_F(PipeTest, WhatAStreamHasNot) {
  std::string plain = dir / "plain";
  write_file(plain, "0123");
  int fd = n.open(plain, open_readonly, 4);
  ASSERT_GE(fd, 0);
  for (int op : {op_start, op_update, op_delete, op_get_position, op_get_direct, op_exists,
                 op_temp_name, op_close_all, op_restore}) {
    SCOPED_TRACE(op);
    char buf[8] = {};
    EXPECT_EQ(n.call(op, 0, fd, buf, 4), -1);
    EXPECT_EQ(iserrno, st_bad_argument);
  }
  EXPECT_EQ(n.call(op_unlock, 0, fd, nullptr, 4), 0);
  EXPECT_EQ(n.read(fd, mode_next, 4), "0123");
  close(fd);
  // An exclusive open of a stream another open holds.
  int held = n.open(plain, open_readonly | mode_lock, 4);
  ASSERT_GE(held, 0);
  pid_t child = fork();
  if (child == 0) _exit(n.open(plain, open_readonly | mode_lock, 4) < 0 && iserrno == st_locked ? 0 : 1);
  EXPECT_EQ(wait_for(child), 0);
  close(held);
  EXPECT_EQ(n.call(op_remove, 0, 0, plain.data(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(plain));
}

}  // namespace
}  // namespace txt_test
