// The lexer: a pull lexer over one global token record.  get_token replaces
// the current token with the next one of the preprocessed source; a routine
// that read one token too many pushes it back by setting the held bit.
// Statement words hold themselves until the dispatcher consumes them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"

namespace kor {

// Token codes that are not verb-table tokens.
inline constexpr std::uint32_t TOK_NAME = 0;
inline constexpr std::uint32_t TOK_ALPHA = 1;
inline constexpr std::uint32_t TOK_NUMBER = 2;
inline constexpr std::uint32_t TOK_DATE = 3;
inline constexpr std::uint32_t TOK_TIME = 4;
inline constexpr std::uint32_t TOK_RAW = 5;
inline constexpr std::uint32_t TOK_EOF = 0x7FFFFFFF;

// Bits of the token state beside the code of the last token read.
inline constexpr std::uint32_t TOK_HELD = 0x80000000u;
inline constexpr std::uint32_t TOK_TRANSLATABLE = 0x00010000u;
// The exact state that asks the next scan for raw text.  It is no token
// code, so the token read raw does not ask for the next one raw too.
inline constexpr std::uint32_t TOK_STATE_RAW = 0x00020000u;

// Fixed sizes of the token and the line buffer.
inline constexpr std::size_t kTokenTextMax = 511;  // characters of a token's text
inline constexpr std::size_t kLineMax = 512;       // characters of a line (its LF not counted)
inline constexpr std::size_t kFileNameMax = 259;   // characters of the file name for messages

// Literal type words of dates and times.
inline constexpr type_word kDateLiteralType = 0x4080;
inline constexpr type_word kTimeLiteralType = 0x4100;

struct Token {
  std::uint32_t code = 0;
  std::uint32_t state = 0;
  std::string text;          // words lower-cased up to their first quote
  std::string prev_text;     // the token before, for messages about a held token
  int prev_line = 0;
  double value = 0;          // number, day number of a date, seconds of a time
  type_word lit_type = 0;
  int line = 0;              // line of this token in the current source file
  long lines = 0;            // source lines read since lex_open
  long words = 0;            // tokens read since lex_open
  std::string file_name;     // current source file for messages
};

// Modes a program hosting the lexer may switch on; the compiler leaves
// them all off.
struct LexModes {
  bool comma_token = false;    // ',' is a token instead of a separator
  bool op_split = false;       // runs of operator characters are tokens
  bool allow_control = false;  // no "Invalid character" below blank
  bool keep_quotes = false;    // the quotes stay in an alpha literal's text
  int param_count = -1;        // -1: parameter substitution not allowed
  std::vector<std::string> params;  // $1 .. $param_count
  std::optional<std::string> param_zero;  // $0, when the host gives one
};

// Masks of the token code, set by the compile loop for each program.
struct LexMasks {
  std::uint32_t statement = 0;
  std::uint32_t clause = 0;
  std::uint32_t function = 0;
};

extern Token token;
extern LexModes lex_modes;
extern LexMasks lex_masks;

// Set the masks as the compile loop does for each program.
void lex_set_compiler_masks();

// A line source fills the line and returns 1, returns 0 at the end of the
// file, or -1 at the end of a pushed text.
using LineSource = std::function<int(std::string&)>;

// Open a preprocessed file: 0, or -1 (errno kept) when it cannot be opened.
int lex_open(const std::string& path);
// Read from a text in memory instead of a file (name for messages).
void lex_open_text(const std::string& text, const std::string& name);
void lex_close();

std::uint32_t get_token();
// Hold the current token: the next get_token returns it again.
inline void hold_token() { token.state |= TOK_HELD; }
// Consume a held statement word.
inline void consume_token() { token.state = 0; }

// Read on to the next statement word (left held); -1.
int skip_statement();
// Read on to the next statement or clause word and hold it; -1.
int skip_to_clause();

// Save the lexer's position and read from another line source until it
// returns -1; lex_pop restores what lex_push saved.
void lex_push(LineSource source);
void lex_pop();

// True when the code carries the statement bit of the current masks.
inline bool is_statement(std::uint32_t code) { return (code & lex_masks.statement) != 0; }

}  // namespace kor
