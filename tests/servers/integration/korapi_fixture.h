// What the korapi tests share: an installation, an application directory
// with its data set directory "Data" and the program "demo" compiled
// there (its "api-server-init" only sets a field), lib/korapi.conf
// pointing at a broker stand-in, and korapi run with its pauses scaled
// down.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/data/remote/tcp_connect.h"
#include "tests/servers/integration/broker_peer.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

inline const char *kDemoProgram =
    "PROCEDURE api-server-init\n"
    "DEFINE x PIC 9\n"
    "SET x = 1\n"
    "END-PROCEDURE\n";

class KorapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(app.file("Data").c_str(), 0700);
    compile("demo", kDemoProgram);
  }

  void compile(const std::string& name, const std::string& source) {
    app.write(name + ".spl", source);
    RunOptions o;
    o.cwd = app.path();
    o.env = base_env();
    RunResult r = run({inst.path("bin/korcmp"), "-n", name + ".spl"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  std::vector<std::pair<std::string, std::string>> base_env() const {
    return {{"KORVEL", inst.root()},     {"KORPATH", app.path()},  {"TMPDIR", app.path()},
            {"KORVEL_KEYS", ""},         {"DATADIR", ""},          {"NETKORVEL", ""},
            {"KORLANGUAGE", ""},         {"KORRUNSTATS", ""},      {"KORCPUSTATS", ""},
            {"KORTIMEOUT", ""},          {"KORSERVER", ""},        {"KORAPI_TIME_SCALE", "0.01"}};
  }

  // lib/korapi.conf: data set "demo" (and the bare one) at the broker's
  // port, the data set directory Data, the service demo; extra lines after.
  void write_conf(int port, const std::string& extra = "", const std::string& program = "demo") {
    std::string p = std::to_string(port);
    inst.write("lib/korapi.conf",
               "# the test data sets\n"
               "[Dataset.demo]\n"
               "broker = b1, services = s1, data-dir = " + app.file("Data") + "\n"
               "[Dataset]\n"
               "broker=b1,services=s1\n"
               "data-dir=" + app.file("Data") + "\n"
               "[Broker.b1]\n"
               "Host=127.0.0.1, Port=" + p + "\n"
               "[Services.s1]\n"
               "program=" + program + ", min=1, max=2\n" + extra);
  }

  // korapi with the arguments; while it runs, drive(pid) talks to the
  // broker (the run's output is collected after drive returns).
  RunResult korapi(const std::vector<std::string>& args, const std::function<void(int)>& drive,
                   std::vector<std::pair<std::string, std::string>> env = {},
                   bool output_discarded = false) {
    RunOptions o;
    o.output_discarded = output_discarded;
    o.cwd = app.path();
    o.env = base_env();
    for (auto& e : env) o.env.push_back(e);
    o.timeout_seconds = 30;
    o.on_start = drive;
    std::vector<std::string> argv = {inst.path("bin/korapi")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, o);
  }

  static std::string host_name() {
    char h[1024] = "";
    kor::get_host_name(h, sizeof h);
    return h;
  }

  TestInstall inst;
  TempDir app;
};

}  // namespace kor_test
