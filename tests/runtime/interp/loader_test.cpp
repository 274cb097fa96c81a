// Loading a table: the run-time areas, mapping or reading it, KORPATH
// order, and every kind of bad table ending with a clear message.
#include "loader_fixture.h"

#include <sys/stat.h>

#include "runtime/optab/op_layout.h"

namespace loader_test {

namespace {

// Checks what loading a program table leaves in frame, where the table is found, and how a load
// fails. Tests build an image with OptabBuilder, put it on KORPATH and load it through the
// fixture, which turns an ended program into an Outcome. They then compare frame's fields, or the
// messages the recording screen kept, with what the image should give. Since frame is shared by
// all loads of a test, loops free its tables before loading again. Damaged images come from a list
// of small makers, each paired with the exact messages expected, and are tried both mapped and
// read.
TEST_F(LoaderTest, LoadsASoundTableWithItsAreas) {
  kor_test::OptabBuilder b = sample_table();
  uint32_t cust = b.head(ot::header::first_object);
  // Only the first object gets flags of its own, so the test shows that loading adds the at-end
  // and at-start bits to the file's flags instead of replacing them: 0x0021 stays set in
  // objects[0], while objects[1] has just the two added bits.
  b.set(cust, ot::object::flags, 0x0021);
  std::string image = b.image();
  std::string path = put("prog.op6", image);
  Outcome o = load("prog");
  ASSERT_FALSE(o.ended);
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(frame.name, "prog.op6");
  EXPECT_EQ(frame.path, path);
  EXPECT_EQ(frame.path_index, 0);
  EXPECT_EQ(frame.stamp, 1700000000u);
  ASSERT_EQ(frame.objects.size(), 2u);
  EXPECT_EQ(frame.objects[0].obj_flags, 0x0021 | kor::of_at_end | kor::of_at_start);
  EXPECT_EQ(frame.objects[1].obj_flags, kor::of_at_end | kor::of_at_start);
  EXPECT_EQ(frame.objects[0].cur_index, 1);
  EXPECT_EQ(frame.objects[0].handle, -1);
  EXPECT_EQ(frame.objects[0].lookup_handle, -1);
  EXPECT_EQ(frame.report_slots.size(), 1u);
  EXPECT_EQ(frame.screen_stats.size(), 2u);
  EXPECT_TRUE(frame.lib_slots.empty());
  // ops_length is where the operations end in the image, and the rest is the data area. The
  // program's data must equal that tail byte for byte.
  uint32_t ops_len = ot::get_raw(reinterpret_cast<const unsigned char *>(image.data()), ot::header::ops_length);
  EXPECT_EQ(std::string(frame.data.begin(), frame.data.end()), image.substr(ops_len));
  EXPECT_TRUE(shown().empty());
}

TEST_F(LoaderTest, SharingLetterDecidesBetweenMappingAndReading) {
  put("prog.op6", sample_table().image());
  for (char letter : {'M', 'N', 'S'}) {
    kor::regional().table_sharing = letter;
    ASSERT_EQ(load("prog").result, 0);
    // Mapped means that the table's operations lie at the shared entry's address; otherwise they
    // lie in the frame's own_ops. Only 'M' maps, so 'N' and 'S' must both give a private copy.
    bool mapped = frame.table_entry && frame.table.ops() == frame.table_entry->address;
    EXPECT_EQ(mapped, letter == 'M') << letter;
    EXPECT_EQ(frame.table.ops() == frame.own_ops.data(), letter != 'M') << letter;
    // The data area is the program's own: changing it leaves the file alone.
    std::string before = kor_test::read_file(dir.file("prog.op6"));
    // Flipping every bit of one byte is sure to change it, so a write reaching the file would show
    // in the comparison.
    frame.data[2] ^= 0xFF;
    EXPECT_EQ(kor_test::read_file(dir.file("prog.op6")), before);
    kor::free_program_tables(frame);
  }
  EXPECT_EQ(kor::shared_table_count(), 0u);
}

TEST_F(LoaderTest, LibrarySlotsOnlyFromVersionSix) {
  for (int version : {5, 6, 7}) {
    kor_test::OptabBuilder b = sample_table();
    // Both units of the sample table become library routines in every version. Versions 6 and 7
    // must therefore give two slots, and version 5 none although the routines are there.
    b.add_lib_routine(b.head(ot::header::first_proc));
    b.add_lib_routine(b.get(b.head(ot::header::first_proc), ot::proc::next));
    b.version(version);
    put("lib.op6", b.image());
    ASSERT_EQ(load("lib").result, 0);
    EXPECT_EQ(frame.lib_slots.size(), version >= 6 ? 2u : 0u) << version;
    kor::free_program_tables(frame);
  }
}

TEST_F(LoaderTest, FirstKorpathDirectoryWins) {
  kor_test::TempDir second;
  kor_test::OptabBuilder b = sample_table();
  b.stamp(111);
  put("prog.op6", b.image());
  // The builder is stamped again after the first image was written, so the two prog.op6 files
  // differ in their stamp, which tells which one was loaded.
  b.stamp(222);
  kor_test::write_file(second.file("prog.op6"), b.image());
  kor_test::write_file(second.file("only.op6"), b.image());
  setenv("KORPATH", (dir.path() + ":" + second.path()).c_str(), 1);
  ASSERT_EQ(load("prog").result, 0);
  EXPECT_EQ(frame.stamp, 111u);
  EXPECT_EQ(frame.path_index, 0);
  kor::free_program_tables(frame);
  ASSERT_EQ(load("only.spl").result, 0);  // the extension given is replaced
  EXPECT_EQ(frame.stamp, 222u);
  EXPECT_EQ(frame.path_index, 1);
  EXPECT_EQ(frame.name, "only.op6");
}

TEST_F(LoaderTest, PathIndexIsWorkedOutAgainWhenKorpathChanges) {
  kor_test::TempDir second;
  kor_test::write_file(second.file("only.op6"), sample_table().image());
  setenv("KORPATH", (dir.path() + ":" + second.path()).c_str(), 1);
  ASSERT_EQ(load("only").result, 0);
  EXPECT_EQ(frame.path_index, 1);
  // The directory holding only.op6 moves from element 1 to element 0. The index must follow on
  // reresolve_paths alone, without another load.
  setenv("KORPATH", (second.path() + ":" + dir.path()).c_str(), 1);
  kor::reresolve_paths();
  EXPECT_EQ(frame.path_index, 0);
}

TEST_F(LoaderTest, MissingProgramIsFatalUnlessQuiet) {
  Outcome o = load("nosuch");
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.end_code, -1);
  // The exit status, -3, is separate from the code the program ends with, -1.
  EXPECT_EQ(kor::exit_status(), -3);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], "display_message|Can't find 'nosuch.op6'");
  services.screen.calls.clear();
  // Cleared so that the -3 below can only come from the quiet load, which sets it even though it
  // shows nothing and returns -1.
  kor::exit_status() = 0;
  o = load("nosuch", true);
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(kor::exit_status(), -3);
  EXPECT_TRUE(shown().empty());
}

// A sound image broken in one way, and the messages it must give.
struct BadTable {
  const char *what;
  // A bare function pointer, so the lambdas in the list cannot capture anything.
  std::string (*make)();
  // Compared as a whole list, so order and number count too.
  std::vector<std::string> messages;  // "%s" stands for the table's path
};

// Changes the builder before the image is made, for damage that is easiest to express through
// offsets and fields; patched() overwrites bytes of the finished image instead.
std::string image_with(void (*change)(kor_test::OptabBuilder&)) {
  kor_test::OptabBuilder b = sample_table();
  change(b);
  return b.image();
}

std::string patched(size_t at, std::initializer_list<unsigned char> bytes) {
  std::string image = sample_table().image();
  // The bytes replace existing ones and the image keeps its length, so at plus their number must
  // stay within it.
  size_t i = at;
  for (unsigned char c : bytes) image[i++] = static_cast<char>(c);
  return image;
}

const char kFormat[] = "Not the correct operation table format - '%s'";
const char kReadError[] = "Error reading op.table - '%s'";

// Numbers patched in are written high byte first: {0, 0, 0, 95} is 95, and {0, 0x10, 0, 0} is
// 0x100000, far more than the sample holds. Structural damage gives a specific message followed by
// kReadError, while a wrong version gives its one message alone.
std::vector<BadTable> bad_tables() {
  return {
      {"shorter than the header", [] { return sample_table().image().substr(0, 94); },
       {"Error reading header of '%s'", kReadError}},
      {"empty file", [] { return std::string(); }, {"Error reading header of '%s'", kReadError}},
      {"wrong mark", [] { return patched(35, {0xFE}); }, {kFormat, kReadError}},
      {"block 1 of 95 bytes", [] { return patched(51, {0, 0, 0, 95}); }, {kFormat, kReadError}},
      {"block 1 beyond the end", [] { return patched(51, {0, 0x10, 0, 0}); },
       {"Error reading header info. in '%s'", kReadError}},
      {"block 2 beyond the end", [] { return patched(55, {0, 0, 0x10, 0}); },
       {"Error reading data area in '%s'", kReadError}},
      {"object number beyond its count",
       [] { return image_with([](kor_test::OptabBuilder& b) { b.head(ot::header::object_count, 1); }); },
       {kFormat, kReadError}},
      {"screen number beyond its count",
       [] { return image_with([](kor_test::OptabBuilder& b) { b.head(ot::header::proc_count, 1); }); },
       {kFormat, kReadError}},
      {"report number beyond its count",
       [] { return image_with([](kor_test::OptabBuilder& b) { b.head(ot::header::report_count, 0); }); },
       {kFormat, kReadError}},
      {"unit list in a circle",
       [] {
         return image_with([](kor_test::OptabBuilder& b) {
           uint32_t first = b.head(ot::header::first_proc);
           // The second unit leads back to the first, so a walk that merely waits for a zero next
           // would never end.
           b.set(b.get(first, ot::proc::next), ot::proc::next, first);
         });
       },
       {kFormat, kReadError}},
      {"object list into the header",
       [] { return image_with([](kor_test::OptabBuilder& b) { b.head(ot::header::first_object, 40); }); },
       {kFormat, kReadError}},
      {"record buffer beyond the data area",
       [] {
         return image_with([](kor_test::OptabBuilder& b) {
           b.set(b.head(ot::header::first_object), ot::object::buffer, 0x7000);
         });
       },
       {kFormat, kReadError}},
      {"field storage beyond the data area",
       [] {
         return image_with([](kor_test::OptabBuilder& b) {
           b.set(b.head(ot::header::first_field), ot::field::storage, 0xFFFF);
         });
       },
       {kFormat, kReadError}},
      {"text item table beyond block 1",
       [] { return patched(30, {0xFF, 0xFF, 0x00}); },
       {kFormat, kReadError}},
      {"initial unit not a unit",
       [] { return image_with([](kor_test::OptabBuilder& b) { b.head(ot::header::initial_proc, 200); }); },
       {kFormat, kReadError}},
      {"operation chain led back into itself",
       [] {
         return image_with([](kor_test::OptabBuilder& b) {
           uint32_t main = b.head(ot::header::first_proc);
           // qty is the second field of the sample table, after name.
           uint32_t qty = b.get(b.head(ot::header::first_field), ot::field::next);
           kor_test::OptabBuilder::Chain body, value;
           b.add_number(value, 1);
           uint32_t first = b.add_assign(body, qty, value.first);
           b.add_assign(body, qty, value.first);
           // Two assignments are chained and the last one's next is pointed at the first, which
           // makes an endless chain.
           b.set(body.last, ot::op::next, first);
           b.set(main, ot::proc::detail, body.first);
         });
       },
       {kFormat, kReadError}},
      {"assignment to a field past the operations area",
       [] {
         return image_with([](kor_test::OptabBuilder& b) {
           kor_test::OptabBuilder::Chain body, value;
           b.add_number(value, 1);
           uint32_t assign = b.add_assign(body, b.head(ot::header::first_field), value.first);
           // The assignment is built with a sound field and only then redirected, so the bad
           // offset is the one thing wrong with it.
           b.set(assign, kor::oprec::op_assign::field, 0x7FFFF0);
           b.set(b.head(ot::header::first_proc), ot::proc::detail, body.first);
         });
       },
       {kFormat, kReadError}},
      {"version 8", [] { return patched(4, {0, 8}); }, {"Op. table version incorrect - recompile"}},
      {"version 2", [] { return patched(4, {0, 2}); }, {"Op. table version incorrect - recompile"}},
  };
}

std::string with_path(const std::string& format, const std::string& path) {
  // Only the first "%s" is replaced, and at + 2 steps over its two characters. The version message
  // has none and comes back unchanged.
  size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + path + format.substr(at + 2);
}

TEST_F(LoaderTest, BadTablesEndWithAClearMessage) {
  for (char letter : {'M', 'N'}) {
    kor::regional().table_sharing = letter;
    for (const BadTable& bad : bad_tables()) {
      // Earlier cases leave their messages on the recording screen, and shown() would return those
      // as well.
      services.screen.calls.clear();
      std::string path = put("bad.op6", bad.make());
      Outcome o = load("bad");
      EXPECT_TRUE(o.ended) << bad.what << " " << letter;
      EXPECT_EQ(o.end_code, -1) << bad.what;
      std::vector<std::string> want;
      for (const auto& m : bad.messages) want.push_back("display_message|" + with_path(m, path));
      EXPECT_EQ(shown(), want) << bad.what << " " << letter;
      kor::free_program_tables(frame);
    }
  }
}

TEST_F(LoaderTest, QuietLoadOfABadTableGivesMinusOne) {
  put("bad.op6", patched(35, {0xFE}));
  Outcome o = load("bad", true);
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(o.result, -1);
  // A quiet load still shows what is wrong with a damaged table, but not the read error that
  // follows in a normal load, and the program goes on. A missing program, by contrast, shows
  // nothing when quiet.
  EXPECT_EQ(shown(), std::vector<std::string>{"display_message|" + with_path(kFormat, dir.file("bad.op6"))});
}

TEST_F(LoaderTest, UnreadableTableIsReportedWithItsError) {
  // Permission bits do not stop root, so the load would succeed and the test would fail for no
  // good reason.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = put("locked.op6", sample_table().image());
  chmod(path.c_str(), 0);
  Outcome o = load("locked");
  EXPECT_TRUE(o.ended);
  // With all permission bits removed the open fails with EACCES, which is 13. The newline is part
  // of the message.
  EXPECT_EQ(shown(), std::vector<std::string>{"display_message|Can't open " + path + " (errno=13)\n"});
}

}  // namespace

}  // namespace loader_test
