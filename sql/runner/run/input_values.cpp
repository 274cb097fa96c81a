// Asking for INPUT values on the lines of the message window: the prompt,
// then an entry field at column max(prompt + 3, 38) as wide as the kind
// asks (date 11, time 8, number 20, alpha 40).  A bad answer shows its
// message and asks again, an empty one rings and asks again, a cancelled
// entry ends the run with 0.
#include "sql/runner/run/input_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "compiler/expressions/expr.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/type_word.h"
#include "sql/runner/batch/input_answers.h"
#include "sql/runner/run/bss.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/query/query_ops.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

constexpr int kEntryColumn = 38;
constexpr int kJustifyMax = 79;
constexpr int kNarrowDigits = 7, kWideDigits = 8, kDigitsMax = 18;

int entry_width(char kind) {
  switch (kind) {
    case 'D': return 11;
    case 'T': return 8;
    case 'N': return 20;
    default: return 40;
  }
}

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void make_literal(query_op *op, type_word type, const void *bytes, std::size_t n, char letter) {
  op->q_opcode = QOP_LITERAL;
  op->q_operand = type;
  op->q_first = op_word(bss_savemem(bytes, n));
  op->q_second = static_cast<unsigned char>(letter);
  op->q_third = 0;
}

// A literal of a whole value in the bytes of its type word.
void make_whole(query_op *op, std::int64_t value, type_word type, char letter) {
  unsigned char bytes[8] = {};
  put_be_n(bytes, static_cast<std::uint64_t>(value), value_size(type));
  make_literal(op, type, bytes, static_cast<std::size_t>(value_size(type)), letter);
}

// Digits before and after the point of a number's text.
void count_digits(const std::string& text, int& digits, int& decimals) {
  digits = decimals = 0;
  bool after = false;
  for (char c : text) {
    if (c == '.') after = true;
    else if (std::isdigit(static_cast<unsigned char>(c))) (after ? decimals : digits)++;
  }
}

// The answer made a literal: the message of a bad answer, "" when taken.
std::string take_answer(query_op *op, const std::string& answer) {
  char kind = static_cast<char>(op->q_operand);
  if (kind == 'D') {
    int d = parse_date(answer);
    if (d <= 0) return get_msg(MSG_BAD_DATE);
    make_whole(op, d, TW_DATE, TL_DATE);
    return "";
  }
  if (kind == 'T') {
    int t = parse_time(answer);
    if (t <= 0) return get_msg(MSG_BAD_TIME);
    make_whole(op, t, TW_SECONDS, TL_TIME);
    return "";
  }
  if (kind == 'N') {
    std::string text = trimmed(answer);
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(v)) return get_msg(MSG_NOT_NUMERIC);
    int digits, decimals;
    count_digits(text, digits, decimals);
    if (digits + decimals <= kNarrowDigits) digits = kWideDigits - decimals;
    digits = std::min(digits, kDigitsMax);
    decimals = std::min(decimals, kDigitsMax - digits);
    type_word t = make_type_word(TW_BINARY, true, digits, decimals);
    make_whole(op, static_cast<std::int64_t>(round_rule(v * power_of_ten(decimals))), t, 'N');
    return "";
  }
  std::string text = answer;
  int letter_case = static_cast<int>(op->q_third / 256);
  int justify = std::min(static_cast<int>(op->q_third % 256), kJustifyMax);
  for (char& c : text) {
    if (letter_case == 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letter_case == 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (justify > 0) {
    text = trimmed(text).substr(0, justify);
    text.insert(0, justify - text.size(), ' ');
  }
  make_literal(op, static_cast<type_word>(text.size()), text.c_str(), text.size() + 1, 'A');
  return "";
}

// The answer taken, as its literal now holds it, for a batch copy of the
// enquiry: a number as the digits of its value, a date or time in the
// form it is read back in, a text as edited.
void hold_answer(const query_op *op, char kind) {
  const unsigned char *bytes = op_ptr<const unsigned char>(op->q_first);
  type_word t = op->q_operand;
  if (kind == 'A') {
    hold_input_answer(op, std::string(reinterpret_cast<const char *>(bytes), tw_alpha_len(t)), false);
    return;
  }
  char letter = kind == 'N' ? 'N' : kind == 'D' ? TL_DATE : TL_TIME;
  char text[64];
  std::size_t n = edit_fld(text, sizeof text, bytes, t, letter);
  hold_input_answer(op, trimmed(std::string(text, n)), true);
}

void ask(query_op *op) {
  std::string prompt = op_ptr<const char>(op->q_first);
  const char *help = op_ptr<const char>(op->q_second);
  char kind = static_cast<char>(op->q_operand);
  int width = entry_width(kind);
  int column = std::max(static_cast<int>(prompt.size()) + 3, kEntryColumn);
  for (;;) {
    sql_message("");
    int row = sql_window_row();
    std::string label = prompt + "?";
    sql_window_print_at(row, std::max(0, column - 1 - static_cast<int>(label.size())), 0, label);
    if (help) screen().gui_status_text(help);
    std::string answer;
    int n = sql_window_input(row, column, width, answer);
    if (n < 0) prog_exit(0);
    if (trimmed(answer).empty()) {
      screen().beep();
      continue;
    }
    std::string bad = take_answer(op, answer);
    if (bad.empty()) {
      hold_answer(op, kind);
      return;
    }
    sql_message(bad);
  }
}

// Widens a calculated column to cover its answered INPUT values.
void widen(query_field *f, const query_op *op) {
  type_word t = op->q_operand;
  if (!tw_numeric(t) || !tw_numeric(f->f_type)) {
    if (!tw_numeric(t) && !tw_numeric(f->f_type) && tw_alpha_len(t) > tw_alpha_len(f->f_type)) {
      f->f_type = t;
      f->f_size = static_cast<std::int16_t>(value_size(t));
    }
    return;
  }
  int digits = std::max(tw_int_digits(t), tw_int_digits(f->f_type));
  int decimals = std::max(tw_decimals(t), tw_decimals(f->f_type));
  digits = std::min(digits, kDigitsMax);
  decimals = std::min(decimals, kDigitsMax - digits);
  f->f_type = make_type_word(TW_FLOAT, true, digits, decimals);
  f->f_size = static_cast<std::int16_t>(value_size(f->f_type));
}

void ask_chain(query_op *chain, query_field *column) {
  for (query_op *op = chain; op; op = op->q_next) {
    if (op->q_opcode != QOP_INPUT) continue;
    ask(op);
    if (column) widen(column, op);
  }
}

}  // namespace

void ask_input_values() {
  for (query_header *h = first_header; h; h = h->h_headers) {
    for (query_field *f = h->h_selected; f; f = f->f_selected)
      if ((f->f_flags & F_CALCULATED) && f->f_expr) ask_chain(f->f_expr, f);
    ask_chain(h->h_where, nullptr);
    lay_out_row(h);
  }
}

}  // namespace kor::sql
