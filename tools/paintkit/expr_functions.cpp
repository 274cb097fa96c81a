// The built-in functions as the expression collector sizes them: one row
// per function (its words in the verb table), the result's type word and
// letter, and the kinds of its arguments; the last row serves every other
// built-in function.
#include <array>
#include <string_view>

#include "runtime/base/verbs.h"
#include "tools/paintkit/expr.h"

namespace kor::paint {

namespace {

// Rows are written with words because tokens come from the verb table at run time; the 0 in each
// row's token is replaced by shipped_table.
struct ShippedRow {
  const char *word;
  const char *synonym;  // "" none
  FunctionRow row;
};

// Results with letter 'A' hold a plain length, so 0x0028 is 40 characters. The collector's own
// argument reader only steps past kinds 1 and 2; of the rows here just "idx" sizes its result,
// from its second argument on. With "concat" the -2 covers all further arguments but leaves the
// length at 40.
constexpr ShippedRow kShipped[] = {
    {"system_time", "sys_time", {0, 0x4100, 'T', {0, 0, 0, 0}}},
    {"tod", "", {0, 0x4100, 'T', {0, 0, 0, 0}}},
    {"today", "", {0, 0x40A0, 'D', {0, 0, 0, 0}}},
    {"login_id", "logon_id", {0, 0x0014, 'A', {0, 0, 0, 0}}},
    {"security_level", "", {0, 0x4020, 'N', {0, 0, 0, 0}}},
    {"escape", "", {0, 0x4020, 'N', {0, 0, 0, 0}}},
    {"screen_mode", "", {0, 0x4100, 'N', {0, 0, 0, 0}}},
    {"search", "search_mode", {0, 0x4100, 'N', {0, 0, 0, 0}}},
    {"day", "days", {0, 0x4040, 'N', {1, 0, 0, 0}}},
    {"month", "months", {0, 0x4040, 'N', {1, 0, 0, 0}}},
    {"year", "years", {0, 0x4080, 'N', {1, 0, 0, 0}}},
    {"dow", "", {0, 0x4020, 'N', {1, 0, 0, 0}}},
    {"day_name", "", {0, 0x0009, 'A', {1, 0, 0, 0}}},
    {"month_name", "", {0, 0x0009, 'A', {1, 0, 0, 0}}},
    {"julian", "julian_date", {0, 0x4080, 'D', {1, 1, 1, 0}}},
    {"idx", "", {0, 0x4080, 'N', {1, -3, 0, 0}}},
    {"sub_string", "", {0, 0x0028, 'A', {2, 1, 1, 0}}},
    {"abs", "", {0, 0x4106, 'N', {1, 0, 0, 0}}},
    {"integer", "", {0, 0x4540, 'N', {1, 0, 0, 0}}},
    {"fraction", "", {0, 0x440A, 'N', {1, 0, 0, 0}}},
    {"l_shift", "", {0, 0x4506, 'N', {1, 1, 0, 0}}},
    {"r_shift", "", {0, 0x4506, 'N', {1, 1, 0, 0}}},
    {"a_or", "", {0, 0x4506, 'N', {1, 1, 0, 0}}},
    {"a_and", "", {0, 0x4506, 'N', {1, 1, 0, 0}}},
    {"a_not", "", {0, 0x4506, 'N', {1, 0, 0, 0}}},
    {"left_justify", "", {0, 0x0028, 'A', {2, 0, 0, 0}}},
    {"justify", "right_justify", {0, 0x0028, 'A', {2, 0, 0, 0}}},
    {"num", "val", {0, 0x4506, 'N', {2, 0, 0, 0}}},
    {"char", "", {0, 0x0014, 'A', {1, 0, 0, 0}}},
    {"asc", "ascii_num", {0, 0x4080, 'N', {2, 0, 0, 0}}},
    {"ascii_char", "chr", {0, 0x0001, 'A', {1, 0, 0, 0}}},
    {"concat", "concatinate", {0, 0x0028, 'A', {2, -2, 0, 0}}},
    {"get_env", "get_environment", {0, 0x0028, 'A', {2, 0, 0, 0}}},
    {"pid", "", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"uid", "", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"gid", "", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"tty", "", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"get_param", "get_parameter", {0, 0x0028, 'A', {1, 0, 0, 0}}},
    {"param_cnt", "param_count", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"dir", "directory", {0, 0x0028, 'A', {0, 0, 0, 0}}},
    {"cd", "", {0, 0x4020, 'N', {2, 0, 0, 0}}},
    {"attach", "", {0, 0x4020, 'N', {1, 0, 0, 0}}},
    {"detach", "", {0, 0x4020, 'N', {0, 0, 0, 0}}},
    {"pr_test", "", {0, 0x4440, 'N', {0, 0, 0, 0}}},
    {"page_no", "page_number", {0, 0x40C0, 'N', {0, 0, 0, 0}}},
    {"line_no", "line_number", {0, 0x40C0, 'N', {0, 0, 0, 0}}},
    {"col_no", "column_number", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"row_no", "row_number", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"mail", "", {0, 0x4020, 'N', {0, 0, 0, 0}}},
    {"diary", "", {0, 0x4020, 'N', {0, 0, 0, 0}}},
    {"reserved", "", {0, 0x4080, 'N', {2, 0, 0, 0}}},
    {"pattern", "", {0, 0x4020, 'N', {2, 2, 0, 0}}},
    {"spool_file_name", "", {0, 0x0028, 'S', {0, 0, 0, 0}}},
    {"file_status", "", {0, 0x4080, 'N', {0, 0, 0, 0}}},
    {"count", "", {0, 0x4106, 'N', {0, 0, 0, 0}}},
    {"min", "minimum", {0, 0x4506, 'N', {1, 0, 0, 0}}},
    {"max", "maximum", {0, 0x4506, 'N', {1, 0, 0, 0}}},
    {"average", "avg", {0, 0x4506, 'N', {1, 0, 0, 0}}},
    {"sum", "", {0, 0x4506, 'N', {1, 0, 0, 0}}},
    {"sum_array", "", {0, 0x4506, 'N', {1, 0, 0, 0}}},
};
// With -3 in first place all arguments size the result: 12 and 345 give three digits. Without
// arguments the result already in the row is used.
constexpr FunctionRow kDefaultRow = {0, 0x4020, 'N', {-3, 0, 0, 0}};
// Counted from the array, so a new function needs only its line above. The same number is the
// index of the default row behind the shipped ones.
constexpr std::size_t kRows = sizeof kShipped / sizeof kShipped[0];

struct Table {
  std::array<FunctionRow, kRows + 1> rows;
  std::array<uint32_t, kRows> synonyms;
};

Table shipped_table() {
  Table t;
  for (std::size_t i = 0; i < kRows; ++i) {
    t.rows[i] = kShipped[i].row;
    t.rows[i].token = find_verb(kShipped[i].word);
    // A function without a synonym gets 0 here, a value that function_row must not match.
    t.synonyms[i] = *kShipped[i].synonym ? find_verb(kShipped[i].synonym) : 0;
  }
  t.rows[kRows] = kDefaultRow;
  return t;
}

Table& table() {
  // Built at the first call, so the verb table must be able to answer find_verb by then.
  static Table t = shipped_table();
  return t;
}

}  // namespace

FunctionRow& function_row(uint32_t token) {
  Table& t = table();
  // The test for 0 keeps such a token from matching the first row that has no synonym. A
  // function's word and its synonym lead to the same row, and so share any size left in it.
  for (std::size_t i = 0; i < kRows; ++i)
    if (token != 0 && (t.rows[i].token == token || t.synonyms[i] == token)) return t.rows[i];
  // This row is shared by all functions without one of their own, so a size that one call stores
  // here is what the next of them finds.
  return t.rows[kRows];
}

// Assigns into the same table, so row references held elsewhere stay valid but show the shipped
// values again.
void reset_function_table() { table() = shipped_table(); }

}  // namespace kor::paint
