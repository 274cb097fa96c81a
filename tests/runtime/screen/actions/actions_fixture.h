// Customisation actions over built tables: the field-entry fixture with a
// test installation of its own (bin/korspl the recording stand-in or the
// real engine), a key store, a temporary directory and the stand-in's log
// in a scratch directory.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/screen/actions/actions.h"
#include "tests/runtime/screen/actions/recorder_log.h"
#include "tests/runtime/screen/entry/entry_fixture.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

namespace actions_test {

namespace ot = kor::optab;
namespace rc = kor::oprec;
namespace A = rc::accept_record;
using kor_test::recorder;

using kor_test::ScopedEnv;

struct ActionsTest : entry_test::EntryTest {
  static kor_test::TestInstall& own_install() {
    static kor_test::TestInstall shared;
    return shared;
  }
  kor_test::TempDir dir;
  std::vector<std::unique_ptr<ScopedEnv>> env;

  void SetUp() override {
    EntryTest::SetUp();
    std::filesystem::create_directories(dir.file("tmp"));
    put_env("KORVEL", own_install().root());
    put_env("XDG_CONFIG_HOME", dir.file("config"));
    put_env("TMPDIR", dir.file("tmp"));
    put_env("RECORDER_LOG", dir.file("log"));
    put_env("KORVEL_HEADLESS", "1");
    for (const char *n : {"RECORDER_EXIT", "RECORDER_SIGNAL", "RECORDER_COPY_ARG",
                          "RECORDER_COPY_TO", "NETKORVEL"})
      unsetenv(n);
    kor::reset_install_dirs();
    kor::reset_open_commands();
    // The machine's keys live in the shared installation: each test starts without them.
    std::filesystem::remove(own_install().path("lib/registry.ini"));
    use_korspl("korspl");
  }
  void TearDown() override {
    for (const char *n : {"RECORDER_EXIT", "RECORDER_SIGNAL", "RECORDER_COPY_ARG",
                          "RECORDER_COPY_TO"})
      unsetenv(n);
    env.clear();
    kor::reset_install_dirs();
    EntryTest::TearDown();
  }
  void put_env(const char *name, const std::string& value) {
    env.push_back(std::make_unique<ScopedEnv>(name, value));
  }
  // bin/korspl of the installation: a built program's name.
  void use_korspl(const std::string& program) {
    std::string path = own_install().path("bin/korspl");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(kor_test::build_bin() + "/" + program, path);
  }
  // The recorded runs, each its argument vector.
  std::vector<std::vector<std::string>> runs() const { return kor_test::recorded_runs(dir.file("log")); }
  // The names in the temporary directory.
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("tmp")))
      names.push_back(e.path().filename().string());
    return names;
  }
  bool said_has(const std::string& text) const { return said().find(text) != std::string::npos; }
};

}  // namespace actions_test
