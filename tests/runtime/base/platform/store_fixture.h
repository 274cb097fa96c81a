// A key store of the test's own: the user's file under a temporary
// XDG_CONFIG_HOME and the machine's in a temporary installation's lib/.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/base/install/install.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

struct OwnKeyStore : testing::Test {
  kor_test::TempDir dir;
  kor_test::ScopedEnv config{"XDG_CONFIG_HOME", ""};
  kor_test::ScopedEnv root{"KORVEL", ""};
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    mkdir(dir.file("inst").c_str(), 0755);
    mkdir(dir.file("inst/lib").c_str(), 0755);
    setenv("KORVEL", (dir.file("inst") + "/").c_str(), 1);
    kor::reset_install_dirs();
  }
  void TearDown() override { kor::reset_install_dirs(); }
  std::string user_file() const { return dir.file("korvel/registry.ini"); }
  std::string machine_file() const { return dir.file("inst/lib/registry.ini"); }
};
