// The on-line manuals: names placed in the manual directory, what the
// desktop's opener is given (a stand-in on PATH records its arguments),
// the fall-back to the main manual and the box when none is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/base/install/install.h"
#include "runtime/base/platform/registry.h"
#include "runtime/screen/services.h"
#include "tests/runtime/screen/screen_fixture.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

// Sets a variable for the test's life.
struct ScopedEnv {
  std::string name, old;
  bool had;
  ScopedEnv(const char *n, const std::string& value) : name(n) {
    const char *o = std::getenv(n);
    had = o != nullptr;
    if (o) old = o;
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

struct HelpFiles : ScreenModel {
  kor_test::TempDir dir;
  std::unique_ptr<ScopedEnv> config, path;
  std::string manuals, record;
  void SetUp() override {
    ScreenModel::SetUp();
    config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir.file("config"));
    manuals = dir.file("manuals");
    mkdir(manuals.c_str(), 0755);
    mkdir(dir.file("bin").c_str(), 0755);
    record = dir.file("opened.txt");
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + record + "'\necho >> '" +
                                  record + "'\n");
    chmod(dir.file("bin/xdg-open").c_str(), 0755);
    path = std::make_unique<ScopedEnv>("PATH", dir.file("bin") + ":/usr/bin:/bin");
    ASSERT_EQ(registry_set(kManualsKey, manuals.c_str()), 1);
    reset_manual_dir();
  }
  void TearDown() override {
    reset_manual_dir();
    path.reset();
    config.reset();
    ScreenModel::TearDown();
  }
  // What the opener was given, once it has run.
  std::string opened(size_t lines = 1) {
    for (int i = 0; i < 500; ++i) {
      std::string text = kor_test::read_file(record);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<not opened>";
  }
};

TEST_F(HelpFiles, NamesInTheManualDirectory) {
  struct Case {
    const char *name;
    std::string path;
  } cases[] = {
      {"sales", manuals + "/sales.chm"},
      {"", manuals + "/korvel.chm"},
      {"notes.txt", manuals + "/notes.txt"},
      {"sub.d/guide", manuals + "/sub.d/guide.chm"},  // a dot in a directory is no extension
      {"/opt/help/ledger", "/opt/help/ledger.chm"},
      {"C:/help/ledger.hlp", "C:/help/ledger.hlp"},
  };
  for (const Case& c : cases) EXPECT_EQ(help_file_path(c.name), c.path) << c.name;
}

TEST_F(HelpFiles, TheManualDirectoryWithoutTheRegistryValue) {
  ASSERT_EQ(registry_delete(kManualsKey), 1);
  reset_manual_dir();
  EXPECT_EQ(manual_dir(), install_dirs().root + "hvt/help");
}

TEST_F(HelpFiles, OpensTheFileWithTheDesktopsOpener) {
  dir.write("manuals/sales.chm", "chm");
  open_help_file("sales", 12);  // the context has no equivalent: dropped
  EXPECT_EQ(opened(), manuals + "/sales.chm|\n");
}

TEST_F(HelpFiles, ATextFileIsOpenedAsItIs) {
  dir.write("manuals/readme.txt", "text");
  open_help_file("readme.txt", 0);
  EXPECT_EQ(opened(), manuals + "/readme.txt|\n");
}

TEST_F(HelpFiles, AnExecutableHelpFileIsOpenedNotRun) {
  dir.write("manuals/tool.sh", "#!/bin/sh\ntouch '" + dir.file("ran") + "'\n");
  chmod(dir.file("manuals/tool.sh").c_str(), 0755);
  open_help_file("tool.sh", 0);
  EXPECT_EQ(opened(), manuals + "/tool.sh|\n");
  EXPECT_FALSE(file_exists(dir.file("ran").c_str()));
}

TEST_F(HelpFiles, AMissingFileFallsBackToTheMainManual) {
  dir.write("manuals/korvel.chm", "main");
  show_manual_topic("missing", 3);
  EXPECT_EQ(opened(), manuals + "/korvel.chm|\n");
  EXPECT_TRUE(screen.boxes.empty());
}

TEST_F(HelpFiles, WithNoManualsTheBoxSaysSo) {
  open_help_file("missing", 0);
  ASSERT_EQ(screen.boxes.size(), 1u);
  EXPECT_EQ(screen.boxes[0],
            "KORVEL|The KORVEL User Manuals have not been installed.\n"
            "To install these manuals please contact your System Administrator.");
  EXPECT_FALSE(file_exists(record.c_str()));
}

}  // namespace
