// Column filters: value lists cut at commas (quotes, blanks, the case of
// the column's ACCEPT, a list of nothing but commas) and the operators of
// customisation filter texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/interp/select/column_filter.h"

namespace {

std::vector<std::string> values_of(const std::string& text, kor::FilterCase c = kor::FilterCase::as_typed) {
  kor::ColumnFilter f;
  kor::set_filter_values(f, text, c);
  std::vector<std::string> out;
  for (int i = 0; i < f.value_count(); i++) out.emplace_back(f.value(i));
  return out;
}

TEST(ColumnFilter, ValuesAreCutAtCommasOutsideQuotes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(values_of("'a,b',c"), (V{"a,b", "c"}));
  EXPECT_EQ(values_of("\"x, y\"  ,z"), (V{"x, y", "z"}));
  EXPECT_EQ(values_of("x, y"), (V{"x", " y"}));
  EXPECT_EQ(values_of("AB%"), (V{"AB%"}));
  EXPECT_EQ(values_of("ab,Cd", kor::FilterCase::upper), (V{"AB", "CD"}));
  EXPECT_EQ(values_of("AB,'Cd'", kor::FilterCase::lower), (V{"ab", "cd"}));
}

TEST(ColumnFilter, SeventyNineCommasGiveEightyEmptyValues) {
  std::vector<std::string> v = values_of(std::string(79, ','));
  EXPECT_EQ(v, std::vector<std::string>(80, ""));
  // Past 79 characters the text is cut: the 80th comma is not read.
  EXPECT_EQ(values_of(std::string(90, ',')).size(), 80u);
  EXPECT_EQ(values_of(std::string(79, 'a') + ",b"), std::vector<std::string>{std::string(79, 'a')});
}

TEST(ColumnFilter, CustomisationTextsGiveTheirOperators) {
  struct Case {
    const char *text;
    bool valid;
    int16_t op;
    const char *values;
  } cases[] = {
      {"!like,AB%", true, kor::filter_negated | kor::filter_like, "AB%"},
      {"between,1,5", true, kor::filter_between, "1,5"},
      {"<=,5", true, kor::filter_negated | kor::filter_greater, "5"},
      {">=,5", true, kor::filter_negated | kor::filter_less, "5"},
      {" ! <=,5", true, kor::filter_greater, "5"},
      {"<,5", true, kor::filter_less, "5"},
      {"=x", true, kor::filter_equal, ""},
      {"in,a,b", true, kor::filter_in, "a,b"},
      {"contains,z", true, kor::filter_contains, "z"},
      {"foo,1", false, 0, ""},
      {"LIKE,A%", false, 0, ""},  // operators are matched in lower case only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int16_t op = 0;
    std::string values;
    EXPECT_EQ(kor::parse_filter_operator(c.text, op, values), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(op, c.op);
    EXPECT_EQ(values, c.values);
  }
}

}  // namespace
