// optdump: a table's listing, the check at its end, and what it says of
// files that are no tables.
#include <gtest/gtest.h>

#include "tests/support/install.h"
#include "tests/support/optab_builder.h"
#include "tests/support/run.h"

namespace {

namespace ot = kor::optab;

class Optdump : public ::testing::Test {
 protected:
  kor_test::RunResult dump(const std::string& file) { return kor_test::run({"optdump", dir.file(file)}); }
  // Looks for each text anywhere in the output, on its own. Neither the order nor whole lines are
  // checked, so a short text may match in another section than the one meant.
  void expect_lines(const std::string& out, std::initializer_list<const char *> lines) {
    for (const char *l : lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
  }
  kor_test::TempDir dir;
};

// One of each kind of record, so that every section of the listing has something to show. The
// tests that need a broken table start from this one and change it.
kor_test::OptabBuilder sample() {
  kor_test::OptabBuilder b;
  b.stamp(1700000000);
  b.system_name("sales");
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t cust = b.add_object("cust", 'I', 30, "cust.dat");
  // The field takes bytes 4 to 23 of the 30-byte record, so it lies inside it, as the check at the
  // end of the listing demands.
  b.add_record_field(cust, name, 4);
  b.add_key_field(b.add_key(cust, 1, 1), name, true);
  b.add_report("monthly");
  b.add_text("Hello", 'D');
  b.add_local_field(main, "tmp", 8, 'A');
  kor_test::OptabBuilder::Chain c;
  b.add_alpha_literal(c, "abc");
  b.add_op(c, ot::op::ADD);
  // A chain belongs to no unit until its first operation's offset is stored in one. Without this
  // line the detail of main would not be listed.
  b.set(main, ot::proc::detail, c.first);
  return b;
}

TEST_F(Optdump, ListsEverySectionOfASoundTable) {
  sample().write(dir.file("p.op6"));
  auto r = dump("p.op6");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Two numbers are higher than sample() suggests: text items is 2 for the one text, because the
  // blank entry 0 counts, and fields is 2 because the local tmp counts along with name.
  expect_lines(r.out, {
      "stamp          1700000000 (2023-11-14 22:13:20 UTC)",
      "version        3",
      "flags          0x4006",
      "counts         objects 1, fields 2, units 1, reports 1, text items 2, library slots 0",
      "system name    @",
      "\"sales\"",
      "PROCEDURE \"main\"  unit 0  flags 0x0003",
      "\"name\"               type 0x0014 'A' occurs 1 size 20 storage 4",
      "local to \"main\" (10 bytes):",
      "\"cust\"  #0  type 'I'  record 30",
      "file @",
      "field \"name\" at 4",
      "key 1 flags 0x0001: \"name\" desc",
      "#0 @",
      "\"monthly\"",
      "    1 D   5 @",
      "\"Hello\"",
      "detail of main:",
      " 11 literal      ",
      "\"abc\"",
      "  6 add",
      "check: sound",
  });
}

TEST_F(Optdump, FilesThatAreNoTablesGive255) {
  std::string good = sample().image();
  std::string bad_mark = good;
  // Byte 33 is the first of the four mark bytes that the header carries.
  bad_mark[33] = 0;
  std::string too_long = good;
  // Raises one byte of a length in the header, so that the header claims more bytes than the file
  // has.
  too_long[52] = 0x7F;
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {good.substr(0, 40), "Error reading header of '"},
      {bad_mark, "Not the correct operation table format - '"},
      {too_long, "its header says"},
  };
  for (const auto& c : cases) {
    kor_test::write_file(dir.file("x.op6"), c.bytes);
    auto r = dump("x.op6");
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  auto r = dump("missing.op6");
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("can't open"), std::string::npos);
}

TEST_F(Optdump, BrokenRecordsAreNamedAndTheCheckFails) {
  kor_test::OptabBuilder b = sample();
  b.head(ot::header::object_count, 0);
  uint32_t main = b.head(ot::header::first_proc);
  // The unit points to itself, the shortest possible circle. The object count of 0 above is a
  // second, separate fault, one that leaves the list itself readable.
  b.set(main, ot::proc::next, main);  // a unit list in a circle
  b.write(dir.file("b.op6"));
  auto r = dump("b.op6");
  // Exit code 1 means the file was taken as a table and listed with faults, while 255 is for files
  // that could not be read as tables at all.
  EXPECT_EQ(r.exit_code, 1);
  expect_lines(r.out, {"** broken: list at offset", "runs in a circle", "check: "});
  // "check: " above would match a sound table too, so this line is what shows that the check
  // failed.
  EXPECT_EQ(r.out.find("check: sound"), std::string::npos);
}

}  // namespace
