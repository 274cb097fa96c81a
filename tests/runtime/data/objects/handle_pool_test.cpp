// The handle-freeing pool beside plain files: the overflow file of an
// in-memory file and the spill file of a scroll log are closed oldest
// first and reopened by their owners on the next use, and only when the
// file is still the one they created.
#include <dirent.h>

#include <climits>

#include "runtime/data/memfile/memfile.h"
#include "tests/runtime/data/objects/records_fixture.h"

namespace records_test {
namespace {

// Whether the process holds a descriptor on the file at path.
bool held_open(const std::string& path) {
  DIR *d = opendir("/proc/self/fd");
  if (!d) return false;
  bool found = false;
  while (dirent *e = readdir(d)) {
    char target[PATH_MAX];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)) == path) found = true;
  }
  closedir(d);
  return found;
}

class Pool : public Records {
 protected:
  void SetUp() override {
    Records::SetUp();
    mem = add_cust("MEM", 'M', "memory");
    text = b.add_object("TXT", 'T', 20, dir + "/lines.txt");
    b.add_record_field(text, code, 0);
    load_objects();
  }
  // 1000 records, more than the memory file keeps in memory.
  void fill_memory() {
    create(mem);
    for (int i = 1; i <= 1000; i++) put(mem, key(i));
  }
  static std::string key(int i) {
    std::string n = std::to_string(i);
    return "K" + std::string(4 - n.size(), '0') + n;
  }
  std::string overflow() {
    kor::memfile_info info;
    return kor::memfile_inspect("memory", info) ? info.overflow_name : "";
  }
  // Every record in key order; "" when they all come back.
  std::string read_all() {
    if (kor::position_object(mem, 0x0010, kor::key_buffer(), 0) != 0) return "no start";
    for (int i = 1; i <= 1000; i++) {
      if (kor::get_next_prev(mem, 0x0001, nullptr, 0) != 0) return "status " + std::to_string(kor::iserrno);
      if (record(mem).substr(0, 5) != key(i)) return "record " + std::to_string(i) + ": " + record(mem);
    }
    return "";
  }
  uint32_t mem = 0, text = 0;
};

TEST_F(Pool, OverflowPlainAndSpillFilesAreClosedOldestFirstAndReopenedOnUse) {
  fill_memory();
  std::string ovf = overflow();
  ASSERT_FALSE(ovf.empty());
  ASSERT_TRUE(held_open(ovf));
  create(text);
  set_record(text, "line");
  ASSERT_EQ(kor::insert_object(text, 0, nullptr), 0) << kor::iserrno;
  kor::scroll_log *log = kor::new_program_log(18);
  unsigned char e[18] = {};
  for (int i = 1; i <= 120; i++) {
    e[0] = static_cast<unsigned char>(i);
    ASSERT_EQ(kor::append_scroll_log(log, e, false), 0);
  }
  ASSERT_GE(log->fd, 0);

  EXPECT_EQ(kor::free_file_handle(0, 0), 1);
  EXPECT_FALSE(held_open(ovf));
  EXPECT_GE(kor::object_info(text).handle, 0);
  EXPECT_EQ(kor::free_file_handle(0, 0), 1);
  EXPECT_LT(kor::object_info(text).handle, 0);
  EXPECT_GE(log->fd, 0);
  EXPECT_EQ(kor::free_file_handle(0, 0), 1);
  EXPECT_EQ(log->fd, -1);

  EXPECT_EQ(read_all(), "");
  EXPECT_TRUE(held_open(ovf));
  EXPECT_GE(kor::object_info(mem).handle, 0);  // objects of in-memory files stay open
}

TEST_F(Pool, AnOverflowFileReplacedWhileClosedIsNotReadAsTheRecords) {
  fill_memory();
  std::string ovf = overflow();
  ASSERT_FALSE(ovf.empty());
  ASSERT_EQ(kor::free_file_handle(0, 0), 1);
  ASSERT_FALSE(held_open(ovf));
  std::string other = dir + "/other";
  {
    std::FILE *f = std::fopen(other.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::string junk(20 * 1000, 'X');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(std::rename(other.c_str(), ovf.c_str()), 0);
  std::string got;
  Ended end = run([&] { got = read_all(); });
  EXPECT_FALSE(end.ended) << last_shown();
  EXPECT_EQ(got, "status " + std::to_string(ESTALE));
  EXPECT_FALSE(held_open(ovf));
}

}  // namespace
}  // namespace records_test
