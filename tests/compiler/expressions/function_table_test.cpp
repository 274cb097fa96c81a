// The one built-in function table, checked row by row against the
// compiler's word listing (names, code, result type and letter, argument
// kinds) and against the runtime dispatcher's list of the codes it carries
// out (argument count and result class).  A test fails when they drift
// apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/verbs.h"
#include "runtime/optab/functions.h"

namespace kor_test {
namespace {

// The compiler's word listing: names, function number, result type word,
// result letter ('-': as the arguments), argument kinds.  mail_logoff is
// 152 (151 is mail_logon), mail_read_line answers text, and idx takes an
// index and at least one value.
const char *const kListing[] = {
    "a_and 1 0x4506 N (n,n)",
    "abs 2 0x4106 N (n)",
    "active_pid 120 0x4020 N (n)",
    "add_month/add_months 3 0x4080 D (n,n,n)",
    "a_not 4 0x4506 N (n)",
    "a_or 5 0x4506 N (n,n)",
    "asc/ascii_num 6 0x4080 N (a)",
    "ascii 6 0x4080 N (a)",
    "ascii_char/chr 7 0x0001 A (n)",
    "average/avg 8 0x4506 N (n)",
    "batch/batched 9 0x4020 N ()",
    "can_dde 135 0x4020 N ()",
    "can_do_graphics 121 0x4020 N ()",
    "can_ole 161 0x4020 N ()",
    "cd 10 0x4020 N (a)",
    "cd_without_close_all 110 0x4020 N (a)",
    "change_db_schema_password 149 0x44C0 N (a,a)",
    "change_db_user_password 150 0x44C0 N (a,a)",
    "char 11 0x0014 A (n)",
    "check_auth/check_authorisation/check_authorization 118 0x4020 N (n,n*)",
    "close_clip_board 127 0x4020 N ()",
    "col_no/column_number 12 0x4080 N ()",
    "concat/concatinate 13 0x0028 A (a,a*)",
    "cos 201 0x4106 N (n)",
    "count 14 0x4100 N (x)",
    "create_clip_board 124 0x4020 N ()",
    "create_db_schema 145 0x44C0 N (a,a)",
    "create_db_user 146 0x44C0 N (a,a)",
    "currency_sign 15 0x0001 A ()",
    "date2julian/date_to_julian 16 0x4080 D (a)",
    "date_time/gmt_date_time 17 0x4100 J (n,n,n)",
    "dde_error_status 156 0x4500 N ()",
    "dde_execute 143 0x4500 N (n,a)",
    "dde_initiate 140 0x4500 N (a,a)",
    "dde_poke 142 0x4500 N (n,a,a)",
    "dde_request 141 0x0028 A (n,a)",
    "dde_terminate 144 0x4500 N (n)",
    "date_from_date_time 18 0x4080 D (n,n)",
    "day/days 19 0x4040 N (n)",
    "day_name 20 0x000A A (n)",
    "days_in_month 21 0x4040 N (n,n)",
    "data_base_command/db_command 102 0x44C0 N (a)",
    "data_base_table_name/db_table_name 103 0x001E A (o)",
    "data_base_type/db_type 108 0x001E A ()",
    "delete_registry_value 192 0x4020 N (a)",
    "diary 22 0x4020 N ()",
    "dir/directory 23 0x0028 A ()",
    "dow 24 0x4020 N (n)",
    "drill_down_level 160 0x4080 N (r)",
    "enable_system_menu 186 0x4080 N (n)",
    "enable_status_bar 198 0x4080 N (n)",
    "enable_tool_bar 187 0x4080 N (n)",
    "error_description 105 0x0028 A (n)",
    "escape 25 0x4020 N ()",
    "exit_status 26 0x4080 N ()",
    "find_param/find_parameter 111 0x4080 N (a)",
    "finish_dir_search 27 0x4020 N ()",
    "file_exists 158 0x4020 N (a,n)",
    "file_name 28 0x0028 A (o)",
    "file_status 29 0x4080 N ()",
    "file_version 30 0x0001 A (o)",
    "format_pic/format_picture 31 0x0028 A (x,a)",
    "fraction 32 0x4406 N (n)",
    "fstr 33 0x0014 A (n,n,n)",
    "get_clip_board 125 0x0028 A ()",
    "get_env/get_environment 34 0x0028 A (a)",
    "get_field_value/get_field_value_alpha 193 0x0028 A (a)",
    "get_field_value_numeric 194 0x4502 N (a)",
    "get_param/get_parameter 35 0x0028 A (n)",
    "get_registry_value 157 0x0028 A (a)",
    "get_system_metrics 197 0x4080 N (n)",
    "gid 36 0x4080 N ()",
    "gmt/gm_time 37 0x4100 J ()",
    "grant_db_schema 147 0x44C0 N (a,a)",
    "have_mouse 134 0x4020 N ()",
    "max_value 38 0x0000 - (v)",
    "hour/hours 39 0x4040 N (n)",
    "idx 40 0x0000 - (n,x,x*)",
    "integer 41 0x4540 N (n)",
    "is_a_dir/is_a_directory 114 0x4020 N (a)",
    "julian2date/julian_to_date 42 0x000B A (n)",
    "julian/julian_date 43 0x4080 D (n,n,n)",
    "leap_year 44 0x4020 N (n)",
    "left_justify 45 0x0028 A (a)",
    "line_no/line_number 46 0x4080 N (r)",
    "local_cd 129 0x4020 N (a)",
    "local_cd_without_close_all 130 0x4020 N (a)",
    "local_dir 128 0x0028 A ()",
    "local_no 116 0x0001 A ()",
    "local_yes 117 0x0001 A ()",
    "login_id/logon_id 47 0x0014 A ()",
    "lower_case 48 0x0028 A (a)",
    "min_value 49 0x0000 - (v)",
    "l_shift 50 0x4506 N (n,n)",
    "mail 51 0x4020 N ()",
    "mail_add_line 136 0x4020 N (a)",
    "mail_attach 184 0x4020 N (a,a,n,n,n)",
    "mail_at_end 155 0x4020 N ()",
    "mail_cancel 137 0x4020 N ()",
    "mail_logoff 152 0x4020 N ()",
    "mail_login/mail_logon 151 0x4020 N (a,a)",
    "mail_read 153 0x4020 N (n)",
    "mail_read_line 154 0x0050 A ()",
    "mail_send 138 0x4020 N (a,n,n)",
    "mail_start 139 0x4020 N (a)",
    "max/maximum 52 0x0000 - (x)",
    "max_screen_columns 53 0x4080 N ()",
    "max_screen_lines/max_screen_rows 54 0x4080 N ()",
    "min/minimum 55 0x0000 - (x)",
    "minute/minutes 56 0x4040 N (n)",
    "mk_dir 112 0x4480 N (a)",
    "mode_name 57 0x0014 A ()",
    "modification_time 107 0x4100 J (a)",
    "month/months 58 0x4040 N (n)",
    "month_name 59 0x000A A (n)",
    "mouse_column 131 0x4060 N ()",
    "mouse_row 132 0x4060 N ()",
    "next_dir_entry 60 0x0028 A ()",
    "node_name 115 0x0014 A ()",
    "num/val 61 0x4546 N (a)",
    "occurance/occurence/occurrance/occurrence 62 0x4080 N (f)",
    "ole_call_method 162 0x4500 N (n,n,n,a,a*)",
    "ole_error_status 164 0x4500 N ()",
    "ole_dispatch_id 163 0x4140 N (n,n,a)",
    "ole_get_date 165 0x4080 D (n,n,n)",
    "ole_get_date_time 166 0x4100 J (n,n,n)",
    "ole_get_number 167 0x45C2 N (n,n,n)",
    "ole_get_string 168 0x0028 A (n,n,n)",
    "ole_get_time 169 0x4100 T (n,n,n)",
    "ole_initiate 170 0x4500 N (a)",
    "ole_interface_no 171 0x4500 N (n)",
    "ole_put_date 172 0x4100 N (n,n,n,a,n*)",
    "ole_put_date_time 173 0x4100 N (n,n,n,a,n*)",
    "ole_put_number 174 0x4100 N (n,n,n,a,n*)",
    "ole_put_string 175 0x4100 N (n,n,n,a,a*)",
    "ole_put_time 176 0x4100 N (n,n,n,a,n*)",
    "ole_terminate 177 0x4500 N (n)",
    "open_clip_board 123 0x4020 N ()",
    "operating_system 106 0x0014 A ()",
    "page_no/page_number 63 0x4080 N (r)",
    "pattern 64 0x4020 N (a,a)",
    "param_cnt/param_count 65 0x4080 N ()",
    "pid 66 0x4080 N ()",
    "power_of 67 0x4506 N (n,n)",
    "korvel_release 109 0x4041 N ()",
    "korvel_user_flags/koruser_flags 119 0x4080 N ()",
    "put_clip_board 126 0x4020 N ()",
    "random 178 0x40C0 N (n)",
    "refresh_quick_links 199 0x4080 N ()",
    "report_is_xml 188 0x4020 N (r)",
    "reserved 68 0x4080 N (a)",
    "revoke_db_schema 148 0x44C0 N (a,a)",
    "rgb_to_color/rgb_to_colour 195 0x4500 N (n)",
    "color_picker/colour_picker 196 0x4500 N (n)",
    "justify/right_justify 69 0x0028 A (a,n)",
    "rm_dir 113 0x4480 N (a)",
    "row_no/row_number 70 0x4080 N ()",
    "r_shift 71 0x4506 N (n,n)",
    "review_row 72 0x4440 N ()",
    "screen_mode 73 0x4500 N ()",
    "search/search_mode 74 0x4500 N ()",
    "security_level 75 0x4020 N ()",
    "second/seconds 76 0x4040 N (n)",
    "set_data_area_name 179 0x4020 N (a)",
    "set_background/set_background_image 182 0x4020 N (a)",
    "set_env/set_environment 77 0x4020 N (a,a)",
    "set_foreground_image 189 0x4020 N (a)",
    "set_function_code 180 0x4020 N (a)",
    "set_help_context 183 0x4020 N (a,n)",
    "set_module_code 181 0x4020 N (a)",
    "set_korvel_name 190 0x4020 N (a)",
    "set_registry_value 191 0x4020 N (a,a)",
    "set_window_title 159 0x4020 N (a)",
    "sign_of 78 0x4420 N (n)",
    "sin 200 0x4106 N (n)",
    "size_of 79 0x4080 N (f)",
    "sleep 80 0x4080 N (n)",
    "smallest_increment 104 0x4028 N (f)",
    "spool_file_name 81 0x0028 S (r)",
    "square_root 82 0x4506 N (n)",
    "start_dir_search 83 0x4020 N (a,a)",
    "str 84 0x0014 A (n)",
    "str_concat/string_concat 85 0x0028 S (a,a*)",
    "string_length/str_len 86 0x4080 N (a)",
    "sub_string 87 0x0028 A (a,n,n)",
    "sum 88 0x4506 N (n)",
    "sum_array 89 0x4506 N (g,n,n)",
    "system_time/sys_time 90 0x4100 J ()",
    "tan 202 0x4106 N (n)",
    "time_elapsed 185 0x4100 N (n,n)",
    "time_zone 91 0x4500 T ()",
    "time_from_date_time 92 0x4100 T (n,n)",
    "tod 93 0x4100 T ()",
    "today 94 0x40A0 D ()",
    "tty 95 0x4080 N ()",
    "uid 96 0x4080 N ()",
    "upper_case 97 0x0028 A (a)",
    "user_group 98 0x0001 A ()",
    "valid_num/valid_number 99 0x4080 N (a)",
    "wait_for_input 133 0x4480 N ()",
    "year/years 100 0x4080 N (n)",
    "zstr 101 0x0014 A (n,n,n)",
};

// The runtime dispatcher's codes: least and most arguments (-1 any
// number) and the result class ('N' number, 'A' text, '=' the first
// argument's own, '*' decided by the arguments).
struct RuntimeRow {
  // Codes climb from 1 to 202 with one row each. Gaps such as 8, 11 and 12 are codes the runtime
  // does not carry out, and the second test below holds the built-in table to the same gaps.
  int code;
  // A fixed count is written twice, so {3, 3, 3, 'N'} takes exactly three arguments. An optional
  // argument shows as {46, 0, 1, 'N'}, and {13, 1, -1, 'A'} needs one argument and takes as many
  // more as are given.
  int min_args, max_args;
  // '=' is settled from the kind of argument 0 in the built-in row: code 2 takes a number and must
  // answer 'N', while code 48 takes text and must answer 'A'.
  char result;
};

// The rows 162 to 177 read {0, -1, '*'}, which puts no limit on the arguments and none on the
// result. For them the test checks that a row exists and is marked as known to the runtime, but
// compares neither arity nor result class.
const RuntimeRow kRuntime[] = {
    {1, 2, 2, '='},
    {2, 1, 1, '='},
    {3, 3, 3, 'N'},
    {4, 1, 1, '='},
    {5, 2, 2, '='},
    {6, 1, 1, 'N'},
    {7, 1, 1, 'A'},
    {9, 0, 0, 'N'},
    {10, 1, 1, 'N'},
    {13, 1, -1, 'A'},
    {15, 0, 0, 'A'},
    {16, 1, 1, 'N'},
    {17, 3, 3, 'N'},
    {18, 2, 2, 'N'},
    {19, 1, 1, 'N'},
    {20, 1, 1, 'A'},
    {21, 2, 2, 'N'},
    {22, 0, 0, 'N'},
    {23, 0, 0, 'A'},
    {24, 1, 1, 'N'},
    {25, 0, 0, 'N'},
    {26, 0, 0, 'N'},
    {27, 0, 0, 'N'},
    {28, 1, 1, 'A'},
    {29, 0, 0, 'N'},
    {30, 1, 1, 'A'},
    {31, 2, 2, 'A'},
    {32, 1, 1, '='},
    {33, 3, 3, 'A'},
    {34, 1, 1, 'A'},
    {35, 1, 1, 'A'},
    {36, 0, 0, 'N'},
    {37, 0, 0, 'N'},
    {38, 1, 1, '*'},
    {39, 1, 1, 'N'},
    {40, 2, -1, '*'},
    {41, 1, 1, '='},
    {42, 1, 1, 'A'},
    {43, 3, 3, 'N'},
    {44, 1, 1, 'N'},
    {45, 1, 1, 'A'},
    {46, 0, 1, 'N'},
    {47, 0, 0, 'A'},
    {48, 1, 1, '='},
    {49, 1, 1, '*'},
    {50, 2, 2, '='},
    {51, 0, 0, 'N'},
    {53, 0, 0, 'N'},
    {54, 0, 0, 'N'},
    {56, 1, 1, 'N'},
    {57, 0, 0, 'A'},
    {58, 1, 1, 'N'},
    {59, 1, 1, 'A'},
    {60, 0, 0, 'A'},
    {61, 1, 1, 'N'},
    {62, 1, 1, 'N'},
    {63, 0, 1, 'N'},
    {64, 2, 2, 'N'},
    {65, 0, 0, 'N'},
    {66, 0, 0, 'N'},
    {67, 2, 2, '='},
    {68, 1, 1, 'N'},
    {69, 2, 2, 'A'},
    {71, 2, 2, '='},
    {72, 0, 0, 'N'},
    {73, 0, 0, 'N'},
    {74, 0, 0, 'N'},
    {75, 0, 0, 'N'},
    {76, 1, 1, 'N'},
    {77, 2, 2, 'N'},
    {78, 1, 1, 'N'},
    {79, 1, 1, 'N'},
    {80, 1, 1, '='},
    {81, 0, 1, 'A'},
    {82, 1, 1, '='},
    {83, 2, 2, 'N'},
    {84, 1, 1, 'A'},
    {85, 1, -1, 'A'},
    {86, 1, 1, 'N'},
    {87, 3, 3, 'A'},
    {89, 3, 3, '*'},
    {90, 0, 0, 'N'},
    {91, 0, 0, 'N'},
    {92, 2, 2, 'N'},
    {93, 0, 0, 'N'},
    {94, 0, 0, 'N'},
    {95, 0, 0, 'N'},
    {96, 0, 0, 'N'},
    {97, 1, 1, '='},
    {98, 0, 0, 'A'},
    {99, 1, 1, 'N'},
    {100, 1, 1, 'N'},
    {101, 3, 3, 'A'},
    {102, 1, 1, 'N'},
    {103, 1, 1, 'A'},
    {104, 1, 1, 'N'},
    {105, 1, 1, 'A'},
    {106, 0, 0, 'A'},
    {107, 1, 1, 'N'},
    {108, 0, 0, 'A'},
    {109, 0, 0, 'N'},
    {110, 1, 1, 'N'},
    {111, 1, 1, 'N'},
    {112, 1, 1, 'N'},
    {113, 1, 1, 'N'},
    {114, 1, 1, 'N'},
    {115, 0, 0, 'A'},
    {116, 0, 0, 'A'},
    {117, 0, 0, 'A'},
    {119, 0, 0, 'N'},
    {120, 1, 1, '='},
    {121, 0, 0, 'N'},
    {123, 0, 0, 'N'},
    {124, 0, 0, 'N'},
    {125, 0, 0, 'A'},
    {126, 0, 0, 'N'},
    {127, 0, 0, 'N'},
    {128, 0, 0, 'A'},
    {129, 1, 1, 'N'},
    {130, 1, 1, 'N'},
    {131, 0, 0, 'N'},
    {132, 0, 0, 'N'},
    {133, 0, 0, 'N'},
    {134, 0, 0, 'N'},
    {135, 0, 0, 'N'},
    {136, 1, 1, 'N'},
    {137, 0, 0, 'N'},
    {138, 3, 3, 'N'},
    {139, 1, 1, 'N'},
    {140, 2, 2, 'N'},
    {141, 2, 2, 'A'},
    {142, 3, 3, 'N'},
    {143, 2, 2, 'N'},
    {144, 1, 1, 'N'},
    {145, 2, 2, 'N'},
    {146, 2, 2, 'N'},
    {147, 2, 2, 'N'},
    {148, 2, 2, 'N'},
    {149, 2, 2, 'N'},
    {150, 2, 2, 'N'},
    {151, 2, 2, 'N'},
    {152, 0, 0, 'N'},
    {153, 1, 1, 'N'},
    {154, 0, 0, 'A'},
    {155, 0, 0, 'N'},
    {156, 0, 0, 'N'},
    {157, 1, 1, 'A'},
    {158, 2, 2, 'N'},
    {159, 1, 1, 'N'},
    {160, 0, 1, 'N'},
    {161, 0, 0, 'N'},
    {162, 0, -1, '*'},
    {163, 0, -1, '*'},
    {164, 0, -1, '*'},
    {165, 0, -1, '*'},
    {166, 0, -1, '*'},
    {167, 0, -1, '*'},
    {168, 0, -1, '*'},
    {169, 0, -1, '*'},
    {170, 0, -1, '*'},
    {171, 0, -1, '*'},
    {172, 0, -1, '*'},
    {173, 0, -1, '*'},
    {174, 0, -1, '*'},
    {175, 0, -1, '*'},
    {176, 0, -1, '*'},
    {177, 0, -1, '*'},
    {178, 1, 1, 'N'},
    {179, 1, 1, 'N'},
    {180, 1, 1, 'N'},
    {181, 1, 1, 'N'},
    {182, 1, 1, 'N'},
    {183, 2, 2, 'N'},
    {184, 5, 5, 'N'},
    {185, 2, 2, 'N'},
    {186, 1, 1, 'N'},
    {187, 1, 1, 'N'},
    {188, 0, 1, 'N'},
    {189, 1, 1, 'N'},
    {190, 1, 1, 'N'},
    {191, 2, 2, 'N'},
    {192, 1, 1, 'N'},
    {193, 1, 1, 'A'},
    {194, 1, 1, 'N'},
    {195, 1, 1, '='},
    {196, 1, 1, '='},
    {197, 1, 1, 'N'},
    {198, 1, 1, 'N'},
    {199, 0, 0, 'N'},
    {200, 1, 1, '='},
    {201, 1, 1, '='},
    {202, 1, 1, '='},
};

// Codes the compiler's listing has and the runtime lacks: the aggregates
// (compiled into aggregate operations), char (compiled as str) and the
// three the compiler refuses.
const std::set<int> kCompileOnly = {8, 11, 14, 52, 55, 88};
// Both sets are consulted for rows whose code is absent from kRuntime. A new built-in that the
// runtime does not carry out therefore needs its code in one of them, or the runtime test fails on
// its row.
const std::set<int> kRefused = {12, 70, 118};

// One line of kListing taken apart, in the form in which the built-in table holds the same facts,
// so that the fields can be compared directly.
struct ListingRow {
  // All names of the row joined by '/', as in "add_month/add_months". The joined string is the key
  // by which the row is looked up, so the order of the names counts.
  std::string words;
  int code;
  // The result type word, read from its hexadecimal text: "0x4506" becomes 0x4506.
  unsigned type;
  // The result letter, or 0 where the listing has '-', that is, where the result takes its type
  // from the arguments.
  char letter;
  // Argument kinds without their commas but with the star kept: "(n,x,x*)" becomes "nxx*".
  std::string kinds;
};

// Splits a listing line in two scans. The line "idx 40 0x0000 - (n,x,x*)" gives words "idx", code
// 40, type 0, letter 0 and kinds "nxx*". The widths in the format are one less than the buffers,
// which leaves room for the closing zero, so a longer list of names or arguments needs both
// numbers raised.
ListingRow parse(const std::string& line) {
  ListingRow r;
  char words[200], type[16], letter[4], args[40];
  // Four conversions are enough here because an empty "()" gives the bracket conversion nothing to
  // match. A line with arguments yields five, and a line with fewer than four is malformed.
  EXPECT_EQ(std::sscanf(line.c_str(), "%199s %d %15s %3s (%39[^)])", words, &r.code, type, letter,
                        args) >= 4,
            true)
      << line;
  // With "()" the first scan never writes to args, so its contents would be undefined. Emptying it
  // and scanning again for the arguments alone leaves either the real list or an empty string.
  args[0] = 0;
  std::sscanf(line.c_str(), "%*s %*d %*s %*s (%39[^)])", args);
  r.words = words;
  // Base 16 accepts the leading "0x" of the listing, so the prefix need not be stripped first.
  r.type = static_cast<unsigned>(std::stoul(type, nullptr, 16));
  // The built-in table marks "as the arguments" with a zero letter and the listing with '-'.
  // Without this change the letters of max_value, min_value, idx, max and min would not compare
  // equal.
  r.letter = letter[0] == '-' ? 0 : letter[0];
  // Commas are dropped because the table stores the kinds as one run of letters. A star stays
  // behind the letter it repeats.
  for (const char *a = args; *a; ++a)
    if (*a != ',') r.kinds += *a;
  return r;
}

// Finds the row whose whole name list equals the given one. A single alias of a longer list does
// not match: "chr" finds nothing, "ascii_char/chr" does. The answer points into the table itself,
// and is null when no row has that list.
const kor::BuiltinFunction *row_of_words(const std::string& words) {
  for (int i = 0; i < kor::builtin_row_count(); ++i)
    if (words == kor::builtin_rows()[i].words) return &kor::builtin_rows()[i];
  return nullptr;
}

// Reduces a result letter to the coarser classes of kRuntime. Text and string letters both become
// 'A', and a zero letter becomes '*'. All other letters count as numbers, dates and times
// included: today has letter 'D' and tod has 'T', and the runtime lists both as 'N'.
char result_class(char letter) {
  switch (letter) {
    case 'A': case 'S': return 'A';
    case 0: return '*';
    default: return 'N';
  }
}

// Walks the listing and looks up each line's row by its names. A table row that the listing lacks
// would never be visited that way, so the comparison of the two counts at the start is what
// reveals it. Adding a built-in therefore means adding its line to kListing as well.
TEST(FunctionTable, EveryRowMatchesTheCompilersListing) {
  EXPECT_EQ(kor::builtin_row_count(), static_cast<int>(std::size(kListing)));
  for (const char *line : kListing) {
    ListingRow want = parse(line);
    const kor::BuiltinFunction *row = row_of_words(want.words);
    // This has to be an ASSERT: the checks below read through the pointer, so a missing row ends
    // the test at its line.
    ASSERT_NE(row, nullptr) << line;
    EXPECT_EQ(row->code, want.code) << line;
    EXPECT_EQ(row->result, want.type) << line;
    EXPECT_EQ(row->letter, want.letter) << line;
    EXPECT_EQ(std::string(row->kinds), want.kinds) << line;
    // The aggregate flag must be set on average, count, max, min and sum, and clear on all other
    // rows. The comparison works in both directions, so a flag set by mistake fails too. Code 11
    // is also in kCompileOnly but is no aggregate, which is why that set cannot be used here.
    EXPECT_EQ((row->flags & kor::kBuiltinAggregate) != 0,
              want.code == 8 || want.code == 14 || want.code == 52 || want.code == 55 ||
                  want.code == 88)
        << line;
  }
}

// Compares the two tables from both sides. The first loop starts from the runtime's codes and
// checks the built-in rows that carry them. The second starts from the built-in rows and checks
// that those without a runtime code are accounted for.
TEST(FunctionTable, EveryRuntimeCodeHasARowWithItsArityAndResult) {
  std::set<int> runtime;
  for (const RuntimeRow& r : kRuntime) {
    // Collected here for the second loop, which asks of each built-in row whether its code was
    // among these.
    runtime.insert(r.code);
    const kor::BuiltinFunction *row = kor::builtin_by_code(r.code);
    ASSERT_NE(row, nullptr) << r.code;
    EXPECT_TRUE(kor::builtin_runtime_has(r.code)) << r.code;
    // A code may have more than one row: "asc/ascii_num" and "ascii" both have code 6.
    // builtin_by_code returns a single row, so the whole table is searched and each row with the
    // code is checked.
    for (int i = 0; i < kor::builtin_row_count(); ++i) {
      const kor::BuiltinFunction& each = kor::builtin_rows()[i];
      if (each.code != r.code) continue;
      kor::BuiltinArity a = kor::builtin_arity(each);
      // Skips the arity check for {0, -1}, where the runtime sets no limits. The compiler's row
      // may be stricter there: ole_terminate is listed with one argument. A row such as {13, 1,
      // -1, 'A'} is still compared, with -1 expected as the maximum.
      if (r.max_args != -1 || r.min_args != 0) {
        EXPECT_EQ(a.min_args, r.min_args) << each.words;
        EXPECT_EQ(a.max_args, r.max_args) << each.words;
      }
      char want = r.result;
      // Turns '=' into a definite class before comparing. Code 97 takes kind 'a', so its result
      // must be text; code 82 takes kind 'n', so its result must be a number.
      if (want == '=') want = kor::builtin_kind(each, 0) == 'a' ? 'A' : 'N';
      // A '*' result is decided by the arguments at run time, so no fixed letter can be demanded.
      // sum_array, for one, has letter 'N' in the listing and '*' here.
      if (want != '*') {
        EXPECT_EQ(result_class(each.letter), want) << each.words;
      }
    }
  }
  // every row the runtime lacks is compiled otherwise or refused
  for (int i = 0; i < kor::builtin_row_count(); ++i) {
    const kor::BuiltinFunction& row = kor::builtin_rows()[i];
    bool has = runtime.count(row.code) != 0;
    // The flag in the row and the runtime list must agree both ways, so a row marked as carried
    // out that kRuntime lacks fails as surely as an unmarked one that it has.
    EXPECT_EQ((row.flags & kor::kBuiltinRuntime) != 0, has) << row.words;
    if (!has) {
      EXPECT_TRUE(kCompileOnly.count(row.code) || kRefused.count(row.code)) << row.words;
    }
  }
  // The codes 0 and 203 lie just outside the used range of 1 to 202, so the lookup must answer
  // false for them. 118 lies inside the range and has a row, which shows that having a row does
  // not make a code known to the runtime.
  EXPECT_FALSE(kor::builtin_runtime_has(0));
  EXPECT_FALSE(kor::builtin_runtime_has(203));
  EXPECT_FALSE(kor::builtin_runtime_has(118));
}

// The two neighbours are easily swapped, so their codes are pinned here by number. mail_logon is
// the second name in its row, so the lookup by word has to search the aliases too. The last check
// wants the very same row from the lookup by code, not merely an equal one.
TEST(FunctionTable, MailLogoffIsCodeOneFiftyTwo) {
  const kor::BuiltinFunction *off = kor::builtin_by_word("mail_logoff");
  const kor::BuiltinFunction *on = kor::builtin_by_word("mail_logon");
  ASSERT_TRUE(off && on);
  EXPECT_EQ(off->code, 152);
  EXPECT_EQ(on->code, 151);
  EXPECT_EQ(kor::builtin_by_code(152), off);
}

// Every word of the table is a word of the verb table that finds its own
// row; every built-in word of the verb table is a row, a constant or one of
// the words without a function.
TEST(FunctionTable, WordsAgreeWithTheVerbTable) {
  // Gathers each single name of the table, aliases included, for the second loop, which goes the
  // other way, from the verb table back to these names.
  std::set<std::string> words;
  for (int i = 0; i < kor::builtin_row_count(); ++i) {
    const kor::BuiltinFunction& row = kor::builtin_rows()[i];
    std::stringstream ss(row.words);
    // Cuts the name list at each '/', so "max_screen_lines/max_screen_rows" is checked as two
    // words that must both lead to the one row.
    for (std::string w; std::getline(ss, w, '/');) {
      words.insert(w);
      std::uint32_t t = kor::find_verb(w);
      // A zero token means the word is not in the verb table. The test stops there, since looking
      // up a row by that token would say nothing useful.
      ASSERT_NE(t, 0u) << w;
      // The comparison is by address, so a word must lead to its own row and not to another with
      // the same code. "asc" and "ascii" both have code 6 but must find different rows.
      EXPECT_EQ(kor::builtin_by_token(t), &row) << w;
      EXPECT_TRUE(kor::builtin_has_word(row, w));
    }
  }
  // Words that the verb table classes as built-in but that stand for fixed values and have no row.
  // A new constant of that class has to be added here, or the loop below reports it.
  const std::set<std::string> constants = {
      "admin_folder_icon", "admin_icon", "aqua", "black", "blank_icon", "blue",
      "blue_folder_icon", "box_bottom", "box_left", "box_right", "box_top", "double_box_bottom",
      "double_box_left", "double_box_right", "double_box_top", "enquiry_folder_icon", "false",
      "favourites_folder_icon", "folder_icon", "fushia", "gray", "green", "green_folder_icon",
      "grey", "lime", "locked-folder-icon", "maroon", "navy", "no", "olive", "period_end_icon",
      "purple", "question_icon", "red", "red_folder_icon", "report_folder_icon", "report_icon",
      "screen_icon", "silver", "space", "spaces", "teal", "transaction_icon", "true", "white",
      "yellow", "yes", "zero", "zeros"};
  const std::set<std::string> without = {"attach", "detach", "pr_test", "send_signal"};
  for (std::size_t i = 0; i < kor::VERB_TABLE_ROWS; ++i) {
    const kor::verb_entry& v = kor::verb_table[i];
    // The token carries the word's class as bits. Words without the built-in bit do not concern
    // this test and are passed over.
    if (!(v.token & kor::VERB_CLASS_BUILTIN)) continue;
    std::string w = v.word;
    EXPECT_TRUE(words.count(w) || constants.count(w) || without.count(w)) << w;
    // A word may be a constant or a function but not both, since it could then be read in two
    // ways.
    EXPECT_FALSE(constants.count(w) && words.count(w)) << w;
  }
  EXPECT_EQ(kor::builtin_by_token(kor::find_verb("attach")), nullptr);
}

// Checks how the kinds string is read. A starred kind may be absent or repeated, which gives
// concat "(a,a*)" a minimum of 1 and a maximum of -1.
TEST(FunctionTable, ArityAndKinds) {
  const kor::BuiltinFunction *r = kor::builtin_by_word("concat");
  ASSERT_TRUE(r);
  EXPECT_EQ(kor::builtin_arity(*r).min_args, 1);
  EXPECT_EQ(kor::builtin_arity(*r).max_args, -1);
  EXPECT_EQ(kor::builtin_kind(*r, 0), 'a');
  // Argument 9 lies far beyond the two written kinds, so the answer must come from the starred
  // one, which stands for all later arguments.
  EXPECT_EQ(kor::builtin_kind(*r, 9), 'a');
  r = kor::builtin_by_word("line_number");
  ASSERT_TRUE(r);
  // Kind 'r' is an argument that may be left out, so a row with the single kind 'r' takes none or
  // one.
  EXPECT_EQ(kor::builtin_arity(*r).min_args, 0);
  EXPECT_EQ(kor::builtin_arity(*r).max_args, 1);
  r = kor::builtin_by_word("sub_string");
  ASSERT_TRUE(r);
  EXPECT_EQ(kor::builtin_arity(*r).min_args, 3);
  // sub_string has three kinds, numbered 0 to 2, and none is starred. Index 3 is past the end and
  // answers 0, meaning no such argument.
  EXPECT_EQ(kor::builtin_kind(*r, 3), 0);
  EXPECT_EQ(kor::builtin_by_code(0), nullptr);
  // 122 is a gap in the numbering between 121 and 123, so a code within the range can still have
  // no row.
  EXPECT_EQ(kor::builtin_by_code(122), nullptr);
}

}  // namespace
}  // namespace kor_test
