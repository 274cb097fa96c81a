// Bad input never crashes the customisation loader: random and mangled
// texts through the parser and the decipherer, and broken ".vmt" files
// through read_custom_file, which ends the run with its message.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/screen/custom/cipher.h"
#include "runtime/screen/custom/custom_parse.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

namespace {

// Carries the loader's last message out of a run that would otherwise end the process. The fixture
// installs throw_fatal as the handler, read_custom_file calls it on a bad file, and fatal_of
// catches the exception and returns its text. The parser and decipherer tests mostly assert little
// or nothing: there, getting through all rounds is the result.
struct Fatal {
  std::string text;
};

[[noreturn]] void throw_fatal(const char *text) { throw Fatal{text}; }

const char *const kSample =
    "screen main\n{\naccept\n{\nname = \"qty\"\ndefault = today\nallowed = 1,2\n"
    "colour = red/16711680\nattr = bold,italic\nscale = 120\n}\n"
    "trigger\n{\ntrigger_point = before_accept\ntype = korvel\nname = qty\nrun = p 'a b'\n}\n"
    "display\n{\nadd = true\ncoordinate = 3,4\n}\n"
    "trigger\n{\ntrigger_point = display\ntype = korvel\norig_coordinate = 3,4\nrun = q\n}\n}\n"
    "menu\n{\nwindow\n{\nwindow_size = 10,20\n}\n}\n";

struct Fuzz : ::testing::Test {
  kor_test::RecordingServices services;
  // The initialiser installs the throwing handler and keeps the one it replaces, which the
  // destructor puts back so that later tests do not inherit it.
  kor::custom_fatal_fn old = kor::set_custom_fatal(throw_fatal);
  ~Fuzz() override { kor::set_custom_fatal(old); }

  // Each text gets a fresh list and path and is freed at once, so no round depends on the one
  // before and the freeing of half-parsed input is exercised too.
  void parse(const std::string& text) {
    kor::custom_list *lists = nullptr;
    std::string path;
    kor::parse_custom_text({lists, path}, "/f/x.qvd", text.c_str());
    kor::free_screen_custom({lists, path});
  }
  // Returns an empty string when the file loads without a fatal message.
  std::string fatal_of(const std::string& path, const std::string& entry) {
    try {
      kor::read_custom_file(path, entry, true);
    } catch (const Fatal& f) {
      return f.text;
    }
    return "";
  }
};

TEST_F(Fuzz, MangledTextsParse) {
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 rng(42);
  const std::string sample = kSample;
  const char specials[] = "\"'={}\n\t ,/#[]";
  for (int round = 0; round < 3000; ++round) {
    std::string t = sample;
    int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) {
      // The place may be one past the last character. That is valid for inserting, and the other
      // two edits check for it.
      size_t at = rng() % (t.size() + 1);
      switch (rng() % 4) {
        case 0: t.insert(at, 1, specials[rng() % (sizeof specials - 1)]); break;
        case 1: if (at < t.size()) t.erase(at, 1 + rng() % 8); break;
        case 2: t.insert(at, std::string(rng() % 700, 'z')); break;
        // Values run from 1 to 255. A null would cut the text short at c_str() and hide the rest
        // from the parser.
        default: if (at < t.size()) t[at] = static_cast<char>(1 + rng() % 255); break;
      }
    }
    parse(t);
  }
  // Texts that stop inside a quote, a block or a pair of numbers, or hold a number too big for 32
  // bits.
  for (const char *odd : {"", "\n\n\n", "screen", "screen s\n{\naccept\n{\nname = \"unterminated",
                          "menu\n{\nbox\n{\ncolour\n", "procedure p\n{\nx\n{\ntag = 99999999999\n",
                          "screen s\n{\nwindow\n{\nwindow_size = ,\ncoordinate = -40000,\n"})
    parse(odd);
}

TEST_F(Fuzz, RandomBytesDecipher) {
  std::mt19937 rng(7);
  std::string key = kor::custom_file_key("x.vmt");
  for (int round = 0; round < 500; ++round) {
    std::string in(rng() % 2000, '\0');
    // Nulls are allowed here, so the input often ends well before its full length; the output may
    // be shorter but not longer.
    for (char& c : in) c = static_cast<char>(rng() % 256);
    std::vector<char> out(in.size() + 1);
    kor::decipher_text(key.c_str(), in.c_str(), out.data());
    EXPECT_LE(std::strlen(out.data()), in.size());
    parse(out.data());
  }
}

TEST_F(Fuzz, BrokenVmtFilesEndTheRunWithTheirMessage) {
  kor_test::TempDir dir;
  std::string good;
  std::string text = std::string(kSample) + "# x.vmt,3\n";
  ASSERT_EQ(kor::encipher_text(kor::custom_file_key("x.vmt"), text.data(), text.size(), good, nullptr), 0);
  dir.write("x.vmt", good);
  EXPECT_EQ(fatal_of(dir.file("x.vmt"), "3"), "");
  // The trailer holds 3, so asking for entry 4 makes an otherwise good file invalid.
  EXPECT_EQ(fatal_of(dir.file("x.vmt"), "4"), "VMT: invalid VMT file (" + dir.file("x.vmt") + ") - aborting");

  // Cutting the file in half loses the trailer at its end.
  dir.write("x.vmt", good.substr(0, good.size() / 2));
  EXPECT_EQ(fatal_of(dir.file("x.vmt"), "3"), "VMT: invalid VMT file (" + dir.file("x.vmt") + ") - aborting");
  dir.write("x.vmt", "");
  EXPECT_EQ(fatal_of(dir.file("x.vmt"), "3"), "VMT: invalid VMT file (" + dir.file("x.vmt") + ") - aborting");
  EXPECT_EQ(fatal_of(dir.file("x.vmt"), ""), "VMT: invalid VMT file (" + dir.file("x.vmt") + ") - aborting");

  // 81 letters and ".vmt" make 85 characters, one more than a name may have.
  std::string name85 = std::string(81, 'n') + ".vmt";
  dir.write(name85, good);
  EXPECT_EQ(fatal_of(dir.file(name85), "3"), "VMT: invalid VMT file (" + dir.file(name85) + ") - aborting");
  // Searching only at position 0 tests for a beginning, so whatever follows the errno is left
  // open.
  EXPECT_EQ(fatal_of(dir.file("absent.vmt"), "3").rfind("VMT: can't open " + dir.file("absent.vmt") + " (errno=2)", 0), 0u);
}

}  // namespace
