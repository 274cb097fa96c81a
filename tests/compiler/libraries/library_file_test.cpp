// Damaged library files: each fault gives its message with the library's
// name, the compile goes on, and the next source still compiles; a fuzz
// run flips and truncates bytes of a good library and compiles against
// it (run it under the sanitizer build).
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/compiler/libraries/library_fixture.h"

namespace {

namespace L = kor::optab;
namespace P = kor::optab::proc;
using kor_test::kLib1;
using kor_test::read_file;
using kor_test::write_file;

// x exists only in lib1, so a refused library shows up twice: in its own message and in the one
// about the undefined x.
const char *kCaller =
    "LINK \"lib1\"\n"
    "PROCEDURE main RETURNING n PIC 9(3)\n"
    "DO x PARAMETERS n RETURNING n\n"
    "END-PROCEDURE\n";

// Overwrites one field of the record that starts at byte off of the image; offset 0 is the header.
// There is no range check, so off must lie inside the image.
void put(std::string& b, L::Field f, std::uint32_t off, std::uint32_t v) {
  L::put(reinterpret_cast<unsigned char *>(b.data()) + off, f, v);
}
std::uint32_t get(const std::string& b, L::Field f, std::uint32_t off = 0) {
  return L::get_raw(reinterpret_cast<const unsigned char *>(b.data()) + off, f);
}
// The offset of x's proc_record in a library image.
std::uint32_t proc_x(const std::string& b) {
  // The walk trusts the header length and the list links, so the image must still be sound when
  // this is called.
  L::Table t(reinterpret_cast<const unsigned char *>(b.data()), get(b, L::header::ops_length), 0);
  std::uint32_t found = 0;
  t.walk(t.head(L::header::first_proc), P::size, P::next, [&](const L::Rec& p) {
    if (t.text(p.get(P::name)) == "x") found = p.offset();
  });
  // The result is 0 when there is no x, and a change made at that offset would hit the header
  // instead; the faults below rely on kLib1 exporting x.
  return found;
}

// The function edits the library image in place and may also shorten it. The message is given
// without severity and library name, which the test adds.
struct Damage {
  const char *what;
  std::function<void(std::string&)> apply;
  const char *message;
};

// Each fault spoils one thing in an otherwise good library. In the circular ones an entry's next
// is its own offset, so a walk that does not watch for loops would never end.
const std::vector<Damage> kDamages = {
    {"fifty_bytes", [](std::string& b) { b.resize(50); }, "Error reading component library header"},
    {"wrong_mark", [](std::string& b) { b[L::header::mark_at + 2] = 0; }, "Invalid component library"},
    {"length_95", [](std::string& b) { put(b, L::header::ops_length, 0, 95); }, "Invalid component library"},
    {"length_past_the_end",
     [](std::string& b) { put(b, L::header::ops_length, 0, static_cast<std::uint32_t>(b.size()) + 8); },
     "Error reading component library"},
    {"proc_list_outside_block1",
     [](std::string& b) { put(b, L::header::first_proc, 0, get(b, L::header::ops_length) + 16); },
     "Invalid component library"},
    {"name_not_ended",
     [](std::string& b) {
       // Fills the last 8 bytes of the block with letters and points the name of x at them, so no
       // zero byte ends it. With a length of 400 the name starts at 392 and runs to the block's
       // end.
       std::uint32_t len = get(b, L::header::ops_length);
       for (std::uint32_t i = len - 8; i < len; ++i) b[i] = 'q';
       put(b, P::name, proc_x(b), len - 8);
     },
     "Invalid component library"},
    {"circular_proc_list",
     [](std::string& b) {
       std::uint32_t x = proc_x(b);
       put(b, P::next, x, x);
     },
     "Invalid component library"},
    {"circular_param_list",
     [](std::string& b) {
       std::uint32_t e = get(b, P::params, proc_x(b));
       put(b, L::param_entry::next, e, e);
     },
     "Invalid component library"},
    {"param_field_outside_block1",
     [](std::string& b) {
       std::uint32_t e = get(b, P::params, proc_x(b));
       put(b, L::param_entry::field, e, 0xFFFFF0);
     },
     "Invalid component library"},
};

class DamagedLibrary : public kor_test::LibraryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedLibrary, GivesItsMessageAndTheNextSourceCompiles) {
  library("lib1", kLib1);
  std::string path = hvt() + "/lib1.op6";
  std::string bytes = read_file(path);
  // The faults write straight into header fields, so the image must be longer than the header.
  ASSERT_GT(bytes.size(), L::header::size);
  GetParam().apply(bytes);
  write_file(path, bytes);
  std::string m = program(kCaller);
  EXPECT_NE(m.find(std::string("ERROR  ") + GetParam().message + " - 'lib1'"), std::string::npos) << m;
  // A fault found by a content check must not be reported as a reading error as well. The dash in
  // the search keeps the longer "library header" message from matching.
  if (std::string(GetParam().message) != "Error reading component library") {
    EXPECT_EQ(m.find("ERROR  Error reading component library - "), std::string::npos) << m;
  }
  EXPECT_NE(m.find("ERROR  Screen/Procedure not defined - 'x'"), std::string::npos) << m;
  // A source without LINK must then compile without errors, showing that the refused library left
  // nothing behind in the process.
  m = program("PROCEDURE main\nEND-PROCEDURE\n");
  EXPECT_EQ(kor::diag.error_count, 0) << m;
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedLibrary, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.what); });

// A good library compiles against; its flipped and truncated copies never
// crash the compile, and each ends with x bound or a library message.
class LibraryFuzz : public kor_test::LibraryTest {};

TEST_F(LibraryFuzz, FlippedAndTruncatedLibrariesNeverCrash) {
  library("lib1", kLib1);
  std::string path = hvt() + "/lib1.op6";
  // Every round starts from this copy, so damage does not add up over the rounds.
  const std::string good = read_file(path);
  std::mt19937 rng(kor_test::fuzz_seed(53));
  for (int round = 0; round < 300; ++round) {
    std::string b = good;
    int flips = 1 + static_cast<int>(rng() % 8);
    // Flips one bit of one byte. The same bit may be picked twice and return to its old value, so
    // a round can end up with an undamaged library.
    for (int i = 0; i < flips; ++i) b[rng() % b.size()] ^= static_cast<char>(1u << (rng() % 8));
    // About one round in four is also cut, to anything from 0 bytes to one less than the full
    // size.
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    write_file(path, b);
    std::string m = program(kCaller);
    // A flip may hit a byte that no check looks at, so a compile without a library message is
    // accepted. When there is one, it must be one of the two below; a "Can't find" message would
    // fail the round.
    bool bound = m.find("component library") == std::string::npos;
    if (!bound) {
      EXPECT_TRUE(m.find("Invalid component library") != std::string::npos ||
                  m.find("Error reading component library") != std::string::npos)
          << m;
    }
  }
  // With the good file back, the compile must succeed, so 300 damaged libraries have not spoiled
  // the state of the process.
  write_file(path, good);
  std::string m = program(kCaller);
  EXPECT_EQ(kor::diag.error_count, 0) << m;
}

}  // namespace
