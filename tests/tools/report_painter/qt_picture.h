// korr_pnt pictured on the Qt front end (offscreen): whether the build
// has it, the environment of such a run, and the check of its PNG.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"

namespace rpaint_test {

inline bool have_qt_front_end() {
  return access((kor_test::build_bin() + "/../lib/kor_gui_qt.so").c_str(), R_OK) == 0;
}

// The picture's path in the build tree, removed before the run.
inline std::string qt_picture_path(const std::string& name) {
  std::string png = kor_test::build_bin() + "/../" + name;
  unlink(png.c_str());
  return png;
}

// The Qt run's variables: the key script and a configuration of its own.
inline std::vector<std::pair<std::string, std::string>> qt_env(const kor_test::TempDir& dir,
                                                               const std::string& keys_file) {
  return {{"KORVEL_HEADLESS", ""}, {"QT_QPA_PLATFORM", "offscreen"},
          {"KORVEL_KEYS", keys_file}, {"XDG_CONFIG_HOME", dir.file("config")}};
}

inline void expect_png(const std::string& png) {
  std::string picture = kor_test::read_file(png);
  ASSERT_GT(picture.size(), 8u);
  EXPECT_EQ(picture.substr(1, 3), "PNG");
}

}  // namespace rpaint_test
