// The external sort in-process: its limits, the in-memory and work-file
// paths, the order of equal keys, where the work files go and that none
// is left behind, also after SIGTERM in the middle of a sort.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sql/runner/rows/external_sort.h"
#include "sql/runner/run/runner_end.h"
#include "tests/support/install.h"

namespace {

using namespace kor::sql;

// Holds the latest message only, as each one overwrites the one before. SetUp empties it so that a
// test cannot see an earlier test's text.
std::string last_message;
void keep_message(const std::string& text) { last_message = text; }
// Carries the end status out of the sort as an exception, so a test can catch the end of the
// program and go on checking.
struct Ended {
  int status;
};
void throw_end(int status) { throw Ended{status}; }

// Gives each test a temporary directory of its own as TMPDIR, so whatever files() lists there was
// left by the sort. TearDown cleans up the sort while the hooks and the directory still exist,
// which also covers tests that stop halfway.
class ExternalSort : public ::testing::Test {
 protected:
  void SetUp() override {
    set_runner_end(keep_message, throw_end);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    last_message.clear();
  }
  void TearDown() override {
    sort_cleanup();
    set_runner_end(nullptr, nullptr);
    unsetenv("TMPDIR");
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      out.push_back(e.path().filename().string());
    return out;
  }
  kor_test::TempDir tmp;
};

// Keys of 8 bytes: a big-endian value per record, compared as bytes.
sort_fetch_fn eight_byte_keys(const std::vector<uint64_t>& values) {
  // The values are captured by copy because callers pass temporary lists. A return of 0 ends the
  // records; otherwise it is the key's length.
  return [values](int32_t n, unsigned char *key) {
    if (n < 0 || std::size_t(n) >= values.size()) return 0;
    // The highest byte goes first, so that memcmp agrees with numeric order: 255 ends in 00 FF and
    // 256 in 01 00, which compares greater.
    for (int i = 0; i < 8; ++i) key[i] = static_cast<unsigned char>(values[std::size_t(n)] >> (56 - 8 * i));
    return 8;
  };
}
sort_compare_fn bytes_compare(int size) {
  return [size](const unsigned char *a, const unsigned char *b) { return std::memcmp(a, b, std::size_t(size)); };
}

// Any negative record number ends the reading.
std::vector<int32_t> read_all() {
  std::vector<int32_t> out;
  for (int32_t n; (n = sort_read_next()) >= 0;) out.push_back(n);
  return out;
}

TEST_F(ExternalSort, KeySizeLimit) {
  try {
    sort_records(513, 0, eight_byte_keys({}), bytes_compare(8));
    FAIL() << "a 513-byte key was taken";
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, -1);
  }
  EXPECT_EQ(last_message, "sort: sort key size is too large");
  std::vector<std::string> keys = {"m", "c", "x", "a"};
  sort_records(511, 0,
               [&](int32_t n, unsigned char *key) {
                 if (n >= int32_t(keys.size())) return 0;
                 // The keys differ in their last byte only, so the order a, c, m, x, which is
                 // records 3, 1, 0, 2, comes out only if all 511 bytes are kept and compared.
                 std::memset(key, ' ', 511);
                 key[510] = static_cast<unsigned char>(keys[std::size_t(n)][0]);
                 return 511;
               },
               bytes_compare(511));
  // Long keys leave room for fewer in a batch: 58 here against 3750 for keys of 8 bytes.
  EXPECT_EQ(sort_batch_capacity(), 58);
  EXPECT_EQ(read_all(), (std::vector<int32_t>{3, 1, 0, 2}));
}

TEST_F(ExternalSort, SmallInputStaysInMemory) {
  sort_records(8, 10, eight_byte_keys({9, 3, 7, 1, 8, 2, 6, 0, 5, 4}), bytes_compare(8));
  // One more than the expected count of 10 passed above.
  EXPECT_EQ(sort_batch_capacity(), 11);
  EXPECT_TRUE(sort_work_name(0).empty());
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(read_all(), (std::vector<int32_t>{7, 3, 5, 1, 9, 8, 6, 2, 4, 0}));
  sort_cleanup();
  sort_records(8, 0, eight_byte_keys({2, 1}), bytes_compare(8));
  EXPECT_EQ(sort_batch_capacity(), 3750);  // no expected count: the full batch
}

TEST_F(ExternalSort, LargeInputUsesWorkFilesAndKeepsEqualKeysInOrder) {
  std::vector<uint64_t> values(10000);
  // 7919 shares no factor with 1000, so every 1000 records in a row hold each value once, in
  // scattered order. Equal keys lie 1000 records apart, as 0, 1000 and 2000 do, and so fall into
  // different batches of 3750.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = (i * 7919) % 1000;  // ten of each
  sort_records(8, 0, eight_byte_keys(values), bytes_compare(8));
  EXPECT_EQ(sort_batch_capacity(), 3750);
  ASSERT_FALSE(sort_work_name(0).empty());
  EXPECT_EQ(std::filesystem::path(sort_work_name(0)).parent_path(), tmp.path());
  EXPECT_EQ(std::filesystem::path(sort_work_name(0)).filename().string().substr(0, 2), "w1");
  EXPECT_EQ(std::filesystem::path(sort_work_name(1)).filename().string().substr(0, 2), "w2");
  std::vector<int32_t> order = read_all();
  ASSERT_EQ(order.size(), values.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    uint64_t a = values[std::size_t(order[i - 1])], b = values[std::size_t(order[i])];
    ASSERT_LE(a, b) << i;
    if (a == b) {
      ASSERT_LT(order[i - 1], order[i]) << "equal keys out of numbering order at " << i;
    }
  }
  EXPECT_TRUE(files().empty()) << "work files left after the last record";
}

TEST_F(ExternalSort, SortedInputIsAppendedAndCleanupRemovesFiles) {
  std::vector<uint64_t> values(8000);
  // 8000 rising keys need more than two batches of 3750, and each batch starts above the end of
  // the one before.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i;
  sort_records(8, 0, eight_byte_keys(values), bytes_compare(8));
  EXPECT_EQ(files().size(), 2u);  // both stay until the cleanup
  // Only two records are read, so the files go away through the cleanup and not through reaching
  // the last record.
  EXPECT_EQ(sort_read_next(), 0);
  EXPECT_EQ(sort_read_next(), 1);
  sort_cleanup();
  EXPECT_TRUE(files().empty());
  sort_cleanup();  // a second time does nothing
}

TEST_F(ExternalSort, WorkFilesInTmpWithoutTmpdirOrTemp) {
  unsetenv("TMPDIR");
  unsetenv("TEMP");
  // More than one batch of 3750, which forces work files even though all keys are equal.
  std::vector<uint64_t> values(4000, 1);
  sort_records(8, 0, eight_byte_keys(values), bytes_compare(8));
  // The name is copied before the cleanup, since files() does not look in /tmp and the check at
  // the end needs the path.
  std::string w1 = sort_work_name(0);
  EXPECT_EQ(w1.substr(0, 7), "/tmp/w1") << w1;
  EXPECT_EQ(sort_work_name(1).substr(0, 7), "/tmp/w2");
  sort_cleanup();
  EXPECT_FALSE(std::filesystem::exists(w1));
}

// A result file cut inside a record number: the records are not taken
// as ended, the sort says so and ends the program.
TEST_F(ExternalSort, CutResultFileIsAReadError) {
  std::vector<uint64_t> values(5000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = values.size() - i;
  sort_records(8, 0, eight_byte_keys(values), bytes_compare(8));
  // Either file may hold the result, so both are cut to 4002 bytes: 1000 whole record numbers of
  // four bytes and half of the next. The reads must therefore succeed 1000 times and then fail.
  for (int w = 0; w < 2; ++w) ASSERT_EQ(truncate(sort_work_name(w).c_str(), 4 * 1000 + 2), 0);
  int read = 0;
  try {
    while (sort_read_next() >= 0) ++read;
    FAIL() << "the cut file ended the records";
  } catch (const Ended& e) {
    EXPECT_EQ(e.status, -1);
  }
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(last_message, "sort: read error on sorted file");
  EXPECT_TRUE(files().empty());
}

// A child sorts 10000 keys and is sent SIGTERM by its own fetch once the
// work files exist: it ends with 255 and leaves no work file.
TEST_F(ExternalSort, SigtermMidSortLeavesNoWorkFile) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Uses _exit so that the child leaves without running the parent's destructors or the rest of
    // the tests. The mask turns a status of -1 into 255.
    set_runner_end(keep_message, [](int status) { _exit(status & 0xff); });
    sort_records(8, 0,
                 [](int32_t n, unsigned char *key) {
                   if (n >= 10000) return 0;
                   // Record 6000 lies beyond the first batch of 3750, so the signal arrives when a
                   // batch has already been written.
                   if (n == 6000) kill(getpid(), SIGTERM);
                   std::memset(key, 0, 8);
                   std::memcpy(key, &n, sizeof n);
                   return 8;
                 },
                 bytes_compare(8));
    // Reached only if the sort survives the signal; the status 0 then fails the parent's check for
    // 255.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Asks for an ordinary exit: a child killed outright by SIGTERM would fail here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(files().empty());
}

}  // namespace
