// The customisation-file cipher and vmtcrypt: texts come back as they
// were, line structure survives, the name is part of the key, and bytes
// the cipher cannot carry are refused with their place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/screen/custom/cipher.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor::cipher_state;

// Deciphers a whole text into a string, the inverse against which the tests below check
// encipher_text and the vmtcrypt tool. Both directions derive a count from 0 to 25 for each byte
// position from the key, and the key comes from the file's name. The library tests go from single
// bytes to whole texts, while the Tool tests run the program and read its files back through this
// helper. The buffer has one byte more than the input for the closing null, and the result ends at
// the first null.
std::string decipher(const std::string& key, const std::string& in) {
  std::vector<char> out(in.size() + 1);
  kor::decipher_text(key.c_str(), in.c_str(), out.data());
  return out.data();
}

// Tab, carriage return and the visible ASCII characters. Blank and newline are left out, and
// callers add them where they want them.
std::string carried_bytes() {
  std::string s = "\r\t";
  for (int c = 33; c < 127; ++c) s += static_cast<char>(c);
  return s;
}

// The wheel counts a key gives for its first n characters.
std::vector<int> counts_of(const std::string& key, size_t n) {
  cipher_state s;
  EXPECT_TRUE(kor::cipher_start(s, key.data(), key.size()));
  std::vector<int> v;
  // One step is taken for each character, blanks and line ends included, so entry i is the count
  // that applies to byte i of a text. The refusal test below relies on this to place its bytes.
  for (size_t i = 0; i < n; ++i) v.push_back(kor::cipher_step(s));
  return v;
}

TEST(Cipher, EveryTextByteIsCarriedAtEveryWheelCount) {
  for (int k = 0; k < 26; ++k)
    for (char p : carried_bytes() + " \n") {
      int c = kor::encipher_byte(static_cast<unsigned char>(p), k);
      // Negative means refused, and a zero would end the enciphered text early, so only values
      // above zero will do.
      ASSERT_GT(c, 0) << "byte " << int(p) << " count " << k;
      EXPECT_EQ(kor::decipher_byte(static_cast<unsigned char>(c), k), static_cast<unsigned char>(p))
          << "byte " << int(p) << " count " << k;
    }
}

TEST(Cipher, OnlyDelAndTheByteRunAfterItFailAndEachAtOneCount) {
  for (int p = 1; p < 256; ++p) {
    int failing = 0, at = -1;
    // at keeps the last count that failed, which is the only one when failing is 1.
    for (int k = 0; k < 26; ++k)
      if (kor::encipher_byte(static_cast<unsigned char>(p), k) < 0) ++failing, at = k;
    if (p >= 0x7F && p <= 0x98) {
      EXPECT_EQ(failing, 1) << p;
      // Each of these 26 bytes fails at its distance from 0x7F: DEL at count 0, 0x85 at count 6,
      // 0x98 at count 25.
      EXPECT_EQ(at, p - 0x7F) << p;
    } else {
      EXPECT_EQ(failing, 0) << p;
    }
  }
  EXPECT_EQ(kor::encipher_byte(0, 3), -1);
}

TEST(Cipher, WholeTextsComeBackAndKeepTheirLineStructure) {
  std::string key = kor::custom_file_key("/sites/a/custprog.vmt");
  std::string text;
  // The text is repeated to make it long enough for the wheels to show all 26 counts. The check on
  // seen proves that, since otherwise the round trip could miss a count.
  for (int i = 0; i < 40; ++i) text += carried_bytes() + " \n\t x y\n";
  std::vector<int> counts = counts_of(key, text.size());
  std::vector<bool> seen(26);
  for (int k : counts) seen[k] = true;
  for (int k = 0; k < 26; ++k) EXPECT_TRUE(seen[k]) << "wheel count " << k << " never met";

  std::string enc;
  ASSERT_EQ(kor::encipher_text(key, text.data(), text.size(), enc, nullptr), 0);
  ASSERT_EQ(enc.size(), text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // These three bytes stay as they are. Other bytes may change, but never into a newline, so the
    // enciphered text has the same lines as the plain one.
    bool passes = text[i] == '\n' || text[i] == ' ' || text[i] == '\t';
    EXPECT_EQ(enc[i] == text[i], passes || enc[i] == text[i]) << i;
    if (passes) EXPECT_EQ(enc[i], text[i]) << i;
    else EXPECT_NE(enc[i], '\n') << i;
  }
  EXPECT_EQ(decipher(key, enc), text);
}

TEST(Cipher, OutputStopsAtNul) {
  std::string key = kor::custom_file_key("x.vmt");
  std::string enc;
  ASSERT_EQ(kor::encipher_text(key, "abc def", 7, enc, nullptr), 0);
  // Puts a null where the blank stood, at index 3, so only the three bytes before it may come out.
  // The 'Z' filling would show a missing closing null.
  std::string with_nul = enc.substr(0, 3) + std::string(1, '\0') + enc.substr(4);
  std::vector<char> out(with_nul.size() + 1, 'Z');
  kor::decipher_text(key.c_str(), with_nul.c_str(), out.data());
  EXPECT_STREQ(out.data(), "abc");
}

TEST(Cipher, NameIsPartOfTheKey) {
  std::string text = "screen main\n{\n  display\n  {\n    tag = 3\n  }\n}\n";
  std::string a, b;
  ASSERT_EQ(kor::encipher_text(kor::custom_file_key("one.vmt"), text.data(), text.size(), a, nullptr), 0);
  ASSERT_EQ(kor::encipher_text(kor::custom_file_key("two.vmt"), text.data(), text.size(), b, nullptr), 0);
  EXPECT_NE(a, b);
  // Deciphering with the wrong name gives no error here, just a different text.
  EXPECT_NE(decipher(kor::custom_file_key("two.vmt"), a), text);
  // Only the last component counts.
  EXPECT_EQ(kor::custom_file_key("/p/q/one.vmt"), kor::custom_file_key("C:\\q\\one.vmt"));
}

TEST(Cipher, KeyLongerThanTheStateIsRefused) {
  std::string key(kor::kCipherMaxKey + 1, 'k');
  std::vector<char> out(8, 'Z');
  EXPECT_EQ(kor::decipher_text(key.c_str(), "abc", out.data()), nullptr);
  // The output is made an empty string even on refusal, so a caller that reads it does not find
  // the old 'Z' bytes.
  EXPECT_EQ(out[0], 0);
  std::string enc;
  // Starts at 99 so that the 0 expected below must have been written by the call.
  size_t at = 99;
  EXPECT_EQ(kor::encipher_text(key, "abc", 3, enc, &at), -1);
  EXPECT_EQ(at, 0u);
  // A key of exactly kCipherMaxKey characters is still accepted, which fixes the limit from both
  // sides.
  EXPECT_NE(kor::decipher_text(std::string(kor::kCipherMaxKey, 'k').c_str(), "abc", out.data()),
            nullptr);
}

// --- vmtcrypt --------------------------------------------------------------

struct Tool : ::testing::Test {
  kor_test::TempDir dir;
  // Puts the program's name in front, so tests pass only the subcommand and its operands.
  kor_test::RunResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"vmtcrypt"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kor_test::run(argv);
  }
  bool exists(const std::string& name) {
    return ::access(dir.file(name).c_str(), F_OK) == 0;
  }
};

TEST_F(Tool, EnciphersWithTrailerAndDeciphersBack) {
  dir.write("plain.txt", "screen main\n{\n}\n");
  kor_test::RunResult r = run({"encipher", dir.file("plain.txt"), dir.file("prog.vmt"), "7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string bytes = kor_test::read_file(dir.file("prog.vmt"));
  // The tool adds a last line with the output file's name and the number given. Without a number,
  // as for other.vmt below, the comma is left out too.
  EXPECT_EQ(decipher(kor::custom_file_key("prog.vmt"), bytes), "screen main\n{\n}\n# prog.vmt,7\n");
  kor_test::RunResult d = run({"decipher", dir.file("prog.vmt")});
  EXPECT_EQ(d.exit_code, 0);
  EXPECT_EQ(d.out, "screen main\n{\n}\n# prog.vmt,7\n");

  ASSERT_EQ(run({"encipher", dir.file("plain.txt"), dir.file("other.vmt")}).exit_code, 0);
  EXPECT_EQ(run({"decipher", dir.file("other.vmt")}).out, "screen main\n{\n}\n# other.vmt\n");
}

TEST_F(Tool, WritesTheIndex) {
  kor_test::RunResult r = run({"index", dir.path(), "prog.vmt,7", "other.vmt,x"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The index is itself an enciphered file, with one entry a line and a trailer of its own that
  // ends in ",0".
  EXPECT_EQ(run({"decipher", dir.file("vmt.index")}).out,
            "prog.vmt,7\nother.vmt,x\n# vmt.index,0\n");
}

TEST_F(Tool, RefusesWhatTheCipherCannotCarryAndWritesNothing) {
  std::string out = dir.file("refused.vmt");
  std::string key = kor::custom_file_key(out);
  // Put DEL on line 2 where the wheels give count 0, 0x85 where they give 6.
  std::vector<int> counts = counts_of(key, 400);
  std::string head = "screen s\n";
  size_t del_at = 0, high_at = 0;
  for (size_t i = head.size() + 1; i < counts.size() && !del_at; ++i)
    if (counts[i] == 0) del_at = i;
  for (size_t i = head.size() + 1; i < counts.size() && !high_at; ++i)
    if (counts[i] == 6) high_at = i;
  ASSERT_TRUE(del_at && high_at);
  struct Case {
    size_t at;
    char byte;
  } cases[] = {{del_at, '\x7f'}, {high_at, '\x85'}, {head.size() + 2, '\0'}};
  for (const Case& c : cases) {
    // Makes the text end exactly at index c.at, whose filler 'a' the next line replaces by the
    // refused byte.
    std::string text = head + std::string(c.at - head.size() + 1, 'a');
    text[c.at] = c.byte;
    text += "\n}\n";
    dir.write("bad.txt", text);
    kor_test::RunResult r = run({"encipher", dir.file("bad.txt"), out});
    EXPECT_EQ(r.exit_code, 1);
    std::string where = "line 2 column " + std::to_string(c.at - head.size() + 1) + ":";
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err << " want " << where;
    EXPECT_FALSE(exists("refused.vmt"));
  }
  // The same byte one place on is carried.
  std::string text = head + std::string(del_at - head.size() + 2, 'a');
  text[del_at + 1] = '\x7f';
  // If the next count is 0 as well, DEL is refused there too, so the check is made only when the
  // count differs.
  if (counts[del_at + 1] != 0) {
    dir.write("good.txt", text);
    EXPECT_EQ(run({"encipher", dir.file("good.txt"), out}).exit_code, 0);
  }
}

TEST_F(Tool, RefusesANameTooLongForTheKey) {
  dir.write("plain.txt", "menu\n{\n}\n");
  // With ".vmt" added the name is exactly kCustomMaxName long; one more 'n' takes it over the
  // limit and no file may appear.
  std::string longest(kor::kCustomMaxName - 4, 'n');
  EXPECT_EQ(run({"encipher", dir.file("plain.txt"), dir.file(longest + ".vmt")}).exit_code, 0);
  std::string over = longest + "n.vmt";
  kor_test::RunResult r = run({"encipher", dir.file("plain.txt"), dir.file(over)});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("longer than 84"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(over));
}

}  // namespace
