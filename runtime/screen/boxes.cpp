// The ready-made boxes: a message with OK, a yes/no question, retry or
// cancel, and a confirmation with an optional Cancel.  Their tables are
// static and filled in again at every call.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"

namespace kor {

namespace {

// Each box below goes the same way: measure the texts, clamp the width, fill the static text and
// button tables, then hand them to button_box, whose result comes back as the answer.
constexpr uint32_t kBoxTextFlags = DF_CENTRED | DF_WINDOWLESS;
constexpr int kButtonWidth = 8;
// Characters of a message that are kept; message_lines drops the rest before it splits.
constexpr size_t kMessageMax = 511;
constexpr size_t kSplitAfter = 90;
constexpr int kMessageLines = 4;
constexpr int kInnerMax = 78;

dialog_text box_text(int row, int column, int length, const char *text, uint32_t message = 0) {
  dialog_text t;
  t.row = static_cast<uint32_t>(row);
  t.column = static_cast<uint32_t>(column);
  t.spare = 1;
  t.length = length;
  t.flags = kBoxTextFlags;
  t.message = message;
  t.text = text;
  return t;
}

menu_item button(int label, int row) {
  menu_item b;
  b.row = static_cast<int16_t>(row);
  b.label_message = static_cast<uint32_t>(label);
  return b;
}

// The text cut or padded with blanks to the width.
std::string fitted(const char *text, int width) {
  // A null text gives a line of blanks, and a negative width counts as 0.
  std::string t = text ? text : "";
  t.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return t;
}

int length_of(const char *text, size_t cap) {
  // The cap bounds the result, so one long text cannot push a width beyond what its caller allows;
  // null counts as 0.
  return static_cast<int>(std::min(text ? std::strlen(text) : 0, cap));
}

// Lines of a message: a newline ends one, and so does the first blank
// once it is longer than 90 characters.  At most four are kept.
std::vector<std::string> message_lines(const char *text) {
  std::string t = text ? text : "";
  if (t.size() > kMessageMax) t.resize(kMessageMax);
  std::vector<std::string> lines(1);
  for (char c : t) {
    // The newline or blank that ends a line is dropped. A blank ends it only after at least 91
    // characters, so words are not cut and a long one can carry the line further.
    if (c == '\n' || (c == ' ' && lines.back().size() > kSplitAfter)) {
      // A break that would start a fifth line ends the work, and the rest of the text is lost. An
      // empty message still gives one empty line.
      if (static_cast<int>(lines.size()) == kMessageLines) return lines;
      lines.emplace_back();
      continue;
    }
    lines.back() += c;
  }
  return lines;
}

// A question with two buttons, 4 rows high.
int two_button_box(const char *title, int default_button, const char *question, int width,
                   int first, int second) {
  static dialog_text text[1];
  static menu_item buttons[2];
  // The box is two columns wider than the width asked for, and the text fills it from edge to
  // edge.
  int box = width + 2;
  static std::string shown;
  shown = fitted(question, box);
  text[0] = box_text(1, 0, box, shown.c_str());
  buttons[0] = button(first, 3);
  buttons[1] = button(second, 3);
  return button_box(4, box, -1, -1, title, text, 1, buttons, 2, kButtonWidth, nullptr,
                    default_button);
}

int two_buttons_width() {
  menu_item b[2] = {button(kMsgYes, 0), button(kMsgNo, 0)};
  return items_width(b, 2, kButtonWidth);
}

}  // namespace

int message_box(const char *title, const char *text) {
  static dialog_text lines[kMessageLines];
  static std::string kept[kMessageLines];
  static menu_item ok[1];
  std::vector<std::string> split = message_lines(text);
  int longest = 0;
  for (const std::string& l : split) longest = std::max(longest, static_cast<int>(l.size()));
  // The width follows the longest line, held between 8 and 78, plus 2. For "Hello" that is 8 + 2 =
  // 10, and the height is 1 + 3 = 4 with OK in row 3.
  int width = std::max(std::min(longest, kInnerMax), kButtonWidth) + 2;
  int height = static_cast<int>(split.size()) + 3;
  for (size_t n = 0; n < split.size(); ++n) {
    // The string is set before its c_str() is taken, since assigning it afterwards could move the
    // characters.
    kept[n] = split[n];
    lines[n] = box_text(static_cast<int>(n) + 1, 1, width - 1, kept[n].c_str());
  }
  ok[0] = button(kMsgOk, height - 1);
  beep();
  // The callback gives the choice back unchanged.
  return button_box(height, width, -1, -1, title, lines, static_cast<int>(split.size()), ok, 1,
                    kButtonWidth, [](int r) { return r; }, 0);
}

int message_box(const char *text) { return message_box(app_title(), text); }

int yes_no_box(const char *title, int default_button, const char *question) {
  int width = std::max(length_of(question, kMessageMax), two_buttons_width());
  // two_button_box adds 2 columns, so the title needs 2 fewer here: a title of 40 asks for a width
  // of 38 and gets a box of 40. The cap of 78 keeps the box within 80.
  width = std::min(std::max(width, length_of(title, kMessageMax) - 2), kInnerMax);
  return two_button_box(title, default_button, question, width, kMsgYes, kMsgNo);
}

int retry_cancel_box(const char *title, int default_button, const char *text) {
  // Unlike yes_no_box, the title does not count towards the width.
  int width = std::min(std::max(length_of(text, 80), two_buttons_width()), kInnerMax);
  return two_button_box(title, default_button, text, width, kMsgRetry, kMsgCancel);
}

// Yes is 1, No 0, Cancel -1; keys pass unchanged.
static int confirm_answer(int choice) {
  switch (choice) {
    case 0: return 1;
    case 1: return 0;
    case 2: return -1;
    default: return choice;
  }
}

int confirm_box(const char *title, int default_button, const char *question, bool with_cancel,
                bool bottom_right) {
  static dialog_text texts[2];
  static menu_item buttons[3];
  static std::string shown;
  static const char *note = nullptr;
  // The note is looked up once, at the first call, and the pointer serves all later calls.
  if (!note) note = get_msg(kMsgCancelNote);
  int count = with_cancel ? 3 : 2;
  // With Cancel the question is in row 1, the note in row 3 and the buttons in row 5; without it
  // the buttons move up to row 3.
  int height = with_cancel ? 6 : 4;
  const int labels[] = {kMsgYes, kMsgNo, kMsgCancel};
  for (int i = 0; i < count; ++i) buttons[i] = button(labels[i], height - 1);
  int width = std::max(length_of(question, 80), items_width(buttons, count, kButtonWidth)) + 4;
  width = std::max(width, length_of(title, 70));
  if (with_cancel) width = std::max(width, length_of(note, kMessageMax) + 2);
  width = std::min(width, kScreenColumns);
  shown = fitted(question, width);
  texts[0] = box_text(1, 0, width, shown.c_str());
  // The note is filled in at each call, but button_box is told of it only when there is a Cancel
  // button.
  texts[1] = box_text(3, 0, width, note, kMsgCancelNote);
  int row = -1, column = -1;
  model_window *root = model().root;
  if (bottom_right && root) {
    // The box goes against the root window's far corner: with a root of 25 by 80, a box of 4 by 30
    // starts at row 21, column 50. A root smaller than the box gives 0.
    row = std::max(root->height - height, 0);
    column = std::max(root->width - width, 0);
  }
  int result;
  do {
    if (!with_cancel) end_forced_escape();
    for (int i = 0; i < count; ++i) buttons[i] = button(labels[i], height - 1);
    // confirm_answer turns the button index into the answer, so the loop below tests for -1, not
    // for index 2.
    result = button_box(height, width, row, column, title, texts, with_cancel ? 2 : 1, buttons,
                        count, kButtonWidth, confirm_answer, default_button);
  } while (!with_cancel && result == -1);
  return result;
}

}  // namespace kor
