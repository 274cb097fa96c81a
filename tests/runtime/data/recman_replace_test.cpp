// The record manager's replace: a complete file put in the place of
// another in one step, refused while either is open, nothing changed when
// it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/data/recman/recman.h"
#include "tests/runtime/data/recman_fixture.h"
#include "tests/support/install.h"

namespace {

using namespace rm_test;
namespace fs = std::filesystem;

// The id takes the first 4 of the 12 bytes, which leaves 8 for the text.
const uint16_t reclen = 12;
std::string spec() { return make_spec(reclen, {{{1, 4, recman_seg_modifiable, recman_type_integer}}}); }
std::string item(int id, const std::string& text) { return rec(le(uint64_t(id), 4) + text, reclen); }

class Replace : public ::testing::Test {
 protected:
  // name holding the ids, in a file of its own.
  void make(const std::string& name, std::initializer_list<int> ids) {
    ASSERT_EQ(File::create(name, spec()), 0);
    File f;
    ASSERT_EQ(f.open(name), 0);
    // The text is the last three letters of the file name: "btr" for the target and "new" for the
    // replacement.
    for (int id : ids) ASSERT_EQ(f.insert(item(id, name.substr(name.size() - 3))), 0);
    // The file has to be closed here, because recman_replace refuses one that is open.
    ASSERT_EQ(f.close(), 0);
  }
  // The ids the file holds in key order.
  std::vector<int> ids(const std::string& name) {
    File f;
    std::vector<int> out;
    // A failed open gives -1, which no test uses as an id, so it cannot be mistaken for an empty
    // file.
    if (f.open(name) != 0) return {-1};
    for (int st = f.get(recman_get_first, 0); st == 0; st = f.get(recman_get_next, 0))
      out.push_back(int(get_le32(f.data)));
    f.close();
    return out;
  }
  kor_test::TempDir dir;
  std::string target = dir.file("t.btr"), fresh = dir.file("t.btr.new");
};

TEST_F(Replace, TheNewFileTakesTheOldOnesPlace) {
  make(target, {1, 2, 3});
  make(fresh, {7});
  EXPECT_EQ(recman_replace(fresh.c_str(), target.c_str()), 0);
  EXPECT_EQ(ids(target), std::vector<int>{7});
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(fresh + "-lock"));
  // SQLite could take a leftover journal or WAL file for part of the new database, so none may
  // remain beside the target.
  for (const char *side : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(target + side)) << side;
}

TEST_F(Replace, ATargetThatDoesNotExistIsMade) {
  make(fresh, {4, 5});
  EXPECT_EQ(recman_replace(fresh.c_str(), target.c_str()), 0);
  EXPECT_EQ(ids(target), (std::vector<int>{4, 5}));
}

TEST_F(Replace, RefusedWhileEitherFileIsOpen) {
  make(target, {1, 2});
  make(fresh, {9});
  // One pass holds the target open and the other the replacement. After each refusal both files
  // must still have their own records.
  for (const std::string& held : {target, fresh}) {
    File f;
    ASSERT_EQ(f.open(held), 0);
    EXPECT_EQ(recman_replace(fresh.c_str(), target.c_str()), recman_file_locked) << held;
    f.close();
    EXPECT_EQ(ids(target), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(fresh), std::vector<int>{9});
  }
}

TEST_F(Replace, WhatIsNoRecordFileIsRefused) {
  make(target, {1});
  kor_test::write_file(fresh, "not a record file");
  EXPECT_EQ(recman_replace(fresh.c_str(), target.c_str()), recman_not_a_recman_file);
  EXPECT_EQ(recman_replace(dir.file("none.btr").c_str(), target.c_str()), recman_file_not_found);
  // Replacing a file with itself gets a status of its own, even though the file is valid and
  // closed.
  EXPECT_EQ(recman_replace(target.c_str(), target.c_str()), recman_invalid_operation);
  EXPECT_EQ(recman_replace("", target.c_str()), recman_bad_file_name);
  // After all four refusals the target keeps its record and the rejected file its bytes.
  EXPECT_EQ(ids(target), std::vector<int>{1});
  EXPECT_EQ(kor_test::read_file(fresh), "not a record file");
}

}  // namespace
