// The operand layouts of the statement operations, as the compiler writes
// and the executor reads them (the expression operations, header, units,
// fields and objects are in runtime/optab/layout.h).  Fields are given as
// in layout.h: byte offset from the operation's start and width.  A target
// names the last operation passed over; execution continues with that
// operation's link.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/optab/layout.h"

namespace kor::oprec {

using optab::Field;

// Opcodes.
inline constexpr int NOP = 0, COMPARE = 1, AND = 2, OR = 3, MUL = 4, DIV = 5, ADD = 6,
                     SUB = 7, REM = 8, NEG = 9, FIELD = 10, LITERAL = 11, ARG = 12,
                     CALL_BUILTIN = 13, ASSIGN = 14, IF = 15, LOOP = 16, REPEAT = 17,
                     JUMP = 18, ACCEPT_HEADER = 19, BREAK = 20, CONTINUE = 21, SWITCH = 22,
                     CASE = 23, AGGREGATE = 24, ACCEPT = 25, DISPLAY = 26, PRINT = 27,
                     CLEAR = 28, REFRESH = 29, SECTION = 30, BOX = 31, MESSAGE = 32,
                     ABORT = 33, ACKNOWLEDGE = 34, OPTION = 35, REPORT = 36, PAGE = 37,
                     SKIP = 38, NEED = 39, REPORT_FINISHED = 40, OPEN = 41, CLOSE = 42,
                     POSITION = 43, GET = 44, INSERT = 45, UPDATE = 46, DELETE = 47,
                     UNLOCK = 48, EXTRACT = 49, SERIAL = 50, INITIALISE = 51, PUSH = 52,
                     POP = 53, BEGIN_TRANS = 54, COMMIT_TRANS = 55, ROLLBACK_TRANS = 56,
                     DO = 57, DO_PARAMS = 58, RE_ENTER = 59, CONFIRM = 60, EXIT = 61,
                     COMMAND = 62, CALL = 63, QUERY = 64, TYPED_LITERAL = 65,
                     FIELD_NAME = 66, MODE_VALUE = 67, OBJECT_NAME = 68, STRING = 69,
                     AUDIT = 70, BACK_TO_DETAIL = 71, MODE_TEST = 72, PAUSE = 73,
                     REPORT_SETTING = 74, SELECT = 75, QUERY_FIELD = 76, BOX_CHAR = 77,
                     ASSIGN_ALL = 78, DISPLAY_PICTURE = 79, LOCKING_METHOD = 80,
                     STMT_HEADER = 81, RESELECT = 82, CHECK_BOX = 83, RADIO_BUTTON = 84,
                     FIELD_PART = 85, OBJECT_COPY = 86, TEXT = 87, IF_THEN_ELSE = 88;
inline constexpr int max_executed = 92;  // 89..92 are for other readers

// The word at bytes 7-8 of many operations: flags or a small code.
inline constexpr Field op_flags{7, 2};
// Bytes 4-6 of many operations: their one record or expression.
inline constexpr Field op_first{4, 3};
inline constexpr Field op_second{9, 3};
inline constexpr Field op_third{12, 3};
inline constexpr Field op_fourth{15, 3};

namespace op_if {                    // 15, also each ELSE-IF
inline constexpr Field condition{4, 3};
inline constexpr Field if_false{9, 3};
}  // namespace op_if
namespace op_jump {                  // 18
inline constexpr Field target{4, 3};
}
namespace op_loop {                  // 16: WHILE and FOR
inline constexpr Field condition{4, 3};
inline constexpr Field body{9, 3};
inline constexpr Field step{12, 3};
}  // namespace op_loop
namespace op_repeat {                // 17
inline constexpr Field condition{4, 3};  // the UNTIL condition
inline constexpr Field body{9, 3};       // before UNTIL
inline constexpr Field after{12, 3};     // after UNTIL
}  // namespace op_repeat
namespace op_switch {                // 22
inline constexpr Field value{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr Field first_case{9, 3};
inline constexpr Field no_match{12, 3};
inline constexpr std::uint16_t collate = 8, ascii = 16;
}  // namespace op_switch
namespace op_case {                  // 23: stands just before its body
inline constexpr std::size_t size = 12;
inline constexpr Field values{4, 3};
inline constexpr Field next_case{9, 3};
}  // namespace op_case
namespace case_value {
inline constexpr std::size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field value{3, 3};
inline constexpr Field type{6, 2};
}  // namespace case_value

// A statement with ON ERROR: bytes 9-11 the target on success, the status
// list at 12-14, or 15-17 for UPDATE.
namespace op_owner {
inline constexpr Field success{9, 3};
inline constexpr Field list1{12, 3};
inline constexpr Field list2{15, 3};
}  // namespace op_owner
namespace error_code {
inline constexpr std::size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field code{3, 3};   // a numeric operand
}  // namespace error_code

namespace op_assign {                // 14, and 78 (every element: no subscript)
inline constexpr Field value{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr Field field{9, 3};
inline constexpr Field subscript{12, 3};
inline constexpr Field object{15, 3};
}  // namespace op_assign
namespace op_field_ref {             // 10
inline constexpr Field object{4, 3};
inline constexpr Field type{7, 2};
inline constexpr Field field{9, 3};
inline constexpr Field subscript{12, 3};
}  // namespace op_field_ref
namespace op_field_part {            // 85 (12 bytes: no subscript, no object)
inline constexpr Field offset{4, 2};
inline constexpr Field type{7, 2};
inline constexpr Field field{9, 3};
}  // namespace op_field_part
namespace op_report_setting {        // 74
inline constexpr Field value{4, 3};
inline constexpr Field setting{7, 2};
inline constexpr Field report{9, 3};
inline constexpr int FONT = 1, PITCH = 2, POINT = 3, PAGE_NUMBER = 4;
}  // namespace op_report_setting
namespace op_object_copy {           // 86: 0 stands for a bare *
inline constexpr Field target{4, 3};
inline constexpr Field source{9, 3};
}  // namespace op_object_copy
namespace op_string {                // 69
inline constexpr Field parts{4, 3};
inline constexpr Field object{7, 2};  // the object_desc offset, which fits 16 bits
inline constexpr Field field{9, 3};
inline constexpr Field subscript{12, 3};
}  // namespace op_string
namespace string_part {              // in source order
inline constexpr std::size_t size = 14;
inline constexpr Field next{0, 3};
inline constexpr Field kind{3, 2};
inline constexpr Field value{5, 3};
inline constexpr Field position{8, 3};
inline constexpr Field end{11, 3};
inline constexpr int INSERTING = 1, REPLACING = 2, DELETING = 3, APPENDING = 4;
}  // namespace string_part

namespace op_do {                    // 57 (15 bytes) and 58 (21 bytes)
inline constexpr Field proc{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr Field modes{9, 3};
inline constexpr Field initial_mode{12, 3};
inline constexpr Field args{15, 3};   // 58 only
inline constexpr Field rets{18, 3};   // 58 only
inline constexpr std::uint16_t SUB_SCREEN = 0x0200;
}  // namespace op_do
namespace arg_entry {
inline constexpr std::size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field expr{3, 3};
}  // namespace arg_entry
namespace ret_entry {
inline constexpr std::size_t size = 9;
inline constexpr Field next{0, 3};
inline constexpr Field field{3, 3};
inline constexpr Field subscript{6, 3};
}  // namespace ret_entry
namespace op_exit {                  // 61: 0 = no value
inline constexpr Field value{4, 3};
}
namespace op_re_enter {              // 59
inline constexpr Field mode{7, 2};   // 0 plain, 1 OPTIONAL, 2 AUTOMATIC
inline constexpr Field resume{9, 3};
}  // namespace op_re_enter

// Field entry.  ACCEPT (25) points at its accept_record, stored only as
// long as its clauses need (at least 26 bytes, at most 89): bytes beyond
// the stored length read as zero.
namespace op_accept {                // 25
inline constexpr Field record{4, 3};
inline constexpr Field length{7, 2};
inline constexpr Field on_error{9, 3};
}  // namespace op_accept
namespace accept_record {
inline constexpr std::size_t min_size = 26, size = 89;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field previous{6, 3};        // the previous field-entry operation
inline constexpr Field field{9, 3};
inline constexpr Field subscript{12, 3};
inline constexpr Field picture{15, 3};        // saved picture text, or its expression
inline constexpr Field entry_flags{18, 2};
inline constexpr Field display_flags{20, 2};
inline constexpr Field type{22, 2};
inline constexpr Field width{24, 2};
inline constexpr Field help{26, 3};
inline constexpr Field title{29, 3};
inline constexpr Field default_value{32, 3};
inline constexpr Field validations{35, 3};
inline constexpr Field allowed{38, 3};
inline constexpr Field when{41, 3};
inline constexpr Field on_keys{44, 3};
inline constexpr Field title_row{47, 3}, title_column{50, 3};
inline constexpr Field disallowed{53, 3};
inline constexpr Field fill{56, 1};
inline constexpr Field object{57, 3};
inline constexpr Field look_up{60, 3};
inline constexpr Field before_accept{63, 3};
inline constexpr Field foreground{66, 3}, background{69, 3};
inline constexpr Field time_out{72, 3};
inline constexpr Field help_screen{75, 3};
inline constexpr Field tag{78, 2};
inline constexpr Field help_topic{80, 3}, help_number{83, 3};
inline constexpr Field scale{86, 3};
// Entry flags.
inline constexpr std::uint16_t OPTIONAL = 0x0001, READ_ONLY = 0x4000, SUPPRESS = 0x2000;
inline constexpr std::uint16_t DETAIL = 0x1000, NESTED = 0x0800, AUTO_RETURN = 0x0400,
                               BLANK = 0x0200, NO_CLEAR = 0x0100, DISPLAY_ONLY = 0x0080,
                               SHOW_VALUE = 0x0040, FILL_LEADING = 0x0020, DR_SIGN = 0x0010,
                               LOOK_UP_NOT = 0x0008, LOWER_CASE = 0x0004, UPPER_CASE = 0x0002;
// Display flags.
inline constexpr std::uint16_t FIXED_WIDTH = 0x0800, SUNKEN = 0x0400, BACKGROUND = 0x0200,
                               INVERSE = 0x0100, UNDERLINE = 0x0080, BLINK = 0x0040,
                               BOLD = 0x0020, ITALIC = 0x0010, JUSTIFY_MASK = 0x000E;
inline constexpr std::uint16_t RIGHT = 0x04, RIGHT_COORD = 0x06, CENTRE = 0x08,
                               CENTRE_COORD = 0x0A, LEFT = 0x0C;
}  // namespace accept_record
// One value of an ALLOW or DISALLOW list, in source order.
namespace allowed_value {
inline constexpr std::size_t size = 12;
inline constexpr Field next{0, 3};
inline constexpr Field value{3, 3};
inline constexpr Field high{6, 3};            // after TO; 0 = a single value
inline constexpr Field title{9, 3};           // VALUE-TITLE, a text of kind 'D'
}  // namespace allowed_value
// One ON key body of an ACCEPT, newest first.
namespace on_key_entry {
inline constexpr std::size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field body{3, 3};
inline constexpr Field key{6, 2};             // the key code, signed 16 bits
}  // namespace on_key_entry

// CHECK-BOX (83) points at its 44-byte check_box_record.
namespace op_check_box {
inline constexpr Field record{4, 3};
}
namespace check_box_record {
inline constexpr std::size_t size = 44;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field previous{6, 3};
inline constexpr Field field{9, 3};
inline constexpr Field object{12, 3};
inline constexpr Field subscript{15, 3};
inline constexpr Field flags{18, 2};          // READ_ONLY, DETAIL as for ACCEPT
inline constexpr Field help{20, 3};
inline constexpr Field title{23, 3};
inline constexpr Field default_value{26, 3};
inline constexpr Field checked{29, 3}, unchecked{32, 3};
inline constexpr Field validations{35, 3};
inline constexpr Field before_check_box{38, 3};
inline constexpr Field when{41, 3};
}  // namespace check_box_record
// RADIO-BUTTON (84), one per button, all naming the group's record.
namespace op_radio_button {
inline constexpr Field item{4, 3};
inline constexpr Field group{12, 3};
}  // namespace op_radio_button
namespace radio_group_record {
inline constexpr std::size_t size = 32;
inline constexpr Field first_button{0, 3};
inline constexpr Field previous{3, 3};
inline constexpr Field field{6, 3};
inline constexpr Field object{9, 3};
inline constexpr Field subscript{12, 3};
inline constexpr Field flags{15, 2};
inline constexpr Field help{17, 3};
inline constexpr Field default_value{20, 3};
inline constexpr Field validations{23, 3};
inline constexpr Field before_radio_button{26, 3};
inline constexpr Field when{29, 3};
}  // namespace radio_group_record
namespace radio_item_record {
inline constexpr std::size_t size = 15;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field value{6, 3};
inline constexpr Field title{9, 3};
}  // namespace radio_item_record

// CONFIRM (60) points at its 30-byte confirm_record; the unit's
// proc_record names the operation.
namespace op_confirm {
inline constexpr Field record{4, 3};
}
namespace confirm_record {
inline constexpr std::size_t size = 30;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field flags{6, 2};
inline constexpr Field prompt{8, 2};          // text item number, kind 'D'
inline constexpr Field default_answer{10, 2}; // 'Y', 'N' or 0
inline constexpr Field when{12, 3};
inline constexpr Field before{15, 3}, confirmed{18, 3}, not_confirmed{21, 3}, after{24, 3};
inline constexpr Field last_entry{27, 3};     // the unit's newest field entry then
inline constexpr std::uint16_t AUTOMATIC = 0x8000, NO_PROMPT = 0x4000, NO_WINDOW = 0x2000,
                               WINDOW = 0x1000;
}  // namespace confirm_record

// OPTION (35) points at its 67-byte option_record.
namespace op_option {                // 35
inline constexpr Field record{4, 3};
inline constexpr Field length{7, 2};
}  // namespace op_option
namespace option_record {
inline constexpr std::size_t size = 67;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field title{6, 3};           // a literal is a text of kind 'O'
inline constexpr Field help{9, 3};
inline constexpr Field when{12, 3};
inline constexpr Field security{15, 2};
inline constexpr Field log_text{17, 3};
inline constexpr Field look{20, 1};
inline constexpr Field icon{21, 3};
inline constexpr Field bitmap{24, 3};         // without BITMAP: the foreground colour
inline constexpr Field bitmap_pushed{27, 3};  // without BITMAP: the background colour
inline constexpr Field bitmap_focus{30, 3};
inline constexpr Field second_row{33, 3}, second_column{36, 3};
inline constexpr Field literal_scale{39, 2};
inline constexpr Field default_button{41, 3};
inline constexpr Field bitmap_grayed{44, 3};
inline constexpr Field body{47, 3};
inline constexpr Field text_position{50, 3};
inline constexpr Field bitmap_foreground{53, 3};
inline constexpr Field scale{56, 3};
inline constexpr Field style{59, 2};
inline constexpr Field bitmap_hover{61, 3};
inline constexpr Field hot_key{64, 3};
// Look flags (byte 20).
inline constexpr std::uint8_t LOOK_STYLE = 0x80, LOOK_POSITION = 0x40, LOOK_DEFAULT = 0x20,
                              LOOK_ICON = 0x10, LOOK_COLOURS = 0x08, LOOK_LITERAL_SCALE = 0x04,
                              LOOK_TO = 0x02, LOOK_BITMAP = 0x01;
// Style flags (bytes 59-60).
inline constexpr std::uint16_t ITALIC = 0x0080, BOLD = 0x0040, UNDERLINE = 0x0020,
                               HOT_KEY = 0x0010, HIDDEN = 0x0008, ABSOLUTE = 0x0004,
                               NO_ASPECT = 0x0002, HOVER = 0x0001;
}  // namespace option_record

// Screen and report statements.  A coordinate pair is a row and a column
// numeric operand; 0 in either means none was given.
namespace coord_pair {
inline constexpr std::size_t size = 6;
inline constexpr Field row{0, 3};
inline constexpr Field column{3, 3};
}  // namespace coord_pair

// One item of a DISPLAY (26) or PRINT (27).  18 bytes unless the flag
// LONG is set: then 38 bytes for DISPLAY, 48 for PRINT (always long).
namespace display_element {
inline constexpr std::size_t size = 18, display_long = 38, print_long = 48;
inline constexpr Field row{0, 3}, column{3, 3};
inline constexpr Field value{6, 3};
inline constexpr Field picture{9, 3};     // saved picture text, or its expression
inline constexpr Field flags{12, 2};
inline constexpr Field type{14, 2};
inline constexpr Field letter{16, 1};
inline constexpr Field width{17, 1};      // 0: 256 or more
inline constexpr Field scale{18, 3};
inline constexpr Field foreground{21, 3}, background{24, 3};
inline constexpr Field tag{27, 2};        // DISPLAY: 1..65535
inline constexpr Field title{29, 3};
inline constexpr Field title_row{32, 3}, title_column{35, 3};
inline constexpr Field font{38, 1};       // PRINT only, from here on
inline constexpr Field section{39, 3};
inline constexpr Field tag_expr{42, 3};
// Flags; where DISPLAY and PRINT differ the PRINT name follows.
inline constexpr std::uint16_t BELL = 0x8000;
inline constexpr std::uint16_t IN_BODY = 0x4000, SUB_SCRIPT = 0x4000;
inline constexpr std::uint16_t DATA = 0x2000, SUPER_SCRIPT = 0x2000;
inline constexpr std::uint16_t PROMPT = 0x1000, STATIC = 0x1000;
inline constexpr std::uint16_t FIXED_WIDTH = 0x0800, SUNKEN = 0x0400, DIM = 0x0200;
inline constexpr std::uint16_t INVERSE = 0x0100, UNDERLINE = 0x0080;
inline constexpr std::uint16_t BLINK = 0x0040, END_LINE = 0x0040;
inline constexpr std::uint16_t BOLD = 0x0020, ITALIC = 0x0010;
inline constexpr std::uint16_t JUSTIFY = 0x000E, RIGHT = 0x04, RIGHT_COORD = 0x06, CENTRE = 0x08,
                               CENTRE_COORD = 0x0A, LEFT = 0x0C;
inline constexpr std::uint16_t LONG = 0x0001;
}  // namespace display_element
namespace op_display {               // 26
inline constexpr Field element{4, 3};
}
namespace op_print {                 // 27
inline constexpr Field element{4, 3};
inline constexpr Field report{9, 3};  // 0: the default report
}  // namespace op_print

// One item of MESSAGE, ABORT or ACKNOWLEDGE.
namespace message_item {
inline constexpr std::size_t size = 13;
inline constexpr Field next{0, 3};
inline constexpr Field value{3, 3};
inline constexpr Field picture{6, 3};     // saved text of a numeric PICTURE
inline constexpr Field type{9, 2};
inline constexpr Field letter{11, 2};
}  // namespace message_item
namespace op_message {               // 32 MESSAGE, 33 ABORT
inline constexpr Field items{4, 3};
inline constexpr Field mode{7, 2};
inline constexpr int PLAIN = 0, NO_BELL = 1, NO_BELL_PAUSE = 2;
}  // namespace op_message
namespace op_acknowledge {           // 34
inline constexpr Field prompt{4, 3};
inline constexpr Field items{9, 3};
}  // namespace op_acknowledge

// The record of BOX (31): the executor reads the background only when
// op flag HAS_BACKGROUND is set (short_size bytes otherwise).
namespace box_record {
inline constexpr std::size_t size = 21, short_size = 18;
inline constexpr Field top_row{0, 3}, top_column{3, 3};
inline constexpr Field bottom_row{6, 3}, bottom_column{9, 3};
inline constexpr Field foreground{12, 3};
inline constexpr Field title{15, 3};
inline constexpr Field background{18, 3};
}  // namespace box_record
namespace op_box {                   // 31
inline constexpr Field record{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr std::uint16_t DOUBLE = 1, NO_CROSS = 2, ABSOLUTE = 4, HAS_BACKGROUND = 8;
}  // namespace op_box
namespace op_clear {                 // 28
inline constexpr Field start{4, 3};   // coord_pair records
inline constexpr Field flags{7, 2};
inline constexpr Field end{9, 3};
inline constexpr std::uint16_t PROMPT = 1, DATA = 2, ABSOLUTE = 4;
}  // namespace op_clear
namespace op_refresh {               // 29
inline constexpr Field entry{4, 3};   // the field-entry operation
inline constexpr Field kind{7, 2};
inline constexpr int FIELD = 0, DATA = 1, PROMPT = 2, REVIEW = 3;
}  // namespace op_refresh
namespace op_bitmap {                // 79
inline constexpr Field top_left{4, 3};  // coord_pair records
inline constexpr Field flags{7, 2};
inline constexpr Field bottom_right{9, 3};
inline constexpr Field picture{12, 3};
inline constexpr std::uint16_t BACKGROUND = 1, FOREGROUND = 2, NO_ASPECT_RATIO = 4, ABSOLUTE = 8;
}  // namespace op_bitmap

namespace op_report {                // 36
inline constexpr Field record{4, 3};
inline constexpr Field no_message{7, 2};
inline constexpr Field on_error{9, 3};
}  // namespace op_report
namespace op_report_finished {       // 40
inline constexpr Field report{4, 3};
}
namespace op_section {               // 30: record 0 = SECTION FINISHED
inline constexpr Field record{4, 3};
inline constexpr Field report{9, 3};
}  // namespace op_section
namespace op_skip {                  // 38
inline constexpr Field lines{4, 3};
inline constexpr Field to{7, 2};
inline constexpr Field report{9, 3};
}  // namespace op_skip
namespace op_need {                  // 39
inline constexpr Field lines{4, 3};
inline constexpr Field report{9, 3};
}  // namespace op_need
namespace op_page {                  // 37
inline constexpr Field report{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr std::uint16_t NO_FOOTER = 1, NO_HEADER = 2;
}  // namespace op_page

// Database statements (the records they name are in layout.h).  ON ERROR
// targets and status lists are those of op_owner.
namespace op_open {                  // 41
inline constexpr Field open{4, 3};    // open_desc
}
namespace op_close {                 // 42
inline constexpr Field object{4, 3};  // 0 = ALL
inline constexpr Field flags{7, 2};
inline constexpr std::uint16_t REMOVE = 1, LOCAL = 2;
}  // namespace op_close
namespace op_access {                // 43 POSITION, 44 GET
inline constexpr Field access{4, 3};  // access_desc
}
namespace op_record {                // 45 INSERT, 46 UPDATE, 47 DELETE, 52 PUSH/SAVE
inline constexpr Field object{4, 3};
inline constexpr Field flags{7, 2};   // UPDATE: LOCK; PUSH/SAVE: PUSH
inline constexpr Field update_fields{12, 3};  // UPDATE: field_list
inline constexpr std::uint16_t LOCK = 0x0040, PUSH = 1;
}  // namespace op_record
namespace op_unlock {                // 48
inline constexpr Field object{4, 3};  // 0 = ALL
inline constexpr Field flags{7, 2};
inline constexpr std::uint16_t LOCAL = 2;
}  // namespace op_unlock
namespace op_extract {               // 49
inline constexpr Field block{4, 3};   // extract_block
}
namespace op_serial {                // 50
inline constexpr Field block{4, 3};   // serial_block
}
namespace op_initialise {            // 51
inline constexpr Field object{4, 3};
inline constexpr Field leaving{9, 3}; // name_list of fields
}  // namespace op_initialise
namespace op_pop {                   // 53 POP/RESTORE
inline constexpr Field object{4, 3};
inline constexpr Field flags{7, 2};
inline constexpr Field fields{9, 3};  // field_list (FIELDS) or name_list (LEAVING)
inline constexpr std::uint16_t POP = 1, LEAVING_ALL = 2, FIELDS = 4;
}  // namespace op_pop
namespace op_begin {                 // 54
inline constexpr Field objects{4, 3}; // name_list of objects
inline constexpr Field flags{7, 2};
inline constexpr std::uint16_t FREE_LOCKS = 1, LEAVING = 2;
}  // namespace op_begin
namespace op_audit {                 // 70
inline constexpr Field objects{4, 3}; // name_list of objects
inline constexpr Field off{7, 2};     // 1 for OFF
inline constexpr Field file{9, 3};    // TO expression chain
}  // namespace op_audit
namespace op_locking_method {        // 80
inline constexpr Field method{7, 2};
inline constexpr int WAIT_WITH_TIMEOUT = 0, NO_WAIT = 1, WAIT = 2;
}  // namespace op_locking_method

namespace op_box_char {              // 77
inline constexpr Field row{4, 3};
inline constexpr Field column{9, 3};
inline constexpr Field kind{12, 3};
}  // namespace op_box_char

}  // namespace kor::oprec
