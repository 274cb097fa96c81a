// The painters' source scanner: turns 4GL text into tokens (keywords of
// the verb table, names, numbers, quoted and repeated-character literals,
// punctuation), drops comments, notes the names of define lines and
// follows include lines for more of them.  It reads either a source file
// through a descriptor (the file pass) or a line store that the program
// hands over as a count and line i (the screen pass and every edit).
// Every token carries its line and columns, so that a caller can cut and
// rewrite the text of a statement; a push-back bit gives one token twice.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor::paint {

// Token codes besides the verb table's tokens.
inline constexpr uint32_t TOK_WORD = 0;       // a name, or a word that is no keyword
inline constexpr uint32_t TOK_LITERAL = 1;    // a quoted literal
inline constexpr uint32_t TOK_NUMBER = 2;     // a number, or a date (its day number)
inline constexpr uint32_t TOK_REPEAT = 8;     // a repeated-character literal: 30'-'
inline constexpr uint32_t TOK_DEFINED = 16;   // a name of a define line
inline constexpr uint32_t TOK_END = 0x7fffffffu;

// Bits of the token flags: ask for the same token again; a caller sets
// the value kPictureMode before a scan to read a picture as one word.
inline constexpr uint32_t TOK_PUSH_BACK = 0x80000000u;
inline constexpr uint32_t kPictureMode = 5;

// Classes of keyword tokens the parsers test.
inline constexpr uint32_t CLASS_STATEMENT = 0x20000000u;  // sticks until the flags are cleared
inline constexpr uint32_t CLASS_CLAUSE = 0x10000000u;
inline constexpr uint32_t CLASS_FUNCTION = 0x08000000u;   // built-in functions and constants

// The token text and a literal hold at most this many characters.
inline constexpr std::size_t kTokenMax = 511;

// Where the scan reads from: 0 the source file, 1 the line store.
enum class ScanSource { file = 0, store = 1 };

// The line store as the program holds it: its count and line i (each
// line with its newline, when it has one).
struct LineSource {
  std::function<int()> count;
  std::function<const std::string&(int)> line;
};

struct ScanState {
  uint32_t code = 0;           // the current token
  uint32_t flags = 0;          // the code after every scan; push-back, picture mode
  std::string text;            // word, literal (quoted in quote-keeping mode), expansion
  std::string prev_text;
  double number = 0;           // value of a number token
  int16_t number_type = 0;     // type word of a number, length of a literal
  char quote = 0;              // the quote of the last literal
  int line = 0;                // line of the token: store index, or file line (from 1)
  int column = 0, prev_column = 0;          // first character, 0-based
  int prev_line = 0;           // line of the token before the current one
  int end_column = 0, prev_end_column = 0;  // after the last character
  ScanSource source = ScanSource::file;
  int store_index = 0;         // the line-store line in the buffer
  int file_lines = 0;          // source-file lines read since the pass began
  std::string buffer;          // the line being scanned, with its newline
  std::size_t pos = 0;         // where the scan stands in it
  int line_state = 0;          // 0 when the input has ended
  int comment_state = 0;       // 0 none, 1 in a block comment, 2 one just ended
  bool keep_quotes = false;    // literals keep their quotes in the text
  bool capitals = false;       // the last word held a capital letter
  std::string directive_name;  // name read from a define or include line
  // The source file: its descriptor and the bytes read past the current line.
  int fd = -1;
  std::string unread;
};

ScanState& scan_state();

// What the scan needs from the program: its line store, the path beside
// which include files named without a directory are looked for, and
// whether include lines are followed.
struct ScanSettings {
  LineSource store;
  std::string source_stem;
  bool skip_includes = false;
  // The catalogue number of "Can't open include file" in the program's block.
  int include_error_message = 19110;
  // The keyword classes of the source kind: the screen painter's (a
  // program's class byte), or the report painter's for an enquiry (bits
  // of the attribute byte).
  uint32_t statement_class = CLASS_STATEMENT;
  uint32_t function_class = CLASS_FUNCTION;
};
// Whether a token is a keyword with a bit of `classes`.
bool has_class(uint32_t code, uint32_t classes);
ScanSettings& scan_settings();

// The next token (its code).
uint32_t scan_paint_token();
// Moves the scan to the next line.
void next_src_line();
// The next line of the source file into the buffer: its length with the
// newline, 0 at the end of the file.  Lines of any length come whole.
std::size_t read_src_line();

// Passes.  A file pass reads the descriptor from its start; a store pass
// reads the line store from its first line, or from a line and column.
void start_file_pass(int fd);
void start_store_pass();
void rescan_from(int line, int column);

// The current token asked for again by the next scan.
void push_back_token();
// Skips tokens up to one whose class bits have a bit of `classes` (the
// CLASS_* masks, or an enquiry's attribute bits) and leaves it pushed
// back; the end of the input stops too.
uint32_t skip_to_keyword(uint32_t classes);
// Clears the token flags (ends a sticky statement keyword).
inline void clear_token_flags() { scan_state().flags = 0; }

// The read position of a file pass, kept so that reading can go on there
// later (the unread bytes and the descriptor's offset).
struct FileReadPlace {
  std::string unread;
  off_t offset = 0;
  int file_lines = 0;
};
FileReadPlace save_read_place();
void restore_read_place(const FileReadPlace& place);

// The token kinds (the current word is the scan's text).
void scan_word(bool picture);
void scan_string();
bool scan_number(const std::string& word, double& value, int16_t& type);
bool scan_repeat_literal(const std::string& word);
bool constant_word(const std::string& word);

}  // namespace kor::paint
