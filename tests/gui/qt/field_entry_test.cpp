// The field entry in the real input fields on Qt, and the same user actions
// headless: what the runtime receives (the answer, the buffer, the pending
// key, the click record, the ring) and the field's text agree on both front
// ends.  Then what only the widgets have: the edit kinds, the password
// echo, Qt's paste and menu replaced by the system's, the paste running
// across fields, a nested wait, and the focus rules.
#include "tests/gui/qt/qt_fixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include <functional>

#include "gui/headless/headless.h"
#include "gui/qt/controls/field_edit.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"

using namespace kor;
using namespace kor::qt;

namespace {

// What the runtime and the user see after one field entry.
struct outcome {
  // A number above 0 and below KEY_FUNCTION counts the characters returned, and 0 means the text
  // was left unchanged. KEY_ESCAPE and the like are keys that ended the entry. An emptied field
  // answers 1 with a single blank, which keeps it apart from the unchanged one.
  int result = 0;
  std::string buffer;       // the characters returned
  std::string field;        // the field's text afterwards
  int pending = 0;          // the pending key read back (-1: none)
  int click_row = 0, click_column = 0;
  uint32_t click_id = 0;
  std::vector<int> ring;    // left in the key ring
  // The defaulted comparison covers all members in order, so a field added here is compared at
  // once. It must be added to the printer below by hand, or a failure will not show it.
  bool operator==(const outcome&) const = default;
};

// Lets the test library print both sides of a failed comparison. The texts stand in quotes so that
// an empty one or a trailing blank can be seen.
std::ostream& operator<<(std::ostream& os, const outcome& o) {
  os << "{" << o.result << " '" << o.buffer << "' field '" << o.field << "' pending " << o.pending
     << " click " << o.click_row << "," << o.click_column << " #" << o.click_id << " ring";
  for (int k : o.ring) os << " " << k;
  return os << "}";
}

// Runs one and the same entry on either front end. A test calls use() to choose the front end (or
// keeps the one QtRun set up), then open() for the window, then adds fields and buttons, and at
// last accept(), which waits until the entry ends and collects what it left behind.
struct FieldEntry : QtRun {
  headless::HeadlessGui headless_clock;
  // Owns the bridge made by use(). The setters there get bare pointers to it, so it has to outlive
  // the screen built on it. It stays null in tests that never call use().
  std::unique_ptr<frontend::RecordBridge> front;
  model_window *w = nullptr;

  // The window goes first, while the bridge that serves it is still installed. The bridge itself
  // is released last, after the base class has taken down what may still refer to it.
  void TearDown() override {
    free_root_window();
    frontend::set_installed_records(nullptr);
    QtRun::TearDown();
    front.reset();
  }
  // Handling an event can post further events, and a few passes let those arrive as well.
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // The front end, headless or Qt, taking the user's actions from script.
  void use(bool qt, const std::string& script) {
    // A window left from the previous turn belongs to the old bridge, so it is freed before that
    // bridge is replaced.
    if (w) free_root_window();
    w = nullptr;
    // Keys left over from the turn before would be read as typed ahead. For the same reason a test
    // must put its own keys in the ring after use(), not before it.
    reset_keys();
    frontend::KeyScript ks = frontend::KeyScript::from_text(script);
    if (qt) {
      front = std::make_unique<QtBridge>(std::move(ks), true);
      set_gui(&clock);
    } else {
      front = std::make_unique<headless::HeadlessBridge>(std::move(ks), &headless_clock);
      set_gui(&headless_clock);
    }
    // The screen keeps to the bridge it is built on, so it is made anew after front has changed,
    // and only then are both installed.
    screen = std::make_unique<headless::HeadlessScreen>(front.get());
    set_screen(screen.get());
    set_bridge(front.get());
    frontend::set_installed_records(front.get());
  }
  // The window has 8 rows and 40 columns and stands at screen row 2, column 3. A field at cell
  // 3,12 therefore lies at screen 5,15, which is what the table expects as its click record.
  void open(uint32_t flags = 0) {
    w = new_window(nullptr, flags, 8, 40, 2, 3);
    show_window(w, "Entry");
    pump_pending();
    settle();
  }
  // The arguments here run position, then width, with the height last; new_display_object wants
  // height and width before row and column. Mixing them up still compiles, as they are all plain
  // integers.
  display_object *field(uint32_t id, int row, int column, int width, const char *text,
                        uint32_t flags = 0, int height = 1) {
    display_object *o = new_display_object(OBJ_FIELD, w, id, flags, height, width, row, column);
    set_display_text(o, text, 0);
    settle();
    return o;
  }
  display_object *button(uint32_t id, int row, int column, const char *caption) {
    display_object *o = new_display_object(OBJ_BUTTON, w, id, 0, 1, 8, row, column);
    set_display_text(o, caption, 0);
    return o;
  }
  // Asks the installed bridge, so the same call reads the runtime's text on both front ends. The
  // cast is there because the bridge takes a pointer to a non-const object.
  static std::string text_of(const display_object *o) {
    char buf[256] = "";
    kor::bridge().gui_control_text(const_cast<display_object *>(o), buf, sizeof buf);
    return buf;
  }
  // Blocks until the script, the keys in the ring or a callback set by soon() ends the entry. The
  // length is the limit on the text, independent of the field's width on the screen.
  outcome accept(display_object *o, int length, int flags) {
    outcome r;
    char buf[256] = {};
    r.result = kor::bridge().gui_accept_edit(o, buf, length, flags);
    // The buffer is read just for a character count. For 0 or a key the string stays empty, so the
    // table can write "" there whatever the bytes hold.
    if (r.result > 0 && r.result < KEY_FUNCTION) r.buffer.assign(buf, r.result);
    r.field = text_of(o);
    input_state& in = input();
    // Set to the same value on both front ends, so that the pending key is read under equal
    // conditions.
    in.pending_mask = 0x7fff;
    // With no pending flags KEY_ESCAPE stands for "none"; it is the -1 in the table. An Escape
    // that really was pending would look the same.
    r.pending = in.pending_flags ? pending_key(w) : KEY_ESCAPE;
    r.click_row = in.click_row;
    r.click_column = in.click_column;
    r.click_id = in.click_id;
    r.ring = queued();
    return r;
  }
  // Gives null where the control is not a CFieldEdit, so it is of use on Qt alone; the shared
  // table test calls it there under its qt condition.
  CFieldEdit *edit_of(const display_object *o) {
    return dynamic_cast<CFieldEdit *>(screen_control(o));
  }
};

// One case: the window's flags, the first field's start and flags, keys in
// the ring before the entry, the user's actions, and what comes of it.
struct entry_case {
  const char *name;
  uint32_t window_flags;
  const char *start;
  uint32_t field_flags;
  int accept_flags;
  // Put into the key ring after the window and fields exist and before the entry starts; 0 and 13
  // both act as Enter.
  std::vector<int> typed_ahead;
  // The click record holds the control's own position: "click 5 16" on the field that begins at
  // 5,15 is recorded as 5,15.
  const char *script;
  outcome want;
};

// The second field (id 12) lies at window cell 3,12; the OK, Cancel and
// Save (31) buttons at 6,5, 6,20 and 6,30; the window at screen 2,3.
const entry_case kCases[] = {
    {"typed ahead with Enter", 0, "", 0, 0, {'a', 'b', 0}, "", {2, "ab", "ab", -1, 0, 0, 0, {}}},
    {"typed ahead with a carriage return", 0, "", 0, 0, {'a', 'b', 13}, "",
     {2, "ab", "ab", -1, 0, 0, 0, {}}},
    {"Enter on the unchanged text", 0, "xyz", 0, 0, {}, "key enter\n",
     {0, "", "xyz", -1, 0, 0, 0, {}}},
    {"unchanged with the report flag", 0, "xyz", 0, IN_REPORT_UNCHANGED, {}, "key enter\n",
     {3, "xyz", "xyz", -1, 0, 0, 0, {}}},
    {"emptied, then Enter", 0, "xyz", 0, 0, {}, "key backspace\nkey enter\n",
     {1, " ", "", -1, 0, 0, 0, {}}},
    {"a click on another field drops the text", 0, "xyz", 0, 0, {}, "text zz\nclick 5 16\n",
     {KEY_CLICK, "", "xyz", -1, 5, 15, 12, {}}},
    {"the same where the window keeps typing", WIN_KEEP_TYPED, "xyz", 0, 0, {},
     "text zz\nclick 5 16\n", {2, "zz", "zz", KEY_CLICK, 5, 15, 12, {}}},
    {"the OK button keeps the text", 0, "xyz", 0, 0, {}, "text zz\nclick 8 9\n",
     {2, "zz", "zz", KEY_PAGE_DOWN, 8, 8, kOkButtonId, {}}},
    {"the OK button where End passes", WIN_END_PASSES, "xyz", 0, 0, {}, "text zz\nclick 8 9\n",
     {2, "zz", "zz", KEY_END, 8, 8, kOkButtonId, {}}},
    {"the Cancel button after typing", WIN_KEEP_TYPED, "xyz", 0, 0, {}, "text zz\nclick 8 24\n",
     {KEY_ESCAPE, "", "zz", -1, 8, 23, kCancelButtonId, {}}},
    {"the Cancel button, the text dropped", 0, "xyz", 0, 0, {}, "text zz\nclick 8 24\n",
     {KEY_BUTTON, "", "xyz", -1, 8, 23, kCancelButtonId, {}}},
    {"another button where the window keeps typing", WIN_KEEP_TYPED, "xyz", 0, 0, {},
     "text zz\nclick 8 34\n", {2, "zz", "zz", KEY_BUTTON, 8, 33, 31, {}}},
    {"another button drops the text", 0, "xyz", 0, 0, {}, "text zz\nclick 8 34\n",
     {KEY_BUTTON, "", "xyz", -1, 8, 33, 31, {}}},
    {"Escape restores", 0, "xyz", 0, 0, {}, "text zz\nkey esc\n",
     {KEY_ESCAPE, "", "xyz", -1, 0, 0, 0, {}}},
    {"PgUp restores", 0, "xyz", 0, 0, {}, "text zz\nkey pgup\n",
     {KEY_PAGE_UP, "", "xyz", -1, 0, 0, 0, {}}},
    {"Up restores", 0, "xyz", 0, 0, {}, "text zz\nkey up\n", {KEY_UP, "", "xyz", -1, 0, 0, 0, {}}},
    {"back-tab restores", 0, "xyz", 0, 0, {}, "text zz\nkey backtab\n",
     {KEY_BACK_TAB, "", "xyz", -1, 0, 0, 0, {}}},
    {"Left restores (key kind 2)", 0, "xyz", DF_KEY_KIND2, 0, {}, "text zz\nkey left\n",
     {KEY_LEFT, "", "xyz", -1, 0, 0, 0, {}}},
    {"Right restores (key kind 2)", 0, "xyz", DF_KEY_KIND2, 0, {}, "text zz\nkey right\n",
     {KEY_RIGHT, "", "xyz", -1, 0, 0, 0, {}}},
    {"Left keeps the text where the window keeps typing", WIN_KEEP_TYPED, "xyz", DF_KEY_KIND2, 0,
     {}, "text zz\nkey left\n", {2, "zz", "zz", KEY_LEFT, 0, 0, 0, {}}},
    {"Right keeps it there", WIN_KEEP_TYPED, "xyz", DF_KEY_KIND2, 0, {}, "text zz\nkey right\n",
     {2, "zz", "zz", KEY_RIGHT, 0, 0, 0, {}}},
    {"Up keeps it there", WIN_KEEP_TYPED, "xyz", 0, 0, {}, "text zz\nkey up\n",
     {2, "zz", "zz", KEY_UP, 0, 0, 0, {}}},
    {"back-tab keeps it there", WIN_KEEP_TYPED, "xyz", 0, 0, {}, "text zz\nkey backtab\n",
     {2, "zz", "zz", KEY_BACK_TAB, 0, 0, 0, {}}},
    {"Down keeps the text", 0, "xyz", 0, 0, {}, "text zz\nkey down\n",
     {2, "zz", "zz", KEY_DOWN, 0, 0, 0, {}}},
    {"F4 keeps the text as End", 0, "xyz", 0, 0, {}, "text q\nkey f4\n",
     {1, "q", "q", KEY_PAGE_DOWN, 0, 0, 0, {}}},
    {"Home is Escape", 0, "xyz", 0, 0, {}, "text zz\nkey home\n",
     {KEY_ESCAPE, "", "xyz", -1, 0, 0, 0, {}}},
    {"Tab ends it as Enter", 0, "", 0, 0, {}, "text ab\nkey tab\n",
     {2, "ab", "ab", -1, 0, 0, 0, {}}},
    {"the text limit", 0, "", 0, 0, {}, "text abcdefgh\nkey enter\n",
     {5, "abcde", "abcde", -1, 0, 0, 0, {}}},
    {"a function key the window passes keeps the text", 0, "xyz", 0, 0, {}, "text q\nkey f2\n",
     {1, "q", "q", KEY_FUNCTION | 2, 0, 0, 0, {}}},
    {"a function key on the unchanged text is the answer", 0, "xyz", 0, 0, {}, "key f2\n",
     {KEY_FUNCTION | 2, "", "xyz", -1, 0, 0, 0, {}}},
};

// Each case runs twice, on a fresh front end and window, headless first. The window differs
// between cases by its flags, the first field by its start text and flags.
TEST_F(FieldEntry, BothFrontEndsEndTheEntryByTheSameTable) {
  for (const entry_case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Indexed by the bool of the loop below: got[0] is headless, got[1] is Qt.
    outcome got[2];
    for (bool qt : {false, true}) {
      use(qt, c.script);
      open(c.window_flags);
      w->fkey_mask = 2;  // F2 comes to the program
      // The field is 10 cells wide but accept() is given 5 as its limit, so in the text limit case
      // "abcdefgh" comes back as "abcde".
      display_object *first = field(11, 1, 12, 10, c.start, c.field_flags);
      field(12, 3, 12, 10, "other");
      button(kOkButtonId, 6, 5, "OK");
      button(kCancelButtonId, 6, 20, "Cancel");
      button(31, 6, 30, "Save");
      // After use(), which empties the ring, and before accept(), which reads it.
      for (int k : c.typed_ahead) put_key(k, 0);
      got[qt] = accept(first, 5, c.accept_flags);
      if (qt) {
        // The user sees in the widget what the runtime's record holds.
        auto *line = qobject_cast<QLineEdit *>(edit_of(first)->widget());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text().toStdString(), got[qt].field);
        EXPECT_FALSE(line->hasSelectedText());
      }
    }
    // Two checks, to tell two failures apart: the first says the front ends differ, the second
    // that the headless one departs from the table. Together they hold Qt to the table too.
    EXPECT_EQ(got[1], got[0]) << "Qt against headless";
    EXPECT_EQ(got[0], c.want);
  }
}

TEST_F(FieldEntry, AWaitStartedFromThePumpEndsTheEntryWithInterrupted) {
  open();
  display_object *f = field(11, 1, 12, 10, "abc");
  display_object *g = field(12, 3, 12, 10, "");
  int inner = 0;
  // Runs inside the wait on f. It types into f, then starts a second entry on g from there; when
  // that one ends and control comes back, the outer wait gives up instead of going on.
  soon([&] {
    QTest::keyClick(edit_of(f)->widget(), 'z');
    // Must be set up before the inner entry starts, because that call blocks and the Return is
    // what ends it.
    soon([&] { QTest::keyClick(edit_of(g)->widget(), Qt::Key_Return); });
    char buf[8] = {};
    inner = kor::bridge().gui_accept_edit(g, buf, 5, 0);
  });
  char buf[8] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 5, 0), KEY_INTERRUPTED);
  // g was empty and stayed so, hence Enter on unchanged text.
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(buf[0], 0);  // the text was not read
}

TEST_F(FieldEntry, FieldsOneCellWideAndTallerOnesAreMultiLine) {
  open();
  display_object *one = field(11, 1, 12, 1, "Y");
  // One row is the default height; the 3 at the end makes this field the taller one.
  display_object *tall = field(12, 3, 12, 20, "", 0, 3);
  auto *narrow = qobject_cast<QPlainTextEdit *>(edit_of(one)->widget());
  auto *notes = qobject_cast<QPlainTextEdit *>(edit_of(tall)->widget());
  ASSERT_TRUE(narrow);
  ASSERT_TRUE(notes);
  EXPECT_EQ(narrow->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_GT(notes->tabStopDistance(), 0);
  // The one-row field of one cell still ends with Tab, as data entry wants.
  soon([&] { QTest::keyClicks(narrow, "N"), QTest::keyClick(narrow, Qt::Key_Tab); });
  char buf[64] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(one, buf, 1, 0), 1);
  EXPECT_EQ(std::string(buf, 1), "N");
  // In the taller field Tab and Enter go into the text; End moves to its end.
  soon([&] {
    QTest::keyClicks(notes, "a");
    QTest::keyClick(notes, Qt::Key_Tab);
    QTest::keyClicks(notes, "b");
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "c");
    // Ends this entry, so it has to be the last key.
    QTest::keyClick(notes, Qt::Key_Home);
  });
  EXPECT_EQ(kor::bridge().gui_accept_edit(tall, buf, 60, 0), KEY_ESCAPE);  // Home is Escape
  // The typed text is still in the field after Escape, unlike in the table's one-row cases, where
  // Home brings the start text back.
  EXPECT_EQ(notes->toPlainText().toStdString(), "a\tb\nc");
  EXPECT_EQ(text_of(tall), "a\tb\r\nc");  // the runtime's lines end in CR LF
  soon([&] {
    // Moves the cursor behind the "c", so that the "d" is appended. F4 then ends the entry with
    // the text kept, which Enter could not do in this field.
    QTest::keyClick(notes, Qt::Key_End);
    QTest::keyClicks(notes, "d");
    QTest::keyClick(notes, Qt::Key_F4);
  });
  int n = kor::bridge().gui_accept_edit(tall, buf, 60, 0);
  // A key as answer would be negative and, taken as a length, make the string constructor throw;
  // the max turns it into a plain mismatch. The expected text is 7 bytes, CR and LF counted
  // separately.
  EXPECT_EQ(std::string(buf, std::max(n, 0)), "a\tb\r\ncd");
}

// Sends the press alone, straight to the widget and with no release after it, as the popup opens
// on the press.
void right_click(QWidget *w) {
  QPoint at = w->rect().center();
  QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
}

TEST_F(FieldEntry, APasswordFieldShowsNoLetter) {
  open();
  display_object *f = field(11, 1, 12, 10, "", DF_PASSWORD);
  auto *line = qobject_cast<QLineEdit *>(edit_of(f)->widget());
  ASSERT_TRUE(line);
  soon([&] {
    QTest::keyClicks(line, "s3cret");
    QTest::keyClick(line, Qt::Key_Return);
  });
  char buf[16] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), 6);
  EXPECT_EQ(std::string(buf, 6), "s3cret");
  EXPECT_EQ(line->echoMode(), QLineEdit::Password);
  // The pattern covers every character of "s3cret", and the size of 6 below shows one mask
  // character for each letter typed.
  EXPECT_EQ(line->displayText().indexOf(QRegularExpression("[a-z0-9]")), -1);
  EXPECT_EQ(line->displayText().size(), 6);
  // Its text never leaves it: Copy Field beeps, the popup's Cut and Copy
  // are grey.
  QApplication::clipboard()->setText("before");
  // The counter runs on through the test, so the difference is what is checked.
  int beeps = bridge->beeps;
  // Copy Field takes the next click on a field as the one to copy, and the mode is over after that
  // click even though the copy was refused.
  copy_field_mode() = true;
  QTest::mouseClick(line, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(bridge->beeps - beeps, 1);
  EXPECT_FALSE(copy_field_mode());
  std::vector<std::string> labels;
  soon([&] {
    labels = menu_opened_by([&] { right_click(line); }, {}, true);
    // Closing the menu leaves the entry running, so a key has to end it.
    QTest::keyClick(line, Qt::Key_Return);
  });
  // The field still holds "s3cret", but this entry started from that text and changed nothing,
  // hence 0.
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), 0);
  // A leading ~ marks a grey entry. Paste has none: text may go into a password field.
  EXPECT_EQ(labels, (std::vector<std::string>{"~Cut", "~Copy", "Paste", "-", "Help", "-",
                                              "OK/Finish", "Cancel"}));
}

TEST_F(FieldEntry, CtrlVPastesNothingThePasteCommandFillsOneFieldAfterAnother) {
  open();
  display_object *f[3] = {field(11, 1, 12, 6, ""), field(12, 2, 12, 6, ""), field(13, 3, 12, 6, "")};
  // Tab and line end both part the fields, so this fills three: "a", "b" and "c".
  QApplication::clipboard()->setText("a\tb\nc");
  QWidget *first = edit_of(f[0])->widget();
  soon([&] {
    QTest::keyClick(first, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text_of(f[0]), "");  // nothing pasted by Qt
    edit_of(f[0])->Paste();
  });
  char buf[8] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(f[0], buf, 5, 0), 1);
  EXPECT_EQ(buf[0], 'a');
  // The rest goes on in the next entries, each ended as by Enter.
  EXPECT_EQ(kor::bridge().gui_accept_edit(f[1], buf, 5, 0), 1);
  EXPECT_EQ(buf[0], 'b');
  // The second entry needed no key, since the line end after "b" closed it. Nothing follows "c",
  // so the last field waits for a real Enter.
  soon([&] { QTest::keyClick(edit_of(f[2])->widget(), Qt::Key_Return); });
  EXPECT_EQ(kor::bridge().gui_accept_edit(f[2], buf, 5, 0), 1);
  EXPECT_EQ(buf[0], 'c');
  // The paste is used up and has left no keys that a later entry would take as typed.
  EXPECT_FALSE(paste().open);
  EXPECT_TRUE(queued().empty());
}

// Returns the labels of the menu that act opens; without inspect the menu is just read and closed.
std::vector<std::string> with_menu(const std::function<void()>& act,
                                   const std::function<void(QMenu *)>& inspect = {}) {
  return menu_opened_by(act, inspect, true);
}


TEST_F(FieldEntry, TheRightClickShowsTheSystemsPopup) {
  open();
  display_object *f = field(11, 1, 12, 10, "abc");
  display_object *g = field(12, 3, 12, 10, "other");
  QWidget *edit = edit_of(f)->widget(), *other = edit_of(g)->widget();
  const std::vector<std::string> all = {"Cut", "Copy", "Paste", "-", "Help", "-", "OK/Finish", "Cancel"};
  std::vector<std::string> current, elsewhere;
  soon([&] {
    current = with_menu([&] { right_click(edit); });
    // This field is not the one being entered, so Cut and Paste are grey there while Copy still
    // works.
    elsewhere = with_menu([&] { right_click(other); });
    // Choosing Cancel sends Escape to the field.
    with_menu([&] { right_click(edit); }, [](QMenu *m) { choose_entry(m, "Cancel"); });
  });
  char buf[16] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), KEY_ESCAPE);
  EXPECT_EQ(current, all);
  EXPECT_EQ(elsewhere, (std::vector<std::string>{"~Cut", "Copy", "~Paste", "-", "Help", "-",
                                                 "OK/Finish", "Cancel"}));
}

// --- focus rules

TEST_F(FieldEntry, AClickIntoARegionRowIsRefusedOrReported) {
  open();
  display_object *f = field(11, 1, 12, 10, "abc");
  // The two loose fields differ in DF_REGION_ROW alone: without it a click is refused and ends the
  // entry, with it the click is reported.
  display_object *row = field(21, 4, 12, 10, "row", DF_LOOSE);
  display_object *told = field(22, 5, 12, 10, "told", DF_LOOSE | DF_REGION_ROW);
  QWidget *edit = edit_of(f)->widget();
  uint32_t events = 0;
  QWidget *focus_after = nullptr;
  soon([&] {
    QTest::mouseClick(edit_of(row)->widget(), Qt::LeftButton);
    // Read right after the click, inside the callback, before the wait gets to act on the event
    // and ends.
    events = input().input_events;
    focus_after = QApplication::focusWidget();
  });
  char buf[16] = {};
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), KEY_BUTTON);
  EXPECT_EQ(events, EV_SKIPPED);
  EXPECT_EQ(focus_after, edit);  // the focus stayed on the field
  EXPECT_EQ(input().click_id, 21u);
  // With the flag the click is reported: during a field entry a beep, and
  // the entry goes on.
  int beeps = bridge->beeps;
  soon([&] {
    QTest::mouseClick(edit_of(told)->widget(), Qt::LeftButton);
    focus_after = QApplication::focusWidget();
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // The 0 comes from the Return on unchanged text, which shows that the click before it did not
  // end the entry.
  EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), 0);
  EXPECT_EQ(bridge->beeps - beeps, 1);
  EXPECT_EQ(focus_after, edit);
  // In a button wait the same click queues -26, or -32 in a window that
  // corrects clicks.
  button(31, 6, 5, "Save");
  for (uint32_t flags : {0u, uint32_t(WIN_CLICK_CORRECT)}) {
    // Clears the bit before setting the wanted one, so neither turn depends on the other and the
    // window's remaining flags are kept.
    w->flags = (w->flags & ~WIN_CLICK_CORRECT) | flags;
    soon([&] { QTest::mouseClick(edit_of(told)->widget(), Qt::LeftButton); });
    EXPECT_EQ(input_button(w, 31), flags ? KEY_CLICK_CORRECT : KEY_BUTTON);
    EXPECT_EQ(input().click_id, 22u);
  }
}


// 120 is one notch of an ordinary wheel in Qt's units; positive turns up, away from the user.
void wheel(QWidget *w, int delta) {
  QPoint at = w->rect().center();
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// The wheel over the field being entered, and the middle button.
TEST_F(FieldEntry, TheWheelAndTheMiddleButtonEndTheField) {
  open();
  display_object *f = field(11, 1, 12, 10, "abc");
  QWidget *edit = edit_of(f)->widget();
  // A want of 1 also tells the loop to type a "q" first. It replaces the "abc", so the answer is
  // one character; on unchanged text ending as by Enter would give 0.
  const struct { const char *name; int flags; std::function<void()> act; int want; } cases[] = {
      {"wheel up: back-tab", 0, [&] { wheel(edit, 120); }, KEY_BACK_TAB},
      {"wheel down: as Enter", 0, [&] { wheel(edit, -120); }, 1},
      {"wheel up on a row: Up", IN_ROW_NAVIGATION, [&] { wheel(edit, 120); }, KEY_UP},
      {"wheel down on a row, unchanged: Down", IN_ROW_NAVIGATION, [&] { wheel(edit, -120); },
       KEY_DOWN},
      {"the middle button: as Enter", 0, [&] { QTest::mouseClick(edit, Qt::MiddleButton); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the start text, as the case before may have left "q" in the field.
    edit_of(f)->set_edit_text("abc");
    soon([&] {
      if (c.want == 1) QTest::keyClicks(edit, "q");
      c.act();
    });
    char buf[16] = {};
    EXPECT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, c.flags), c.want);
    EXPECT_TRUE(queued().empty());
  }
}


// Characters go in through the one code page: one outside it is dropped
// with the beep; the runtime gets the page's bytes.
TEST_F(FieldEntry, CharactersOutsideTheCodePageAreDropped) {
  open();
  display_object *f = field(11, 1, 12, 10, "");
  QWidget *edit = edit_of(f)->widget();
  int beeps = bridge->beeps;
  soon([&] {
    for (const char *t : {"K", "\u00e9", "\u0151", "\u20ac"}) {
      // Built by hand with an unknown key code, so the edit has nothing but the event's text to go
      // by.
      QKeyEvent k(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(t));
      QApplication::sendEvent(edit, &k);
    }
    QTest::keyClick(edit, Qt::Key_Return);
  });
  char buf[16] = {};
  // Four characters are sent and three arrive: U+0151 has no place in the page, and its loss is
  // the single beep counted below.
  ASSERT_EQ(kor::bridge().gui_accept_edit(f, buf, 10, 0), 3);
  // One byte for each character: U+00E9 becomes E9 and U+20AC becomes 80. The widget keeps them as
  // Unicode, which the last check compares.
  EXPECT_EQ(std::string(buf, 3), "K\xe9\x80");
  EXPECT_EQ(bridge->beeps - beeps, 1);
  EXPECT_EQ(qobject_cast<QLineEdit *>(edit)->text(), QString::fromUtf8("K\u00e9\u20ac"));
}

}  // namespace
