// The built-in function table and its look-ups.  Codes 8, 14, 52, 55 and
// 88 are aggregates compiled into aggregate operations; char (11) is
// compiled as str; the rows without kBuiltinRuntime name functions the
// runtime lacks, which the compiler refuses.
#include "runtime/optab/functions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/base/verbs.h"

namespace kor {

namespace {

// A row carries one of these two flags or none. Aggregates lack the runtime flag, so
// builtin_runtime_has answers false for them just as it does for a row with flags 0.
constexpr unsigned kAggregate = kBuiltinAggregate;
constexpr unsigned kRuntime = kBuiltinRuntime;

// No look-up needs the rows sorted: words and codes are searched from the top, and tokens go
// through the sorted index below. Order matters only where a code stands twice. Code 6 does, as
// asc/ascii_num and as ascii, and builtin_by_code gives the upper row, so such rows must agree in
// type, kinds and flags. A new row needs its words parted by single slashes without blanks, a
// kinds string that builtin_arity and builtin_kind can read, and words known to find_verb if it is
// to be found by token.
const BuiltinFunction kRows[] = {
    {"a_and", 1, 0x4506, 'N', "nn", kRuntime},
    {"abs", 2, 0x4106, 'N', "n", kRuntime},
    {"active_pid", 120, 0x4020, 'N', "n", kRuntime},
    {"add_month/add_months", 3, 0x4080, 'D', "nnn", kRuntime},
    {"a_not", 4, 0x4506, 'N', "n", kRuntime},
    {"a_or", 5, 0x4506, 'N', "nn", kRuntime},
    {"asc/ascii_num", 6, 0x4080, 'N', "a", kRuntime},
    {"ascii", 6, 0x4080, 'N', "a", kRuntime},
    {"ascii_char/chr", 7, 0x0001, 'A', "n", kRuntime},
    {"average/avg", 8, 0x4506, 'N', "n", kAggregate},
    {"batch/batched", 9, 0x4020, 'N', "", kRuntime},
    {"can_dde", 135, 0x4020, 'N', "", kRuntime},
    {"can_do_graphics", 121, 0x4020, 'N', "", kRuntime},
    {"can_ole", 161, 0x4020, 'N', "", kRuntime},
    {"cd", 10, 0x4020, 'N', "a", kRuntime},
    {"cd_without_close_all", 110, 0x4020, 'N', "a", kRuntime},
    {"change_db_schema_password", 149, 0x44C0, 'N', "aa", kRuntime},
    {"change_db_user_password", 150, 0x44C0, 'N', "aa", kRuntime},
    {"char", 11, 0x0014, 'A', "n", 0},
    {"check_auth/check_authorisation/check_authorization", 118, 0x4020, 'N', "nn*", 0},
    {"close_clip_board", 127, 0x4020, 'N', "", kRuntime},
    {"col_no/column_number", 12, 0x4080, 'N', "", 0},
    {"concat/concatinate", 13, 0x0028, 'A', "aa*", kRuntime},
    {"cos", 201, 0x4106, 'N', "n", kRuntime},
    {"count", 14, 0x4100, 'N', "x", kAggregate},
    {"create_clip_board", 124, 0x4020, 'N', "", kRuntime},
    {"create_db_schema", 145, 0x44C0, 'N', "aa", kRuntime},
    {"create_db_user", 146, 0x44C0, 'N', "aa", kRuntime},
    {"currency_sign", 15, 0x0001, 'A', "", kRuntime},
    {"date2julian/date_to_julian", 16, 0x4080, 'D', "a", kRuntime},
    {"date_time/gmt_date_time", 17, 0x4100, 'J', "nnn", kRuntime},
    {"dde_error_status", 156, 0x4500, 'N', "", kRuntime},
    {"dde_execute", 143, 0x4500, 'N', "na", kRuntime},
    {"dde_initiate", 140, 0x4500, 'N', "aa", kRuntime},
    {"dde_poke", 142, 0x4500, 'N', "naa", kRuntime},
    {"dde_request", 141, 0x0028, 'A', "na", kRuntime},
    {"dde_terminate", 144, 0x4500, 'N', "n", kRuntime},
    {"date_from_date_time", 18, 0x4080, 'D', "nn", kRuntime},
    {"day/days", 19, 0x4040, 'N', "n", kRuntime},
    {"day_name", 20, 0x000A, 'A', "n", kRuntime},
    {"days_in_month", 21, 0x4040, 'N', "nn", kRuntime},
    {"data_base_command/db_command", 102, 0x44C0, 'N', "a", kRuntime},
    {"data_base_table_name/db_table_name", 103, 0x001E, 'A', "o", kRuntime},
    {"data_base_type/db_type", 108, 0x001E, 'A', "", kRuntime},
    {"delete_registry_value", 192, 0x4020, 'N', "a", kRuntime},
    {"diary", 22, 0x4020, 'N', "", kRuntime},
    {"dir/directory", 23, 0x0028, 'A', "", kRuntime},
    {"dow", 24, 0x4020, 'N', "n", kRuntime},
    {"drill_down_level", 160, 0x4080, 'N', "r", kRuntime},
    {"enable_system_menu", 186, 0x4080, 'N', "n", kRuntime},
    {"enable_status_bar", 198, 0x4080, 'N', "n", kRuntime},
    {"enable_tool_bar", 187, 0x4080, 'N', "n", kRuntime},
    {"error_description", 105, 0x0028, 'A', "n", kRuntime},
    {"escape", 25, 0x4020, 'N', "", kRuntime},
    {"exit_status", 26, 0x4080, 'N', "", kRuntime},
    {"find_param/find_parameter", 111, 0x4080, 'N', "a", kRuntime},
    {"finish_dir_search", 27, 0x4020, 'N', "", kRuntime},
    {"file_exists", 158, 0x4020, 'N', "an", kRuntime},
    {"file_name", 28, 0x0028, 'A', "o", kRuntime},
    {"file_status", 29, 0x4080, 'N', "", kRuntime},
    {"file_version", 30, 0x0001, 'A', "o", kRuntime},
    {"format_pic/format_picture", 31, 0x0028, 'A', "xa", kRuntime},
    {"fraction", 32, 0x4406, 'N', "n", kRuntime},
    {"fstr", 33, 0x0014, 'A', "nnn", kRuntime},
    {"get_clip_board", 125, 0x0028, 'A', "", kRuntime},
    {"get_env/get_environment", 34, 0x0028, 'A', "a", kRuntime},
    {"get_field_value/get_field_value_alpha", 193, 0x0028, 'A', "a", kRuntime},
    {"get_field_value_numeric", 194, 0x4502, 'N', "a", kRuntime},
    {"get_param/get_parameter", 35, 0x0028, 'A', "n", kRuntime},
    {"get_registry_value", 157, 0x0028, 'A', "a", kRuntime},
    {"get_system_metrics", 197, 0x4080, 'N', "n", kRuntime},
    {"gid", 36, 0x4080, 'N', "", kRuntime},
    {"gmt/gm_time", 37, 0x4100, 'J', "", kRuntime},
    {"grant_db_schema", 147, 0x44C0, 'N', "aa", kRuntime},
    {"have_mouse", 134, 0x4020, 'N', "", kRuntime},
    {"max_value", 38, 0x0000, 0, "v", kRuntime},
    {"hour/hours", 39, 0x4040, 'N', "n", kRuntime},
    {"idx", 40, 0x0000, 0, "nxx*", kRuntime},  // an index and at least one value
    {"integer", 41, 0x4540, 'N', "n", kRuntime},
    {"is_a_dir/is_a_directory", 114, 0x4020, 'N', "a", kRuntime},
    {"julian2date/julian_to_date", 42, 0x000B, 'A', "n", kRuntime},
    {"julian/julian_date", 43, 0x4080, 'D', "nnn", kRuntime},
    {"leap_year", 44, 0x4020, 'N', "n", kRuntime},
    {"left_justify", 45, 0x0028, 'A', "a", kRuntime},
    {"line_no/line_number", 46, 0x4080, 'N', "r", kRuntime},
    {"local_cd", 129, 0x4020, 'N', "a", kRuntime},
    {"local_cd_without_close_all", 130, 0x4020, 'N', "a", kRuntime},
    {"local_dir", 128, 0x0028, 'A', "", kRuntime},
    {"local_no", 116, 0x0001, 'A', "", kRuntime},
    {"local_yes", 117, 0x0001, 'A', "", kRuntime},
    {"login_id/logon_id", 47, 0x0014, 'A', "", kRuntime},
    {"lower_case", 48, 0x0028, 'A', "a", kRuntime},
    {"min_value", 49, 0x0000, 0, "v", kRuntime},
    {"l_shift", 50, 0x4506, 'N', "nn", kRuntime},
    {"mail", 51, 0x4020, 'N', "", kRuntime},
    {"mail_add_line", 136, 0x4020, 'N', "a", kRuntime},
    {"mail_attach", 184, 0x4020, 'N', "aannn", kRuntime},
    {"mail_at_end", 155, 0x4020, 'N', "", kRuntime},
    {"mail_cancel", 137, 0x4020, 'N', "", kRuntime},
    {"mail_logoff", 152, 0x4020, 'N', "", kRuntime},
    {"mail_login/mail_logon", 151, 0x4020, 'N', "aa", kRuntime},
    {"mail_read", 153, 0x4020, 'N', "n", kRuntime},
    {"mail_read_line", 154, 0x0050, 'A', "", kRuntime},
    {"mail_send", 138, 0x4020, 'N', "ann", kRuntime},
    {"mail_start", 139, 0x4020, 'N', "a", kRuntime},
    {"max/maximum", 52, 0x0000, 0, "x", kAggregate},
    {"max_screen_columns", 53, 0x4080, 'N', "", kRuntime},
    {"max_screen_lines/max_screen_rows", 54, 0x4080, 'N', "", kRuntime},
    {"min/minimum", 55, 0x0000, 0, "x", kAggregate},
    {"minute/minutes", 56, 0x4040, 'N', "n", kRuntime},
    {"mk_dir", 112, 0x4480, 'N', "a", kRuntime},
    {"mode_name", 57, 0x0014, 'A', "", kRuntime},
    {"modification_time", 107, 0x4100, 'J', "a", kRuntime},
    {"month/months", 58, 0x4040, 'N', "n", kRuntime},
    {"month_name", 59, 0x000A, 'A', "n", kRuntime},
    {"mouse_column", 131, 0x4060, 'N', "", kRuntime},
    {"mouse_row", 132, 0x4060, 'N', "", kRuntime},
    {"next_dir_entry", 60, 0x0028, 'A', "", kRuntime},
    {"node_name", 115, 0x0014, 'A', "", kRuntime},
    {"num/val", 61, 0x4546, 'N', "a", kRuntime},
    {"occurance/occurence/occurrance/occurrence", 62, 0x4080, 'N', "f", kRuntime},
    {"ole_call_method", 162, 0x4500, 'N', "nnnaa*", kRuntime},
    {"ole_error_status", 164, 0x4500, 'N', "", kRuntime},
    {"ole_dispatch_id", 163, 0x4140, 'N', "nna", kRuntime},
    {"ole_get_date", 165, 0x4080, 'D', "nnn", kRuntime},
    {"ole_get_date_time", 166, 0x4100, 'J', "nnn", kRuntime},
    {"ole_get_number", 167, 0x45C2, 'N', "nnn", kRuntime},
    {"ole_get_string", 168, 0x0028, 'A', "nnn", kRuntime},
    {"ole_get_time", 169, 0x4100, 'T', "nnn", kRuntime},
    {"ole_initiate", 170, 0x4500, 'N', "a", kRuntime},
    {"ole_interface_no", 171, 0x4500, 'N', "n", kRuntime},
    {"ole_put_date", 172, 0x4100, 'N', "nnnan*", kRuntime},
    {"ole_put_date_time", 173, 0x4100, 'N', "nnnan*", kRuntime},
    {"ole_put_number", 174, 0x4100, 'N', "nnnan*", kRuntime},
    {"ole_put_string", 175, 0x4100, 'N', "nnnaa*", kRuntime},
    {"ole_put_time", 176, 0x4100, 'N', "nnnan*", kRuntime},
    {"ole_terminate", 177, 0x4500, 'N', "n", kRuntime},
    {"open_clip_board", 123, 0x4020, 'N', "", kRuntime},
    {"operating_system", 106, 0x0014, 'A', "", kRuntime},
    {"page_no/page_number", 63, 0x4080, 'N', "r", kRuntime},
    {"pattern", 64, 0x4020, 'N', "aa", kRuntime},
    {"param_cnt/param_count", 65, 0x4080, 'N', "", kRuntime},
    {"pid", 66, 0x4080, 'N', "", kRuntime},
    {"power_of", 67, 0x4506, 'N', "nn", kRuntime},
    {"korvel_release", 109, 0x4041, 'N', "", kRuntime},
    {"korvel_user_flags/koruser_flags", 119, 0x4080, 'N', "", kRuntime},
    {"put_clip_board", 126, 0x4020, 'N', "", kRuntime},
    {"random", 178, 0x40C0, 'N', "n", kRuntime},
    {"refresh_quick_links", 199, 0x4080, 'N', "", kRuntime},
    {"report_is_xml", 188, 0x4020, 'N', "r", kRuntime},
    {"reserved", 68, 0x4080, 'N', "a", kRuntime},
    {"revoke_db_schema", 148, 0x44C0, 'N', "aa", kRuntime},
    {"rgb_to_color/rgb_to_colour", 195, 0x4500, 'N', "n", kRuntime},
    {"color_picker/colour_picker", 196, 0x4500, 'N', "n", kRuntime},
    {"justify/right_justify", 69, 0x0028, 'A', "an", kRuntime},
    {"rm_dir", 113, 0x4480, 'N', "a", kRuntime},
    {"row_no/row_number", 70, 0x4080, 'N', "", 0},
    {"r_shift", 71, 0x4506, 'N', "nn", kRuntime},
    {"review_row", 72, 0x4440, 'N', "", kRuntime},
    {"screen_mode", 73, 0x4500, 'N', "", kRuntime},
    {"search/search_mode", 74, 0x4500, 'N', "", kRuntime},
    {"security_level", 75, 0x4020, 'N', "", kRuntime},
    {"second/seconds", 76, 0x4040, 'N', "n", kRuntime},
    {"set_data_area_name", 179, 0x4020, 'N', "a", kRuntime},
    {"set_background/set_background_image", 182, 0x4020, 'N', "a", kRuntime},
    {"set_env/set_environment", 77, 0x4020, 'N', "aa", kRuntime},
    {"set_foreground_image", 189, 0x4020, 'N', "a", kRuntime},
    {"set_function_code", 180, 0x4020, 'N', "a", kRuntime},
    {"set_help_context", 183, 0x4020, 'N', "an", kRuntime},
    {"set_module_code", 181, 0x4020, 'N', "a", kRuntime},
    {"set_korvel_name", 190, 0x4020, 'N', "a", kRuntime},
    {"set_registry_value", 191, 0x4020, 'N', "aa", kRuntime},
    {"set_window_title", 159, 0x4020, 'N', "a", kRuntime},
    {"sign_of", 78, 0x4420, 'N', "n", kRuntime},
    {"sin", 200, 0x4106, 'N', "n", kRuntime},
    {"size_of", 79, 0x4080, 'N', "f", kRuntime},
    {"sleep", 80, 0x4080, 'N', "n", kRuntime},
    {"smallest_increment", 104, 0x4028, 'N', "f", kRuntime},
    {"spool_file_name", 81, 0x0028, 'S', "r", kRuntime},
    {"square_root", 82, 0x4506, 'N', "n", kRuntime},
    {"start_dir_search", 83, 0x4020, 'N', "aa", kRuntime},
    {"str", 84, 0x0014, 'A', "n", kRuntime},
    {"str_concat/string_concat", 85, 0x0028, 'S', "aa*", kRuntime},
    {"string_length/str_len", 86, 0x4080, 'N', "a", kRuntime},
    {"sub_string", 87, 0x0028, 'A', "ann", kRuntime},
    {"sum", 88, 0x4506, 'N', "n", kAggregate},
    {"sum_array", 89, 0x4506, 'N', "gnn", kRuntime},
    {"system_time/sys_time", 90, 0x4100, 'J', "", kRuntime},
    {"tan", 202, 0x4106, 'N', "n", kRuntime},
    {"time_elapsed", 185, 0x4100, 'N', "nn", kRuntime},
    {"time_zone", 91, 0x4500, 'T', "", kRuntime},
    {"time_from_date_time", 92, 0x4100, 'T', "nn", kRuntime},
    {"tod", 93, 0x4100, 'T', "", kRuntime},
    {"today", 94, 0x40A0, 'D', "", kRuntime},
    {"tty", 95, 0x4080, 'N', "", kRuntime},
    {"uid", 96, 0x4080, 'N', "", kRuntime},
    {"upper_case", 97, 0x0028, 'A', "a", kRuntime},
    {"user_group", 98, 0x0001, 'A', "", kRuntime},
    {"valid_num/valid_number", 99, 0x4080, 'N', "a", kRuntime},
    {"wait_for_input", 133, 0x4480, 'N', "", kRuntime},
    {"year/years", 100, 0x4080, 'N', "n", kRuntime},
    {"zstr", 101, 0x0014, 'A', "nnn", kRuntime},
};

// Taken from the array itself, so adding or removing a row needs no second change.
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

// Calls f(word) for each word of a row's list.
template <class F>
void each_word(const BuiltinFunction& row, F f) {
  // The view moves along the row's literal without copying. For "asc/ascii_num" the first cut is
  // 3, f gets "asc", four characters are dropped, and the second round passes "ascii_num".
  std::string_view w(row.words);
  while (!w.empty()) {
    std::size_t cut = w.find('/');
    // When no slash is left, cut is npos and substr gives the whole rest, so the last word needs
    // no case of its own.
    f(w.substr(0, cut));
    // Must come before the prefix is removed: npos + 1 wraps to 0, nothing would be dropped, and
    // the loop would pass the last word for ever.
    if (cut == std::string_view::npos) break;
    w.remove_prefix(cut + 1);
  }
}

// Low 16 bits of each word's token -> row, sorted by code.
const std::vector<std::pair<std::uint16_t, const BuiltinFunction *>>& token_index() {
  // Built once, on the first look-up by token, and kept for the rest of the run. The language
  // makes this initialisation happen once even when threads arrive together. The stored row
  // pointers stay good because kRows is a static array.
  static const auto index = [] {
    std::vector<std::pair<std::uint16_t, const BuiltinFunction *>> v;
    for (const BuiltinFunction& row : kRows)
      each_word(row, [&](std::string_view w) {
        // A word for which find_verb gives 0 gets no entry. Its row can still be reached by
        // builtin_by_word or builtin_by_code.
        std::uint32_t t = find_verb(w);
        // Only the low 16 bits are kept, so synonyms in one row give several entries with the same
        // key and the same row. That is harmless, since whichever is found leads to that row.
        if (t) v.emplace_back(static_cast<std::uint16_t>(verb_code(t)), &row);
      });
    // Needed by the binary search in builtin_by_token. The sort compares keys only and is not
    // stable, so words of two different rows must not share their low 16 bits unless either row
    // will do as the answer.
    std::sort(v.begin(), v.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return v;
  }();
  return index;
}

}  // namespace

// The array has no closing row, so callers must stop at builtin_row_count(). The pointer is to
// static storage and is never to be freed.
const BuiltinFunction *builtin_rows() { return kRows; }
int builtin_row_count() { return kRowCount; }

const BuiltinFunction *builtin_by_token(std::uint32_t token) {
  // Zero stands for no token, so the result of a failed find_verb can be passed in unchecked. It
  // is turned away here before its low half could be compared with the keys.
  if (token == 0) return nullptr;
  const auto& v = token_index();
  // Cut down in the same way as the keys in token_index; the two must change together or nothing
  // would match.
  std::uint16_t code = static_cast<std::uint16_t>(verb_code(token));
  // Finds the first entry whose key is not below the code. The comparison takes an entry on the
  // left and a bare code on the right, so no dummy entry with a row pointer has to be made.
  auto it = std::lower_bound(v.begin(), v.end(), code,
                             [](const auto& e, std::uint16_t c) { return e.first < c; });
  // The search also stops at a larger key when the code is absent, or at the end when it is above
  // all keys, so both must be ruled out before the row is returned.
  return it != v.end() && it->first == code ? it->second : nullptr;
}

// Compares the word exactly, upper and lower case being different, with each word of each row. The
// verb table plays no part, so words without a token are found too. An empty word matches nothing,
// because no row's list has an empty part.
const BuiltinFunction *builtin_by_word(std::string_view word) {
  for (const BuiltinFunction& row : kRows)
    if (builtin_has_word(row, word)) return &row;
  return nullptr;
}

// A plain search from the top, where the first match wins: code 6 always gives the asc/ascii_num
// row, never the separate ascii one. Codes such as 0 or 203 run through the whole table and give
// nullptr.
const BuiltinFunction *builtin_by_code(int code) {
  for (const BuiltinFunction& row : kRows)
    if (row.code == code) return &row;
  return nullptr;
}

bool builtin_runtime_has(int code) {
  const BuiltinFunction *row = builtin_by_code(code);
  // An unknown code has no row and counts as not implemented. Code 1 (a_and) gives true; 11 (char)
  // has no flags and 14 (count) has only the aggregate flag, so both give false.
  return row && (row->flags & kBuiltinRuntime);
}

// Counts the kinds from left to right. "ann" gives 3 to 3, an empty string 0 to 0, and "r" 0 to 1.
BuiltinArity builtin_arity(const BuiltinFunction& row) {
  int n = 0, optional = 0;
  for (const char *k = row.kinds; *k; ++k) {
    // The starred kind was already counted, but it may repeat zero times, so one is taken off the
    // minimum. "nxx*" has n at 3 here and gives at least 2 with no upper limit; "aa*" gives at
    // least 1. The star has to come last, as nothing after it is read. An r must not be starred,
    // or it would be taken off twice.
    if (*k == '*') return {n - 1 - optional, -1};
    // A report name may be left out, so it raises the maximum but not the minimum.
    if (*k == 'r') optional++;
    n++;
  }
  return {n - optional, n};
}

// Walks the kinds with n as the position of the current one. For "nxx*", argument 0 is n,
// arguments 1 and 2 are x from their own letters, and argument 3 or any later one is x through the
// star.
char builtin_kind(const BuiltinFunction& row, int i) {
  int n = 0;
  char last = 0;
  for (const char *k = row.kinds; *k; ++k) {
    // Tested before the position: in "aa*" the star itself stands at position 2, and asking for
    // argument 2 would otherwise return the star instead of a.
    if (*k == '*') return last;
    if (n == i) return *k;
    // Remembers the kind that a following star repeats.
    last = *k;
    n++;
  }
  // Reached when the row has no star and i is past its last kind, as for argument 2 of "nn".
  // Callers can take 0 as one argument too many.
  return 0;
}

bool builtin_has_word(const BuiltinFunction& row, std::string_view word) {
  bool found = false;
  // each_word cannot be stopped early, so found is carried along; without the "found ||" a later
  // word that differs would wipe out an earlier match.
  each_word(row, [&](std::string_view w) { found = found || w == word; });
  return found;
}

}  // namespace kor
