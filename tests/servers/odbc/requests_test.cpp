// kordbc's request loop: the statement list, the replies of every code,
// broken headers, a full data part and random frames.
#include <gtest/gtest.h>

#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {
namespace {

class Requests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inst = new OdbcInstall;
    ASSERT_TRUE(inst->with_passwords());
  }
  static void TearDownTestSuite() {
    delete inst;
    inst = nullptr;
  }
  // The replies to the commands after a connection, and how kordbc ended.
  static std::vector<std::string> after_connect(const std::string& commands,
                                                const std::string& mode = "-n") {
    std::string connection = std::string("DSN=d;UID=smith;PWD=") + kSmithPassword;
    RunResult r = inst->driver(mode, connect_commands(connection) + commands);
    std::vector<std::string> got = lines_of(r.out);
    EXPECT_GE(got.size(), 2u) << r.out << r.err;
    if (got.size() < 2 || got[1] != "reply 0 32 0") {
      ADD_FAILURE() << "not connected: " << r.out << r.err;
      return got;
    }
    return std::vector<std::string>(got.begin() + 2, got.end());
  }
  static OdbcInstall *inst;
};
OdbcInstall *Requests::inst = nullptr;

TEST_F(Requests, StatementListAndUnsupportedCodes) {
  std::vector<std::string> got = after_connect(
      "frame 3 0\n"
      "frame 3 0\n"
      "frame 4 99\n"
      "frame 5 99\n"
      "frame 11 0\n"
      "frame 13 1\n"
      "frame 0 0\n"
      "frame 19 0\n"
      "frame 40 0\n"
      "frame -5 2\n"
      "frame 6 1\n"
      "frame 3 0\n"
      "frame 2 0\n");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "reply 0 1 0", "reply 0 2 0",   // New Statement: ids 1 and 2
                     "reply 0 0 0", "reply 0 0 0",   // Close and Drop of id 99
                     "reply -1 0 0", "reply -1 0 0", "reply -1 0 0", "reply -1 0 0",
                     "reply -1 0 0", "reply -1 0 0", // 11, 13, 0, 19, 40, -5
                     "reply 0 0 0",                  // Prepare
                     "reply 0 3 0",                  // served after them
                     "reply 0 0 0", "exit 0"}));     // Disconnect
}

TEST_F(Requests, StatementsBeforeTheirQueries) {
  std::vector<std::string> got = after_connect(
      "frame 3 0\n"
      "frame 3 0\n"
      "frame 7 1\n"              // no text
      "frame 7 1 select x from y\n"  // y is no table of the dictionary
      "frame 7 7 select x\n"     // no such statement
      "frame 8 2\n"              // fetch: no rows
      "frame 8 7\n"
      "rows 2 5\n"              // the first fetch ends the rows
      "colinfo 2\n"              // no query: only the final frame
      "colinfo 7\n"
      "frame 4 1\n"
      "frame 5 1\n"              // dropped
      "frame 8 1\n"
      "frame 5 1\n"
      "frame 3 0\n"              // ids keep rising
      "frame 2 0\n");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "reply 0 1 0", "reply 0 2 0",
                     "reply -1 0 19 No statement passed",
                     "reply -1 0 21 Table not defined - y",
                     "reply -1 0 31 Internal error - lost statement",
                     "reply -1 110 0",
                     "reply -1 0 0",
                     "reply -1 110 0",
                     "reply 0 0 0",
                     "reply -1 0 0",
                     "reply 0 0 0",
                     "reply 0 0 0",
                     "reply -1 0 0",
                     "reply 0 0 0",
                     "reply 0 3 0",
                     "reply 0 0 0", "exit 0"}));
}

// A length word outside 0..4096 fails the receive before anything is
// copied: the loop ends, with no reply, and kordbc ends with 0.
TEST_F(Requests, LengthOutsideTheDataPartEndsTheLoop) {
  for (const char *length : {"4097", "-1", "-32768", "32767"}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(after_connect(std::string("frame 3 0\nheader 3 0 ") + length + "\n"),
              (std::vector<std::string>{"reply 0 1 0", "exit 0"}));
  }
}

TEST_F(Requests, FullDataPartIsAnswered) {
  std::string full(2 * 4096, 'a');  // 4096 bytes of 0xaa
  // 4096 bytes of 'D': one word longer than a line may be.
  EXPECT_EQ(after_connect("hex 3 0 " + full + "\nhex 7 1 " + std::string(2 * 4096, '4') +
                          "\nframe 2 0\n"),
            (std::vector<std::string>{"reply 0 1 0", "reply -1 0 20 Source line too long",
                                      "reply 0 0 0", "exit 0"}));
}

TEST_F(Requests, SameRepliesOverInheritedDescriptors) {
  EXPECT_EQ(after_connect("frame 3 0\nframe 3 0\nframe 11 0\nframe 5 99\nframe 2 0\n", "-b"),
            (std::vector<std::string>{"reply 0 1 0", "reply 0 2 0", "reply -1 0 0",
                                      "reply 0 0 0", "reply 0 0 0", "exit 0"}));
}

// Random frames: each gets exactly one final reply, the statuses every
// server state must give, and the server still answers afterwards.
TEST_F(Requests, RandomFramesEachGetOneReply) {
  std::vector<std::string> got = after_connect("fuzz 1 20000\nframe 3 0\nframe 2 0\n");
  ASSERT_EQ(got.size(), 4u);
  int count = 0, next = 0;
  ASSERT_EQ(std::sscanf(got[0].c_str(), "fuzz ok %d next %d", &count, &next), 2) << got[0];
  EXPECT_EQ(count, 20000);
  EXPECT_GT(next, 1);
  EXPECT_EQ(got[1], "reply 0 " + std::to_string(int16_t(next)) + " 0");
  EXPECT_EQ(got[2], "reply 0 0 0");
  EXPECT_EQ(got[3], "exit 0");
}

}  // namespace
}  // namespace kor_test::odbc
