// The member file made by a program through headless korspl, kept as an
// image, and put back damaged as a test asks: for the tests of what
// programs and screens make of a damaged file.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runtime/data/damaged_file.h"
#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

struct DamagedMembers : HeadlessKorspl {
  std::string image;  // the member file as made

  void SetUp() override {
    compile("mk", damaged::make_members_program());
    dir.write("keys", "");
    kor_test::RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    image = kor_test::read_file(dir.file("member.btr"));
    ASSERT_GT(damaged::page_size(image), 0u);
    for (const char *side : {"-wal", "-shm"}) ASSERT_FALSE(std::filesystem::exists(dir.file("member.btr") + side));
  }
  // The member file as the bytes given, nothing of an earlier run beside it.
  void put_file(const std::string& bytes) {
    std::filesystem::remove(dir.file("member.btr-lock"));
    kor_test::write_file(dir.file("member.btr"), bytes);
  }
};
