// korbatch's run called as its main calls it, for a job no program could
// be handed on a command line: arguments beyond the system's limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "tests/support/install.h"
#include "tools/small/korbatch/korbatch.h"

namespace {

TEST(KorbatchRun, ArgumentsBeyondTheLimitStartNothing) {
  kor_test::TestInstall inst;
  kor_test::TempDir dir;
  std::filesystem::create_symlink(kor_test::build_bin() + "/standin-recorder",
                                  inst.path("bin/rec"));
  setenv("KORVEL", inst.root().c_str(), 1);
  setenv("RECORDER_LOG", dir.file("rec.log").c_str(), 1);
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KORBATCHLOG"})
    unsetenv(name);
  kor::reset_install_dirs();

  // 400000 arguments of 20 characters: 8 MB and more, past any limit the
  // system sets on a new program's arguments.
  std::vector<std::string> args = {"korbatch", "-q", "c", "-w", "rec"};
  for (int i = 0; i < 400000; ++i) args.push_back("argument-" + std::to_string(1000000 + i) + "xxxx");
  std::vector<char *> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  testing::internal::CaptureStderr();
  int code = kor::korbatch::run(static_cast<int>(args.size()), argv.data());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "KORBATCH: Can't run program (error=7)\nProgram : " + inst.path("bin/rec") + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("rec.log")));
}

}  // namespace
