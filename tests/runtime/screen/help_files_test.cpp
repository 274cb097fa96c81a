// The on-line manuals: names placed in the manual directory, what the
// desktop's opener is given (a stand-in on PATH records its arguments),
// the fall-back to the main manual and the box when none is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/base/install/install.h"
#include "tests/runtime/screen/hotkeys/help_fixture.h"

using namespace kor;

namespace {

// The help tests' manual directory and recording opener.
struct HelpFiles : help_test::HelpTest {};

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
