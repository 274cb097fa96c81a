// The operations table (".op6"): the byte layout of its header and of every
// record a compiled program holds, and the checked reads through which
// every reader of a table (loader, executor, dumper, language pass,
// library binder) takes its bytes.  The compiler writes the same fields
// through the same names.
//
// File: block 1 (the 95-byte header and the operations area, padded with
// zeros to a multiple of 8) then block 2 (the initial data area, padded to
// 8, left out when empty).  Inside block 1 an offset is a 3-byte
// big-endian count of bytes from the start of the file, 0 = none; counts,
// lengths, type words and flags are 16-bit big-endian; the stamp and the
// block lengths 32-bit big-endian.  Data-area offsets are relative to the
// start of block 2, whose first 2 bytes are reserved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kor::optab {

// One field of a record: its byte offset from the record's start and its
// width in bytes (1 to 4, big-endian).
struct Field {
  uint16_t at;
  uint8_t width;
};

// A broken table: an offset outside its area, an unterminated text, a
// list that runs in a circle.  The message says what and where.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Header (block 1, offset 0)

namespace header {
inline constexpr size_t size = 95;
inline constexpr Field stamp{0, 4};            // compile time: the table's identity
inline constexpr Field version{4, 2};          // 3..7
inline constexpr Field ident_text{6, 3};       // "@(#) %s compiled on %s"
inline constexpr Field initial_proc{9, 3};     // initial SCREEN/MENU/PROCEDURE/API
inline constexpr Field first_proc{12, 3};
inline constexpr Field first_object{15, 3};
inline constexpr Field first_field{18, 3};
inline constexpr Field first_mode{21, 3};
inline constexpr Field first_report{24, 3};
inline constexpr Field first_select{27, 3};
inline constexpr Field text_items{30, 3};      // the text-item table
inline constexpr size_t mark_at = 33;          // 4 bytes, below
inline constexpr Field object_count{37, 2};
inline constexpr Field field_count{39, 2};
inline constexpr Field proc_count{41, 2};      // screens, menus, procedures and APIs
inline constexpr Field report_count{43, 2};
inline constexpr Field text_item_count{45, 2}; // entry 0 included; 0 = no table
inline constexpr Field flags{49, 2};
inline constexpr Field ops_length{51, 4};      // block 1, header included
inline constexpr Field data_length{55, 4};     // block 2
inline constexpr Field dict1_path{63, 3};
inline constexpr Field dict2_path{66, 3};
inline constexpr Field dict1_version{69, 3};
inline constexpr Field dict2_version{72, 3};
inline constexpr Field version_list{75, 3};    // VERSION-NUMBER entries
inline constexpr Field system_name{78, 3};     // -p system name (empty text without)
inline constexpr Field dict3_path{81, 3};
inline constexpr Field dict3_version{84, 3};
inline constexpr Field export_list{87, 3};
inline constexpr Field link_list{90, 3};
inline constexpr Field lib_slot_count{93, 2};  // versions 6 and 7

inline constexpr unsigned char mark[4] = {0x0D, 0x0A, 0xFF, 0x0A};
inline constexpr int min_version = 3;
inline constexpr int max_version = 7;
inline constexpr int lib_slots_version = 6;    // library slots from this version on

// Flag bits.
inline constexpr uint16_t flag_debug = 0x0001;     // statement headers present
inline constexpr uint16_t flag_on_error = 0x0002;  // ON ERROR status lists honoured
inline constexpr uint16_t flag_0004 = 0x0004;
inline constexpr uint16_t flag_compiled = 0x4000;  // "C" in the run statistics
inline constexpr uint16_t flags_written = 0x4006;  // what every compile sets
}  // namespace header

// ---------------------------------------------------------------------------
// Operations: bytes 0-2 the next operation of the chain (0 = last), byte 3
// the opcode, operands from byte 4.  Each opcode has a fixed size.

namespace op {
inline constexpr Field next{0, 3};
inline constexpr Field opcode{3, 1};
inline constexpr size_t min_size = 4;

// Opcodes with a name of their own.
inline constexpr int COMPARE = 1, AND = 2, OR = 3;
inline constexpr int MUL = 4, DIV = 5, ADD = 6, SUB = 7, REM = 8, NEG = 9;
inline constexpr int FIELD = 10, LITERAL = 11, ARG = 12, CALL_BUILTIN = 13;
inline constexpr int NOP_FIRST = 19;           // only as the first of a chain
inline constexpr int SWITCH = 22, CASE = 23, AGGREGATE = 24;
inline constexpr int ACCEPT = 25, DISPLAY = 26, PRINT = 27, SECTION = 30;
inline constexpr int REPORT = 36, REPORT_FINISHED = 40;
inline constexpr int POSITION = 43, GET = 44, INSERT = 45, UPDATE = 46, DELETE = 47;
inline constexpr int SERIAL = 50;
inline constexpr int COMMAND = 62, CALL = 63, QUERY = 64;
inline constexpr int DATE_LITERAL = 65, FIELD_NAME = 66, MODE_VALUE = 67, OBJECT_NAME = 68;
inline constexpr int MODE_TEST = 72, SELECT = 75, QUERY_FIELD = 76, DISPLAY_PICTURE = 79;
inline constexpr int STMT_HEADER = 81, RESELECT = 82, TEXT = 87, IF_THEN_ELSE = 88;
inline constexpr int max_opcode = 254;         // the runtime executes 0..92

// Size in bytes of an operation (framing included); opcode 13 is longer
// in a table compiled for debugging.
constexpr size_t size_of(int opcode, bool debug) {
  switch (opcode) {
    case 0: case 4: case 5: case 6: case 7: case 8: case 9: case 19: case 73:
      return 4;
    case 18: case 24: case 26: case 40: case 61:
      return 7;
    case 13:
      return debug ? 12 : 7;
    case 1: case 2: case 3: case 11: case 12: case 29: case 31: case 32: case 33:
    case 37: case 87:
      return 9;
    case 10: case 16: case 22: case 36: case 41: case 42: case 44: case 45: case 47:
    case 50: case 54: case 55: case 56: case 57: case 69: case 76: case 77: case 79:
    case 81: case 84: case 88:
      return 15;
    case 14: case 17: case 46: case 75: case 78:
      return 18;
    case 58:
      return 21;
    default:
      return 12;
  }
}
}  // namespace op

// Operand layouts of the expression operations.
namespace op_compare {               // opcode 1; AND (2) and OR (3) share the link
inline constexpr Field consumer{4, 3};
inline constexpr Field code{7, 2};   // 0x1000 =, 0x2000 >, 0x4000 <, ... (+ bits below)
inline constexpr uint16_t EQ = 0x1000, GT = 0x2000, GE = 0x3000, LT = 0x4000, LE = 0x5000,
                          NE = 0x6000, LIKE = 0x1004, BETWEEN_LOW = 0x3001;
inline constexpr uint16_t in_list = 0x0001, or_consumer = 0x0002, collate = 0x0008,
                          ascii = 0x0010, in_if_else = 0x0020;
}  // namespace op_compare
namespace op_literal {               // opcode 11 (also 65, 66, 67, 68)
inline constexpr Field value{4, 3};  // offset of the value
inline constexpr Field type{7, 2};   // type word (alpha: the length)
inline constexpr Field letter{9, 2}; // opcode 65 only: 'D', 'T' or 'J'
}  // namespace op_literal
namespace op_arg {                   // opcode 12: a sub-expression
inline constexpr Field chain{4, 3};
}
namespace op_call {                  // opcode 13: a built-in function
inline constexpr Field code{4, 2};
inline constexpr Field argc{6, 1};
inline constexpr Field verb{9, 3};   // debug tables: the 4-byte verb code
}  // namespace op_call
namespace op_field {                 // opcode 10
inline constexpr Field field{9, 3};  // the field_desc
inline constexpr Field subscript{12, 3};
}  // namespace op_field
namespace op_text {                  // opcode 87: a translatable literal
inline constexpr Field item{4, 2};
inline constexpr Field length{7, 2};
}  // namespace op_text
namespace op_if_else {               // opcode 88
inline constexpr Field condition{4, 3};
inline constexpr Field if_true{9, 3};
inline constexpr Field if_false{12, 3};
}  // namespace op_if_else
namespace stmt_header {              // opcode 81, debug tables only
inline constexpr Field next_header{4, 3};
inline constexpr Field prev_header{9, 3};
inline constexpr Field verb{12, 3};  // offset of the 4-byte verb code
}  // namespace stmt_header
namespace op_call_stmt {             // opcodes 62 (COMMAND), 63 (CALL), 64 (QUERY)
inline constexpr Field command{4, 3};      // the command_record
inline constexpr Field resume{9, 3};       // where the statement continues after ON ERROR
}  // namespace op_call_stmt
namespace op_select {                // opcode 75
inline constexpr Field select{4, 3};
inline constexpr Field detail{9, 3};
inline constexpr Field before{12, 3};
inline constexpr Field after{15, 3};
}  // namespace op_select

// A numeric operand: bit 23 set = the offset of an expression chain, else
// a literal 0..8388607.
inline constexpr uint32_t operand_expr_bit = 0x800000;
inline constexpr uint32_t operand_value_mask = 0x7FFFFF;

// ---------------------------------------------------------------------------
// Text items: the table at header 30-32, 5 bytes per item; item 0 is all
// zeros, items 1 to count-1 exist.

namespace text_item {
inline constexpr size_t size = 5;
inline constexpr Field kind{0, 1};   // 'D' 'P' 'M' 'H' 'N' 'O' 'G'
inline constexpr Field length{1, 1}; // 0 for texts of 256 bytes or more
inline constexpr Field text{2, 3};
inline constexpr int max_items = 65534;
}  // namespace text_item

// ---------------------------------------------------------------------------
// proc_record: one SCREEN, MENU, PROCEDURE or API (or a routine only
// referenced), chained from header 12-14 through bytes 33-35.

namespace proc {
inline constexpr size_t size = 121;
inline constexpr Field prompts_row{4, 3}, prompts_col{7, 3};
inline constexpr Field window_top{10, 3}, window_left{13, 3};      // 0 in 10-12: no window
inline constexpr Field window_bottom{16, 3}, window_right{19, 3};
inline constexpr Field origin_row{22, 3}, origin_col{25, 3};
inline constexpr Field unit_number{28, 2};   // index of the screen statistics
inline constexpr Field name{30, 3};
inline constexpr Field next{33, 3};
inline constexpr Field modes{36, 3};         // mode_list_entry list
inline constexpr Field primary{39, 3};       // object_desc
inline constexpr Field select{42, 3};        // select_record
inline constexpr Field when{45, 3};
inline constexpr Field key_fields{48, 3};   // the PRIMARY's key_field list (written as 0)
inline constexpr Field before{51, 3};        // BEFORE section
inline constexpr Field after{54, 3};         // AFTER section
inline constexpr Field detail{57, 3};        // DETAIL section
inline constexpr Field confirm{60, 3};
inline constexpr Field library{63, 3};       // link_entry of the supplying library
inline constexpr Field proc_flags{66, 2};
inline constexpr Field review_flags{68, 2};
inline constexpr Field review_rows{70, 2};   // OCCURS
inline constexpr Field review_lines{72, 2};  // BY: lines per row
inline constexpr Field review_start_row{74, 2};
inline constexpr Field primary_keys{76, 1};
inline constexpr Field primary_index{77, 1};
inline constexpr Field params{80, 3};        // param_entry list
inline constexpr Field returning{83, 3};     // param_entry list
inline constexpr Field locals{86, 3};        // the unit's own field_desc list
inline constexpr Field local_size{91, 2};
inline constexpr Field button_size{93, 3};
inline constexpr Field foreground{96, 3}, background{99, 3};
inline constexpr Field review_foreground{102, 3}, review_background{105, 3};
inline constexpr Field title{108, 3};
inline constexpr Field entry_flags{111, 2};
inline constexpr Field lib_routine{113, 2};  // library routine slot, from 1
inline constexpr Field window_position{115, 3};

// proc_flags: the kind in bits 0-1, then behaviour bits.
inline constexpr uint16_t kind_mask = 0x0003;
inline constexpr int EXTERNAL = 0, SCREEN = 1, MENU = 2, PROCEDURE = 3;
inline constexpr uint16_t api = 0x0004, tree_menu = 0x0008, leave_parent = 0x0010,
                          start_on_current = 0x0020, stop_exit_all = 0x0040,
                          primary_same = 0x0200, always_show = 0x4000;
// review_flags.
inline constexpr uint16_t review = 0x0001, bottom_to_top = 0x0002, from_end = 0x0004,
                          from_current = 0x0008, from_start = 0x0010, data_grid = 0x0080,
                          referenced = 0x8000;
// entry_flags.
inline constexpr uint16_t exported = 0x0020, no_override = 0x0040, can_override = 0x0080;
}  // namespace proc

// One formal parameter of PARAMETERS or RETURNING.  In a routine declared
// only by a DO (kind 0) bytes 3-5 hold a class word (0 alpha, else
// numeric) and 6-8 an occurrence count.
namespace param_entry {
inline constexpr size_t size = 9;
inline constexpr Field next{0, 3};
inline constexpr Field field{3, 3};
inline constexpr Field class_word{3, 3};
inline constexpr Field occurs{6, 3};
}  // namespace param_entry

// ---------------------------------------------------------------------------
// field_desc: program fields from header 18-20, a unit's own from proc
// bytes 86-88.

namespace field {
inline constexpr size_t size = 39;
inline constexpr Field next{0, 3};
inline constexpr Field name{3, 3};
inline constexpr Field storage{6, 3};        // data-area offset (unit-local: local storage)
inline constexpr Field occurs{9, 2};         // 1..32767
inline constexpr Field type{11, 2};          // type_word
inline constexpr Field elem_size{13, 2};
inline constexpr Field letter{15, 1};
inline constexpr Field objects{16, 3};       // record_field chain
inline constexpr Field dict_id{19, 2};
inline constexpr Field flags{21, 2};         // 1 UPPER, 2 LOWER, 4 RIGHT-JUSTIFY
inline constexpr Field column{23, 3};
inline constexpr Field number{26, 2};
inline constexpr Field origin{28, 2};        // 0..2 dictionary, below
inline constexpr Field def_dict{30, 2};
inline constexpr Field drill_back{32, 3};
inline constexpr uint16_t origin_program = 0xFFFF;
inline constexpr uint16_t origin_local = 0xFFFE;
inline constexpr int max_name = 30;          // names compare on this many characters
}  // namespace field

// Field list entry (statements, GET field lists, LOOKUP).
namespace field_list {
inline constexpr size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field field{3, 3};
inline constexpr Field flags{6, 2};          // 2: the field may be written
}  // namespace field_list

// ---------------------------------------------------------------------------
// Screen modes.

namespace mode {
inline constexpr size_t size = 37;
inline constexpr Field next{0, 3};
inline constexpr Field name{3, 3};
inline constexpr Field prompt{6, 3};
inline constexpr Field help{9, 3};
inline constexpr Field flags{12, 2};
inline constexpr Field perform{14, 3};
inline constexpr Field when{17, 3};
inline constexpr Field security{20, 1};
inline constexpr Field foreground{21, 3}, background{24, 3};
inline constexpr Field icon{36, 1};
}  // namespace mode
namespace mode_list {
inline constexpr size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field mode{3, 3};
}  // namespace mode_list

// ---------------------------------------------------------------------------
// Objects and their keys.

namespace object {
inline constexpr size_t size = 41;
inline constexpr Field next{0, 3};
inline constexpr Field name{3, 3};
inline constexpr Field record{6, 3};         // record_field list, record order
inline constexpr Field file_name{9, 3};
inline constexpr Field buffer{15, 3};        // data-area offset of the record buffer
inline constexpr Field keys{18, 3};          // key_record list
inline constexpr Field like{21, 3};
inline constexpr Field number{24, 2};        // index of its object_info
inline constexpr Field flags{26, 2};
inline constexpr Field record_size{28, 2};   // 1..4096
inline constexpr Field dict_id{30, 2};
inline constexpr Field dictionary{32, 2};
inline constexpr Field file_type{37, 1};     // I M S D T t P E N C
inline constexpr Field version_char{38, 1};
inline constexpr Field separator{39, 1};
inline constexpr Field dict_flag{40, 1};
inline constexpr int max_record = 4096;
inline constexpr uint16_t dictionary_program = 0xFFFF;  // bytes 32-33: the program's own object
inline constexpr uint16_t open_lock = 0x0001, fields_referenced = 0x0002, all_fields = 0x0010,
                          no_joins = 0x0020, no_rowid = 0x0040, inserts = 0x0100,
                          deletes = 0x0200, updates = 0x0400, locks = 0x2000;
inline constexpr uint16_t flags_kept = 0x0072;  // what the written table keeps (and open_lock)
// key flags (key_record bytes 5-6)
inline constexpr uint16_t key_unique = 0x0001, key_db_only = 0x0002, key_compress = 0x0004;
inline constexpr int max_keys = 16, max_key_fields = 8;
}  // namespace object

namespace record_field {
inline constexpr size_t size = 14;
inline constexpr Field object{0, 3};
inline constexpr Field field{3, 3};
inline constexpr Field next_owner{6, 3};     // next object holding the same field
inline constexpr Field next_field{9, 3};     // next field of the same object
inline constexpr Field offset{12, 2};        // in the object's record
}  // namespace record_field

namespace key {
inline constexpr size_t size = 10;
inline constexpr Field next{0, 3};
inline constexpr Field index{4, 1};          // 1..16
inline constexpr Field flags{5, 2};          // 1 UNIQUE, 2 DB-INDEX-ONLY, 4 COMPRESS
inline constexpr Field fields{7, 3};
}  // namespace key
namespace key_field {
inline constexpr size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field field{3, 3};
inline constexpr Field descending{6, 2};
}  // namespace key_field

// ---------------------------------------------------------------------------
// Component libraries.

namespace export_entry {             // list from header 87-89, newest first
inline constexpr size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field index{3, 2};
inline constexpr Field proc{5, 3};
}  // namespace export_entry
namespace link_entry {               // list from header 90-92; proc bytes 63-65 name one
inline constexpr size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field number{3, 2};
inline constexpr Field name{5, 3};   // the library's name, no extension
}  // namespace link_entry
namespace version_entry {            // list from header 75-77
inline constexpr size_t size = 9;
inline constexpr Field next{0, 3};
inline constexpr Field text{3, 3};
inline constexpr Field source{6, 3};
}  // namespace version_entry

// ---------------------------------------------------------------------------
// Reports.

namespace report {
inline constexpr size_t size = 52;
inline constexpr Field number{0, 2};         // index of the program's report slot
inline constexpr Field name{2, 3};           // 0: the unnamed report
inline constexpr Field next{5, 3};
inline constexpr Field title{8, 3};
inline constexpr Field form_type{11, 3};
inline constexpr Field header_proc{14, 3};
inline constexpr Field footer_proc{17, 3};
inline constexpr Field length{20, 3};
inline constexpr Field depth{23, 3};
inline constexpr Field width{26, 3};
inline constexpr Field margin{29, 3};
inline constexpr Field font{32, 3};
inline constexpr Field flags{35, 2};
inline constexpr Field destination{37, 3};
inline constexpr Field pitch{40, 3};
inline constexpr Field point{43, 3};
inline constexpr Field foreground{46, 3}, background{49, 3};
inline constexpr uint16_t only_referenced = 0x2000, direct = 0x1000, file = 0x0800,
                          to_screen = 0x0400, full_page = 0x0200, full_xml = 0x0080,
                          spool_only = 0x0002, no_xml = 0x0001;
inline constexpr uint32_t unlimited = 32767;  // LENGTH or DEPTH 0
}  // namespace report
namespace section {
inline constexpr size_t size = 17;
inline constexpr Field name{0, 3};
inline constexpr Field flags{3, 2};
inline constexpr Field foreground{5, 3}, background{8, 3};
inline constexpr Field scale{11, 3};
inline constexpr Field style_class{14, 3};
inline constexpr uint16_t hidden = 0x0001, can_hide = 0x0002, has_style_class = 0x0004;
}  // namespace section

// ---------------------------------------------------------------------------
// Record access and the database statements' operand blocks.

namespace access_desc {
inline constexpr size_t size = 13;
inline constexpr Field object{0, 3};
inline constexpr Field key_count{3, 1};
inline constexpr Field index{4, 1};
inline constexpr Field mode{5, 2};
inline constexpr Field fields{7, 3};
inline constexpr Field key_values{10, 3};
inline constexpr uint16_t NEXT = 0x0001, PREVIOUS = 0x0002, SAME = 0x0004, DIFFERENT = 0x0008,
                          FIRST = 0x0010, LAST = 0x0020, LOCK = 0x0040, CURRENT = 0x0080,
                          AFTER = 0x0200, PRIMARY_INDEX = 0x0800, PARTIAL = 0x1000,
                          LOOKUP = 0x4000, FULL_KEY = 0x8000;
}  // namespace access_desc
namespace name_list {                // BEGIN/AUDIT objects, LEAVING fields: last name first
inline constexpr size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field item{3, 3};           // object_desc or field_desc
}  // namespace name_list
namespace expr_list {                // key values, DO arguments, status lists
inline constexpr size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field item{3, 3};
}  // namespace expr_list
namespace open_desc {
inline constexpr size_t size = 8;
inline constexpr Field object{0, 3};
inline constexpr Field file_name{3, 3};
inline constexpr Field flags{6, 2};
}  // namespace open_desc
namespace open_flag {                // open_desc bytes 6-7
inline constexpr uint16_t LOCK = 0x0001, READ_ONLY = 0x0002, LOCAL = 0x0004, TEMPORARY = 0x0008,
                          CREATE = 0x0010, TRUNCATE = 0x0020, APPEND = 0x0040, PRIVATE = 0x0080,
                          INDEX_ON_CLOSE = 0x0100;
}  // namespace open_flag
namespace extract_block {            // operation 49, bytes 4-6
inline constexpr size_t size = 18;
inline constexpr Field access{0, 3};         // access_desc
inline constexpr Field where{3, 3};          // condition chain
inline constexpr Field finish{6, 3};         // condition chain
inline constexpr Field detail{9, 3};         // statement chain
inline constexpr Field before{12, 3};        // extract_section list
inline constexpr Field after{15, 3};         // extract_section list
}  // namespace extract_block
namespace extract_section {          // BEFORE / AFTER of EXTRACT, source order
inline constexpr size_t size = 9;
inline constexpr Field next{0, 3};
inline constexpr Field breaks{3, 3};         // name_list of field_descs, last named first
inline constexpr Field body{6, 3};           // statement chain
}  // namespace extract_section
namespace serial_block {
inline constexpr size_t size = 9;
inline constexpr Field field{0, 3};
inline constexpr Field subscript{3, 3};
inline constexpr Field access{6, 3};
}  // namespace serial_block
namespace command_record {           // COMMAND, CALL, QUERY
inline constexpr size_t size = 17;
inline constexpr Field flags{0, 2};
inline constexpr Field name{2, 3};
inline constexpr Field args{5, 3};
inline constexpr Field home{8, 3};
inline constexpr Field returning{11, 3};
inline constexpr Field max_params{14, 3};
}  // namespace command_record

// ---------------------------------------------------------------------------
// SELECT queries.

namespace select_rec {
inline constexpr size_t size = 44;
inline constexpr Field next_member{0, 3};
inline constexpr Field enclosing{3, 3};
inline constexpr Field owner{6, 3};
inline constexpr Field from{9, 3};
inline constexpr Field fields{12, 3};
inline constexpr Field order{15, 3};
inline constexpr Field group{18, 3};
inline constexpr Field where{21, 3};
inline constexpr Field having{24, 3};
inline constexpr Field aggregates{27, 3};
inline constexpr Field flags{33, 2};
inline constexpr Field field_count{35, 2};
inline constexpr Field aggregate_count{37, 2};
inline constexpr Field from_count{39, 2};
inline constexpr Field next_query{41, 3};
inline constexpr uint16_t distinct = 0x0001, select_star = 0x0002, outer_refs = 0x0004,
                          grouped = 0x0010, screen_query = 0x0040, for_update = 0x0080,
                          union_head = 0x0100, by_index = 0x0008, compiling = 0x8000;
inline constexpr int max_from = 20;          // objects one query may read
}  // namespace select_rec
namespace from_entry {
inline constexpr size_t size = 19;
inline constexpr Field next{0, 3};
inline constexpr Field position{3, 2};
inline constexpr Field object{5, 3};
inline constexpr Field flags{8, 2};
inline constexpr Field index{11, 1};
inline constexpr Field group{12, 2};
inline constexpr Field enclosing_group{14, 2};
inline constexpr Field fetch{16, 3};
inline constexpr uint16_t whole_record = 0x0001, enclosing_object = 0x0002, outer = 0x0004,
                          named = 0x0010;
}  // namespace from_entry
namespace query_field {
inline constexpr size_t size = 25;
inline constexpr Field next{0, 3};
inline constexpr Field number{3, 2};
inline constexpr Field field{5, 3};
inline constexpr Field from{8, 3};
inline constexpr Field expr{11, 3};
inline constexpr Field host_object{14, 3};
inline constexpr Field join_ring{17, 3};
inline constexpr Field ranges{20, 3};
inline constexpr Field flags{23, 2};
inline constexpr uint16_t output = 0x0001, calculated = 0x0002, aggregate_valued = 0x0004,
                          outer_ref = 0x0010, descending = 0x0020, equal_partner = 0x0080,
                          equality = 0x0200, host_field = 0x0400, ordered = 0x1000,
                          in_aggregate = 0x0008, query_entry = 0x0100, host_bound = 0x0800,
                          bound_at_creation = 0x4000;
}  // namespace query_field
// The key ranges of a query field, as the key and range optimiser writes
// them: a chain of alternatives (OR), each a chain of bounds (AND).
namespace range_alt {
inline constexpr size_t size = 6;
inline constexpr Field next{0, 3};
inline constexpr Field bounds{3, 3};
}  // namespace range_alt
namespace bound {
inline constexpr size_t size = 8;
inline constexpr Field next{0, 3};
inline constexpr Field value{3, 3};          // a literal operation, or an operation 76
inline constexpr Field code{6, 2};
inline constexpr uint16_t EQ = 0x1000, GT = 0x2000, GE = 0x3000, LT = 0x4000, LE = 0x5000,
                          LIKE = 0x0004;
}  // namespace bound
namespace op_query_field {           // opcode 76
inline constexpr Field type{7, 2};
inline constexpr Field entry{9, 3};
inline constexpr Field subscript{12, 3};
}  // namespace op_query_field
namespace op_aggregate {             // opcode 24
inline constexpr Field entry{4, 3};
}  // namespace op_aggregate
namespace aggregate {
inline constexpr size_t size = 19;
inline constexpr Field verb{0, 4};
inline constexpr Field next{4, 3};
inline constexpr Field number{7, 2};
inline constexpr Field section_prev{9, 3};
inline constexpr Field type{12, 2};
inline constexpr Field argument{14, 3};
inline constexpr Field distinct{17, 2};
inline constexpr uint32_t whole_query = 0x800000;  // section_prev of an aggregate outside sections
inline constexpr uint16_t AVG = 0x015E, COUNT = 0x0334, MAX = 0x0A46, MIN = 0x0A82, SUM = 0x1090;
}  // namespace aggregate
namespace select_section {           // BEFORE / AFTER lists of opcode 75
inline constexpr size_t size = 12;
inline constexpr Field next{0, 3};
inline constexpr Field breaks{3, 3};
inline constexpr Field block{6, 3};
inline constexpr Field aggregates{9, 3};
}  // namespace select_section

// ---------------------------------------------------------------------------
// The NLS file beside a table (<table without extension>_<language>.nls),
// written by the language pass: its translated text items.

namespace nls {
inline constexpr size_t header_size = 11;
inline constexpr unsigned char mark[2] = {0x87, '!'};
inline constexpr Field stamp{2, 4};        // the table's stamp
inline constexpr Field offsets{6, 3};      // the text offset table, from the file's start
inline constexpr Field item_count{9, 2};   // the table's text-item count
inline constexpr size_t offset_size = 3;   // per item number; 0 = not translated
}  // namespace nls

// ---------------------------------------------------------------------------
// The fixed records checked where they are laid out: each record's size as
// the table format has it, and its fields in order, none overlapping the
// next and none past the record's end.  The compiler also runs the check
// at start-up ("Internal error with structure size/alignment").

namespace layout_check {
template <size_t N>
constexpr bool in_order(const Field (&fields)[N], size_t size) {
  size_t end = 0;
  for (const Field& f : fields) {
    if (f.width == 0 || f.width > 4 || f.at < end || f.at + f.width > size) return false;
    end = f.at + f.width;
  }
  return true;
}

inline constexpr Field header_fields[] = {
    header::stamp, header::version, header::ident_text, header::initial_proc,
    header::first_proc, header::first_object, header::first_field, header::first_mode,
    header::first_report, header::first_select, header::text_items,
    {header::mark_at, 4}, header::object_count, header::field_count, header::proc_count,
    header::report_count, header::text_item_count, header::flags, header::ops_length,
    header::data_length, header::dict1_path, header::dict2_path, header::dict1_version,
    header::dict2_version, header::version_list, header::system_name, header::dict3_path,
    header::dict3_version, header::export_list, header::link_list, header::lib_slot_count};
inline constexpr Field proc_fields[] = {
    proc::prompts_row, proc::prompts_col, proc::window_top, proc::window_left,
    proc::window_bottom, proc::window_right, proc::origin_row, proc::origin_col,
    proc::unit_number, proc::name, proc::next, proc::modes, proc::primary, proc::select,
    proc::when, proc::key_fields, proc::before, proc::after, proc::detail, proc::confirm,
    proc::library, proc::proc_flags, proc::review_flags, proc::review_rows,
    proc::review_lines, proc::review_start_row, proc::primary_keys, proc::primary_index,
    proc::params, proc::returning, proc::locals, proc::local_size, proc::button_size,
    proc::foreground, proc::background, proc::review_foreground, proc::review_background,
    proc::title, proc::entry_flags, proc::lib_routine, proc::window_position};
inline constexpr Field field_fields[] = {
    field::next, field::name, field::storage, field::occurs, field::type, field::elem_size,
    field::letter, field::objects, field::dict_id, field::flags, field::column,
    field::number, field::origin, field::def_dict, field::drill_back};
inline constexpr Field object_fields[] = {
    object::next, object::name, object::record, object::file_name, object::buffer,
    object::keys, object::like, object::number, object::flags, object::record_size,
    object::dict_id, object::dictionary, object::file_type, object::version_char,
    object::separator, object::dict_flag};
inline constexpr Field mode_fields[] = {
    mode::next, mode::name, mode::prompt, mode::help, mode::flags, mode::perform,
    mode::when, mode::security, mode::foreground, mode::background, mode::icon};
inline constexpr Field record_field_fields[] = {record_field::object, record_field::field,
                                                record_field::next_owner,
                                                record_field::next_field, record_field::offset};
inline constexpr Field key_fields[] = {key::next, key::index, key::flags, key::fields};
inline constexpr Field key_field_fields[] = {key_field::next, key_field::field,
                                             key_field::descending};
inline constexpr Field text_item_fields[] = {text_item::kind, text_item::length,
                                             text_item::text};

// Every fixed record as the table format lays it out.
constexpr bool layout_sound() {
  return header::size == 95 && proc::size == 121 && field::size == 39 && object::size == 41 &&
         mode::size == 37 && record_field::size == 14 && key::size == 10 &&
         key_field::size == 8 && text_item::size == 5 && param_entry::size == 9 &&
         in_order(header_fields, header::size) && in_order(proc_fields, proc::size) &&
         in_order(field_fields, field::size) && in_order(object_fields, object::size) &&
         in_order(mode_fields, mode::size) &&
         in_order(record_field_fields, record_field::size) && in_order(key_fields, key::size) &&
         in_order(key_field_fields, key_field::size) &&
         in_order(text_item_fields, text_item::size);
}
}  // namespace layout_check

static_assert(layout_check::layout_sound(), "a fixed record of the table is laid out wrongly");

// ---------------------------------------------------------------------------
// Writing fields (the compiler and the test builder).

inline void put(unsigned char *rec, Field f, uint32_t v) {
  for (int i = f.width - 1; i >= 0; --i) {
    rec[f.at + i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

inline uint32_t get_raw(const unsigned char *rec, Field f) {
  uint32_t v = 0;
  for (int i = 0; i < f.width; ++i) v = (v << 8) | rec[f.at + i];
  return v;
}

// ---------------------------------------------------------------------------
// Checked reads.

// One record of a table, known to lie wholly inside block 1.
class Rec {
 public:
  Rec() = default;
  Rec(const unsigned char *p, uint32_t off, uint32_t size) : p_(p), off_(off), size_(size) {}
  uint32_t offset() const { return off_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Field f unsigned; throws Error when f lies beyond the record's size.
  uint32_t get(Field f) const {
    if (f.at + f.width > size_) throw Error("field beyond record at offset " + std::to_string(off_));
    return get_raw(p_, f);
  }
  int16_t s16(Field f) const { return static_cast<int16_t>(get(f)); }
  const unsigned char *bytes() const { return p_; }
 private:
  const unsigned char *p_ = nullptr;
  uint32_t off_ = 0;
  uint32_t size_ = 0;
};

// Header check outcomes, in the order the readers make them.
enum class HeaderState { ok, short_header, bad_mark, bad_length };

// Check the first n bytes of a table: at least 95 bytes, the format mark,
// block-1 length above 95.
HeaderState check_header(const unsigned char *p, size_t n);

// A loaded table: block 1 (read or mapped) and its data area.  Every
// offset taken from the table is checked before use.
class Table {
 public:
  Table() = default;
  Table(const unsigned char *ops, uint32_t ops_len, uint32_t data_len)
      : ops_(ops), ops_len_(ops_len), data_len_(data_len) {}

  const unsigned char *ops() const { return ops_; }
  uint32_t ops_length() const { return ops_len_; }
  uint32_t data_length() const { return data_len_; }

  // A header field.
  uint32_t head(Field f) const { return get_raw(ops_, f); }
  int version() const { return static_cast<int>(head(header::version)); }
  bool debug() const { return head(header::flags) & header::flag_debug; }

  // The record of `size` bytes at `off`: it must lie after the header and
  // inside block 1.  Offset 0 gives an empty Rec.
  Rec rec(uint32_t off, uint32_t size) const {
    if (off == 0) return {};
    if (off < header::size || off > ops_len_ || size > ops_len_ - off)
      throw Error("record of " + std::to_string(size) + " bytes at offset " + std::to_string(off) +
                  " outside the operations area");
    return Rec(ops_ + off, off, size);
  }
  // An operation: its opcode decides its size.
  Rec op(uint32_t off) const;
  // The NUL-terminated text at `off` (0: empty).
  std::string_view text(uint32_t off) const;
  // A text compared as names are: its first 30 characters.
  std::string name(uint32_t off) const;
  // Whether `len` bytes at data-area offset `off` lie inside the data area.
  bool data_fits(uint64_t off, uint64_t len) const { return off + len <= data_len_; }

  // The offset of text item n (1 to count-1), its kind and length byte.
  Rec text_item(int n) const;

  // Walk a list whose records are `size` bytes long and linked through
  // `link`, calling fn(Rec) for each; a list longer than block 1 could
  // hold is a circle and throws.
  template <class Fn>
  void walk(uint32_t first, uint32_t size, Field link, Fn fn) const {
    uint64_t limit = ops_len_ / (size ? size : 1) + 1;
    for (uint32_t off = first; off != 0;) {
      if (limit-- == 0) throw Error("list at offset " + std::to_string(first) + " runs in a circle");
      Rec r = rec(off, size);
      fn(r);
      off = r.get(link);
    }
  }

 private:
  const unsigned char *ops_ = nullptr;
  uint32_t ops_len_ = 0;
  uint32_t data_len_ = 0;
};

// Check the records that the loader and the executor rely on before any
// statement runs: the proc, object, report and field lists, keys, text
// items, library slots and the initial unit.  Returns "" for a sound
// table, else a description of the first fault.
std::string verify(const Table& t);

}  // namespace kor::optab
