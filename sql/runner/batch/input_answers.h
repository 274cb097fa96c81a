// The answers given to an enquiry's INPUT operands, kept for a batch copy
// of the enquiry: each operand in the order of the text (the parser reads
// it front to back) with the tokens it took, and the answer as edited
// (upper- or lower-cased, justified; a number as the digits of its value).
#pragma once
#include <string>
#include <vector>

#include "sql/runner/query/query_ops.h"

namespace kor::sql {

struct InputAnswer {
  const query_op *op = nullptr;
  long first_word = 0;  // the lexer's word numbers of INPUT and its prompt
  long last_word = 0;
  bool answered = false;
  bool bare = false;  // a number, date or time: written as it stands; a text is quoted
  std::string text;
};

// The parser has read an INPUT operand from word first to word last.
void note_input_operand(const query_op *op, long first_word, long last_word);
// The user's answer to an operand (op is the operand as noted).
void hold_input_answer(const query_op *op, const std::string& text, bool bare);

const std::vector<InputAnswer>& input_answers();

}  // namespace kor::sql
