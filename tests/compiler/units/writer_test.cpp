// The writer: the header bytes of a written table, the text-item table
// and the blocks, the identity from a set clock, and the failures that
// leave the old table and no temporary file behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "compiler/driver/driver.h"
#include "compiler/output/writer.h"
#include "runtime/base/dates/clock.h"
#include "tests/compiler/units/unit_fixture.h"
#include "tests/support/install.h"

namespace {

namespace fs = std::filesystem;
namespace L = kor::optab;
namespace H = kor::optab::header;
using kor_test::read_file;

// The clock value each test starts from; the header's first four bytes must hold it, and the
// identity text must spell it out.
constexpr std::int64_t kNovember2023 = 1700000000;  // Tue Nov 14 22:13:20 2023 UTC

// Reads width bytes, most significant first: 0x40 0x06 with width 2 gives 0x40, then 0x4000 | 0x06
// = 0x4006. The cast to unsigned char keeps a byte such as 0xff from being sign-extended over the
// bytes already gathered. The result holds at most four bytes, and the caller must keep at + width
// within the string.
std::uint32_t be(const std::string& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

class Writer : public kor_test::UnitTest {
 protected:
  // The clock, the writer and the driver are globals, so each test sets them afresh. The program
  // name begins the failure messages and the source name goes into the identity text.
  void SetUp() override {
    UnitTest::SetUp();
    kor::set_clock(kNovember2023);
    kor::writer = kor::WriterState();
    kor::driver.program = "korcmp";
    kor::driver.source = "p.spl";
    kor::driver.op6_path = dir.file("p.op6");
  }
  // Puts the real clock and a default driver back, so that no later test in the process sees this
  // one's path or time.
  void TearDown() override {
    kor::clear_clock();
    kor::driver = kor::DriverState();
    UnitTest::TearDown();
  }
  // Compile and write; the table's bytes ("" when none was written).
  std::string build(const std::string& source, bool debug = false) {
    compile(source, debug);
    EXPECT_EQ(kor::diag.error_count, 0) << messages;
    write();
    // A missing table, or a directory in its place, gives the empty string, so callers can test
    // for "".
    return fs::exists(kor::driver.op6_path) && fs::is_regular_file(kor::driver.op6_path)
               ? read_file(kor::driver.op6_path)
               : "";
  }
  // The writer in its phase of the recovery point: false when it failed.
  bool write() {
    // An abort is caught here and turned into false, so both outcomes reach the line that puts the
    // phase back to compiling.
    kor::compile_phase = kor::CompilePhase::writing;
    bool ok = true;
    try {
      kor::write_optab();
    } catch (const kor::CompileAbort&) {
      ok = false;
    }
    kor::compile_phase = kor::CompilePhase::compiling;
    return ok;
  }
  std::string temp() const { return dir.file("p.tmp"); }

  kor_test::TempDir dir;
};

TEST_F(Writer, HeaderOfAMinimalProgram) {
  std::string b = build("PROCEDURE main\nEND-PROCEDURE\n");
  // Fatal, because the reads below index straight into the header.
  ASSERT_GE(b.size(), H::size);
  EXPECT_EQ(be(b, 0, 4), static_cast<std::uint32_t>(kNovember2023));
  EXPECT_EQ(be(b, 4, 2), 3u);
  EXPECT_EQ(b.substr(33, 4), std::string("\x0d\x0a\xff\x0a", 4));
  EXPECT_EQ(be(b, 37, 2), 0u);  // objects
  EXPECT_EQ(be(b, 39, 2), 0u);  // fields
  EXPECT_EQ(be(b, 41, 2), 1u);  // units
  EXPECT_EQ(be(b, 43, 2), 0u);  // reports
  EXPECT_EQ(be(b, 45, 2), 29u);
  EXPECT_EQ(be(b, 47, 2), 0u);
  EXPECT_EQ(be(b, 49, 2), 0x4006u);
  // The operations come first and the data follows them directly, so ops is also the data's offset
  // in the file and the two lengths add up to the file's size.
  std::uint32_t ops = be(b, 51, 4), data = be(b, 55, 4);
  EXPECT_EQ(ops % 8, 0u);
  EXPECT_EQ(data, 8u);  // the two reserved bytes, padded
  EXPECT_EQ(ops + data, b.size());
  EXPECT_EQ(b.substr(ops), std::string(8, '\0'));
  EXPECT_EQ(be(b, 59, 4), 0u);
  // The identity text, then the version text, then the empty system name.
  std::uint32_t ident = be(b, 6, 3);
  EXPECT_EQ(std::string(b.c_str() + ident), "@(#) p.spl compiled on Tue Nov 14 22:13:20 2023\n");
  // The version text begins one byte after the NUL that ends the identity text.
  std::uint32_t version_text = ident + static_cast<std::uint32_t>(std::strlen(b.c_str() + ident)) + 1;
  EXPECT_EQ(std::string(b.c_str() + version_text), "@(#) Operations table version 3");
  // An empty name still has an offset of its own, which leads to a lone NUL.
  std::uint32_t system = be(b, 78, 3);
  EXPECT_NE(system, 0u);
  EXPECT_EQ(b[system], '\0');
  // The unit is the initial one.
  std::uint32_t initial = be(b, 9, 3);
  EXPECT_EQ(initial, be(b, 12, 3));
  EXPECT_EQ(std::string(b.c_str() + be(b, initial + 30, 3)), "main");
  // The text-item table: entry 0 zeros, then 28 items of kinds N and H.
  std::uint32_t items = be(b, 30, 3);
  EXPECT_EQ(b.substr(items, 5), std::string(5, '\0'));
  // Entries are five bytes long, with the kind in the first and a three-byte text offset from the
  // third. Entry 1 therefore starts at items + 5 and its offset is read at items + 7.
  for (int n = 1; n < 29; ++n) EXPECT_EQ(b[items + n * 5], n % 2 ? 'N' : 'H') << n;
  EXPECT_EQ(std::string(b.c_str() + be(b, items + 5 + 2, 3)), "Next-scr");
  EXPECT_LE(items + 29 * 5, ops);
  // The loader's checks hold.
  L::Table t(reinterpret_cast<const unsigned char *>(b.data()), ops, data);
  EXPECT_EQ(L::check_header(reinterpret_cast<const unsigned char *>(b.data()), b.size()),
            L::HeaderState::ok);
  EXPECT_EQ(L::verify(t), "");
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(kor::writer.bytes_written, static_cast<long>(b.size()));
}

// Only bit 0 differs from the flags of the plain compile: 0x4006 | 1 = 0x4007.
TEST_F(Writer, DebugFlagAndSystemName) {
  kor::compiler_options.system_name = "Sales";
  std::string b = build("PROCEDURE main\nPAUSE\n", true);
  EXPECT_EQ(be(b, 49, 2), 0x4007u);
  EXPECT_EQ(std::string(b.c_str() + be(b, 78, 3)), "Sales");
}

// Two builds in one process must match byte for byte, so nothing left from the first compile, nor
// any unset padding, may reach the second table.
TEST_F(Writer, SameClockSameBytesAndTheStampFollowsTheClock) {
  const std::string src = "SCREEN main WINDOW TITLE 'x'\nPAUSE\nPROCEDURE other EXPORT\n";
  std::string first = build(src);
  std::string second = build(src);
  EXPECT_EQ(first, second);
  kor::set_clock(kNovember2023 + 1);
  std::string later = build(src);
  EXPECT_EQ(be(later, 0, 4), static_cast<std::uint32_t>(kNovember2023 + 1));
  EXPECT_NE(first, later);
}

TEST_F(Writer, CtimeTextIsTheCLibrarys) {
  // The last value is above 2147483647, so it would not fit a signed 32-bit time.
  for (std::int64_t t : {std::int64_t{0}, kNovember2023, std::int64_t{951782400}, std::int64_t{4102444799}}) {
    std::time_t tt = static_cast<std::time_t>(t);
    EXPECT_EQ(kor::ctime_text(t), std::string(std::ctime(&tt))) << t;
  }
}

TEST_F(Writer, AnOldTemporaryFileIsReplaced) {
  kor_test::write_file(temp(), "left over");
  EXPECT_NE(build("PROCEDURE main\n"), "");
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(Writer, AReaderOfTheOldTableKeepsItsBytes) {
  std::string old = build("PROCEDURE main\n");
  int fd = open(kor::driver.op6_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A shared mapping would show any write made to the old file in place, and it outlasts the
  // closing of its descriptor. The old bytes survive the second build only if the new table is a
  // different file under the same name.
  void *map = mmap(nullptr, old.size(), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(map, MAP_FAILED);
  std::string fresh = build("PROCEDURE main\nPROCEDURE other EXPORT\n");
  EXPECT_NE(fresh, old);
  EXPECT_EQ(std::string(static_cast<const char *>(map), old.size()), old);
  munmap(map, old.size());
}

TEST_F(Writer, FailuresLeaveTheOldTableAndNoTemporaryFile) {
  struct Case {
    const char *what;
    void (*prepare)(const std::string& op6, const std::string& tmp);
    // The marks %op6 and %tmp stand for paths that are known only once the temporary directory
    // exists.
    std::string message;  // after the program name
  } cases[] = {
      {"read-only table",
       [](const std::string& op6, const std::string&) {
         kor_test::write_file(op6, "old");
         chmod(op6.c_str(), 0444);
       },
       ": can't remove '%op6' (errno=13)"},
      {"directory in place of the table",
       [](const std::string& op6, const std::string&) {
         fs::create_directory(op6);
         kor_test::write_file(op6 + "/x", "keep");
       },
       ": can't remove '%op6' (errno=21)"},
      {"temporary name taken by a directory",
       [](const std::string& op6, const std::string& tmp) {
         kor_test::write_file(op6, "old");
         fs::create_directory(tmp);
       },
       ": can't remove '%tmp' (errno=21)"},
  };
  for (const Case& c : cases) {
    // An earlier case may have left a read-only file or a filled directory under either name;
    // remove_all clears both kinds.
    fs::remove_all(dir.file("p.op6"));
    fs::remove_all(temp());
    c.prepare(dir.file("p.op6"), temp());
    std::string before = fs::is_regular_file(dir.file("p.op6")) ? read_file(dir.file("p.op6")) : "";
    compile("PROCEDURE main\n");
    // Drops what the compile said, so that the comparison sees the writer's message alone.
    messages.clear();
    EXPECT_FALSE(write()) << c.what;
    std::string expected = c.message;
    for (auto [mark, path] : {std::pair{"%op6", dir.file("p.op6")}, std::pair{"%tmp", temp()}})
      if (std::size_t at = expected.find(mark); at != std::string::npos)
        expected.replace(at, 4, path);
    EXPECT_EQ(messages, "\nkorcmp" + expected) << c.what;
    if (fs::is_regular_file(dir.file("p.op6"))) {
      EXPECT_EQ(read_file(dir.file("p.op6")), before) << c.what;
    }
    // In the %tmp case the directory at that name is the test's own and is expected to stay.
    if (c.message.find("%tmp") == std::string::npos) {
      EXPECT_FALSE(fs::exists(temp())) << c.what;
    }
    EXPECT_EQ(kor::diag.error_flag, -1) << c.what;
  }
}

TEST_F(Writer, ObjectsKeepOnlyTheFlagsTheRuntimeReads) {
  compile("PROCEDURE main\n");
  unsigned char *o = kor::op_alloc(L::object::size);
  L::put(o, L::object::flags, 0xFFFF);
  // Hooks the handmade object in as the header's first, which is how record_program_objects finds
  // it. Of the sixteen bits set, bits 0, 1, 4, 5 and 6 remain: 0x0073.
  L::put(kor::op_start(), H::first_object, kor::op_offset(o));
  kor::record_program_objects();
  EXPECT_EQ(L::get_raw(o, L::object::flags), 0x0073u);
}

TEST_F(Writer, ADirectoryThatDoesNotExist) {
  kor::driver.op6_path = dir.file("none/p.op6");
  compile("PROCEDURE main\n");
  messages.clear();
  EXPECT_FALSE(write());
  // The message names the temporary file, not the table: it is created first, in the table's
  // directory and with its stem.
  EXPECT_EQ(messages, "\nkorcmp: can't create '" + dir.file("none/p.tmp") + "' (errno=2)");
}

}  // namespace
