// What the painter understands of a source: the file's OBJECT statements
// and fields defined in code, and the objects of the screen being painted
// (fields with their prompts, displayed expressions and texts, boxes, menu
// options, the confirm prompt), each known by a 16-bit code: its index in
// its table ored with its kind bit.  The passes that build them: the file
// pass over the work file, the screen pass over the line store, and the
// walk that finds an object's statement again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "tools/korpaint/run/painter.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/field_def.h"
#include "tools/paintkit/kit_hooks.h"

namespace kor::korpaint {

// Kind bits of an object code; the index takes bits 0 to 8.
inline constexpr uint16_t KIND_PROMPT = 0x0200;
inline constexpr uint16_t KIND_OPTION = 0x0400;
inline constexpr uint16_t KIND_BOX = 0x0800;
inline constexpr uint16_t KIND_EXPR = 0x1000;
inline constexpr uint16_t KIND_TEXT = 0x2000;
inline constexpr uint16_t KIND_FIELD = 0x4000;
inline constexpr uint16_t KIND_CONFIRM = 0x8000;
inline constexpr uint16_t KIND_TEXTS = 0xa600;   // confirm, text, option, prompt
inline constexpr uint16_t INDEX_MASK = 0x01ff;
inline constexpr int kIndexMax = 512;             // objects of one kind

// Sections of a screen's statements, and the flags objects add to them.
inline constexpr int16_t SECTION_BEFORE = 1, SECTION_DETAIL = 2, SECTION_AFTER = 4;
inline constexpr int16_t OF_DEFINED = 0x08, OF_UNKNOWN = 0x10, OF_FREE = 0x20;
inline constexpr int16_t OF_REPEAT_LITERAL = 0x100, OF_SINGLE_QUOTES = 0x400;
inline constexpr int16_t OF_DISPLAY_ONLY = 0x80;

// Cuts of the texts the tables keep.
inline constexpr std::size_t kTextMax = 132, kExprMax = 70, kOptionMax = 79, kPromptMax = 79;

struct PaintField {
  std::string name;
  int width = 1;           // display width
  int16_t subscript = -1;  // -1 none, a constant's value, 0 any other
  int order = 0;
  int16_t flags = 0;       // section, OF_DEFINED, OF_UNKNOWN, OF_FREE
  std::string prompt;
  int prompt_row = 0, prompt_column = 0;  // as written
  char letter = 'N', base_letter = 0;
  type_word type = 0;
  type_word picture_type = 0;
  std::string picture;
  uint16_t attributes = 0;
  int16_t overlap = 0;
};

struct PaintExpr {
  std::string text;  // cut at 70
  int width = 1;
  int order = 0;
  int16_t flags = 0;
  uint16_t attributes = 0;
  char letter = 'N';
  type_word type = 0;
  std::string picture;
  int16_t overlap = 0;
};

struct PaintText {
  std::string text;  // the literal without its quotes, cut at 132
  std::string default_text;
  uint16_t attributes = 0;
  int order = 0;
  int16_t flags = 0;
  int16_t translation = 0, local_mark = 0;
  int16_t overlap = 0;
};

struct PaintOption {
  std::string text;  // as written, quotes kept, cut at 79
  std::string default_text;
  int order = 0;
  int16_t flags = 0;
  uint16_t attributes = 0x800;
  int16_t translation = 0, local_mark = 0;
  int16_t overlap = 0;
};

struct PaintBox {
  int row1 = 0, column1 = 0, row2 = 0, column2 = 0;  // as written
  int16_t flags = 0;
  int order = 0;
};

struct PaintConfirm {
  bool present = false;
  std::string prompt = "Confirm (Y/N)?";
  int row = 23, column = 0;
  int16_t flags = 0;
  char default_letter = 'Y';
  std::string when;
  uint16_t attributes = 0;
  int16_t overlap = 0;
  std::string default_prompt;  // while a translation is shown
  int16_t translation = 0, local_mark = 0;
};

// An OBJECT statement of the file and the fields of its RECORD clause
// (indexes into the file's definitions).
struct ObjectEntry {
  std::string name;
  int line = 0;
  std::vector<std::size_t> fields;
};

// The file-level lists and the tables of the screen being painted.
struct PaintTables {
  std::vector<ObjectEntry> objects;
  std::vector<paint::FieldDef> defined;  // DEFINE FIELD and OBJECT records, file order
  std::size_t file_defined = 0;          // how many of them the file pass made
  std::vector<PaintField> fields;
  std::vector<PaintExpr> exprs;
  std::vector<PaintText> texts;
  std::vector<PaintOption> options;
  std::vector<PaintBox> boxes;
  PaintConfirm confirm;
  void clear_screen_tables();
};
PaintTables& tables();

// How a pass treats errors: 0 not shown (a display-only load, every
// walk), 1 shown and a screen with errors asks before it is painted, 2
// shown without the question (a reload after a change).
enum class LoadMode { quiet = 0, paint = 1, reload = 2 };

// What the statement parsers read of the current statement.
struct StatementState {
  int start_line = 0, start_column = 0;  // the statement's keyword
  int item_line = 0, item_column = 0;    // a DISPLAY item's first token
  std::string name;
  int16_t subscript = -1;
  int row = 0, column = 0;
  std::string prompt;
  int prompt_row = 0, prompt_column = 0;
  std::string help, default_text, allow, disallow, look_up, when, time_out;
  std::string picture;
  type_word picture_type = 0;
  bool picture_invalid = false;
  char letter = 'N', base_letter = 0;
  type_word type = 0;
  uint16_t attributes = 0;
  uint16_t input_flags = 0;
  int16_t flags = 0;
  int width_override = 0;
  int occurs_found = 1;   // the occurs of the name lookup_field found
  std::string option_help, option_log, option_security, option_when;
};
StatementState& statement();

// The passes' state.
struct PassState {
  LoadMode mode = LoadMode::paint;
  int16_t section = SECTION_DETAIL;
  // Order counters: one set per section for the whole screen (before,
  // detail, after), one counter per kind (accept, expression, text, box,
  // option), so that section, kind and order name one statement.
  int counters[3][5] = {};
  int& counter(int kind) {
    return counters[section == SECTION_BEFORE ? 0 : section == SECTION_DETAIL ? 1 : 2][kind];
  }
  int errors = 0;                 // errors of the current pass
  uint16_t wanted = 0;            // the code find_statement looks for
  int wanted_order = 0;
  int16_t wanted_section = 0;
  bool walking = false;           // a walk is past the header
  bool loading = true;            // statements fill the tables (else counted)
  bool file_pass = false;
  int stmt_first_line = 0, stmt_line_count = 0;  // find_statement_end
  std::string current_object;     // PRIMARY object, for the field pickers
  // An error found at a statement's end names the statement's line and
  // name rather than the token after it (-1: the current token).
  int error_line = -1;
  std::string error_token;
};
PassState& pass();

enum Counter { C_ACCEPT = 0, C_EXPR = 1, C_TEXT = 2, C_BOX = 3, C_OPTION = 4 };

// Row `index` of a table, or null.
template <typename T>
T *table_row(std::vector<T>& table, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < table.size()
             ? &table[static_cast<std::size_t>(index)]
             : nullptr;
}

// The entry being painted (null when none).
ScreenEntry *current_entry();
// The work-file line of the current token.
int current_line_number();

// Passes.
int parse_work_file();
int load_screen_objects();
int find_statement(int index, int kind);
void find_statement_end();
uint32_t skip_to_statement();
void free_file_tables();

// Tokens: the next one (a sticky statement keyword let go first unless it
// was pushed back), and classes.
uint32_t next_token();
bool is_statement_word(uint32_t code);
bool is_clause_word(uint32_t code);
bool is_name_token(uint32_t code);
// Reads `word` when it comes next (else leaves the token for the caller).
void optional_word(uint32_t word);
// The number token holds a whole number from low to high.
bool whole_number(uint32_t code, int low, int high, int& value);
// One of the six keys after "on" that open a block.
bool is_key_word(uint32_t code);

// Field definitions and the types of names.
paint::FieldType lookup_field(const std::string& name);
void define_fields(int flag);
void define_local_fields(ScreenEntry& e, int flag);
int parse_picture_clause();

// Statements and header clauses.
void parse_clauses();
int parse_display_statement(uint16_t wanted_kind);
void parse_display_item();
// One expression's text (nothing when a keyword stands there); flag 1:
// "in" ends it.
std::string expression_text(int flag);
// The type word an expression the collector read shows as.
type_word expression_type(const paint::ExprState& e);
void parse_box_statement();
void parse_option_statement();
void parse_window_clause(ScreenEntry& e);
void parse_review_clause(ScreenEntry& e);
void parse_primary_clause(ScreenEntry& e, bool lists);
void parse_select_clause(ScreenEntry& e, bool lists);
void parse_button_size(ScreenEntry& e, bool screen_pass);
// Skips a nested block up to its end word (0: any end keyword).
void skip_block(uint32_t end_word = 0);
// The CONFIRM statement's parser, when one is plugged in.
using ConfirmParser = void (*)();
void set_confirm_parser(ConfirmParser parser);
ConfirmParser confirm_parser();

// Errors: reported through the compiler core's diagnostics in the painter
// window, counted per pass.
void install_paint_errors();
void start_error_count();
// The index of a new object of a kind, or -1 after "Error: Memory is full"
// when the kind holds 512 already.
int new_object_index(std::size_t count);
// A numbered error about the current statement as a whole.
void statement_error(int number);

}  // namespace kor::korpaint

namespace kor::korpaint {

// The file pass's pieces the screen pass shares.
bool is_header_word(uint32_t code);
void parse_screen_header(ScreenEntry& e, bool lists, bool screen_pass);
// One definition with its clauses appended to `list` (the name is the
// current token); in a DEFINE FIELD statement the first token after the
// name decides whether it is one.
void add_field_definition(std::vector<paint::FieldDef>& list, bool in_define);

}  // namespace kor::korpaint

namespace kor::korpaint {

// Words that open and close the nested blocks of a screen's statements
// ("on" opens one only before one of the six keys).
bool opens_block(uint32_t code);
bool closes_block(uint32_t code);

}  // namespace kor::korpaint
