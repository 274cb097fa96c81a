// The user profile: koruser lines, applying an entry, and the program's
// start with a registered, an unregistered and a missing user.
#include "runtime/base/install/user.h"

#include <gtest/gtest.h>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

// Tests how a user's line in koruser becomes a profile, and how a program starts with it. The
// early tests work in the process itself: a line is split into eleven fields at the colons, and
// applied() runs such a line through split_user_line and apply_user_profile into a fresh profile.
// The UserStart tests write a koruser file into a test installation and run korprobe as a separate
// process, checking its exit code and output. They register the account that runs the tests, since
// that is the login the program looks up.
kor::UserProfile applied(const std::string& line, bool batch = false) {
  kor::UserProfile p;
  kor::apply_user_profile(kor::split_user_line(line), p, batch);
  return p;
}

TEST(User, SplitsElevenFields) {
  kor::user_entry e = kor::split_user_line("fred:9:E:Fred Smith:MAINMENU::a:::");
  EXPECT_EQ(e.fields[0], "fred");
  EXPECT_EQ(e.fields[1], "9");
  EXPECT_EQ(e.fields[3], "Fred Smith");
  EXPECT_EQ(e.fields[4], "MAINMENU");
  EXPECT_EQ(e.fields[6], "a");
  // Empty fields keep their place, so the fields after them do not move up.
  for (int i : {5, 7, 8, 9, 10}) EXPECT_EQ(e.fields[i], "") << i;
  e = kor::split_user_line("a:1:2:3:4:5:6:7:8:9:10:11:12");
  EXPECT_EQ(e.fields[10], "10");  // fields past the eleventh are ignored
  e = kor::split_user_line("only");
  EXPECT_EQ(e.fields[0], "only");
  EXPECT_EQ(e.fields[1], "");
}

TEST(User, AppliesAnEntry) {
  kor::UserProfile p = applied("fred:9:E:Fred Smith:MAINMENU::a:::");
  EXPECT_EQ(p.security_level, 9);
  EXPECT_TRUE(p.entry_mode);
  EXPECT_FALSE(p.second_mode);
  EXPECT_EQ(p.full_name, "Fred Smith");
  EXPECT_EQ(p.start_program, "MAINMENU");
  EXPECT_EQ(p.user_letter, 'A');
  // The line gives no rights, so they follow from the level: 9 gives 7.
  EXPECT_EQ(p.rights, 7u);
  EXPECT_FALSE(applied("fred:9:E", true).entry_mode);  // not in batch mode
  EXPECT_TRUE(applied("fred:1:T").second_mode);
}

// A level that is not a single digit counts as 0. Without a rights field, level 8 gives 3 and
// level 7 gives 0; a rights field replaces that default, as 4 does at level 9. Bit 8 limits the
// rest: rights 14 are 8 + 4 + 2 and become 10, and a level above 6 drops to 6 while 5 stays. The
// user letter must be a letter and is stored as a capital.
TEST(User, LevelsAndRights) {
  struct Case {
    const char *line;
    int level;
    unsigned rights;
    char letter;
  } cases[] = {
      {"fred:12", 0, 0, ' '},     {"fred:-1", 0, 0, ' '},      {"fred:abc", 0, 0, ' '},
      {"fred:", 0, 0, ' '},       {"fred:8", 8, 3, ' '},       {"fred:7", 7, 0, ' '},
      {"fred:8::::::::9", 6, 8, ' '},  // bit 8: level down to 6, only bits 2 and 8 kept
      {"fred:5::::::::14", 5, 10, ' '}, {"fred:9::::::::4", 9, 4, ' '},
      {"fred:3:::::z", 3, 0, 'Z'},  {"fred:3:::::1", 3, 0, ' '},
      {"fred:3::::::::99999999999", 3, 0, ' '},  // too big: no rights
  };
  for (const auto& c : cases) {
    kor::UserProfile p = applied(c.line);
    EXPECT_EQ(p.security_level, c.level) << c.line;
    EXPECT_EQ(p.rights, c.rights) << c.line;
    EXPECT_EQ(p.user_letter, c.letter) << c.line;
  }
  // The full name is cut after 40 characters.
  EXPECT_EQ(applied("fred:1::" + std::string(60, 'x')).full_name, std::string(40, 'x'));
}

TEST(User, FindsTheLoginInTheFile) {
  kor_test::TempDir t;
  t.write("koruser", "mary:5::Mary\r\nfred:9:E:Fred Smith:MAINMENU::a:::\r\nfredx:1\n");
  kor::user_entry e;
  ASSERT_EQ(kor::find_user_entry(t.file("koruser"), "fred", e), 0);
  EXPECT_EQ(e.fields[3], "Fred Smith");
  EXPECT_EQ(e.fields[10], "");  // the CR is not part of the last field
  // The login must match the whole first field; the beginning of a registered name is not enough.
  EXPECT_EQ(kor::find_user_entry(t.file("koruser"), "fre", e), -1);
  EXPECT_EQ(kor::find_user_entry(t.file("koruser"), "nobody", e), -1);
  // A missing file gives the same -1 as an unknown user, and only the message on stderr tells them
  // apart.
  testing::internal::CaptureStderr();
  EXPECT_EQ(kor::find_user_entry(t.file("missing"), "fred", e), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't access user registration file: " + t.file("missing") + "\n");
}

TEST(User, LoginNameIsTheAccounts) {
  std::string login = kor::login_name();
  EXPECT_FALSE(login.empty());
  EXPECT_LE(login.size(), 63u);
  for (char c : login) EXPECT_FALSE(c >= 'A' && c <= 'Z');
}

// Mail means a file with the login's name that is not empty; an empty or absent file counts as
// none.
TEST(User, Mail) {
  kor_test::TempDir t;
  t.write("fred", "From someone\n");
  t.write("mary", "");
  EXPECT_EQ(kor::has_mail_in(t.path() + "/", "fred"), 1);
  EXPECT_EQ(kor::has_mail_in(t.path() + "/", "mary"), 0);
  EXPECT_EQ(kor::has_mail_in(t.path() + "/", "nobody"), 0);
  EXPECT_EQ(kor::has_mail_in(t.path() + "/", "../x"), 0);
}

// Starting a program as the login user.
class UserStart : public testing::Test {
 protected:
  // Points the program at the test installation. NETKORVEL is left empty so that the
  // installation's own koruser is read.
  kor_test::RunResult start() {
    kor_test::RunOptions o;
    o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", ""}};
    return kor_test::run({"korprobe", "user"}, o);
  }
  kor_test::TestInstall inst;
  // Taken in the test process; the program started below runs under the same account and so looks
  // up the same name.
  std::string login = kor::login_name();
};

TEST_F(UserStart, RegisteredUser) {
  inst.write("lib/koruser", "other:1\n" + login + ":9:E:Fred Smith:MAINMENU::a:::\n");
  auto r = start();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("level: 9\nentry mode: yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("full name: Fred Smith\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("letter: A\nrights: 7\n"), std::string::npos) << r.out;
}

TEST_F(UserStart, UnregisteredUser) {
  inst.write("lib/koruser", "other:1\n");
  auto r = start();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Sorry, user is not registered in the system - " + login + "\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(UserStart, MissingRegistrationFile) {
  std::remove(inst.path("lib/koruser").c_str());
  auto r = start();
  EXPECT_EQ(r.exit_code, 255);
  // Both messages appear, in this order: the failed file access is reported first, and the user
  // then counts as unregistered.
  EXPECT_EQ(r.err, "Can't access user registration file: " + inst.path("lib/koruser") +
                       "\nSorry, user is not registered in the system - " + login + "\n");
}

// Both files register the login with different levels, so level 4 and the network name show which
// one was read. When NETKORVEL names an installation, its koruser takes the place of the local
// one.
TEST_F(UserStart, NetworkInstallationHoldsTheUsers) {
  kor_test::TempDir net;
  net.write("lib/koruser", login + ":4::Network User\n");
  inst.write("lib/koruser", login + ":9::Local User\n");
  kor_test::RunOptions o;
  o.env = {{"KORVEL", inst.root()}, {"NETKORVEL", net.path()}};
  auto r = kor_test::run({"korprobe", "user"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("level: 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("full name: Network User\n"), std::string::npos) << r.out;
}

}  // namespace
