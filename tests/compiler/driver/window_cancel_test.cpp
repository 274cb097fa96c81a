// korcmp's window over a screen double: a message left pending before a
// file whose box the user cancels ends the run as a close request does,
// and the file is not compiled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "compiler/driver/driver.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

namespace {

namespace fs = std::filesystem;

// The pending message's box answers Cancel; it is left pending while the
// first file's program line is shown.
class CancellingScreen : public kor_test::RecordingScreen {
 public:
  void print_at(kor::screen_window *w, uint32_t flags, int row, int column,
                const char *text) override {
    std::string t = text ? text : "";
    record_text(t);
    if (t == "Program : " + first) {
      state_.pending_message = "Report finished";
      state_.pending_acknowledge = true;
    }
    RecordingScreen::print_at(w, flags, row, column, text);
  }
  int flush_message_line() override {
    if (state_.pending_acknowledge && !state_.pending_message.empty()) {
      texts.push_back("box|" + state_.pending_message);
      state_.pending_acknowledge = false;
      state_.pending_message.clear();
      return -1;
    }
    return 0;
  }
  int wait_acknowledge(kor::screen_window *) override { return 0; }
  void record_text(const std::string& t) { texts.push_back(t); }

  std::string first;
  std::vector<std::string> texts;
};

TEST(KorcmpWindowCancel, APendingMessageCancelledEndsTheRunWith15) {
  kor_test::TestInstall inst;
  kor_test::TempDir src, tmp;
  src.write("a.spl", "PROCEDURE main\nEND-PROCEDURE\n");
  src.write("b.spl", "PROCEDURE main\nEND-PROCEDURE\n");
  setenv("KORVEL", inst.root().c_str(), 1);
  setenv("TMPDIR", tmp.path().c_str(), 1);
  setenv("KORCMPINC", "", 1);
  unsetenv("KORLANGDIR");
  kor_test::RecordingServices services;
  CancellingScreen screen;
  screen.first = src.file("a.spl");
  kor::ScreenServices *old = kor::set_screen(&screen);
  std::string a = src.file("a.spl"), b = src.file("b.spl");
  const char *argv[] = {"korcmp", "-n", a.c_str(), b.c_str()};
  int code = kor::compiler_main(4, const_cast<char **>(argv));
  kor::set_screen(old);
  EXPECT_EQ(code, 15);
  EXPECT_TRUE(fs::exists(src.file("a.op6")));
  EXPECT_FALSE(fs::exists(src.file("b.op6")));
  bool boxed = false, b_shown = false;
  for (const std::string& t : screen.texts) {
    if (t == "box|Report finished") boxed = true;
    if (t == "Program : " + b) b_shown = true;
  }
  EXPECT_TRUE(boxed);
  EXPECT_FALSE(b_shown);
}

}  // namespace
