// korapi's start-up and its ends: the usage text, each start-up failure
// (exit 255, nothing sent to the broker, the message only with -v), a
// data set directory that is not there, a broker that is down, a program
// that does not load or whose "api-server-init" fails, two services of
// one program, and SIGTERM while idle.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "tests/servers/integration/korapi_fixture.h"

namespace {

using kor_test::BrokerPeer;

// Covers how korapi starts and stops. Tests of a failed start pass no callback and look at the
// exit code, the error text and a broker that must stay silent. The others change the
// configuration or the environment, then use the answer to "who" to see which data set, directory
// and program korapi chose. The configuration has to be written before korapi runs, and the broker
// made before that, because its port goes into the file.
class KorapiStartup : public kor_test::KorapiTest {
 protected:
  // A port on 127.0.0.1 that nothing listens on.
  static int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, which makes bind pick a free one; getsockname then tells which. The
    // socket never listens and is closed, so a connection to that port is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
  }

  static std::string last_component_lowered(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    std::string d = path.substr(path.find_last_of('/') + 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::tolower(c); });
    return d;
  }
};

// The first line is split where the program's name is printed, so the test does not depend on that
// name.
const char *kUsage[] = {
    "Usage: ", " [args] [program [parameters]]\n",
    "args = -l          - Log key strokes\n",
    "       -c          - Don't check indices on file open\n",
    "       -t mins     - Timeout input\n",
    "       -s sec      - Lower security\n",
    "       -g grp      - Set this group code\n",
    "       -b [tty]    - Run as a batch job\n",
    "       -p file     - Parameters file\n",
    "       -i file     - Screen image file\n",
    "       [-a dataset] - Run as NAX server daemon\n",
};

TEST_F(KorapiStartup, UnknownOptionOrMissingValueGivesTheUsageTextAnd255) {
  BrokerPeer broker;
  write_conf(broker.port());
  // An unknown option, an option without its value, and a known letter followed by an unknown one
  // in the same argument.
  for (auto args : std::vector<std::vector<std::string>>{{"-q", "demo"}, {"-t"}, {"-vx"}}) {
    auto r = korapi(args, nullptr);
    EXPECT_EQ(r.exit_code, 255) << args[0];
    size_t at = 0;
    for (const char *line : kUsage) {
      // Searching from the previous match makes the test check the order of the lines as well.
      // After a miss the position stays, so the remaining lines are still looked for.
      size_t found = r.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << r.out;
      if (found != std::string::npos) at = found;
    }
  }
  // Nothing at all within 300 ms, not even "connected", means that korapi gave up before it
  // reached the broker.
  EXPECT_EQ(broker.line(300), "(timeout)");
}

TEST_F(KorapiStartup, StartupFailuresEndWith255AndSendNothing) {
  BrokerPeer broker;
  write_conf(broker.port());
  // Without KORVEL the runtime finds its installation from the program's
  // own file: korapi is linked into the installation, not pointed at.
  std::string own = inst.path("bin/korapi");
  std::filesystem::remove(own);
  std::error_code ec;
  std::filesystem::create_hard_link(kor_test::build_bin() + "/korapi", own, ec);
  // A hard link cannot cross file systems, so a copy is made when the link fails; either way the
  // file has its own path inside the installation.
  if (ec) std::filesystem::copy_file(kor_test::build_bin() + "/korapi", own);
  const std::string conf = inst.root() + "/lib/korapi.conf";
  kor_test::TestInstall bare;  // an installation without the file
  struct Case {
    const char *what;
    // "-v" must come first in each case, because the quiet run below is made by dropping the first
    // argument.
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"KORVEL unset", {"-v", "demo"}, {{"KORVEL", ""}},
       "korapi: 'KORVEL' environment variable not set\n"},
      {"no configuration", {"-v", "demo"}, {{"KORVEL", bare.root()}},
       "korapi: '" + bare.root() + "/lib/korapi.conf' file not found\n"},
      {"no service", {"-v", "-a", "demo", "other"}, {},
       "korapi: Unable to locate (other) in the configuration from the '" + conf + "' file\n"},
  };
  for (const Case& c : cases) {
    auto r = korapi(c.args, nullptr, c.env);
    EXPECT_EQ(r.exit_code, 255) << c.what;
    // The whole error output is compared, so an additional message would fail the test too.
    EXPECT_EQ(r.err, c.message) << c.what;
    // Without -v the same failure says nothing.
    std::vector<std::string> quiet(c.args.begin() + 1, c.args.end());
    auto q = korapi(quiet, nullptr, c.env);
    EXPECT_EQ(q.exit_code, 255) << c.what;
    EXPECT_EQ(q.err, "") << c.what;
  }
  EXPECT_EQ(broker.line(300), "(timeout)");
}

TEST_F(KorapiStartup, BrokerDownGivesElevenAttemptsThenAborting) {
  int port = closed_port();
  write_conf(port);
  auto r = korapi({"-v", "demo"}, nullptr);
  EXPECT_EQ(r.exit_code, 255);
  std::string expected;
  // 111 is ECONNREFUSED on Linux, the result of connecting to a port without a listener. The
  // eleven equal lines are followed by a single "aborting".
  for (int i = 0; i < 11; ++i)
    expected += "korapi: Server '127.0.0.1:" + std::to_string(port) + "' connection error (111)\n";
  EXPECT_EQ(r.err, expected + "korapi: aborting\n");
}

TEST_F(KorapiStartup, UnusableDataDirectoryLeavesTheServiceInItsStartDirectory) {
  app.write("plain-file", "not a directory\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {app.file("NoSuchDir"), "' does not exist.\n"},
      {app.file("plain-file"), "' is invalid.\n"},
  };
  for (const auto& [dir, ending] : cases) {
    BrokerPeer broker;
    // The section is appended through the extra text, and "-a lost" selects it, so the fixture's
    // own data sets keep their valid directory.
    write_conf(broker.port(), "[Dataset.lost]\nbroker=b1, services=s1, data-dir=" + dir + "\n");
    auto r = korapi({"-v", "-a", "lost", "demo"}, [&](int) {
      ASSERT_EQ(broker.line(), "connected");
      // The directory reported is the one korapi was started in, app.path(), in the same
      // shortened, lower-case form as a configured one.
      EXPECT_EQ(broker.ask("send who"),
                "status=0 (type=\"service\",version=\"1.1\",host=\"" + host_name() +
                    "\",name=\"lost\",data-dir=\"" + last_component_lowered(app.path()) +
                    "\",program=\"demo\")");
      broker.command("close");
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "korapi: The data set directory path '" + dir + ending);
  }
}

TEST_F(KorapiStartup, DatadirEnvironmentNamesTheDirectoryWhenTheDatasetHasNone) {
  BrokerPeer broker;
  // This data set has no data-dir, so the directory can only come from the DATADIR given to the
  // run below.
  write_conf(broker.port(), "[Dataset.env]\nbroker=b1, services=s1\n");
  auto r = korapi({"-a", "env", "demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    std::string who = broker.ask("send who");
    EXPECT_NE(who.find(",data-dir=\"data\","), std::string::npos) << who;
    broker.command("close");
  }, {{"DATADIR", app.file("Data")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(KorapiStartup, FirstOfTwoServicesOfTheSameProgramIsTaken) {
  BrokerPeer broker;
  // "./demo" and "DEMO" both stand for the program named on the command
  // line, the first with a comma in its quoted text.
  write_conf(broker.port(),
             "[Services.s2]\nprogram=\"./x,y/../demo\", min=1\n# not a service\nprogram=DEMO\n");
  std::string conf = kor_test::read_file(inst.path("lib/korapi.conf"));
  // The first match lies in the [Dataset.demo] section, the one "-a demo" selects. The 13 is the
  // length of the text replaced.
  conf.replace(conf.find("services = s1"), 13, "services = s2");
  inst.write("lib/korapi.conf", conf);
  auto r = korapi({"-a", "demo", "demo"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    std::string who = broker.ask("send who");
    // The answer repeats the program text of the first entry as configured, not the name from the
    // command line, which is how the test tells the two entries apart.
    EXPECT_NE(who.find(",program=\"./x,y/../demo\")"), std::string::npos) << who;
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A program that does not load, or whose "api-server-init" ends with a
// fatal error: every request is answered first by the failure line, then
// as usual; the broker closing ends korapi with 255.
TEST_F(KorapiStartup, InitFailureAnswersEveryRequestFirstWithItsLineAndServesOn) {
  compile("failing",
          "PROCEDURE api-server-init\n"
          "ABORT \"no database today\"\n"
          "END-PROCEDURE\n");
  struct Case {
    const char *program;
    std::string failure;
  };
  // "absent" is never compiled, so it cannot be loaded; "failing" loads and then aborts in its
  // initialisation.
  for (const Case& c : std::vector<Case>{
           {"absent", "status=-1,message=\"Could not load API program\""},
           {"failing", "status=-1,message=\"api-server-init failed\""}}) {
    BrokerPeer broker;
    // The program is named in the configuration as well; otherwise korapi would stop for want of a
    // matching service before it tried to load anything.
    write_conf(broker.port(), "", c.program);
    auto r = korapi({"-a", "demo", c.program}, [&](int) {
      ASSERT_EQ(broker.line(), "connected");
      EXPECT_EQ(broker.ask("send ping"), c.failure);
      // Each request produces two lines here, and this second one must be read before the next
      // ask, or the answers fall out of step.
      EXPECT_EQ(broker.reply(), "status=0");
      EXPECT_EQ(broker.ask("send frob"), c.failure);
      EXPECT_EQ(broker.reply(), "status=-1,message=\"Unknown command\"");
      EXPECT_EQ(broker.ask("send who"), c.failure);
      // rfind with position 0 tests only the beginning of the line, as the rest depends on the
      // host and the program.
      EXPECT_EQ(broker.reply().rfind("status=0 (type=\"service\"", 0), 0u);
      broker.command("close");
    });
    EXPECT_EQ(r.exit_code, 255) << c.program << r.out << r.err;
  }
}

TEST_F(KorapiStartup, SigtermWhileIdleEndsWith15AtOnce) {
  BrokerPeer broker;
  write_conf(broker.port());
  // Declared outside the callback because the time is needed again after korapi has returned, so
  // the measured span includes the end of the process.
  std::chrono::steady_clock::time_point sent;
  auto r = korapi({"-a", "demo", "demo"}, [&](int pid) {
    ASSERT_EQ(broker.line(), "connected");
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    sent = std::chrono::steady_clock::now();
    // The time scale is 1 in this run, so a pause before the exit would last its full length and
    // show up in the two-second limit.
    kill(pid, SIGTERM);
    EXPECT_EQ(broker.line(), "closed");
  }, {{"KORAPI_TIME_SCALE", "1"}});
  auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(r.exit_code, 15) << r.err;
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(KorapiStartup, SigintIsIgnored) {
  BrokerPeer broker;
  write_conf(broker.port());
  auto r = korapi({"demo"}, [&](int pid) {
    ASSERT_EQ(broker.line(), "connected");
    kill(pid, SIGINT);
    // By default SIGINT would end the process, so an answer after it shows that the signal had no
    // effect.
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
