// korapi against the broker stand-in: the request lines and their
// answers, each exact, and how the exchange ends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/servers/integration/korapi_fixture.h"

namespace {

using kor_test::BrokerPeer;

class KorapiProtocol : public kor_test::KorapiTest {};

// Left open inside the host value, because the host name depends on the machine; tests append
// host_name() and the remaining items.
const std::string kWho = "status=0 (type=\"service\",version=\"1.1\",host=\"";

TEST_F(KorapiProtocol, EachRequestGetsItsAnswerInOrder) {
  BrokerPeer broker;
  write_conf(broker.port());
  // The name item is there because korapi is started with "-a demo". The directory appears as its
  // last component in lower case, so ".../Data" is reported as "data".
  const std::string who = kWho + host_name() +
                          "\",name=\"demo\",data-dir=\"data\",program=\"demo\")";
  // The rows share one connection and their order counts: the last version accepted is 1.1, which
  // the terminate at the end depends on. An empty request is treated as a call to an unknown
  // function, not as an unknown command. The two neighbouring "big" sizes mark the limit: 16383 is
  // still read as a request and 16384 is too long, and the ping after it shows that the rest of
  // the long line was dropped.
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {"send ping", "status=0"},
      {"crlf ping", "status=0"},
      {"send PING", "status=0"},
      {"send who", who},
      {"send frob x", "status=-1,message=\"Unknown command\""},
      {"send", "status=-1,message=\"Called function not found\""},
      {"send    ", "status=-1,message=\"Called function not found\""},
      {"send call nothing(a=1)", "status=-1,message=\"Called function not found\""},
      {"send check-compatible (version=1.1)", "status=0"},
      {"send check_compatible (VERSION=1.0, x=y)", "status=0"},
      {"send check-compatible (version=2.0)",
       "status=-1,message=\"Unsupported NAX server version\""},
      {"send check-compatible version=1.1",
       "status=-1,message=\"Invalid 'check-compatible' command\""},
      {"send check-compatible", "status=-1,message=\"Invalid 'check-compatible' command\""},
      {"send check-compatible (version=1.1",
       "status=-1,message=\"Invalid 'check-compatible' command\""},
      {"send check-compatible ()", "status=-1,message=\"No 'check-compatible' version specified\""},
      {"send check-compatible (x=1)",
       "status=-1,message=\"No 'check-compatible' version specified\""},
      {"send check-compatible (version=)",
       "status=-1,message=\"No 'check-compatible' version specified\""},
      {"send check-compatible (x=1, Version[2] = \"1.1\")", "status=0"},
      // A control character reads as a blank: "ping " is ping, "pi ng" is not.
      {"raw 70 69 6e 67 07 0a", "status=0"},
      {"raw 70 69 07 6e 67 0d 0a", "status=-1,message=\"Unknown command\""},
      {"big 16383", "status=-1,message=\"Called function not found\""},
      {"big 16384", "status=-1,message=\"Request too long\""},
      {"send ping", "status=0"},
      {"big 40000", "status=-1,message=\"Request too long\""},
      {"send ping", "status=0"},
      {"split 3 ping", "status=0"},
  };
  auto r = korapi({"-a", "demo", "demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    for (const auto& [command, answer] : exchanges) EXPECT_EQ(broker.ask(command), answer) << command;
    // Two requests given in one command must produce two answers, in the order of the requests.
    broker.command("pair ping | who");
    EXPECT_EQ(broker.reply(), "status=0");
    EXPECT_EQ(broker.reply(), who);
    broker.command("split 1 who");
    EXPECT_EQ(broker.reply(), who);
    // A version of 40 digits is refused like any other unsupported one.
    EXPECT_EQ(broker.ask("send check-compatible (version=" + std::string(40, '7') + ")"),
              "status=-1,message=\"Unsupported NAX server version\"");
    // terminate is answered because 1.1 was agreed in the table; the refused version just above
    // has not changed that.
    EXPECT_EQ(broker.ask("send terminate"), "status=0");
    EXPECT_EQ(broker.line(), "closed");
  });
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(KorapiProtocol, SplitRequestIsAnsweredOnceAfterItsLastPiece) {
  BrokerPeer broker;
  write_conf(broker.port());
  auto r = korapi({"demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    EXPECT_EQ(broker.ask("split 3 ping"), "status=0");
    // One answer only: the next line answers the next request.
    EXPECT_EQ(broker.ask("send frob"), "status=-1,message=\"Unknown command\"");
    // The same check with mixed case, as command names are matched without regard to case.
    EXPECT_EQ(broker.ask("split 2 PiNg"), "status=0");
    EXPECT_EQ(broker.ask("send frob"), "status=-1,message=\"Unknown command\"");
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(KorapiProtocol, WhoWithoutDatasetUsesTheBareSectionAndHasNoName) {
  BrokerPeer broker;
  write_conf(broker.port());
  auto r = korapi({"demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    // Without -a there is no data set name, so the name item is missing altogether rather than
    // empty.
    EXPECT_EQ(broker.ask("send who"),
              kWho + host_name() + "\",data-dir=\"data\",program=\"demo\")");
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// terminate under protocol 1.0 (nothing negotiated, or 1.0 asked for)
// closes without a reply; under 1.1 it answers first.  Exit code 0.
TEST_F(KorapiProtocol, TerminateEndsTheServiceWithOrWithoutAnswer) {
  struct Case {
    const char *version;  // null: no check-compatible first
    // Lines as line() gives them: a reply carries "< " in front, while "closed" is an event of the
    // connection.
    std::vector<std::string> after_terminate;
  };
  for (const Case& c : std::vector<Case>{{nullptr, {"closed"}},
                                         {"1.0", {"closed"}},
                                         {"1.1", {"< status=0", "closed"}}}) {
    // terminate ends the process and its connection, so each case needs a broker and a run of its
    // own.
    BrokerPeer broker;
    write_conf(broker.port());
    auto r = korapi({"-a", "demo", "demo"}, [&](int) {
      ASSERT_EQ(broker.line(), "connected");
      if (c.version) {
        EXPECT_EQ(broker.ask("send check-compatible (version=" + std::string(c.version) + ")"),
                  "status=0");
      }
      // Sent with command, not ask, since under 1.0 no reply follows and the next line is already
      // "closed".
      broker.command("send terminate");
      for (const std::string& l : c.after_terminate) EXPECT_EQ(broker.line(), l);
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

TEST_F(KorapiProtocol, BrokerClosingEndsKorapiWithZero) {
  BrokerPeer broker;
  write_conf(broker.port());
  auto r = korapi({"-a", "demo", "demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    // The answered ping shows that the service was up, so the exit code belongs to the closing and
    // not to a failed start.
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
