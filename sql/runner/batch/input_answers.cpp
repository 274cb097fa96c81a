// The INPUT operands of the enquiry in text order, and their answers.
#include "sql/runner/batch/input_answers.h"

namespace kor::sql {

namespace {

std::vector<InputAnswer> answers;

}  // namespace

void note_input_operand(const query_op *op, long first_word, long last_word) {
  InputAnswer a;
  a.op = op;
  a.first_word = first_word;
  a.last_word = last_word;
  answers.push_back(a);
}

void hold_input_answer(const query_op *op, const std::string& text, bool bare) {
  for (InputAnswer& a : answers) {
    if (a.op != op) continue;
    a.answered = true;
    a.bare = bare;
    a.text = text;
    return;
  }
}

const std::vector<InputAnswer>& input_answers() { return answers; }

}  // namespace kor::sql
