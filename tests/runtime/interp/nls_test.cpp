// The NLS file of a program: loaded when sound, refused with its message
// when its marks, stamp, count or offsets are wrong (the program still
// loads), and the offer to make it again with the language pass.
#include <sys/stat.h>

#include "loader_fixture.h"

namespace loader_test {

namespace {

// An NLS file for a table: its marks, stamp and item count, an offset
// table, and a translation of item 1.
std::string nls_file(uint32_t stamp, uint32_t count, unsigned char first = 0x87) {
  // The zero fill matters: an offset entry left at 0 stands for an item without a translation.
  std::string f(ot::nls::header_size + count * ot::nls::offset_size, '\0');
  auto *p = reinterpret_cast<unsigned char *>(f.data());
  // The first mark is a parameter so that a case can spoil it alone and leave the rest of the file
  // sound.
  p[0] = first;
  p[1] = '!';
  ot::put(p, ot::nls::stamp, stamp);
  ot::put(p, ot::nls::offsets, ot::nls::header_size);
  ot::put(p, ot::nls::item_count, count);
  // Entries count from 0, so item 1 has one only when count is at least 2. The offset is taken
  // before the text is appended and so names its first byte.
  if (count > 1) {
    uint32_t at = static_cast<uint32_t>(f.size());
    f += std::string("Bonjour") + '\0';
    // Item 1's entry lies 3 bytes into the offset table. The data pointer is fetched again because
    // the append may have moved the buffer, which would leave p dangling.
    ot::put(reinterpret_cast<unsigned char *>(f.data()) + ot::nls::header_size + 3, ot::Field{0, 3}, at);
  }
  return f;
}

class Nls : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The language makes up part of the file name: with fr, the file belonging to prog.op6 is
    // prog_fr.nls.
    kor::run_settings().language = "fr";
    put("prog.op6", sample_table().image());  // stamp 1700000000, 3 text-item entries
  }
};

TEST_F(Nls, SoundFileIsLoadedMappedOrRead) {
  std::string nls = nls_file(1700000000, 3);
  put("prog_fr.nls", nls);
  for (char letter : {'M', 'N'}) {
    kor::regional().table_sharing = letter;
    ASSERT_EQ(load("prog").result, 0);
    ASSERT_NE(frame.nls, nullptr) << letter;
    // Built from pointer and size, because the file contains NUL bytes and a plain C string would
    // stop at the first.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(frame.nls), frame.nls_size), nls);
    // With M the bytes must be those of a shared entry, with N they must not. The null test comes
    // first so that the entry is not followed when there is none.
    EXPECT_EQ(frame.nls_entry != nullptr && frame.nls == frame.nls_entry->address, letter == 'M');
    kor::free_program_tables(frame);
  }
  EXPECT_TRUE(shown().empty());
}

TEST_F(Nls, MissingFileGivesNoMessage) {
  ASSERT_EQ(load("prog").result, 0);
  EXPECT_EQ(frame.nls, nullptr);
  EXPECT_TRUE(shown().empty());
}

TEST_F(Nls, BadFilesAreRefusedAndTheProgramRunsWithoutThem) {
  std::string nls_path = dir.file("prog_fr.nls");
  std::string truncated_offsets = nls_file(1700000000, 3);
  // 0xFFFF is 65535, far past the end of a file this small, so the offset table itself lies
  // outside.
  ot::put(reinterpret_cast<unsigned char *>(truncated_offsets.data()), ot::nls::offsets, 0xFFFF);
  std::string text_outside = nls_file(1700000000, 3);
  // Six bytes in is the entry of item 2. Item 1 keeps its good offset, so the check must look
  // beyond the first translated text to find this one.
  ot::put(reinterpret_cast<unsigned char *>(text_outside.data()) + ot::nls::header_size + 6,
          ot::Field{0, 3}, 0x10000);
  struct Case {
    const char *what;
    std::string file;
    std::string message;
  } cases[] = {
      {"bad first mark", nls_file(1700000000, 3, 0x88), "Not the correct NLS file format - '" + nls_path + "'"},
      {"too short", std::string("\x87!", 2), "Not the correct NLS file format - '" + nls_path + "'"},
      {"other stamp", nls_file(1700000001, 3),
       "NLS file for program out of date with operations table - can't use!"},
      {"other count", nls_file(1700000000, 4),
       "NLS file for program inconsistent with operations table - can't use!"},
      {"offset table past the end", truncated_offsets,
       "NLS file for program inconsistent with operations table - can't use!"},
      {"text past the end", text_outside,
       "NLS file for program inconsistent with operations table - can't use!"},
  };
  for (char letter : {'M', 'N'}) {
    kor::regional().table_sharing = letter;
    for (const auto& c : cases) {
      // Clearing the calls lets each case expect exactly one message, its own.
      services.screen.calls.clear();
      put("prog_fr.nls", c.file);
      Outcome o = load("prog");
      EXPECT_FALSE(o.ended) << c.what;
      EXPECT_EQ(o.result, 0) << c.what;
      EXPECT_EQ(frame.nls, nullptr) << c.what;
      EXPECT_EQ(shown(), std::vector<std::string>{"display_message|" + c.message}) << c.what << letter;
      kor::free_program_tables(frame);
    }
  }
}

TEST_F(Nls, OfferRunsTheLanguagePassOnYes) {
  // The offer depends on a system name, which the plain sample leaves empty.
  kor_test::OptabBuilder b = sample_table();
  b.system_name("sales");
  put("prog.op6", b.image());
  setenv("KORLANGDIR", dir.path().c_str(), 1);
  std::string pass = root.file("bin/korcmpnls");
  // This file puts bin/ in place; symlink needs the directory to exist.
  kor_test::write_file(root.file("bin/.keep"), "");
  // The entry is made for whichever login runs the test, so it is not tied to one account.
  kor_test::write_file(root.file("lib/koruser"), kor::login_name() + ":9::Test User:::a:::\n");
  ASSERT_EQ(symlink((kor_test::build_bin() + "/korcmpnls").c_str(), pass.c_str()), 0);
  // SetUp set the language only inside this process. The pass is a separate program and can see it
  // only through the environment.
  setenv("KORLANGUAGE", "fr", 1);

  services.screen.confirms = {0};  // No: nothing is run
  ASSERT_EQ(load("prog").result, 0);
  EXPECT_EQ(services.screen.calls_of("confirm_box"),
            std::vector<std::string>{"confirm_box|NLS file missing/invalid|Generate National Language "
                                     "Support file for program?"});
  EXPECT_EQ(frame.nls, nullptr);
  kor::free_program_tables(frame);

  services.screen.confirms = {1};
  // After a Yes, the same load that asked must also pick up the new file; no second load is
  // needed.
  ASSERT_EQ(load("prog").result, 0);
  EXPECT_NE(frame.nls, nullptr);
  EXPECT_TRUE(kor_test::read_file(dir.file("prog_fr.nls")).size() > ot::nls::header_size);
  unsetenv("KORLANGUAGE");
}

TEST_F(Nls, NoOfferWithoutASystemNameOrLanguageDirectory) {
  // The directory is given here, so the empty system name alone has to hold back the question.
  setenv("KORLANGDIR", dir.path().c_str(), 1);
  ASSERT_EQ(load("prog").result, 0);  // the sample has an empty system name
  EXPECT_TRUE(services.screen.calls_of("confirm_box").empty());
}

}  // namespace

}  // namespace loader_test
