// Column filters of a data grid: one entry per filtered column (the grid's
// own, or the screen customisation's), its value list cut in place into
// NUL-terminated values, and the operator texts of customisation filters.
// The screen runtime's filter check reads the same entry.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kor {

// Filter operators: the low 4 bits, 0x10 negated, 0x20 ignore case.
inline constexpr int16_t filter_equal = 1, filter_less = 2, filter_greater = 3, filter_in = 4,
                         filter_between = 5, filter_like = 6, filter_contains = 7,
                         filter_negated = 0x10, filter_ignore_case = 0x20;

struct ColumnFilter {
  ColumnFilter *next = nullptr;
  uint32_t field = 0;        // the column's field_desc
  uint32_t column = 0;       // the column's ACCEPT or DISPLAY operand offset
  int16_t highlight = 0;     // non-zero: a highlight entry
  int16_t op = 0;
  int16_t state = 0;         // 0 set, 1 evaluated (the filter check's)
  static constexpr int text_size = 80;  // 79 characters kept
  std::array<char, text_size> text{};
  // The offset of each value in text; a 0 after the first ends the list.
  // 79 characters cut at every comma make 80 values, so every one has its
  // place and the list still ends.
  std::array<uint8_t, text_size + 1> values{};
  uint32_t colour1 = 0, colour2 = 0;

  int value_count() const;
  const char *value(int i) const { return text.data() + values[size_t(i)]; }
};

// Case of the ACCEPT that shows the column: the values follow it.
enum class FilterCase { as_typed, upper, lower };

// Keeps the first 79 characters of the text and cuts them into values: a
// value in double or single quotes is the text between them (what follows
// the closing quote up to the comma is dropped); an unquoted value runs
// from just after the previous comma, blanks included, to the next one.
void set_filter_values(ColumnFilter& f, const std::string& text, FilterCase c);

// A customisation filter's text: an optional "!" (blanks around it), the
// operator ("=", "<", ">", "<=", ">=", "like", "contains", "in",
// "between", by their first characters), then after the first comma the
// values.  "<=" is not-greater and ">=" not-less, which a "!" turns back.
// False when the operator is none of these.
bool parse_filter_operator(const std::string& text, int16_t& op, std::string& values);

}  // namespace kor
