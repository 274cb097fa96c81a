// The painter's boxes of answers: labels at column 1, one answer beside
// or below each, entered once in screen order with their checks, and the
// Accept and Correct buttons on the last row.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kor::korpaint {

inline constexpr std::size_t kAnswerMax = 200;

// One answer of a box: its label, place, width, check and help key.
struct Answer {
  int label = 0;           // 0: the answer has no label of its own
  int label_row = 0;
  int label_column = 1;
  int32_t entered = 1;     // 0: shown, the cursor passes it by
  int row = 0, column = 28, width = 28;
  std::function<int(char *)> check;
  int help = 0;
  std::function<int(int)> help_key;
  std::array<char, kAnswerMax + 2> value{};
  void set(const std::string& text) { std::snprintf(value.data(), value.size(), "%s", text.c_str()); }
  // The answer without its outer blanks.
  std::string text() const;
};

// An answer on the label's row; no check takes any answer.
Answer answer_at(int label, int row, int width, std::function<int(char *)> check = nullptr);
// A text of a box that belongs to no answer.
struct BoxLabel {
  int row = 0, column = 1;
  std::string text;
  uint32_t flags = 0;      // display flags (highlighted)
};
// Runs a centred box of answers in entry mode; false after Escape.
bool run_box(int title, int height, int width, std::vector<Answer>& answers,
             const std::vector<BoxLabel>& labels = {});
// The Y/N check of an answer buffer: 1 keeps the cursor on it.
int yes_no_check(char *v);
// An answer without its outer blanks (an emptied answer holds one).
std::string trimmed_answer(const char *v);

}  // namespace kor::korpaint
