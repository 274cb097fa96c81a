// ACKNOWLEDGE: the statement and the ones that follow it directly share
// one window, one line each, answered once with Y (or given up after 20
// other answers).
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/io.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

constexpr int kAcknowledgePrompt = 10102;
constexpr int kTries = 20;
constexpr int kLineSize = 80;

// A prompt: a message node for a literal prompt gives its text, else the
// expression's value without trailing characters below 33.
std::string prompt_of(uint32_t chain) {
  // Custom text is returned as it stands; the blank and control character trimming below applies
  // only to an evaluated prompt.
  if (custom_list *list = output_custom_list())
    if (custom_node *n = find_custom_message_of(list, chain); n && !n->text.empty()) return n->text;
  std::string t = expression_text(chain, 255, false);
  while (!t.empty() && static_cast<unsigned char>(t.back()) < 33) t.pop_back();
  return t;
}

std::string default_prompt() {
  std::string text = get_msg(kAcknowledgePrompt);
  if (custom_list *list = output_custom_list())
    if (custom_node *n = find_custom_message(list, text.c_str()); n && !n->text.empty())
      return n->text;
  return text;
}

}  // namespace

uint32_t acknowledge_statement(uint32_t op) {
  // Batch runs and exports show nothing and get 0, so the caller can tell that no statement was
  // consumed here.
  if (screen_state().batch_mode || export_mode()) return 0;
  end_forced_escape();
  std::string prompt = default_prompt();
  int width = 40;
  std::vector<std::string> lines;
  uint32_t last = op;
  // The 6 rows kept back are the ones added to the height below, so the window fits the screen: 24
  // rows allow 18 lines. A very small screen still takes one line, so the first statement is
  // shown.
  const int limit = std::max(screen_state().screen_rows - 6, 1);
  for (uint32_t at = op; at && static_cast<int>(lines.size()) < limit;) {
    // The minimum record is enough to read the code; the 12-byte form is read only once the code
    // is known to be ACKNOWLEDGE.
    ot::Rec r = table_rec(at, ot::op::min_size);
    if (r.bytes()[3] != rc::ACKNOWLEDGE) break;
    r = table_rec(at, 12);
    // A later statement's prompt replaces an earlier one, so the last prompt given is the one
    // asked, while the width keeps room for the widest.
    if (uint32_t p = r.get(rc::op_acknowledge::prompt)) prompt = prompt_of(p);
    width = std::max(width, static_cast<int>(prompt.size()) + 2);
    char line[kLineSize];
    eval_text_list(r.get(rc::op_acknowledge::items), line, sizeof line);
    lines.emplace_back(line);
    width = std::max(width, static_cast<int>(lines.back().size()));
    last = at;
    at = r.get(ot::op::next);
  }
  int height = static_cast<int>(lines.size()) + 6;
  int columns = screen_state().screen_columns;
  // The cap comes before centring: the starting width of 40 gives 44 columns, placed at column 18
  // of an 80-column screen.
  width = std::min(width + 4, static_cast<int>(columns));
  int row = std::max((screen_state().screen_rows - height) / 2, 0);
  int column = std::max((columns - width) / 2, 0);
  model_window *w = new_window(output_window(), WIN_TITLED, height, width, row, column);
  if (!w || show_window(w, "Acknowledge Window") < 0)
    misc_error("Can't allocate window for ACKNOWLEDGE");
  draw_box(w, 2, 0, 0, height, width);
  // The width may have been cut to the screen's, so the prompt, and each line below, is cut again
  // to stay inside the box.
  if (static_cast<int>(prompt.size()) > width - 6) prompt.resize(static_cast<std::size_t>(std::max(width - 6, 0)));
  int length = static_cast<int>(prompt.size());
  int prompt_column = std::max((width - length - 2) / 2, 0);
  print_text_at_d(w, DF_RIGHT | DF_WINDOWLESS, height - 3, prompt_column, prompt.c_str(), length, 0,
                  0, 0);
  int input_column = prompt_column + length;
  // Lines start at window row 2 and the prompt stands on height - 3: three lines give a height of
  // 9, text on rows 2 to 4 and the prompt on row 6.
  for (std::size_t d = 0; d < lines.size(); ++d) {
    std::string& text = lines[d];
    if (static_cast<int>(text.size()) > width - 4) text.resize(static_cast<std::size_t>(std::max(width - 4, 0)));
    int at = std::max((width - static_cast<int>(text.size())) / 2, 0);
    if (!text.empty())
      print_text_at_d(w, DF_CENTRED, static_cast<int>(d) + 2, at, text.c_str(), 0, 0, 0, 0);
  }
  screen().refresh_window(w);
  beep();
  for (int i = 0; i < kTries; ++i) {
    char answer[2] = "";
    // Only a single Y or y leaves the loop early. Running out of tries closes the window in the
    // same way, and the result does not tell the two apart.
    int r = input_at(w, 0, height - 3, input_column, answer, 1);
    if (r == 1 && (answer[0] == 'Y' || answer[0] == 'y')) break;
    end_forced_escape();
    beep();
  }
  screen().refresh_window(w);
  free_window(w);
  screen().flush_screen();
  return last;
}

}  // namespace kor
