// Keyboard macros on Qt: the Keyboard Macros dialog opened by its command
// (its keys, the shown macro, Capture, Delete, OK), a capture of typed
// keys stored when the dialog opens again, a click that cancels a
// capture, Shift+F3 playing its macro in place of the hot-key menu, a
// macro played into a field entry; the hot-key menu of a sample command
// file as Qt shows it, and its terminal-window modes.
#include "tests/gui/qt/qt_fixture.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/commands.h"
#include "gui/qt/input_aids/key_macro_dlg.h"
#include "gui/qt/menus/owner_draw_menu.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/base/install/user.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/platform/settings.h"
#include "runtime/base/os/process.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/hotkeys/launch.h"
#include "runtime/screen/hotkeys/key_macros.h"
#include "tests/gui/macro_workstation.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

using namespace kor;
using namespace kor::qt;

namespace {

struct KeyMacroDialog : QtRun {
  std::unique_ptr<MacroWorkstation> station;
  // The message boxes answered, as "title|text".
  std::vector<std::string> boxes;
  QTimer answerer;

  void SetUp() override {
    QtRun::SetUp();
    station = std::make_unique<MacroWorkstation>();
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box) return;
      boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
      box->accept();
    });
    answerer.start();
  }
  void TearDown() override {
    answerer.stop();
    station.reset();
    QtRun::TearDown();
  }
  static void define(int key, int modifiers, std::vector<int16_t> codes) {
    MacroWorkstation::define(key, modifiers, std::move(codes));
  }
  static std::string shown(const CKeyMacroDlg& d) { return d.text()->toPlainText().toStdString(); }
  // A field entry at row 1 (or row) of window w that the keys played or typed by act (run
  // from a timer once the entry waits) are to end; one still waiting
  // after ten seconds is interrupted and fails the test.
  template <typename F>
  int entry(model_window *w, char *buffer, int length, F act, int row = 1) {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] {
      ADD_FAILURE() << "the field entry did not end";
      interrupt_input();
    });
    bound.start(10000);
    soon(act, 20);
    return input_at(w, 0, row, 1, buffer, length);
  }
  // Runs the Keyboard Macros command; the dialog is handed to act, then
  // closed with OK unless act ended it.  The dialog is looked for until
  // it is the modal window (a box it opens first comes before it); one
  // not seen in ten seconds fails the test, and whatever is open then
  // is closed.
  template <typename F>
  void with_dialog(F act) {
    bool seen = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget *modal = QApplication::activeModalWidget();
      auto *d = dynamic_cast<CKeyMacroDlg *>(modal);
      if (!d) {
        if (++tries < 500) return;
        poll.stop();
        if (modal) modal->close();
        return;
      }
      poll.stop();
      seen = true;
      act(*d);
      if (d->isVisible()) QTest::mouseClick(d->button(MACRO_OK), Qt::LeftButton);
    });
    poll.start();
    run_command(CMD_MACROS);
    poll.stop();
    EXPECT_TRUE(seen);
  }
};

TEST_F(KeyMacroDialog, ItsKeysAndTheChosenKeysMacro) {
  define(1, 1, {97, 0, -1});
  define(2, 2, {'z', KEY_HOT_MENU});
  CKeyMacroDlg d(main_frame());
  d.show();
  QListWidget *keys = d.keys();
  ASSERT_EQ(keys->count(), 36);
  EXPECT_EQ(keys->item(0)->text().toStdString(), "SHIFT-F1");
  EXPECT_EQ(keys->item(12)->text().toStdString(), "CTRL-F1");
  EXPECT_EQ(keys->item(35)->text().toStdString(), "CTRL/SHIFT-F12");
  EXPECT_EQ(keys->item(13)->data(Qt::UserRole).toInt(), 2 * 256 + 113);
  EXPECT_EQ(keys->currentRow(), 0);
  EXPECT_TRUE(d.text()->isReadOnly());
  EXPECT_EQ(shown(d), "'a' ENTER HOME");
  keys->setCurrentRow(13);
  EXPECT_EQ(shown(d), "'z' HOTKEY");
  keys->setCurrentRow(1);
  EXPECT_EQ(shown(d), "");
  keys->setCurrentRow(0);
  d.adjustSize();
  d.grab().save(QString::fromStdString(kor_test::screen_picture("key-macros.png")));
  EXPECT_EQ(d.button(MACRO_CAPTURE)->text().toStdString(),
            "&Capture keyboard macro for highlighted function key");
  EXPECT_EQ(d.button(MACRO_DELETE)->text().toStdString(),
            "&Delete keyboard macro for highlighted function key");
}

TEST_F(KeyMacroDialog, ACaptureOfEnterThenEscapeIsStoredWhenTheDialogOpensAgain) {
  EXPECT_TRUE(command_enabled(CMD_MACROS));
  window(5, 30);
  with_dialog([](CKeyMacroDlg& d) {
    d.keys()->setCurrentRow(1);  // SHIFT-F2
    QTest::mouseClick(d.button(MACRO_CAPTURE), Qt::LeftButton);
  });
  EXPECT_TRUE(macro_capturing());
  EXPECT_EQ(boxes, (std::vector<std::string>{"KORVEL|" + std::string(kMacroCaptureStarted)}));
  input().input_mode = kModeKeyRead;
  QTest::keyClick(view(), Qt::Key_Return);
  QTest::keyClick(view(), Qt::Key_Escape);
  EXPECT_EQ(queued(), (std::vector<int>{0, -1}));
  input().input_mode = 0;
  std::string text;
  int row = -1;
  with_dialog([&](CKeyMacroDlg& d) {
    text = shown(d);
    row = d.keys()->currentRow();
  });
  EXPECT_FALSE(macro_capturing());
  EXPECT_EQ(boxes.back(), "KORVEL|Keyboard macro capture finished.");
  EXPECT_EQ(text, "ENTER HOME");
  EXPECT_EQ(row, 1);
  EXPECT_EQ(key_text_value(kSettingsKey, "macro_sf2"), "0,-1");
  // The new macro plays at once.
  input().input_mode = kModeKeyRead;
  QTest::keyClick(view(), Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(queued(), (std::vector<int>{0, -1}));
}

// Capture, nothing typed, the dialog again: the key's macro is deleted,
// and the emptied macro still takes its key (the hot-key prompt stays
// shut).
TEST_F(KeyMacroDialog, CapturingNothingDeletesTheMacro) {
  store_macro(3, 1, {'x'});
  window(5, 30);
  with_dialog([](CKeyMacroDlg& d) {
    d.keys()->setCurrentRow(2);  // SHIFT-F3
    QTest::mouseClick(d.button(MACRO_CAPTURE), Qt::LeftButton);
  });
  std::string text = "unread";
  with_dialog([&](CKeyMacroDlg& d) { text = shown(d); });
  EXPECT_EQ(text, "");
  EXPECT_EQ(key_text_value(kSettingsKey, "macro_sf3"), "");
  input().input_mode = kModeKeyRead;
  QTest::keyClick(view(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(boxes.back(), "KORVEL|Keyboard macro capture finished.");
}

TEST_F(KeyMacroDialog, DeleteEmptiesTheMacroAndItsValue) {
  store_macro(4, 3, {'q'});
  ASSERT_EQ(key_text_value(kSettingsKey, "macro_csf4"), "113");
  std::string before, after;
  with_dialog([&](CKeyMacroDlg& d) {
    d.keys()->setCurrentRow(27);  // CTRL/SHIFT-F4
    before = shown(d);
    QTest::mouseClick(d.button(MACRO_DELETE), Qt::LeftButton);
    after = shown(d);
  });
  EXPECT_EQ(before, "'q'");
  EXPECT_EQ(after, "");
  EXPECT_EQ(key_text_value(kSettingsKey, "macro_csf4"), "");
  ASSERT_NE(find_macro(4, 3), nullptr);
  EXPECT_TRUE(find_macro(4, 3)->codes.empty());
}

TEST_F(KeyMacroDialog, AClickOnAPushButtonDuringACaptureCancelsIt) {
  model_window *w = window(5, 30);
  display_object *b = new_display_object(OBJ_BUTTON, w, 7, 0, 1, 6, 2, 3);
  set_display_text(b, "Save", 0);
  pump_pending();
  start_macro_capture(0);
  macro_capture().codes = {'a'};
  ScreenWnd *s = screen_of(w);
  ASSERT_TRUE(s);
  soon([&] { QTest::mouseClick(s, Qt::LeftButton, {}, s->cell_centre(2, 4)); }, 20);
  int k = KEY_INTERRUPTED;
  for (int n = 0; n < 5 && k == KEY_INTERRUPTED; ++n) k = input_button(w, 7);
  EXPECT_EQ(k, KEY_BUTTON);
  EXPECT_FALSE(macro_capturing());
  EXPECT_EQ(boxes.back(), "KORVEL|Keyboard Macro Capture Cancelled!");
}

TEST_F(KeyMacroDialog, ShiftF3PlaysItsMacroAndF3AloneOpensTheHotKeyPrompt) {
  define(3, 1, {'x'});
  window(5, 30);
  input().input_mode = kModeKeyRead;
  QTest::keyClick(view(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(queued(), (std::vector<int>{'x'}));
  std::string title;
  soon([&] {
    char b[40] = "";
    get_window_title(model().current, b, sizeof b);
    title = b;
    QTest::keyClick(view(), Qt::Key_Escape);
  }, 60);
  QTest::keyClick(view(), Qt::Key_F3);
  EXPECT_EQ(title, "Hot key:");
  EXPECT_TRUE(queued().empty());
}

TEST_F(KeyMacroDialog, PlayedInAFieldEntryItTypesEndsTheFieldAndQueuesTheRest) {
  define(2, 2, {'a', 'b', 'c', 0, 'd'});
  define(5, 3, {KEY_UP, 'q'});
  model_window *w = window(5, 30);
  char buffer[11] = {};
  EXPECT_EQ(entry(w, buffer, 10, [this] {
    QTest::keyClick(view(), Qt::Key_F2, Qt::ControlModifier);
  }), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(queued(), (std::vector<int>{100}));
  // A special key first ends the field at once; it is the field's key.
  EXPECT_EQ(entry(w, buffer, 10, [this] {
    QTest::keyClick(view(), Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
  }), KEY_UP);
  EXPECT_EQ(queued(), (std::vector<int>{'q'}));
}

// Keys typed in a field entry during a capture are captured once each:
// one typed ahead (captured as it is queued, not again when the entry
// takes it), characters, Backspace and Enter that the edit takes, and
// Escape that it queues.  The macro then plays them back.
TEST_F(KeyMacroDialog, KeysTypedInAFieldEntryAreCapturedOnceEach) {
  model_window *w = window(5, 30);
  with_dialog([](CKeyMacroDlg& d) {
    d.keys()->setCurrentRow(0);  // SHIFT-F1
    QTest::mouseClick(d.button(MACRO_CAPTURE), Qt::LeftButton);
  });
  ASSERT_TRUE(macro_capturing());
  QTest::keyClick(view(), Qt::Key_X, Qt::NoModifier);  // typed ahead: no wait runs
  char buffer[11] = {};
  EXPECT_EQ(entry(w, buffer, 10, [this] {
    QTest::keyClicks(view(), "ab");
    QTest::keyClick(view(), Qt::Key_Backspace);
    QTest::keyClick(view(), Qt::Key_C);
    QTest::keyClick(view(), Qt::Key_Return);
  }), 3);
  EXPECT_EQ(std::string(buffer, 3), "xac");
  EXPECT_EQ(entry(w, buffer, 10, [this] {
    QTest::keyClick(view(), Qt::Key_Z);
    QTest::keyClick(view(), Qt::Key_Escape);
  }), KEY_ESCAPE);
  std::string text;
  with_dialog([&](CKeyMacroDlg& d) { text = shown(d); });
  EXPECT_EQ(text, "'x' 'a' 'b' BS 'c' ENTER 'z' HOME");
  EXPECT_EQ(key_text_value(kSettingsKey, "macro_sf1"), "120,97,98,8,99,0,122,-1");
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(entry(w, buffer, 10, [this] {
    QTest::keyClick(view(), Qt::Key_F1, Qt::ShiftModifier);
  }, 2), 3);
  EXPECT_EQ(std::string(buffer, 3), "xac");
  EXPECT_EQ(queued(), (std::vector<int>{'z', -1}));
}

// In an open menu the mnemonic typed and Escape are part of a capture
// (they never reach the key queue).
TEST_F(KeyMacroDialog, AMenusMnemonicAndEscapeAreCaptured) {
  COwnerDrawMenu menu;
  auto item = std::make_unique<popup_item>(0);
  item->set_text("&Paste");
  menu.add_item(std::move(item));
  start_macro_capture(0);
  EXPECT_EQ(menu_char(u'p', &menu), kMenuCharExecute | 0);
  EXPECT_EQ(menu_char(u'z', &menu), 0);  // no entry: nothing
  EXPECT_EQ(menu_char(27, &menu), kMenuCharClose);
  EXPECT_EQ(macro_capture().codes, (std::vector<int16_t>{'p', 27}));
}

// With a display the X and Y modes open a terminal window: the desktop's
// x-terminal-emulator runs the command's words.
TEST_F(KeyMacroDialog, ModesXAndYRunInATerminalWindow) {
  kor_test::TempDir path;
  std::filesystem::create_symlink(kor_test::build_bin() + "/standin-recorder",
                                  path.file("x-terminal-emulator"));
  kor_test::ScopedEnv on_path("PATH", path.path() + ":" + std::getenv("PATH"));
  kor_test::ScopedEnv log("RECORDER_LOG", path.file("log"));
  run_os_command("/usr/bin/top -d 5", "", 'X');
  wait_last_child(nullptr);
  EXPECT_EQ(kor_test::read_file(path.file("log")),
            path.file("x-terminal-emulator") + "\n-e\n/usr/bin/top\n-d\n5\n--\n");
}

TEST_F(KeyMacroDialog, TheHotKeyMenuOfASampleCommandFile) {
  station->dir.write("korcmnd",
            "Editor|/usr/bin/editor|0||c|Edit a file\n"
            "Disk usage|/usr/bin/du -sh .|0||w|Space used here\n"
            "Processes|/usr/bin/top|0||x|Running processes\n"
            "Print queue|/usr/bin/lpq|0||c|Jobs waiting to print\n"
            "Backup|/usr/local/bin/backup|9||c|Nightly backup\n");
  user_profile().security_level = 5;
  window(20, 78, 1, 1);
  std::string title;
  soon([&] {
    QTest::keyClick(view(), Qt::Key_F2);  // the help key: the whole menu
  }, 60);
  soon([&] {
    char b[40] = "";
    get_window_title(model().current, b, sizeof b);
    title = b;
    main_frame()->grab().save(QString::fromStdString(kor_test::screen_picture("hot-key-menu.png")));
    QTest::keyClick(view(), Qt::Key_Escape);
  }, 300);
  EXPECT_EQ(hot_key_action(KEY_HOT_MENU), 0);
  user_profile().security_level = 0;
  EXPECT_EQ(title, "Hot Key Menu");
}

}  // namespace
