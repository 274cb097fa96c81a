// The message catalogue: defaults, translation files and unknown numbers.
#include "runtime/base/messages/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

// Each test starts with a fresh catalogue over its own installation.
class Messages : public testing::Test {
 protected:
  // The variables are set before the resets, so that directories and messages are worked out anew
  // from this installation. NETKORVEL and KORLANGUAGE are removed because values from the shell
  // would change the texts.
  void SetUp() override {
    setenv("KORVEL", inst.root().c_str(), 1);
    unsetenv("NETKORVEL");
    unsetenv("KORLANGUAGE");
    kor::reset_install_dirs();
    kor::reset_messages();
  }
  // Runs before inst is destroyed, so no later test sees directories or texts kept from this
  // installation.
  void TearDown() override {
    unsetenv("KORLANGUAGE");
    kor::reset_install_dirs();
    kor::reset_messages();
  }
  // Call it before the first get_msg of a test; the language is fixed from then on.
  void language(const char *lang) { setenv("KORLANGUAGE", lang, 1); }
  kor_test::TestInstall inst;
};

TEST_F(Messages, Defaults) {
  EXPECT_STREQ(kor::get_msg(3), "OK");
  EXPECT_STREQ(kor::get_msg(1), "At start");
  // The trailing blanks belong to the text.
  EXPECT_STREQ(kor::get_msg(5003), "Date/Time   ");
  EXPECT_STREQ(kor::get_msg(5022), "Sorry, user is not registered in the system");
  EXPECT_STREQ(kor::get_msg(6021), "Can't create");
  EXPECT_STREQ(kor::get_msg(10011), "*** YOU HAVE MAIL ***");
  EXPECT_STREQ(kor::get_msg(10103), "(Customised & Filtered Screen!)");
  // Zero and negative numbers give an empty text, not the "No Text!" line that unknown positive
  // numbers get.
  EXPECT_STREQ(kor::get_msg(0), "");
  EXPECT_STREQ(kor::get_msg(-5), "");
}

TEST_F(Messages, UnknownNumbers) {
  EXPECT_STREQ(kor::get_msg(99999), "99999: No Text!");
  EXPECT_STREQ(kor::get_msg(123), "123: No Text!");
  EXPECT_STREQ(kor::get_msg(10010), "10010: No Text!");
  const char *first = kor::get_msg(4242);
  // Compares pointers, not characters: the second call must return the very same text.
  EXPECT_EQ(kor::get_msg(4242), first);  // made once, not per call
  EXPECT_STREQ(kor::get_msg(123), "123: No Text!");
}

TEST_F(Messages, NumbersOfTheTables) {
  // Every default is found under its own number, and numbers are unique.
  for (std::size_t i = 0; i < kor::common_message_count; ++i) {
    // 9999 divides the tables: common messages lie at or below it, runtime messages above. Should
    // two rows share a number but not a text, the lookup of one of them would fail.
    EXPECT_LE(kor::common_messages[i].number, 9999);
    EXPECT_STREQ(kor::get_msg(kor::common_messages[i].number), kor::common_messages[i].text);
  }
  for (std::size_t i = 0; i < kor::runtime_message_count; ++i) {
    EXPECT_GT(kor::runtime_messages[i].number, 9999);
    EXPECT_STREQ(kor::get_msg(kor::runtime_messages[i].number), kor::runtime_messages[i].text);
  }
}

TEST_F(Messages, TranslationOverrides) {
  // A line counts when it starts with a number, after optional blanks, and has a closed quoted
  // text. What stands between the number and the opening quote, or after the closing one, is
  // skipped.
  inst.write("nls/xx/0999.txt",
             "3 \"Okay\"\n"
             "4 \"\"\n"
             "\t 5  text before \"N\\\"o\\\\pe\\x\" after\r\n"
             "x6 \"skipped\"\n"
             "7 no quotes\n"
             "8 \"unclosed\n");
  language("xx");
  EXPECT_STREQ(kor::get_msg(3), "Okay");
  EXPECT_STREQ(kor::get_msg(4), "Yes");          // an empty text keeps the default
  EXPECT_STREQ(kor::get_msg(5), "N\"o\\pe\\x");  // \" and \\ only
  EXPECT_STREQ(kor::get_msg(6), "Retry");
  EXPECT_STREQ(kor::get_msg(7), "Cancel");
  EXPECT_STREQ(kor::get_msg(8), "Entry");
  EXPECT_STREQ(kor::get_msg(1009), "Correct the current values");  // no file 1999.txt
}

TEST_F(Messages, EarlierLinesAreReadOnDemand) {
  // The numbers are out of order on purpose: 7 stands before 3 and 12 after it, so asking for 3
  // first passes over 7.
  inst.write("nls/xx/0999.txt", "7 \"Abbrechen\"\n3 \"Gut\"\n12 \"Weiter\"\n");
  language("xx");
  EXPECT_STREQ(kor::get_msg(3), "Gut");
  // With the file gone, 12 can only come from what was already loaded.
  std::remove(inst.path("nls/xx/0999.txt").c_str());
  EXPECT_STREQ(kor::get_msg(12), "Weiter");  // loaded with 3: the file is not read again
  inst.write("nls/xx/0999.txt", "7 \"Abbrechen\"\n");
  EXPECT_STREQ(kor::get_msg(7), "Abbrechen");  // before 3: read again from the top
}

TEST_F(Messages, ProgramTableFile) {
  // Numbers from 10000 on have files of their own. Only two are translated here, so 10000 keeps
  // its default.
  inst.write("nls/xx/10999.txt", "10011 \"*** POST ***\"\n10012 \"<Bitte warten>\"\n");
  inst.write("nls/xx/5999.txt", "5022 \"Unbekannter Benutzer\"\n");
  language("xx");
  EXPECT_STREQ(kor::get_msg(10011), "*** POST ***");
  EXPECT_STREQ(kor::get_msg(10012), "<Bitte warten>");
  EXPECT_STREQ(kor::get_msg(5022), "Unbekannter Benutzer");
  EXPECT_STREQ(kor::get_msg(10000), "Do not reposition");
}

TEST_F(Messages, LongNumbersAndLines) {
  // The second line also has number 3, but its text is too long to be used.
  inst.write("nls/xx/0999.txt", "00000000033 \"eleven digits\"\n3 \"" + std::string(600, 'a') + "\"\n");
  language("xx");
  // 0000000003 is read as 3 (the eleventh digit ends the number)...
  EXPECT_STREQ(kor::get_msg(3), "eleven digits");
}

TEST_F(Messages, LongLinesAreCut) {
  // The default, not a shortened run of letters, must come back.
  inst.write("nls/xx/0999.txt", "3 \"" + std::string(600, 'a') + "\"\n");
  language("xx");
  EXPECT_STREQ(kor::get_msg(3), "OK");  // the closing quote is past the cut: no text
}

TEST_F(Messages, LanguageMustBeOneDirectory) {
  inst.write("nls/xx/0999.txt", "3 \"Okay\"\n");
  inst.write("secret/0999.txt", "3 \"leaked\"\n");
  // Joined to the nls directory, this would lead to secret/0999.txt, which exists. The name must
  // be refused, leaving the default text.
  language("../secret");
  EXPECT_STREQ(kor::get_msg(3), "OK");
}

TEST_F(Messages, LanguageIsFixedAtTheFirstCall) {
  inst.write("nls/xx/0999.txt", "3 \"Okay\"\n");
  // This call settles that no language is in use; the change after it has no effect without
  // reset_messages().
  EXPECT_STREQ(kor::get_msg(1), "At start");
  language("xx");
  EXPECT_STREQ(kor::get_msg(3), "OK");
}

TEST_F(Messages, FileNames) {
  // A file covers a thousand numbers and is named after the last of them, padded to four digits: 3
  // gives 0999, 5000 gives 5999 and 10103 gives 10999.
  EXPECT_EQ(kor::message_file("/k/nls/xx/", 3), "/k/nls/xx/0999.txt");
  EXPECT_EQ(kor::message_file("/k/nls/xx/", 5000), "/k/nls/xx/5999.txt");
  EXPECT_EQ(kor::message_file("/k/nls/xx/", 10103), "/k/nls/xx/10999.txt");
}

TEST_F(Messages, NetworkInstallationHoldsTheTexts) {
  kor_test::TempDir net;
  net.write("nls/xx/0999.txt", "3 \"Network\"\n");
  inst.write("nls/xx/0999.txt", "3 \"Local\"\n");
  // Set before the first get_msg, so that the directories are worked out with the network one.
  setenv("NETKORVEL", net.path().c_str(), 1);
  language("xx");
  EXPECT_STREQ(kor::get_msg(3), "Network");
  // TearDown does not remove this variable, and the directory it names goes away with net.
  unsetenv("NETKORVEL");
}

TEST_F(Messages, Probe) {
  inst.write("nls/xx/0999.txt", "3 \"Okay\"\n");
  kor_test::RunOptions o;
  // KORLANGUAGE is empty, so the first run shows the default; in the second the extra argument xx
  // picks the language.
  o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""}, {"KORLANGUAGE", ""}};
  EXPECT_EQ(kor_test::run({"korprobe", "msg", "3"}, o).out, "OK\n");
  EXPECT_EQ(kor_test::run({"korprobe", "msg", "3", "xx"}, o).out, "Okay\n");
  EXPECT_EQ(kor_test::run({"korprobe", "msg", "99999"}, o).out, "99999: No Text!\n");
}

}  // namespace
