// The connection table that every way of opening the channel must pass:
// the connection string, what the connection reply says and how kordbc
// ends.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {

struct connection_case {
  const char *name;
  std::string connection;
  std::string reply;  // the connection reply
  // Also chooses the path of the check: 0 sends a Disconnect after the connection, while another
  // value means kordbc must end unasked after its reply.
  int exit_code;      // after a Disconnect when connected
  std::vector<std::pair<std::string, std::string>> env = {};
};

inline std::vector<connection_case> connection_cases() {
  std::string right = std::string("DSN=d;UID=Smith;PWD=") + kSmithPassword;
  return {
      {"right_password", right, "reply 0 32 0", 0},
      {"wrong_password", "DSN=d;UID=Smith;PWD=wrong", "reply 13 32 0", 255},
      {"empty_password", "DSN=d;UID=Smith;PWD=", "reply 13 32 0", 255},
      {"no_password_line", "DSN=d;UID=brown;PWD=anything", "reply 13 32 0", 255},
      {"unknown_user", "DSN=d;UID=nobody;PWD=x", "reply 13 32 0", 255},
      {"unknown_user_no_dictionary", "DSN=d;UID=nobody;PWD=x", "reply 9997 32 0", 255,
       {{"KORDICT", "/nonexistent/dict"}}},
      {"keys_in_small_letters", std::string("dsn=d;UID=smith;PWD=") + kSmithPassword,
       "reply 2 0 0", 255},
      {"no_uid", "DSN=d;PWD=x", "reply 2 0 0", 255},
      {"choice_3", right + ";DNO=3", "reply 9998 32 0", 255},
      {"choice_1_without_user_dictionary", right + ";DNO=1", "reply 9998 32 0", 255},
      {"choice_not_a_number", right + ";DNO=abc", "reply 0 32 0", 0},
      {"choice_2_every_dictionary", right + ";DNO=2", "reply 0 32 0", 0},
      {"missing_directory", right + ";DIR=/nonexistent", "reply 2 32 0", 255},
      {"no_odbc_right", std::string("DSN=d;UID=jones;PWD=") + kJonesPassword, "reply 1 32 0", 255},
      {"later_key_wins", std::string("DSN=d;UID=nobody;UID=SMITH;PWD=x;PWD=") + kSmithPassword,
       "reply 0 32 0", 0},
      {"blank_kept_in_login", std::string(" ;DSN=d; UID=Smith ;PWD=") + kSmithPassword,
       "reply 13 32 0", 255},
  };
}

// Runs one case through the driver in the mode and checks its replies.
inline void check_connection(const OdbcInstall& inst, const std::string& mode,
                             const connection_case& c) {
  std::string commands = connect_commands(c.connection);
  if (c.exit_code == 0) commands += "frame 2 0\n";
  RunResult r = inst.driver(mode, commands, c.env);
  std::vector<std::string> got = lines_of(r.out);
  // The opening request and the connection request each give a reply and the exit adds a line, so
  // with fewer than three the indexing below would run past the end.
  ASSERT_GE(got.size(), 3u) << r.out << r.err;
  int challenge = -1;
  // The challenge has no fixed value in the table, so only its range is held.
  ASSERT_EQ(std::sscanf(got[0].c_str(), "reply 0 %d 0", &challenge), 1) << got[0];
  EXPECT_GE(challenge, 0);
  EXPECT_LE(challenge, 32767);
  EXPECT_EQ(got[1], c.reply);
  std::vector<std::string> rest(got.begin() + 2, got.end());
  if (c.exit_code == 0)
    EXPECT_EQ(rest, (std::vector<std::string>{"reply 0 0 0", "exit 0"})) << r.err;
  else
    EXPECT_EQ(rest, (std::vector<std::string>{"exit " + std::to_string(c.exit_code)})) << r.err;
}

}  // namespace kor_test::odbc
