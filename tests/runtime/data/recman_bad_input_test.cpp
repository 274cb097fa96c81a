// The record manager refuses bad input with its statuses: broken file
// specifications, bad names, files that are not its own or are damaged,
// position blocks not open, key numbers and buffers that do not fit.
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;

// Feeds the record manager wrong input and checks the status that comes back, and often also that
// the file was left as it was. Most calls go through the File helper; recman_call is used directly
// where a null pointer or a raw buffer has to be passed. SpecCase rows pair a file specification
// with the status create must give. The damage tests change a closed file behind the manager's
// back and then open it again. The full disk is tried in a forked child, which reports by its exit
// code.
struct SpecCase {
  const char *what;
  std::string spec;
  int status;
};

// Positions count from 1 and each segment is one byte long. Even 51 of them fit the 100-byte
// record used below, so only their number can be refused.
std::vector<Seg> many_segments(size_t n) {
  std::vector<Seg> segs;
  for (size_t i = 0; i < n; i++) segs.push_back({uint16_t(i + 1), 1, 0, recman_type_string});
  return segs;
}

std::vector<SpecCase> spec_cases() {
  const Seg id{1, 4, 0, recman_type_integer};
  std::vector<std::vector<Seg>> fifty_one_keys(51, std::vector<Seg>{id});
  std::string short_spec = make_spec(10, {{id}}).substr(0, 20);
  // The two segments belong to one index but differ in the duplicates flag, which has to agree
  // across an index.
  std::string dup_then_unique = make_spec(10, {{{1, 2, recman_seg_duplicates, 0}, {3, 2, 0, 0}}});
  // Several rows sit on either side of a limit. A segment at 8 of length 4 ends at byte 11 of a
  // 10-byte record and is refused, while one at 4000 of length 97 ends exactly at 4096. Key
  // lengths add up over the segments: 200 + 56 is 256 and too long, 200 + 55 is 255 and fits.
  return {
      {"51 segments in one index", make_spec(100, {many_segments(51)}), recman_number_of_keys},
      {"51 indexes", make_spec(100, fifty_one_keys), recman_number_of_keys},
      {"50 segments are fine", make_spec(100, {many_segments(50)}), recman_ok},
      {"segment past the record end", make_spec(10, {{{8, 4, 0, recman_type_integer}}}), recman_bad_key_position},
      {"segment at position 0", make_spec(10, {{{0, 4, 0, recman_type_integer}}}), recman_bad_key_position},
      {"segment of length 0", make_spec(10, {{{1, 0, 0, recman_type_string}}}), recman_bad_key_length},
      {"record length 0", make_spec(0, {}), recman_bad_record_length},
      {"record over 4096 bytes", make_spec(4097, {{id}}), recman_bad_record_length},
      {"record of 4096 bytes", make_spec(4096, {{{4000, 97, 0, 0}}}), recman_ok},
      {"key over 255 bytes", make_spec(400, {{{1, 200, 0, 0}, {201, 56, 0, 0}}}), recman_bad_key_length},
      {"key of 255 bytes", make_spec(400, {{{1, 200, 0, 0}, {201, 55, 0, 0}}}), recman_ok},
      {"unknown key type", make_spec(10, {{{1, 4, 0, 3}}}), recman_key_type_error},
      {"float of 3 bytes", make_spec(10, {{{1, 3, 0, recman_type_float}}}), recman_bad_key_length},
      {"integer of 9 bytes", make_spec(10, {{{1, 9, 0, recman_type_integer}}}), recman_bad_key_length},
      {"duplicates on one segment only", dup_then_unique, recman_inconsistent_key_flags},
      {"specification cut short", short_spec, recman_buffer_too_short},
      {"no specification", std::string(), recman_buffer_too_short},
  };
}

class BadInput : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the reset comes while the temporary directory still
  // exists. Some tests leave files open when they finish or stop at a failed ASSERT.
  void TearDown() override { recman_call(recman_reset, nullptr, nullptr, nullptr, nullptr, 0); }
  kor_test::TempDir dir;
  // Must stay below dir, because members are initialized in the order they are declared.
  std::string name = dir.file("bad.btr");
};

TEST_F(BadInput, CreateChecksTheSpecification) {
  for (const SpecCase &c : spec_cases()) {
    SCOPED_TRACE(c.what);
    // An accepted case leaves its file behind. Without this the next refused case would find it,
    // and the stat check would fail.
    unlink(name.c_str());
    EXPECT_EQ(File::create(name, c.spec), c.status);
    struct stat st;
    EXPECT_EQ(stat(name.c_str(), &st) == 0, c.status == recman_ok);  // nothing made of a refused one
  }
}

TEST_F(BadInput, FileNames) {
  File f;
  std::string spec = make_spec(10, {{{1, 4, 0, recman_type_integer}}});
  EXPECT_EQ(File::create("", spec), recman_bad_file_name);
  EXPECT_EQ(f.open(""), recman_bad_file_name);
  EXPECT_EQ(f.open(dir.file("missing.btr")), recman_file_not_found);
  EXPECT_EQ(File::create(dir.file("no/such/dir.btr"), spec), recman_file_not_found);
  EXPECT_EQ(f.open(dir.path()), recman_directory_error);
  // A name that fills the whole key buffer has no room for its NUL.
  std::string long_name(recman_key_max, 'x');
  uint8_t pb[recman_pos_block_size] = {};
  uint16_t len = 0;
  // Called directly so that the key buffer is exactly recman_key_max bytes of x; the manager must
  // not look for the end of the name past that size.
  EXPECT_EQ(recman_call(recman_open, pb, nullptr, &len, long_name.data(), 0), recman_bad_file_name);
  // A null key buffer has a status of its own, different from that of an empty name.
  EXPECT_EQ(recman_call(recman_open, pb, nullptr, &len, nullptr, 0), recman_key_buffer_error);
  // The file has to exist, so that the refusal below is for the mode 5 and not for a missing file.
  ASSERT_EQ(File::create(name, spec), 0);
  EXPECT_EQ(f.open(name, 5), recman_mode_error);
}

TEST_F(BadInput, FilesThatAreNotRecordManagerFiles) {
  File f;
  kor_test::write_file(name, "this is a text file, not a database\n");
  EXPECT_EQ(f.open(name), recman_not_a_recman_file);
  // SQLite takes an empty file for a new, empty database, so opening one needs its own refusal.
  kor_test::write_file(name, "");
  EXPECT_EQ(f.open(name), recman_not_a_recman_file);
  EXPECT_EQ(kor_test::read_file(name), "");  // still empty: nothing was written to it
  // A SQLite database of someone else's.
  std::string other = dir.file("other.btr");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  // A sound database, but without the manager's own tables.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(f.open(other), recman_not_a_recman_file);
  // Ours, with its specification table spoiled.
  ASSERT_EQ(File::create(name, make_spec(10, {{{1, 4, 0, recman_type_integer}}})), 0);
  ASSERT_EQ(sqlite3_open(name.c_str(), &db), SQLITE_OK);
  // Still a sound database with the right tables, but a segment of 99 bytes cannot lie in a
  // 10-byte record.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE key_segments SET length = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(f.open(name), recman_not_a_recman_file);
}

// A damaged file gives statuses, never a crash, and the statuses say so.
TEST_F(BadInput, DamagedFiles) {
  const uint16_t reclen = 200;
  std::string spec = make_spec(reclen, {{{1, 4, 0, recman_type_integer}}, {{5, 20, recman_seg_duplicates, 0}}});
  for (int damage = 0; damage < 2; damage++) {
    SCOPED_TRACE(damage == 0 ? "truncated" : "overwritten");
    // The second pass creates over the damaged file left by the first, so create must replace what
    // is there.
    ASSERT_EQ(File::create(name, spec), 0);
    File f;
    ASSERT_EQ(f.open(name), 0);
    // One transaction around the 3000 inserts saves a commit for each of them.
    ASSERT_EQ(txn(recman_begin_transaction), 0);
    // Key 0 is the counter and stays unique. Key 1 repeats every 97 records, as 0 and 97 both give
    // name0, which is why its segment allows duplicates.
    for (int i = 0; i < 3000; i++) ASSERT_EQ(f.insert(rec(le(uint64_t(i), 4) + "name" + std::to_string(i % 97), reclen)), 0);
    ASSERT_EQ(txn(recman_end_transaction), 0);
    ASSERT_EQ(f.close(), 0);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    if (damage == 0) {
      // The file was closed first, so the damage meets no open connection.
      ASSERT_EQ(truncate(name.c_str(), st.st_size / 2), 0);
    } else {
      // Opening for both in and out keeps the existing contents; out alone would empty the file.
      std::fstream out(name, std::ios::in | std::ios::out | std::ios::binary);
      // The records come to 3000 * 200 = 600,000 bytes, so 20,000 bytes of junk from a third of
      // the way in fall well inside the file.
      out.seekp(st.st_size / 3);
      std::string junk(20000, '\xA5');
      out.write(junk.data(), std::streamsize(junk.size()));
    }
    // Damage may be noticed at the open or only when the bad part is read. Both are accepted, and
    // a refused open ends this pass.
    int opened = f.open(name);
    if (opened != 0) {
      EXPECT_TRUE(opened == recman_not_a_recman_file || opened == recman_io_error) << opened;
      continue;
    }
    int last = 0, count = 0;
    for (int k = 0; k < 2; k++) {
      // The count runs on over both keys. A whole file gives 6000 reads, so the limit of 10000 is
      // met only by a walk that goes round in circles; last is then 0 and the check below fails.
      for (last = f.get(recman_get_first, int16_t(k)); last == 0 && count < 10000; last = f.get(recman_get_next, int16_t(k)))
        count++;
      EXPECT_TRUE(last == recman_io_error || last == recman_end_of_file) << last;
    }
    // No record has the key 99999, so a duplicate key cannot be the reason for a refusal.
    int st_insert = f.insert(rec(le(99999, 4), reclen));
    EXPECT_TRUE(st_insert == 0 || st_insert == recman_io_error) << st_insert;
    f.close();
  }
}

// What a child does on a full disk (a small file system of its own):
// 0 when every answer was right, else the number of the failed check.
int fill_the_disk(const std::string &dir) {
  // The process gets its own mount namespace, and its mounts are made private, so the 1 MB file
  // system is not seen outside this child. It goes away with the process on the early returns too.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
    return 77;  // no way to make one here
  const uint16_t reclen = 4000;
  std::string name = dir + "/full.btr", filler = dir + "/filler";
  // Takes up 200,000 bytes that can be given back later, to make room without touching the record
  // file.
  kor_test::write_file(filler, std::string(200000, 'x'));
  if (File::create(name, make_spec(reclen, {{{1, 4, 0, recman_type_integer}}})) != 0) return 1;
  File f;
  if (f.open(name) != 0) return 2;
  int n = 0, st = 0;
  while (n < 10000 && (st = f.insert(rec(le(uint64_t(n), 4), reclen))) == 0) n++;
  // The space left is about 848,000 bytes, and 20 records need only 80,000, so fewer than 20 means
  // that the disk filled too early.
  if (st != recman_disk_full || n < 20) return 3;
  // What was written before is all there, also for a new open.
  for (int pass = 0; pass < 2; pass++) {
    // The first pass uses the open that met the full disk, the second the new open made at the end
    // of the first. The counter is also the expected key, so order and contents are checked
    // together.
    int seen = 0;
    for (st = f.get(recman_get_first, 0); st == 0; st = f.get(recman_get_next, 0), seen++)
      if (f.data != rec(le(uint64_t(seen), 4), reclen)) return 4;
    if (st != recman_end_of_file || seen != n) return 5;
    std::string spec;
    // The four bytes at offset 6 of the stat answer must give the number of records.
    if (f.stat(spec) != 0 || get_le32(spec, 6) != uint32_t(n)) return 6;
    if (f.close() != 0 || f.open(name) != 0) return 7;
  }
  // With room again, writes go on.
  unlink(filler.c_str());
  // This is the very key that was refused when the disk was full, so the failed insert must have
  // left no trace of it.
  if (f.insert(rec(le(uint64_t(n), 4), reclen)) != 0) return 8;
  f.close();
  umount(dir.c_str());
  return 0;
}

TEST_F(BadInput, DiskFull) {
  pid_t pid = fork();
  // _exit skips the destructors, so the child does not remove the temporary directory that the
  // parent still owns.
  if (pid == 0) _exit(fill_the_disk(dir.path()));
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The child's 77 means that the mount was not allowed, which is no failure of the record
  // manager.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private file system can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check " << WEXITSTATUS(status);
}

TEST_F(BadInput, PositionBlockNotOpen) {
  // A block of zeros is one that no open has filled in.
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  std::string buf(100, '\0');
  // The last entry adds a lock to the operation number; the sum must be taken apart and answered
  // like the plain operation.
  for (uint16_t op : {recman_close, recman_insert, recman_update, recman_delete, recman_get_equal, recman_get_next,
                      recman_get_first, recman_stat, recman_get_position, recman_get_direct, recman_step_first,
                      uint16_t(recman_get_equal + recman_lock_single)}) {
    SCOPED_TRACE(op);
    // Set again for each operation, since a call may change the length.
    uint16_t len = 100;
    EXPECT_EQ(recman_call(op, pb, buf.data(), &len, key, 0), recman_not_open);
    EXPECT_EQ(recman_call(op, nullptr, buf.data(), &len, key, 0), recman_pos_block_error);
  }
}

TEST_F(BadInput, TooManyOpenFiles) {
  ASSERT_EQ(File::create(name, make_spec(10, {{{1, 4, 0, recman_type_integer}}})), 0);
  // More than the manager is expected to allow. If all 1100 opened, st would still be 0 and the
  // check for the status would fail.
  std::vector<File> files(1100);
  size_t opened = 0;
  int st = 0;
  while (opened < files.size() && (st = files[opened].open(name)) == 0) opened++;
  EXPECT_EQ(st, recman_too_many_files);
  EXPECT_GT(opened, 100u);
  for (size_t i = 0; i < opened; i++) ASSERT_EQ(files[i].close(), 0);
  // The closes must have given the places back, so the file opens again.
  EXPECT_EQ(files[0].open(name), 0);
}

TEST(StatusText, TextsOfTheRecordManagerStatuses) {
  // Statuses without a text, below 0 or past the last one included, give an empty string and not a
  // null pointer, which EXPECT_STREQ tells apart.
  const std::pair<int, const char *> cases[] = {
      {3, "File not open"},        {4, "Key not found"},          {22, "Record buffer error"},
      {30, "Invalid Btrieve file name"}, {37, "Begin trancation error"}, {66, "Max. open databases has been esceeded"},
      {84, "Record or page is locked"},  {104, "Microkernel does not recognise locale"}, {132, "File full"},
      {0, ""},                     {70, ""},                      {110, ""},
      {133, ""},                   {-4, ""},
  };
  for (auto [status, text] : cases) EXPECT_STREQ(recman_status_text(status), text) << status;
}

TEST_F(BadInput, KeyNumbersAndBuffers) {
  const uint16_t reclen = 10;
  ASSERT_EQ(File::create(name, make_spec(reclen, {{{1, 4, 0, recman_type_integer}}, {{5, 2, 1, 0}}})), 0);
  File f;
  ASSERT_EQ(f.open(name), 0);
  const std::string r = rec(le(1, 4), reclen);
  ASSERT_EQ(f.insert(r), 0);
  // The file has keys 0 and 1, so 2 is the first number out of range.
  for (int16_t k : {int16_t(2), int16_t(7), int16_t(-5)}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f.get(recman_get_first, k), recman_bad_key_number);
    EXPECT_EQ(f.get(recman_get_equal, k, le(1, 4)), recman_bad_key_number);
    EXPECT_EQ(f.direct(1, k), recman_bad_key_number);
    // The record itself is good and its key new, so only the key number can cause the refusal.
    EXPECT_EQ(f.insert(rec(le(2, 4), reclen), k), recman_bad_key_number);
  }
  // Buffers shorter than the record, and records not of the file's length.
  EXPECT_EQ(f.call(recman_get_first, std::string(), 0, reclen - 1), recman_buffer_too_short);
  EXPECT_EQ(f.call(recman_step_first, std::string(), 0, reclen - 1), recman_buffer_too_short);
  EXPECT_EQ(f.insert(r.substr(0, reclen - 1)), recman_buffer_too_short);
  EXPECT_EQ(f.insert(r + "x"), recman_buffer_too_short);
  // An update needs a current record. With one set here, the extra byte is the only thing wrong.
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  EXPECT_EQ(f.update(r + "x"), recman_buffer_too_short);
  EXPECT_EQ(f.call(recman_get_position, std::string(), 0, 3), recman_buffer_too_short);
  uint16_t len = reclen;
  std::string buf(reclen, '\0');
  // These three calls each pass one null pointer, for the key, the data and the length in turn,
  // with the rest valid.
  EXPECT_EQ(recman_call(recman_get_first, f.pos_block, buf.data(), &len, nullptr, 0), recman_key_buffer_error);
  EXPECT_EQ(recman_call(recman_get_first, f.pos_block, nullptr, &len, f.key, 0), recman_buffer_too_short);
  EXPECT_EQ(recman_call(recman_get_first, f.pos_block, buf.data(), nullptr, f.key, 0), recman_buffer_too_short);
  EXPECT_EQ(recman_call(99, f.pos_block, buf.data(), &len, f.key, 0), recman_invalid_operation);
  // Nothing of that changed the file.
  ASSERT_EQ(f.get(recman_get_first, 0), 0);
  EXPECT_EQ(f.data, r);
  // The end comes right after the first record, so none of the refused inserts left a second one.
  EXPECT_EQ(f.get(recman_get_next, 0), recman_end_of_file);
}

}  // namespace
