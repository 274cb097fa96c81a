// The painter's boxes of answers, run through the screen runtime's form
// dialog in entry mode.
#include "tools/korpaint/commands/answer_box.h"

#include <algorithm>

#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/korpaint/run/messages.h"
#include "tools/korpaint/commands/paint_editor.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

// Only blanks are stripped, so a tab counts as text. An answer of blanks alone gives "", and "  ab
// " has its first letter at 2 and its last at 3, so substr(2, 2) gives "ab".
std::string trimmed_answer(const char *v) {
  std::string t = v;
  std::size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

std::string Answer::text() const { return trimmed_answer(value.data()); }

Answer answer_at(int label, int row, int width, std::function<int(char *)> check) {
  Answer a;
  a.label = label;
  a.label_row = row;
  a.row = row;
  a.width = width;
  // An answer without a check would be mandatory in entry mode.
  a.check = check ? std::move(check) : [](char *) { return 0; };
  return a;
}

bool run_box(int title, int height, int width, std::vector<Answer>& answers,
             const std::vector<BoxLabel>& extra) {
  std::vector<dialog_text> texts;
  std::vector<dialog_field> fields(answers.size());
  // Sized once, before the loop: texts keeps c_str() pointers into these strings, and a vector
  // that grew here could move them and leave the pointers dangling.
  std::vector<std::string> labels(answers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Answer& a = answers[i];
    fields[i].enable = &a.entered;
    if (a.label) {
      labels[i] = msg(a.label);
      dialog_text t;
      t.row = static_cast<uint32_t>(a.label_row);
      t.column = static_cast<uint32_t>(a.label_column);
      t.text = labels[i].c_str();
      texts.push_back(t);
    }
    fields[i].row = a.row;
    fields[i].column = a.column;
    fields[i].value = a.value.data();
    fields[i].width = a.width;
    // The buffer holds kAnswerMax + 2 characters, so 200 typed ones still leave room for the
    // terminator; a field 28 wide takes 27.
    fields[i].input_length = std::min<int>(a.width - 1, static_cast<int>(kAnswerMax));
    fields[i].check = a.check;
    fields[i].help_message = a.help;
    fields[i].help_key = a.help_key;
  }
  for (const BoxLabel& l : extra) {
    dialog_text t;
    t.row = static_cast<uint32_t>(l.row);
    t.column = static_cast<uint32_t>(l.column);
    t.flags = l.flags;
    t.text = l.text.c_str();
    texts.push_back(t);
  }
  static std::string accept, correct, accept_help, correct_help;
  accept = msg(M_ACCEPT_BUTTON), correct = msg(M_CORRECT_BUTTON);
  accept_help = msg(M_ACCEPT_HELP), correct_help = msg(M_CORRECT_HELP);
  menu_item buttons[2];
  buttons[0].row = buttons[1].row = static_cast<int16_t>(height - 1);
  buttons[0].label = accept.c_str();
  buttons[1].label = correct.c_str();
  buttons[0].help = accept_help.c_str();
  buttons[1].help = correct_help.c_str();
  // The fields point into the caller's Answer buffers, so the caller reads what was typed from
  // there. Every way out but Escape counts as accepted.
  int rc = dialog_form_box(height, width, -1, -1, msg(title).c_str(), texts.data(),
                           static_cast<int>(texts.size()), fields.data(),
                           static_cast<int>(fields.size()), buttons, 2, 0, correct_form_callback, 1);
  return rc != KEY_ESCAPE;
}

// Works on a string copy and writes it back after check_yes_no, cut to 7 characters and the
// terminator. A negative result becomes 1, which keeps the cursor on the field.
int yes_no_check(char *v) {
  std::string answer = v;
  int r = check_yes_no(answer);
  std::snprintf(v, 8, "%s", answer.c_str());
  return r < 0 ? 1 : 0;
}

}  // namespace kor::korpaint
