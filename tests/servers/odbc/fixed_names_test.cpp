// kordbc -x: the connection table over the fixed channel names.  The
// names are the same for every run, so these runs hold a lock of their own.
#include "tests/servers/odbc/connection_table.h"

namespace kor_test::odbc {
namespace {

TEST(FixedNames, ConnectionTable) {
  OdbcInstall inst;
  ASSERT_TRUE(inst.with_passwords());
  for (const connection_case& c : connection_cases()) {
    SCOPED_TRACE(c.name);
    check_connection(inst, "-x", c);
  }
}

TEST(FixedNames, RequestsServed) {
  OdbcInstall inst;
  ASSERT_TRUE(inst.with_passwords());
  std::string connection = std::string("DSN=d;UID=smith;PWD=") + kSmithPassword;
  RunResult r = inst.driver("-x", connect_commands(connection) + "frame 3 0\nframe 3 0\nframe 5 1\nframe 2 0\n");
  std::vector<std::string> got = lines_of(r.out);
  ASSERT_EQ(got.size(), 7u) << r.out << r.err;
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
            (std::vector<std::string>{"reply 0 32 0", "reply 0 1 0", "reply 0 2 0", "reply 0 0 0",
                                      "reply 0 0 0", "exit 0"}));
}

}  // namespace
}  // namespace kor_test::odbc
