// Column filters against the row in the record buffers: each operator on
// fixed values, the entries that switch themselves off (with their one
// message), and the three row modes with a customisation filter.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/dates/dates.h"
#include "runtime/base/values/type_word.h"
#include "runtime/interp/select/grid_requests.h"
#include "runtime/screen/io.h"
#include "runtime/screen/review/review.h"
#include "tests/runtime/interp/exec_fixture.h"

namespace {

namespace ot = kor::optab;

// Checks filter evaluation on a row of five fields, with no file read. SetUp adds the fields,
// loads the program and makes a bare ScreenFrame the current top, whose grid state holds the two
// filter lists. A test sets field values, then asks filter_passes about one filter or
// row_passes_filters about both lists. The latter answers 0 for a row that stays and -1 for one
// that drops; it can also clear a filter's operator or mark the frame, so the tests that loop over
// cases rebuild the lists each time.
struct FiltersTest : exec_test::ExecTest {
  kor::ScreenFrame top;
  uint32_t qty = 0, name = 0, day = 0, at = 0, stamp = 0;

  void SetUp() override {
    ExecTest::SetUp();
    qty = b.add_field("qty", kor::make_type_word(kor::TW_BINARY, true, 6, 0), kor::TL_NUMBER);
    name = b.add_field("name", 10, kor::TL_ALPHA);
    day = b.add_field("day", kor::TW_DATE, kor::TL_DATE);
    at = b.add_field("at", kor::TW_SECONDS, kor::TL_TIME);
    stamp = b.add_field("stamp", kor::TW_SECONDS, kor::TL_LOCALTIME);
    b.add_proc("main", ot::proc::SCREEN);
    load();
    kor::set_program(&frame);
    top.program = &frame;
    kor::set_screen_top(&top);
  }

  // The values come as one string with commas between them, as in "10,20" for a BETWEEN. Their
  // case is kept as typed, so a test asks for case to be ignored through filter_ignore_case in op.
  static kor::ColumnFilter filter(uint32_t field, int op, const std::string& values) {
    kor::ColumnFilter f;
    f.field = field;
    f.op = static_cast<int16_t>(op);
    kor::set_filter_values(f, values, kor::FilterCase::as_typed);
    return f;
  }
  // The filter's truth for the row, the value set first.
  bool keeps_number(kor::ColumnFilter& f, double v) {
    set_number(f.field, v);
    return kor::filter_passes(f);
  }
  bool keeps_text(kor::ColumnFilter& f, const std::string& v) {
    set_text(f.field, v);
    return kor::filter_passes(f);
  }
  std::vector<std::string> boxes() const { return services.screen.calls_of("message_box"); }
  // Both accessors return the top frame's own lists, so clearing or adding here changes what
  // row_passes_filters sees next.
  std::list<kor::ColumnFilter>& user() { return kor::grid_state(top).grid_filters; }
  std::list<kor::ColumnFilter>& custom() { return kor::grid_state(top).custom_filters; }
};

// Each operator is paired with its negated form, and the boundary values show which side an equal
// value falls on. BETWEEN 10,20 keeps 10 and 20, so its negation drops them; LESS 5 drops 5, so
// its negation keeps it.
TEST_F(FiltersTest, NumericOperatorsKeepTheRowsTheirComparisonHolds) {
  struct Case {
    int op;
    const char *values;
    std::vector<double> kept, dropped;
  } cases[] = {
      {kor::filter_between, "10,20", {10, 15, 20}, {9, 21}},
      {kor::filter_between | kor::filter_negated, "10,20", {9, 21}, {10, 20}},
      {kor::filter_in, "3,7,11", {3, 7, 11}, {4, 10, 12}},
      {kor::filter_in | kor::filter_negated, "3,7", {4}, {3, 7}},
      {kor::filter_equal, "5", {5}, {4, 6}},
      {kor::filter_equal | kor::filter_negated, "5", {4, 6}, {5}},
      {kor::filter_less, "5", {4}, {5, 6}},
      {kor::filter_less | kor::filter_negated, "5", {5, 6}, {4}},
      {kor::filter_greater, "5", {6}, {5, 4}},
      {kor::filter_greater | kor::filter_negated, "5", {4, 5}, {6}},
  };
  for (const Case& c : cases) {
    kor::ColumnFilter f = filter(qty, c.op, c.values);
    for (double v : c.kept) EXPECT_TRUE(keeps_number(f, v)) << c.op << " " << c.values << " " << v;
    for (double v : c.dropped)
      EXPECT_FALSE(keeps_number(f, v)) << c.op << " " << c.values << " " << v;
  }
  EXPECT_TRUE(boxes().empty());
  // Evaluating a filter must leave nothing behind on the interpreter's stack, however many rows
  // are judged.
  EXPECT_EQ(kor::stack_depth(), 0);
}

// LIKE must match from the start of the text, so "AB%" drops "xab" even with case ignored, while
// CONTAINS finds "abc" inside "xabcx". Without filter_ignore_case, "AB%" keeps "ABc" but drops
// "abc".
TEST_F(FiltersTest, AlphaLikeAndContainsMatchAsPatterns) {
  struct Case {
    int op;
    const char *value;
    std::vector<std::string> kept, dropped;
  } cases[] = {
      {kor::filter_like | kor::filter_ignore_case, "AB%", {"abc", "ABx", "Ab"}, {"xab"}},
      {kor::filter_like, "AB%", {"ABc"}, {"abc"}},
      {kor::filter_contains, "abc", {"xabcx", "abc"}, {"xabx", "ABC"}},
      {kor::filter_contains | kor::filter_ignore_case, "abc", {"xABCx"}, {"ab"}},
      {kor::filter_contains | kor::filter_negated, "abc", {"xyz"}, {"xabcx"}},
      {kor::filter_equal | kor::filter_ignore_case, "smith", {"SMITH"}, {"SMYTH"}},
      {kor::filter_in, "red,blue", {"red", "blue"}, {"green"}},
  };
  for (const Case& c : cases) {
    kor::ColumnFilter f = filter(name, c.op, c.value);
    for (auto& v : c.kept) EXPECT_TRUE(keeps_text(f, v)) << c.op << " " << c.value << " " << v;
    for (auto& v : c.dropped) EXPECT_FALSE(keeps_text(f, v)) << c.op << " " << c.value << " " << v;
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FiltersTest, DateTimeAndDateTimeValuesCompareAsTheFieldsType) {
  // The middle date of three is the one matched, so the list has to be split and each part read as
  // a date.
  kor::ColumnFilter d = filter(day, kor::filter_in, "01-01-2001,15-03-2001,31-12-2001");
  set_number(day, kor::parse_date("15-03-2001"));
  EXPECT_TRUE(kor::filter_passes(d));
  set_number(day, kor::parse_date("16-03-2001"));
  EXPECT_FALSE(kor::filter_passes(d));
  kor::ColumnFilter t = filter(at, kor::filter_greater, "12:00:00");
  // Times are set as seconds since midnight: 13 * 3600 is 46800, above the 43200 of 12:00:00, and
  // 11 * 3600 is 39600, below it.
  set_number(at, 13 * 3600);
  EXPECT_TRUE(kor::filter_passes(t));
  set_number(at, 11 * 3600);
  EXPECT_FALSE(kor::filter_passes(t));
  kor::ColumnFilter s = filter(stamp, kor::filter_less, "01-JAN-2001 00:00:00");
  // One second before the limit, across a year's end, so the date and the time must be compared as
  // one value.
  set_number(stamp, static_cast<double>(kor::parse_date_time("31-DEC-2000 23:59:59")));
  EXPECT_TRUE(kor::filter_passes(s));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FiltersTest, EntriesThatCannotFilterSwitchOffAndLetEveryRowStay) {
  struct Case {
    uint32_t *field;
    int op;
    const char *value;
    const char *message;  // "" none
  } cases[] = {
      {&qty, kor::filter_contains, "1", "CONTAINS filter not valid for non-ALPHA fields"},
      {&qty, kor::filter_like, "1%", "LIKE filter not valid for non-ALPHA fields"},
      {&day, kor::filter_equal, "31-02-2001", "Invalid DATE value for filter '31-02-2001'"},
      {&at, kor::filter_equal, "25:00:00", "Invalid TIME value for filter '25:00:00'"},
      {&stamp, kor::filter_equal, "xx", "Invalid DATE-TIME value for filter 'xx'"},
      {&qty, kor::filter_between, "1,abc", "Invalid NUMERIC value for filter 'abc'"},
      {&qty, 9, "1", ""},
      {&qty, 0x18, "1", ""},
  };
  for (const Case& c : cases) {
    // Forgets the boxes of the case before, so that boxes() below holds this case's messages
    // alone.
    services.screen.calls.clear();
    user().clear();
    user().push_back(filter(*c.field, c.op, c.value));
    // A second, valid entry shows that switching off the first does not disable the list: "drop"
    // still gives -1.
    user().push_back(filter(name, kor::filter_equal, "keep"));
    std::vector<int> results;
    for (const char *n : {"keep", "keep", "drop"}) {
      set_number(*c.field, 1);
      set_text(name, n);
      results.push_back(kor::row_passes_filters());
    }
    // The rows are judged by the other entry alone, from the first.
    EXPECT_EQ(results, (std::vector<int>{0, 0, -1})) << c.value;
    // The cleared operator is how an entry stays switched off; a later row passes over it.
    EXPECT_EQ(user().front().op, 0) << c.value;
    std::vector<std::string> want;
    // Three rows are judged but one box at most is expected. The operators 9 and 0x18 are switched
    // off with no message at all.
    if (*c.message) want.push_back("message_box|" + std::string(kor::app_title()) + "|" + c.message);
    EXPECT_EQ(boxes(), want) << c.value;
  }
}

// Row 25 passes the user filter but fails the customisation's, so it gives -1 in all three modes.
// With SF_FILTER_HIGHLIGHT row 5 stays and is marked for failing the user filter; adding
// SF_FILTER_PASSING turns the marks round, so 15 is marked and 5 is not.
TEST_F(FiltersTest, RowModesMarkOrDropAndTheCustomisationFilterAlwaysDrops) {
  struct Case {
    uint32_t flags;
    std::vector<int> result, marked;
  } cases[] = {
      // rows: 5 (fails the user filter), 15 (passes), 25 (fails the customisation's)
      {0, {-1, 0, -1}, {0, 0, 0}},
      {kor::SF_FILTER_HIGHLIGHT, {0, 0, -1}, {1, 0, 0}},
      {kor::SF_FILTER_HIGHLIGHT | kor::SF_FILTER_PASSING, {0, 0, -1}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    user().clear();
    custom().clear();
    user().push_back(filter(qty, kor::filter_greater, "10"));
    custom().push_back(filter(qty, kor::filter_less, "20"));
    // Assigning the flags whole also clears an SF_ROW_MARKED left by the case before.
    top.flags = c.flags;
    std::vector<int> result, marked;
    for (double v : {5, 15, 25}) {
      set_number(qty, v);
      result.push_back(kor::row_passes_filters());
      marked.push_back((top.flags & kor::SF_ROW_MARKED) ? 1 : 0);
    }
    EXPECT_EQ(result, c.result) << c.flags;
    EXPECT_EQ(marked, c.marked) << c.flags;
  }
}

// The value 2 fails both entries' "1", so a result of 0 means that neither was applied.
TEST_F(FiltersTest, HighlightRulesAndEmptyOperatorsArePassedOver) {
  user().push_back(filter(qty, kor::filter_equal, "1"));
  user().back().highlight = 1;
  user().push_back(filter(qty, 0, "1"));
  set_number(qty, 2);
  EXPECT_EQ(kor::row_passes_filters(), 0);
  // Unlike an entry that cannot filter, a highlight rule keeps its operator when it is passed
  // over.
  EXPECT_EQ(user().front().op, kor::filter_equal);
}

}  // namespace
