// The statement-level reader the painter's parsers share: the keyword
// classes of the source kind, the parse errors (by the compiler's
// numbers, into the painter's default window), skipping to the next
// statement, the PICTURE and TYPE clauses, the field lookup, subscripts,
// and the pieces of the expression collector that are the painter's own.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/values/type_word.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/field_def.h"
#include "tools/report_painter/run/painter.h"

namespace kor::rpaint {

// Compiler error numbers the painter reports.
inline constexpr int kErrSyntax = 0;
inline constexpr int kErrStatementUnknown = 1;
inline constexpr int kErrNumericValue = 10;
inline constexpr int kErrObjectName = 11;
inline constexpr int kErrName = 39;
inline constexpr int kErrPicture = 42;
inline constexpr int kErrType = 43;
inline constexpr int kErrOccurrence = 78;

// Keyword classes by source kind: ".spl" the class byte, ".enq" bits of
// the attribute byte.
struct KeywordClasses {
  uint32_t statement, clause, function;
};
inline constexpr KeywordClasses kProgramClasses = {0x20000000u, 0x10000000u, 0x08000000u};
inline constexpr KeywordClasses kEnquiryClasses = {0x400000u, 0x200000u, 0x100000u};

struct ParseState {
  KeywordClasses classes = kProgramClasses;
  int error_count = 0;
  bool in_section = false;
  int report_mode = 0;    // 0 silent, 1 normal, 2 rebuilding after the editor
  bool build_mode = false;
};
ParseState& parse_state();

// Chooses the classes of the kind for the parsers and the scanner, and
// connects the painter's scanner readers, error reporter and collector
// pieces to the paint kit.
void connect_parser(SourceKind kind);

bool is_statement_word(uint32_t code);
bool is_keyword(uint32_t code);

// The token is a number without decimals from low to high.  (A number
// token's value is its digits; its size code holds the decimals.)
bool whole_number_token(uint32_t code, double low, double high);

// A parse error by number (0 with a text of its own) about a word:
// counted, and reported while report_mode is not 0.  The compiler's
// reporter ends the run after its error limit.
void report_error(int number, const std::string& arg);
// The last line the reporter wrote into the window.
const std::string& last_reported_line();

// Reads up to the next statement word (while in_section, also "on" and
// "validation"), which is pushed back; 0.
int skip_to_statement_end();

struct PictureClause {
  std::string text;
  type_word type = 0;
  int width = 0;
};
// After "pic"/"picture": an optional "is", the picture as raw text, an
// optional "round"/"rounded".  0, or -1 for a bad picture (error 42; its
// size code and width cleared).
int parse_picture_clause(PictureClause& out);
// After "type": the type word sets the field's letter; another word is
// error 43 and leaves the letter 0.
void parse_type_word(paint::FieldDef& field);

// Statement flags of a lookup.
inline constexpr int16_t kFoundInCode = 0x08;
inline constexpr int16_t kFoundNowhere = 0x10;
struct FieldLookup {
  bool found = false;
  char letter = 'N';
  type_word type = 0x4020;
  int16_t occurs = 1;
  int16_t flags = kFoundNowhere;
};
// Among the fields defined in code, else in the open dictionaries; a name
// found nowhere counts as numeric of one digit.
FieldLookup lookup_report_field(const std::string& name);
// An optional subscript read with the expression state kept: -1 none, its
// value when it is one integer constant, else 0.
int eval_const_expr();
// "[" expression "]": 1 when one was read; a missing "]" is error 0.
int read_subscript();
// The size code of a collected expression: its alpha length, else the
// digits of one operand (signed as met), or one digit more and signed for
// a computation.
type_word expr_size_code(const paint::ExprState& e);

}  // namespace kor::rpaint
