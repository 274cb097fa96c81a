// The plain-file drivers around their records: what every driver answers
// alike, open flags and refusals, locks held by another process, files
// another program appends to, remote files, held signals and file_call.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "runtime/base/os/signals.h"
#include "runtime/data/table_files.h"
#include "tests/runtime/data/textfiles/textfile_fixture.h"

namespace txt_test {
namespace {

using namespace std::string_literals;

// A child process that opens a file and holds it until told to go: a
// record range locked with fcntl, or the file open through a driver.
class Holder {
 public:
  // Runs hold in a forked child and waits for its one-byte answer, so when the constructor returns
  // the file is either held or refused, and held tells which. If a pipe or the fork fails, held
  // stays false; tests assert it before they rely on the other process.
  template <class Hold>
  explicit Holder(Hold hold) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child must give up its own copy of the write end. If it kept it, the read below would
      // never meet the end of the pipe.
      close(go[1]);
      char ok = hold() ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char c;
      // Nothing is ever written to this pipe. The read returns 0 once the parent closes its end,
      // and only an interrupted read is tried again.
      while (read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      // Leaves without running the destructors and exit handlers copied from the test process. The
      // exit closes the child's descriptors and so ends its locks.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies before answering gives an end of file here,
    // taken as 'n', and not an endless wait.
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1) ok = 'n';
    close(ready[0]);
    held = ok == 'y';
  }
  ~Holder() { release(); }
  // Closing the pipe is what lets the child go, so it comes before waitpid, which would otherwise
  // hang. After the wait the locks are gone. pid_ is then -1, so the destructor does nothing after
  // an explicit release.
  void release() {
    if (pid_ <= 0) return;
    close(go_);
    int st;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }
  bool held = false;

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// Locks len bytes from start without waiting. The descriptor is left open on purpose: closing any
// descriptor of the file would drop the process's fcntl locks. It has to run in another process,
// since such locks do not conflict within one.
bool lock_range(const std::string& path, off_t start, off_t len) {
  int fd = open(path.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
}

const char letters[] = "TtEPSDCN";

TEST_F(TextFileTest, EveryDriverRefusesDeleteAndStatesItsRecords) {
  Layout l('E');
  l.field("a", 4, 'A');
  l.publish();
  std::string path = dir / "f.dat";
  write_file(path, "abcd\n");
  for (const char *p = letters; *p; p++) {
    SCOPED_TRACE(std::string("driver ") + *p);
    Driver d{*p, l.obj()};
    // C replaces or adds the extension itself, so "f" opens f.dat, the same file the other drivers
    // get by its full name.
    int fd = d.open(*p == 'C' ? dir / "f" : path, *p == 'N' ? open_readonly : 0, 4);
    ASSERT_GE(fd, 0) << io_error_text(-1);
    char rec[4];
    EXPECT_EQ(d.call(op_delete, 0, fd, rec, 4), -1);
    EXPECT_EQ(iserrno, st_bad_argument);
    // Filled with 9s so that a field the driver leaves untouched shows up as 9.
    stat_record st{9, 9, 9, 9};
    EXPECT_EQ(d.call(op_stat, 0, fd, &st, 4, 0), 0);
    EXPECT_EQ(st.n_indexes, 0);
    EXPECT_EQ(st.record_length, 4);
    EXPECT_EQ(st.reserved, 0);
    // S and D count whole records, 5 / 4 = 1. C counts slots of a record and its newline, 5 / 5 =
    // 1. The line drivers and N answer -1, as they do not know the number.
    int32_t want = *p == 'S' || *p == 'D' ? 1 : *p == 'C' ? 1 : -1;  // 5 bytes
    EXPECT_EQ(st.n_records, want);
    // Index -1 asks for the system's file status in place of the stat_record; index 1 is refused,
    // as a plain file has no indexes. N is left out of these checks.
    if (*p != 'N') {
      unsigned char sys[file_status_size + 1];
      sys[file_status_size] = 0xA5;
      EXPECT_EQ(d.call(op_stat, 0, fd, sys, 4, -1), 0);
      system_file_status fs = read_file_status(sys);
      EXPECT_EQ(fs.size, 5);
      EXPECT_TRUE(S_ISREG(fs.mode));
      EXPECT_EQ(fs.links, 1);
      // The status holds the owner in 16 bits, so the user id is cut to the same width before
      // comparing.
      EXPECT_EQ(fs.owner, uint16_t(getuid()));
      EXPECT_EQ(sys[file_status_size], 0xA5);  // nothing beyond the 14 bytes
      EXPECT_EQ(d.call(op_stat, 0, fd, &st, 4, 1), -1);
    }
    EXPECT_EQ(close_fd(d, fd), 0);
  }
}

TEST_F(TextFileTest, TemporaryNamesByLetter) {
  // Puts the temporary directory inside the test's own, so that the prefix of each name can be
  // checked.
  setenv("TMPDIR", dir.path.c_str(), 1);
  for (const char *p = letters; *p; p++) {
    SCOPED_TRACE(std::string("driver ") + *p);
    char name[256] = {};
    int r = Driver{*p}.call(op_temp_name, 0, 0, name, sizeof name);
    if (std::strchr("TtEPSD", *p)) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(std::string(name).rfind(dir.path + "/", 0), 0u) << name;
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(iserrno, st_bad_argument);
    }
    char small[4];
    // Only drivers that make names get this far. Four bytes cannot hold the directory, so the call
    // must fail and not cut the name short.
    if (r == 0) {
      EXPECT_EQ(Driver{*p}.call(op_temp_name, 0, 0, small, sizeof small), -1);
      EXPECT_EQ(iserrno, st_name_too_long);
    }
  }
  unsetenv("TMPDIR");
}

TEST_F(TextFileTest, ExistsAndRemove) {
  std::string path = dir / "f.dat";
  for (char letter : {'T', 'S', 'C'}) {
    SCOPED_TRACE(letter);
    Driver d{letter};
    // C is asked about f.x and must look for f.dat, so the file written at path answers for it
    // too.
    std::string name = letter == 'C' ? dir / "f.x" : path;
    EXPECT_EQ(d.call(op_exists, 0, 0, name.data(), 0), -1);
    EXPECT_EQ(iserrno, ENOENT);
    write_file(path, "");
    EXPECT_EQ(d.call(op_exists, 0, 0, name.data(), 0), 0);
    // C refuses to remove, so the test takes the file away itself.
    if (letter != 'C') {
      EXPECT_EQ(d.call(op_remove, 0, 0, path.data(), 0), 0);
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_EQ(d.call(op_remove, 0, 0, path.data(), 0), -1);
      EXPECT_EQ(iserrno, st_bad_argument);
      std::filesystem::remove(path);
    }
  }
  // The file is gone by now, yet N answers a bad argument and not ENOENT: the operation itself is
  // refused, whatever is on disk.
  EXPECT_EQ(Driver{'N'}.call(op_exists, 0, 0, path.data(), 0), -1);
  EXPECT_EQ(iserrno, st_bad_argument);
}

TEST_F(TextFileTest, OpenFlagsModesAndRefusals) {
  // The permissions checked below depend on the umask; 022 takes write access from group and
  // others.
  umask(022);
  std::string path = dir / "new";
  Driver t{'T'};
  int fd = t.open(path, open_create, 10);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_APPEND);
  close_fd(t, fd);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
  std::string priv = dir / "private";
  fd = Driver{'S'}.open(priv, open_create | open_private, 10);
  ASSERT_GE(fd, 0);
  // S also rewrites records in place. With O_APPEND its writes would go to the end of the file.
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_APPEND);
  close(fd);
  EXPECT_EQ(std::filesystem::status(priv).permissions(), std::filesystem::perms(0600));

  // Read only: nothing can be written.
  fd = t.open(path, open_readonly, 3);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(t.call(op_insert, 0, fd, const_cast<char *>("abc"), 3), -1);
  // EBADF is the system's own answer to a write on a read-only descriptor, passed on in iserrno.
  EXPECT_EQ(iserrno, EBADF);
  close(fd);
  EXPECT_EQ(read_file(path), "");

  // A missing file without create is the system's error.
  EXPECT_EQ(t.open(dir / "missing", 0, 3), -1);
  EXPECT_EQ(iserrno, ENOENT);

  // Record lengths outside 1..4096.
  for (char letter : {'T', 't', 'E', 'P', 'S', 'D', 'C'})
    for (int n : {0, -1, 4097}) {
      SCOPED_TRACE(std::string(1, letter) + " " + std::to_string(n));
      EXPECT_EQ(Driver{letter}.open(path, 0, n), -1);
      EXPECT_EQ(iserrno, st_record_too_long);
    }
  // The file is opened with a valid length of 10, and the insert brings its own of 4097: the limit
  // is checked on each call and not just at the open.
  std::vector<char> big(4097, 'x');
  fd = Driver{'S'}.open(path, 0, 10);
  EXPECT_EQ(Driver{'S'}.call(op_insert, 0, fd, big.data(), 4097), -1);
  EXPECT_EQ(iserrno, st_record_too_long);
  close(fd);

  // C: ".dat" in place of the extension, names of at most 255 characters.
  write_file(dir / "a.b.dat", "xy\n");
  write_file(dir / "dir.x", "");
  std::filesystem::create_directory(dir / "d.x");
  write_file(dir / "d.x/plain.dat", "zz\n");
  Driver c{'C'};
  // a.b.txt leads to a.b.dat, as only the last extension is replaced; a.b.dat leads to itself. In
  // d.x/plain the dot belongs to the directory, so the name becomes d.x/plain.dat.
  for (const std::string& name : {dir / "a.b.txt", dir / "a.b.dat", dir / "d.x/plain"}) {
    SCOPED_TRACE(name);
    fd = c.open(name, open_create, 2);
    ASSERT_GE(fd, 0) << io_error_text(-1);
    // A status of 110 would mean an empty file: C must ignore open_create and leave the bytes as
    // they are.
    EXPECT_NE(c.read(fd, mode_next, 2), "!110");
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    close(fd);
  }
  // The directory, a slash and 255 less the directory's length make 256 characters, one over the
  // limit.
  std::string longname = dir.path + "/" + std::string(255 - dir.path.size(), 'n');
  ASSERT_EQ(longname.size(), 256u);
  EXPECT_EQ(c.open(longname, 0, 2), -1);
  EXPECT_EQ(iserrno, st_name_too_long);
  EXPECT_EQ(c.call(op_exists, 0, 0, longname.data(), 0), -1);
  EXPECT_EQ(iserrno, st_name_too_long);

  // N never creates.
  EXPECT_EQ(Driver{'N'}.open(dir / "fifo", open_create, 4), -1);
  EXPECT_EQ(iserrno, st_bad_argument);
  EXPECT_FALSE(std::filesystem::exists(dir / "fifo"));
}

TEST_F(TextFileTest, CreateTruncatesOnlyOnceTheFileIsItsOwn) {
  std::string path = dir / "held";
  write_file(path, "keep\n");
  Driver t{'T'};
  // The other process has the file exclusively. The create must therefore get its lock before it
  // truncates; emptying the file as part of the open would lose "keep" although the open is
  // refused.
  Holder other([&] { return t.open(path, mode_lock, 4) >= 0; });
  ASSERT_TRUE(other.held);
  EXPECT_EQ(t.open(path, open_create, 4), -1);
  EXPECT_EQ(iserrno, st_locked);
  EXPECT_EQ(read_file(path), "keep\n");
}

TEST_F(TextFileTest, ExclusiveOpensOfTextFiles) {
  std::string path = dir / "t";
  write_file(path, "a\n");
  Driver t{'T'};
  {
    // Even a plain open by another process stands in the way of an exclusive one.
    Holder other([&] { return t.open(path, 0, 4) >= 0; });
    ASSERT_TRUE(other.held);
    EXPECT_EQ(t.open(path, mode_lock, 4), -1);
    EXPECT_EQ(iserrno, st_locked);
    int fd = t.open(path, open_readonly, 4);
    EXPECT_GE(fd, 0);  // shared opens go together
    close(fd);
  }
  {
    // The other way round, an exclusive open keeps out a reader too.
    Holder other([&] { return t.open(path, mode_lock, 4) >= 0; });
    ASSERT_TRUE(other.held);
    EXPECT_EQ(t.open(path, open_readonly, 4), -1);
    EXPECT_EQ(iserrno, st_locked);
    // Waits for the child to end, so the open that follows cannot meet the old lock.
    other.release();
    int fd = t.open(path, mode_lock, 4);
    EXPECT_GE(fd, 0) << io_error_text(-1);
    close(fd);
  }
}

// The offset the driver stands at.
uint32_t position(const Driver& d, int fd) {
  // A driver that answers 0 without storing an offset leaves 0xFFFFFFFF, the same value a failed
  // call gives.
  std::memset(position_buffer, 0xFF, 4);
  if (d.call(op_get_position, 0, fd, nullptr, 0) != 0) return 0xFFFFFFFF;
  uint32_t v;
  std::memcpy(&v, position_buffer, 4);
  return v;
}

TEST_F(TextFileTest, ARecordLockedByAnotherProcess) {
  std::string path = dir / "s";
  write_file(path, "aaabbbccc");
  Driver s{'S'};
  int fd = s.open(path, 0, 3);
  ASSERT_GE(fd, 0);
  // Bytes 3 to 5, the second of the three records.
  Holder other([&] { return lock_range(path, 3, 3); });
  ASSERT_TRUE(other.held);
  EXPECT_EQ(s.read(fd, mode_next, 3), "aaa");
  EXPECT_EQ(s.read(fd, mode_next, 3), "!107");
  // The refused read still moves on, from 3 to 6. The current record is the one that ends at the
  // position, so the reads and the update below all meet bytes 3 to 5 again.
  EXPECT_EQ(position(s, fd), 6u);  // after the locked record
  EXPECT_EQ(s.read(fd, mode_current, 3), "!107");
  EXPECT_EQ(s.call(op_update, 0, fd, const_cast<char *>("XYZ"), 3), -1);
  EXPECT_EQ(iserrno, st_locked);
  // Unlocking on our own descriptor leaves the other process's lock alone.
  EXPECT_EQ(s.call(op_unlock, 0, fd, nullptr, 3), 0);
  EXPECT_EQ(s.read(fd, mode_current, 3), "!107");
  other.release();
  EXPECT_EQ(s.read(fd, mode_current, 3), "bbb");
  // The rewrite goes to bytes 3 to 5 and leaves the position at 6, so the next read gives "ccc".
  EXPECT_EQ(s.call(op_update, flag_transaction, fd, const_cast<char *>("XYZ"), 3), 0);
  EXPECT_EQ(position(s, fd), 6u);
  EXPECT_EQ(s.read(fd, mode_next, 3), "ccc");
  close(fd);
  EXPECT_EQ(read_file(path), "aaaXYZccc");
}

TEST_F(TextFileTest, RewriteOfListedFieldsOnly) {
  Layout l('S');
  l.field("code", 3, 'A');
  l.field("name", 4, 'A');
  l.field("qty", make_type_word(TW_BINARY, true, 4, 0), 'N');
  l.publish();
  // Field 1 counted from 0, which is name, at bytes 3 to 6 of the 9-byte record.
  uint32_t list = l.listed({1});
  l.publish();
  std::string path = dir / "s";
  // The literal is split because "\x01BBB" would take the B's as hex digits; the s suffix keeps
  // the zero bytes.
  write_file(path, "AAAnnnn\x00\x01" "BBBmmmm\x00\x02"s);
  Driver s{'S', l.obj()};
  int fd = s.open(path, 0, 9);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(s.read(fd, mode_next, 9), "AAAnnnn\x00\x01"s);
  // Differs from the stored record in all three fields, so a byte written outside the listed field
  // would show in the file.
  std::string rec = "zzzNEW!\x07\x07";
  EXPECT_EQ(s.call(op_update, 0, fd, rec.data(), 9, 1, list), 0);
  EXPECT_EQ(s.read(fd, mode_next, 9), "BBBmmmm\x00\x02"s);
  close(fd);
  EXPECT_EQ(read_file(path), "AAANEW!\x00\x01" "BBBmmmm\x00\x02"s);
}

// In a child whose files may not grow past 10 bytes: the status of an
// append to a file of 8 bytes (-1 when the driver wrote it whole).
int append_past_the_limit(char letter, const std::string& path, const char *rec, int n) {
  // The limit and the ignored signal end with the child and do not touch the tests that follow.
  pid_t pid = fork();
  if (pid == 0) {
    // Without this the signal would kill the child; ignored, the write fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {10, 10};
    setrlimit(RLIMIT_FSIZE, &lim);
    Driver d{letter};
    int fd = d.open(path, 0, n);
    int r = d.call(op_insert, 0, fd, const_cast<char *>(rec), n);
    // An exit status has one byte: 255 stands for success, and the mask keeps any error within 0
    // to 127, so the two cannot be confused.
    _exit(r == 0 ? 255 : iserrno & 0x7F);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // -2 means that the child did not exit by itself, for example killed by a signal.
  return WIFEXITED(st) ? (WEXITSTATUS(st) == 255 ? -1 : WEXITSTATUS(st)) : -2;
}

TEST_F(TextFileTest, AnAppendCutShortIsTakenBack) {
  std::string path = dir / "f";
  write_file(path, "abcdefg\n");
  // The line is "xyz\r\n", 5 bytes, of which only 2 fit below the limit. Those 2 must be cut off
  // again.
  EXPECT_EQ(append_past_the_limit('T', path, "xyz", 3), EFBIG);
  EXPECT_EQ(read_file(path), "abcdefg\n");
  // S would start the record at byte 9, the next multiple of 3, so the filling byte has to go as
  // well.
  EXPECT_EQ(append_past_the_limit('S', path, "xyz", 3), EFBIG);
  EXPECT_EQ(read_file(path), "abcdefg\n");
  // An empty record is just "\r\n": 8 + 2 = 10 bytes, exactly the limit, so it is written.
  EXPECT_EQ(append_past_the_limit('T', path, "", 1), -1);
  EXPECT_EQ(read_file(path), "abcdefg\n\r\n");
}

TEST_F(TextFileTest, LinesAppendedByAnotherProgramAreReadNext) {
  std::string path = dir / "log";
  write_file(path, "one\n");
  Driver t{'T'}, s{'S'};
  int fd = t.open(path, open_readonly, 3);
  EXPECT_EQ(t.read(fd, mode_next, 3), "one");
  // The end must not stick. The descriptor stays open, and the next read has to look at the file
  // again to find the new line.
  EXPECT_EQ(t.read(fd, mode_next, 3), "!110");
  int w = t.open(path, 0, 3);
  EXPECT_EQ(t.call(op_insert, 0, w, const_cast<char *>("two"), 3), 0);
  EXPECT_EQ(t.read(fd, mode_next, 3), "two");
  close(fd);
  close(w);

  std::string fixed = dir / "fixed";
  write_file(fixed, "aa");
  fd = s.open(fixed, open_readonly, 2);
  EXPECT_EQ(s.read(fd, mode_next, 2), "aa");
  EXPECT_EQ(s.read(fd, mode_next, 2), "!110");
  w = s.open(fixed, 0, 2);
  EXPECT_EQ(s.call(op_insert, 0, w, const_cast<char *>("bb"), 2), 0);
  EXPECT_EQ(s.read(fd, mode_next, 2), "bb");
  close(fd);
  close(w);
}

TEST_F(TextFileTest, RemoteCallsGoToTheFileServer) {
  std::string path = dir / "r";
  write_file(path, "abc\n");
  // For C, which turns the name r into r.dat.
  write_file(path + ".dat", "abc\n");
  const uint32_t slot = 0x10000000;
  for (const char *p = "TtEPSDC"; *p; p++) {
    SCOPED_TRACE(*p);
    // With the slot in the flags the call goes to the file server and fails there, although the
    // file exists here; flag_local then opens it directly.
    EXPECT_EQ(Driver{*p}.open(path, slot, 3), -1);
    EXPECT_EQ(iserrno, st_server_lacks);
    int fd = Driver{*p}.open(path, slot | flag_local, 3);
    EXPECT_GE(fd, 0);
    close(fd);
  }
  int fd = Driver{'N'}.open(path, slot | open_readonly, 3);
  EXPECT_GE(fd, 0);  // never remote
  close(fd);
}

// The handler may run at any point in the test, so the flag is atomic. The time is read only after
// the open has returned.
std::atomic<bool> acted{false};
std::chrono::steady_clock::time_point acted_at;

TEST_F(TextFileTest, ASignalDuringACallIsActedOnWhenItReturns) {
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  catch_signal(SIGUSR1, [](int) {
    acted = true;
    acted_at = std::chrono::steady_clock::now();
  });
  pid_t parent = getpid();
  // Taken before the fork, so the child's whole pause falls after it.
  auto begin = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    // The signal is sent first and the FIFO opened 300 ms later. A handler that ran on arrival
    // would leave a time near the start; one held back until the open returns leaves at least the
    // pause. The check uses 250 ms to allow some slack.
    kill(parent, SIGUSR1);
    struct timespec pause {0, 300000000};
    nanosleep(&pause, nullptr);
    int w = open(fifo.c_str(), O_WRONLY);
    _exit(w >= 0 && write(w, "x\n", 2) == 2 ? 0 : 1);
  }
  // The open of a FIFO waits for its writer, with the signal held.
  Driver t{'T'};
  int fd = t.open(fifo, open_readonly, 2);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(acted);
  EXPECT_GE(acted_at - begin, std::chrono::milliseconds(250));
  EXPECT_EQ(signals_held(), 0);
  int st;
  waitpid(child, &st, 0);
  // The child may have ended by now, but its two bytes stay in the FIFO while the read end is
  // open.
  char got[2];
  EXPECT_EQ(read(fd, got, 2), 2);
  close(fd);
  uncatch_signal(SIGUSR1);
}

TEST_F(TextFileTest, FileCallOnDefinedFiles) {
  // One field of 3 characters makes the whole record; the calls below do not state that length
  // themselves.
  field_definition fields[] = {{"code", 3, 'A', 1, 0, 0}};
  for (char letter : {'T', 't', 'S', 'D', 'C'}) {
    SCOPED_TRACE(letter);
    file_definition def{"thing", letter, 0, 0};
    auto seg = define_file("thing", def, fields, 1, nullptr, 0);
    ASSERT_TRUE(seg);
    std::string path = dir / "f.dat";
    write_file(path, letter == 'C' ? "abc\nxyz\n" : "abc");
    std::string name = letter == 'C' ? dir / "f" : path;
    // D goes to the fixed-record core, which never asks a file server.
    uint32_t remote = letter == 'D' ? 0x10000000 : 0;
    int fd = file_call(op_open, remote, 0, name.data(), 0, nullptr, 0, *seg);
    ASSERT_GE(fd, 0) << io_error_text(-1);
    char rec[3];
    if (letter != 'C') {
      EXPECT_EQ(file_call(op_insert, remote, fd, const_cast<char *>("de "), 0, nullptr, 1, *seg), 0);
      EXPECT_EQ(file_call(op_read, mode_first | remote, fd, rec, 0, nullptr, 1, *seg), 0);
      EXPECT_EQ(std::string(rec, 3), "abc");
    } else {
      EXPECT_EQ(file_call(op_read, mode_last, fd, rec, 0, nullptr, 1, *seg), 0);
      EXPECT_EQ(std::string(rec, 3), "xyz");
    }
    close(fd);
    // The file begins as "abc" without a newline, so an inserted line joins it. T drops the
    // trailing blank of "de " and gives "abcde\r\n"; t keeps it. The first read still gives "abc",
    // the line cut to 3. S and D simply add three bytes, and C is only read.
    const char *after = letter == 'T' ? "abcde\r\n" : letter == 't' ? "abcde \r\n"
                        : letter == 'C' ? "abc\nxyz\n" : "abcde ";
    EXPECT_EQ(read_file(path), after);
  }
}

}  // namespace
}  // namespace txt_test
