// eval_to_text and eval_to_new_string.
#include "runtime/interp/text/text_values.h"

#include <cstring>

#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"

namespace kor {

namespace {

// Type word of the number text: signed, 18 integer digits, 8 decimals.
constexpr type_word kNumberText = 0x4648;

// Dates and times are edited straight into out. Other numbers are edited at full width in raw,
// then stripped of blanks and needless zeros.
size_t number_text(const stack_item& e, char *out, size_t cap) {
  if (e.letter == TL_DATE || e.letter == TL_TIME)
    return edit_value(out, cap, &e.num, TW_COMPUTED, e.letter, 0);
  char raw[64];
  size_t n = edit_value(raw, sizeof raw, &e.num, kNumberText, TL_NUMBER, 0);
  size_t start = 0;
  while (start < n && raw[start] == ' ') ++start;
  while (n > start && raw[n - 1] == ' ') --n;
  // Zeros are stripped only behind a decimal point: 12.50000000 becomes 12.5 and 7.00000000
  // becomes 7, while 100 stays as it is.
  if (std::memchr(raw + start, regional().decimal_point, n - start)) {
    while (n > start && raw[n - 1] == '0') --n;
    if (n > start && raw[n - 1] == regional().decimal_point) --n;
  }
  size_t len = n - start < cap ? n - start : cap;
  std::memcpy(out, raw + start, len);
  return len;
}

size_t alpha_text(const stack_item& e, char *out, size_t cap) {
  // The text ends at the first byte below a blank, a NUL included, and then loses its trailing
  // blanks.
  size_t n = e.text ? static_cast<size_t>(tw_alpha_len(e.type)) : 0;
  if (n > cap) n = cap;
  size_t len = 0;
  while (len < n && e.text[len] >= ' ') ++len;
  while (len > 0 && e.text[len - 1] == ' ') --len;
  std::memcpy(out, e.text, len);
  return len;
}

}  // namespace

// With expr 0 the value already on the stack is converted. The stack is empty afterwards in either
// case, and an empty stack gives an empty text.
char *eval_to_text(uint32_t expr, char *buf, size_t size) {
  if (size == 0) return buf;
  if (expr) {
    stack_clear();
    execute(expr);
  }
  EvalStack& s = eval_stack();
  size_t len = 0;
  if (s.top >= 0) {
    const stack_item& e = s.items[0];
    // One byte is held back for the NUL; longer text is cut.
    len = entry_is_number(e) ? number_text(e, buf, size - 1) : alpha_text(e, buf, size - 1);
  }
  stack_clear();
  buf[len] = 0;
  return buf;
}

std::string eval_to_new_string(uint32_t expr) {
  // Limits the result to 1024 characters.
  char buf[1025];
  return eval_to_text(expr, buf, sizeof buf);
}

void push_text_value(std::string_view text, type_word t, char letter) {
  if (!tw_numeric(t)) {
    // The length serves as the type word, so it is capped at TW_ALPHA_LEN.
    push_tmp(text.data(), static_cast<type_word>(text.size() > TW_ALPHA_LEN ? TW_ALPHA_LEN : text.size()));
    return;
  }
  double v = 0;
  if (letter == TL_DATE) {
    set_reference_date(0);
    int d = parse_date(text);
    // Text that is no date becomes 0; times and numbers that fail to parse do the same.
    v = d < 0 ? 0 : d;
  } else if (letter == TL_TIME) {
    int s = parse_time(text);
    v = s < 0 ? 0 : s;
  } else {
    type_word tw;
    if (parse_number(text, &v, &tw) != 0) v = 0;
  }
  push_number(v);
}

}  // namespace kor
