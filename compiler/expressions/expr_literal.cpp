// Literal operands: alpha and numeric literals, translatable literals,
// date and time literals (also escaped ones: {d '...'}, {t '...'},
// {ts '...'}), screen-mode values and the built-in constant words.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/output/emit.h"
#include "compiler/output/expr_output.h"
#include "compiler/expressions/expr_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;

// A constant word: a number of a literal type, or a one-character text.
struct Constant {
  const char *word;
  // Used only when type is not 0.
  double value;
  type_word type;  // 0: an alpha literal of the text
  const char *text;
};

// emit_number_literal swaps the kind bits of these types for TW_BINARY and keeps the other bits.
constexpr type_word kIconType = 0x4080;
constexpr type_word kFlagType = 0x4020;

// A literal carries only the number, so words of different groups may share one: box_top and
// folder_icon are both 1. The box words are single bits, so box_top and box_bottom combine to 1 +
// 8 = 9. As a colour, purple is 32768 + (16 << 10) + 16 = 49168.
const Constant kConstants[] = {
    {"box_top", 1, kIconType, nullptr}, {"box_left", 2, kIconType, nullptr},
    {"box_right", 4, kIconType, nullptr}, {"box_bottom", 8, kIconType, nullptr},
    {"double_box_top", 16, kIconType, nullptr}, {"double_box_left", 32, kIconType, nullptr},
    {"double_box_right", 64, kIconType, nullptr}, {"double_box_bottom", 128, kIconType, nullptr},
    {"folder_icon", 1, kIconType, nullptr}, {"report_folder_icon", 2, kIconType, nullptr},
    {"admin_folder_icon", 3, kIconType, nullptr}, {"screen_icon", 4, kIconType, nullptr},
    {"report_icon", 5, kIconType, nullptr}, {"transaction_icon", 6, kIconType, nullptr},
    {"admin_icon", 7, kIconType, nullptr}, {"period_end_icon", 8, kIconType, nullptr},
    {"question_icon", 9, kIconType, nullptr}, {"blank_icon", 10, kIconType, nullptr},
    {"favourites_folder_icon", 11, kIconType, nullptr},
    {"locked-folder-icon", 12, kIconType, nullptr}, {"red_folder_icon", 15, kIconType, nullptr},
    {"green_folder_icon", 16, kIconType, nullptr}, {"blue_folder_icon", 17, kIconType, nullptr},
    {"enquiry_folder_icon", 18, kIconType, nullptr},
    // colours: 0x8000 + red << 10 + green << 5 + blue, 5 bits each
    {"black", 32768, kIconType, nullptr}, {"navy", 32784, kIconType, nullptr},
    {"blue", 32799, kIconType, nullptr}, {"green", 33280, kIconType, nullptr},
    {"teal", 33296, kIconType, nullptr}, {"lime", 33760, kIconType, nullptr},
    {"aqua", 33791, kIconType, nullptr}, {"maroon", 49152, kIconType, nullptr},
    {"purple", 49168, kIconType, nullptr}, {"olive", 49664, kIconType, nullptr},
    {"gray", 49680, kIconType, nullptr}, {"grey", 49680, kIconType, nullptr},
    {"silver", 58136, kIconType, nullptr}, {"red", 64512, kIconType, nullptr},
    {"fushia", 64543, kIconType, nullptr}, {"yellow", 65504, kIconType, nullptr},
    {"white", 65535, kIconType, nullptr},
    {"true", 1, kFlagType, nullptr}, {"false", 0, kFlagType, nullptr},
    {"zero", 0, kFlagType, nullptr}, {"zeros", 0, kFlagType, nullptr},
    {"yes", 0, 0, "Y"}, {"no", 0, 0, "N"},
    {"space", 0, 0, ""}, {"spaces", 0, 0, ""},
};

// Low 16 bits of each constant's token -> constant.
const std::vector<std::pair<std::uint16_t, const Constant *>>& constant_index() {
  // Built once, on first use. Words that find_verb does not know are left out, and the pointers
  // stay valid because the table is static.
  static const auto index = [] {
    std::vector<std::pair<std::uint16_t, const Constant *>> v;
    for (const Constant& c : kConstants)
      if (std::uint32_t t = find_verb(c.word)) v.emplace_back(verb_code(t), &c);
    return v;
  }();
  return index;
}

// Compares the low 16 bits only, as the index stores them. Returns null for a token that is no
// constant word.
const Constant *find_constant(std::uint32_t code) {
  for (const auto& [c, k] : constant_index())
    if (c == verb_code(code)) return k;
  return nullptr;
}

// The groups of digits of a text, separated by anything else.
std::vector<long> digit_groups(std::string_view s) {
  std::vector<long> g;
  bool in = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      // The first digit after a separator opens a new group, so "2024-02-30" gives 2024, 2 and 30.
      if (!in) g.push_back(0);
      in = true;
      // Further digits are dropped once a group has nine significant ones, so it stays below
      // 1000000000 and cannot overflow a long. Such a group is still far too large for the range
      // tests in date_of.
      if (g.back() < 100000000) g.back() = g.back() * 10 + (c - '0');
    } else {
      in = false;
    }
  }
  return g;
}

// A day number from year, month and day groups: -1 when bad or partial.
long date_of(std::string_view s) {
  std::vector<long> g = digit_groups(s);
  if (g.size() != 3) return -1;
  // An all-zero date is accepted as day number 0 and skips the calendar checks.
  if (g[0] == 0 && g[1] == 0 && g[2] == 0) return 0;
  if (g[0] > 9999 || g[1] > 12 || g[2] > 31) return -1;
  int d = date_make(static_cast<int>(g[2]), static_cast<int>(g[1]), static_cast<int>(g[0]));
  // A 0 from date_make counts as a failure except for 1 January 1900, whose day number it is.
  if (d == 0 && !(g[0] == 1900 && g[1] == 1 && g[2] == 1)) return -1;
  // the builder carries days beyond the month's end over: refuse them
  DateParts p = date_split(static_cast<day_number>(d));
  // For 2024-02-30 the builder carries over to 1 March. Splitting that gives day 1 instead of 30,
  // so the text is refused.
  if (p.day != g[2] || p.month != g[1]) return -1;
  return d;
}

// Seconds of hh:mm:ss (a fraction after '.' ignored): -1 when bad.
long time_of(std::string_view s) {
  // "12:30:45.250" is cut to "12:30:45", which is 45045 seconds.
  std::size_t dot = s.find('.');
  if (dot != std::string_view::npos) s = s.substr(0, dot);
  int t = parse_time(s);
  return t < 0 ? -1 : t;
}

// Any kind other than "d" and "t" is handled as a date with a time, so the caller must have
// checked the kind.
int escaped_literal(const std::string& kind, const std::string& text) {
  if (kind == "d") {
    long d = date_of(text);
    if (d < 0) return stmt_error(45);
    emit_datetime_literal(static_cast<std::uint32_t>(d), TW_DATE, TL_DATE);
    return 0;
  }
  if (kind == "t") {
    long t = time_of(text);
    if (t < 0) return stmt_error(100);
    emit_datetime_literal(static_cast<std::uint32_t>(t), TW_SECONDS, TL_TIME);
    return 0;
  }
  // a date, blanks, a time
  std::string_view s(text);
  std::size_t lead = s.find_first_not_of(' ');
  // A text of blanks only becomes an empty date part, which has no digit groups and ends in
  // diagnostic 45.
  s = lead == std::string_view::npos ? std::string_view() : s.substr(lead);
  std::size_t blank = s.find(' ');
  std::string_view date_part = s.substr(0, blank);
  std::string_view time_part;
  if (blank != std::string_view::npos) {
    time_part = s.substr(blank);
    std::size_t t0 = time_part.find_first_not_of(' ');
    // Blanks after the date with nothing behind them count as no time.
    time_part = t0 == std::string_view::npos ? std::string_view() : time_part.substr(t0);
  }
  long d = date_of(date_part);
  if (d < 0) return stmt_error(45);
  // A date without a time means midnight.
  long t = time_part.empty() ? 0 : time_of(time_part);
  if (t < 0) return stmt_error(100);
  // The type of the expression so far decides what is emitted: next to a date only the date part
  // counts, next to a time only the time part. Both parts must be valid even so.
  if (expr_type.letter == TL_DATE) {
    emit_datetime_literal(static_cast<std::uint32_t>(d), TW_DATE, TL_DATE);
    return 0;
  }
  if (expr_type.letter == TL_TIME) {
    emit_datetime_literal(static_cast<std::uint32_t>(t), TW_SECONDS, TL_TIME);
    return 0;
  }
  // Stays 0 when the day is outside the tested range, which starts the day after kDayOf1970. On
  // that first day, 01:00:00 gives 86400 + 3600 = 90000.
  std::int64_t v = 0;
  if (d >= kDayOf1970 + 1 && d <= 49710 && t < kSecondsPerDay)
    v = static_cast<std::int64_t>(d - kDayOf1970) * kSecondsPerDay + t;
  // The text is taken as local time only when the expression already has the date-time letter;
  // otherwise no offset is applied.
  if (expr_type.letter == TL_DATETIME && v > kSecondsPerDay) v -= local_offset_at(v);
  // Has to come before the cast to unsigned, which would turn a negative value into a huge one.
  if (v < 0) v = 0;
  emit_datetime_literal(static_cast<std::uint32_t>(v), TW_SECONDS, TL_DATETIME);
  return 0;
}

}  // namespace

void emit_alpha_literal(const std::string& text, bool translatable) {
  expr_output().alpha_literal(text, translatable);
  // The width only grows, so a short literal never narrows the expression, whereas the letter is
  // replaced outright.
  expr_type.width = std::max(expr_type.width, static_cast<int>(text.size()));
  expr_type.letter = TL_ALPHA;
}

void emit_number_literal(double value, type_word lit_type) {
  // Keeps the sign, digits and decimals of the given type but stores the value as binary.
  type_word t = static_cast<type_word>((lit_type & ~TW_KIND) | TW_BINARY);
  // The literal is stored as a whole number scaled by its decimals: 12.5 with two decimals becomes
  // 1250.
  double scaled = round_rule(value * power_of_ten(tw_decimals(t)));
  // Converting a double beyond the 64-bit range is undefined in C++, so such a value becomes 0. A
  // NaN fails the comparison and becomes 0 too.
  auto whole = static_cast<std::int64_t>(std::fabs(scaled) < 9.2e18 ? scaled : 0);
  expr_output().number_literal(whole, t);
  fold_type(t, 0);
}

void emit_datetime_literal(std::uint32_t value, type_word type, char letter) {
  expr_output().datetime_literal(value, type, letter);
  fold_type(type, letter);
}

void emit_mode_value(std::int32_t value) {
  expr_output().mode_value(value);
  // Raises the digits to at least 8 and leaves width, decimals and letter alone.
  expr_type.digits = std::max(expr_type.digits, 8);
}

// Emits nothing when it returns false. Otherwise "red" becomes the number 64512, and "yes" the
// alpha literal "Y" of width 1.
bool builtin_constant(std::uint32_t code) {
  const Constant *c = find_constant(code);
  if (!c) return false;
  if (c->type)
    emit_number_literal(c->value, c->type);
  else if (c->text[0])
    emit_alpha_literal(c->text, false);
  else
    emit_alpha_literal(std::string(1, '\0'), false);  // one NUL byte
  return true;
}

// Starts at the word after the opening brace, which the caller has already read, and consumes
// everything through the closing brace.
int put_datetime_literal() {
  std::uint32_t code = get_token();
  if (code != TOK_NAME) return stmt_error(0);
  std::string kind = token.text;
  // "timestamp" is accepted as another spelling of "ts".
  if (kind == "timestamp") kind = "ts";
  if (kind != "d" && kind != "t" && kind != "ts")
    return stmt_error_text("Conversion not supported for this data type");
  if (get_token() != TOK_ALPHA) return stmt_error(0);
  if (escaped_literal(kind, token.text)) return -1;
  if (get_token() != VERB_OP_RBRACE) return stmt_error(0);
  return 0;
}

}  // namespace kor
