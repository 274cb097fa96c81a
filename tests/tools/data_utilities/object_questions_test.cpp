// korobject's two questions under the headless front end: the object
// name (an empty entry beeps and is asked again; the name is taken in
// lower case) and the create-or-delete answer.
#include "runtime/base/messages/messages.h"
#include "tests/gui/headless/headless_fixture.h"
#include "tools/data_utilities/object_messages.h"
#include "tools/data_utilities/object_program.h"

namespace {

using namespace kor;
using kor::datautil::ask_create_or_delete;
using kor::datautil::ask_object_name;

// The tests put keys into the headless front end with script, open a window and call one of the
// two question functions directly, without the rest of korobject. The fixture installs the
// program's message texts after the base setup and resets them after the base teardown.
struct ObjectQuestions : HeadlessRun {
  void SetUp() override {
    HeadlessRun::SetUp();
    datautil::install_object_messages();
  }
  void TearDown() override {
    HeadlessRun::TearDown();
    reset_messages();
  }
};

TEST_F(ObjectQuestions, AnEmptyNameBeepsAndIsAskedAgain) {
  // Three entries are read: Enter alone and a line of blanks beep once each, and the third is
  // taken without its outer blanks and in lower case.
  script("key enter\nline    \nline  Order-Lines \n");
  model_window *w = window(24, 80);
  std::string name;
  ASSERT_TRUE(ask_object_name(w, name));
  EXPECT_EQ(name, "order-lines");
  EXPECT_EQ(bridge->beeps, 2);
}

TEST_F(ObjectQuestions, EscapeAtTheNameEndsTheQuestions) {
  script("key up\nkey esc\n");
  model_window *w = window(24, 80);
  std::string name = "kept";
  EXPECT_FALSE(ask_object_name(w, name));
  EXPECT_EQ(bridge->beeps, 0);
}

TEST_F(ObjectQuestions, TheAnswerIsCOrDAndAnythingElseIsAskedAgain) {
  struct Case {
    const char *keys;
    bool exists;
    char answer;
    int boxes;            // message boxes shown (each beeps)
    const char *message;  // what they said
  } cases[] = {
      {"key enter\n", false, 'C', 0, ""},
      {"line c\n", true, 'C', 0, ""},
      {"line D\n", true, 'D', 0, ""},
      {"line d\nkey enter\n", false, 0, 1, "File does not exist"},
      {"line x\nkey enter\nline 7\nkey enter\nline d\n", true, 'D', 2, "Answer 'C' or 'D' only"},
      {"key esc\n", true, 0, 0, ""},
  };
  // script runs again for each case, so the old_bridge that the first call left is kept and put
  // back after the loop, ready for the teardown.
  GuiBridge *original = nullptr;
  for (const Case& c : cases) {
    script(c.keys);
    if (!original) original = old_bridge;
    model_window *w = window(24, 80);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask_create_or_delete(w, c.exists), c.answer) << c.keys;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bridge->beeps, c.boxes) << c.keys << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.keys << err;
    // The window, the screen, the keys and the input are cleared so that the next case starts with
    // its own script and window.
    free_root_window();
    screen.reset();
    reset_keys();
    reset_input();
  }
  old_bridge = original;
}

}  // namespace
