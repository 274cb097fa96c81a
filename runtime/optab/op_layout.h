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

namespace box_record {               // BOX (31) operand record
inline constexpr std::size_t size = 18, size_with_second = 21;
inline constexpr std::uint16_t has_second = 0x08;
}  // namespace box_record
namespace op_box_char {              // 77
inline constexpr Field row{4, 3};
inline constexpr Field column{9, 3};
inline constexpr Field kind{12, 3};
}  // namespace op_box_char

}  // namespace kor::oprec
