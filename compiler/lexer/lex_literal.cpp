// Classifying a scanned word: keyword, numeric, date and time literals,
// repeat literals (3'*'), parameter words ($1) and names.
#include <string_view>

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lex_internal.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

// Digits of a numeric literal's type word, at most 18 in all.
inline constexpr int kMaxLiteralDigits = 18;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Value of a run of digits, stopping at 1000000 (enough for every limit).
long digits_value(std::string_view s) {
  long n = 0;
  for (char c : s) {
    n = n * 10 + (c - '0');
    if (n > 1000000) return n;
  }
  return n;
}

// A numeric literal: an optional sign, then only digits and points, with
// at least one digit.
bool numeric_literal(const std::string& t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int digits = 0, points = 0;
  for (std::size_t j = i; j < t.size(); j++) {
    if (is_digit(t[j])) digits++;
    else if (t[j] == '.') points++;
    else return false;
  }
  if (digits == 0) return false;

  double value = 0;
  int int_digits = 0, after_point = 0, decimals = 0;
  bool in_fraction = false;
  for (std::size_t j = i; j < t.size(); j++) {
    if (t[j] == '.') {
      in_fraction = true;
      continue;
    }
    int d = t[j] - '0';
    value = value * 10 + d;
    if (in_fraction) {
      after_point++;
      if (d) decimals = after_point;  // trailing zeros do not count
    } else if (d || int_digits) {
      int_digits++;
    }
  }
  if (int_digits == 0) int_digits = 1;
  bool bad = points > 1;
  if (int_digits + decimals > kMaxLiteralDigits) {
    bad = true;
    if (int_digits > kMaxLiteralDigits) int_digits = kMaxLiteralDigits;
    decimals = kMaxLiteralDigits - int_digits;
  }
  value /= power_of_ten(after_point);
  token.value = negative ? -value : value;
  token.lit_type = make_type_word(TW_FLOAT, negative, int_digits, decimals);
  if (bad) error_num(10);
  return true;
}

// A repeat literal: digits n, a quote, one character, the same quote.  The
// form with a blank (5' ') is completed from the line after the word.
bool repeat_literal() {
  std::string& t = token.text;
  std::size_t q = t.find_first_of("'\"");
  if (q == 0 || q == std::string::npos || !all_digits(std::string_view(t).substr(0, q)))
    return false;
  char fill;
  if (t.size() == q + 3 && t[q + 2] == t[q]) {
    fill = t[q + 1];
  } else if (t.size() == q + 1) {
    const std::string& b = lex_cursor.buf;
    std::size_t p = lex_cursor.pos;
    if (p + 1 >= b.size() || b[p] != ' ' || b[p + 1] != t[q]) return false;
    lex_cursor.pos += 2;
    fill = ' ';
  } else {
    return false;
  }
  long n = digits_value(std::string_view(t).substr(0, q));
  if (n <= 0) return false;
  if (n > static_cast<long>(kTokenTextMax)) {
    error_num(68);
    t.clear();
  } else {
    t.assign(static_cast<std::size_t>(n), fill);
  }
  token.lit_type = static_cast<type_word>(t.size());
  return true;
}

// A parameter word: '$' and digits only.  The compiler allows none; a
// host may give $0 (the name of its text) besides $1 onwards.
bool parameter_word() {
  std::string& t = token.text;
  if (t.size() < 2 || t[0] != '$' || !all_digits(std::string_view(t).substr(1))) return false;
  std::string word = t;
  long n = digits_value(std::string_view(t).substr(1));
  t.clear();
  const std::string *value = nullptr;
  if (lex_modes.param_count < 0) {
    error_str("Parameter substitution not allowed", word);
  } else if (n == 0 && lex_modes.param_zero) {
    value = &*lex_modes.param_zero;
  } else if (n < 1 || n > lex_modes.param_count ||
             n > static_cast<long>(lex_modes.params.size())) {
    error_str("Parameter number invalid or not in range", word);
  } else {
    value = &lex_modes.params[static_cast<std::size_t>(n - 1)];
  }
  if (value) {
    t = *value;
    if (t.size() > kTokenTextMax) {
      t.resize(kTokenTextMax);
      error_num(68);
    }
  }
  token.lit_type = static_cast<type_word>(t.size());
  return true;
}

std::uint32_t classify(bool raw) {
  const std::string& t = token.text;
  if (raw) return TOK_RAW;
  if (numeric_literal(t)) return TOK_NUMBER;
  int day = parse_date(t);
  if (day >= 0) {
    token.value = day;
    token.lit_type = kDateLiteralType;
    return TOK_DATE;
  }
  int seconds = parse_time(t);
  if (seconds >= 0) {
    token.value = seconds;
    token.lit_type = kTimeLiteralType;
    return TOK_TIME;
  }
  if (repeat_literal() || parameter_word()) return TOK_ALPHA;
  return TOK_NAME;
}

}  // namespace

void lex_classify_word(bool raw, bool overflow) {
  std::uint32_t code;
  if (overflow) {
    // A word longer than a token can hold is refused; it stays a name.
    token.code = TOK_NAME;
    token.state = TOK_NAME;
    error_num(39);
    return;
  }
  code = find_verb(token.text);
  if (code == VERB_TRANSLATE) {
    // The next token must be an alpha literal, which becomes translatable.
    if (get_token() == TOK_ALPHA)
      token.state = TOK_ALPHA | TOK_TRANSLATABLE;
    else
      error_num(8);
    return;
  }
  if (code == 0) code = classify(raw);
  token.code = code;
  token.state = code | (is_statement(code) ? TOK_HELD : 0);
}

}  // namespace kor
