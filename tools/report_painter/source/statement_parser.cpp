// The statement-level pieces of the painter's parsers: keyword classes,
// parse errors, skipping, the PICTURE and TYPE clauses, the field lookup
// and subscripts.
#include "tools/report_painter/source/statement_parser.h"

#include <algorithm>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dict_reader.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/verb_codes.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/source/collector_hooks.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/scanner_input.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;
using paint::scan_state;

// Gives the painter's parsers their clause and error helpers on top of the paint kit's scanner.
// connect_parser has to run first: it picks the keyword classes for the source kind and plugs the
// error reporter, field lookup and output routine into the kit and the compiler's diagnostics. The
// clause readers then take tokens from the shared scan state and push back one that belongs to the
// caller, so a statement word can end a clause without being lost. Errors raised here and those
// arriving through the kit's hook meet in one counter in parse_state.
std::string last_line;

// The compiler's reporter writes its lines into the default window.
void to_default_window(const std::string& text) {
  screen().print_at(nullptr, 0, -1, -1, text.c_str());
  // A bare line break is printed but not remembered, so last_reported_line keeps the message
  // before it.
  if (text != "\n") last_line = text;
}

// A parse error: counted always, shown (the first of a parse clearing the
// default window) while report_mode is not 0.
void kit_error(int number, const std::string& text, const std::string& arg) {
  ParseState& p = parse_state();
  // The count rises in silent mode too. The window is cleared on the first error alone, so later
  // messages add to the earlier ones.
  if (p.error_count++ == 0 && p.report_mode != 0) screen().clear_default_window();
  if (p.report_mode == 0) return;
  // The compiler's reporter works from its own token, so the painter's file and line are copied
  // there before it is called.
  token.file_name = painter().source_path;
  token.line = scan_state().line;
  if (text.empty())
    error_num_arg(number, arg);
  else
    error_str(text, arg);
}

paint::FieldType collector_lookup(const std::string& name) {
  FieldLookup f = lookup_report_field(name);
  paint::FieldType t;
  t.letter = f.letter;
  t.type = f.type;
  t.flags = f.flags;
  t.found = f.found;
  return t;
}

}  // namespace

const std::string& last_reported_line() { return last_line; }

ParseState& parse_state() {
  static ParseState p;
  return p;
}

void connect_parser(SourceKind kind) {
  ParseState& p = parse_state();
  p.classes = kind == SourceKind::enquiry ? kEnquiryClasses : kProgramClasses;
  paint::ScanSettings& s = paint::scan_settings();
  // The scanner gets the same statement and function classes as the parsers, so both agree on
  // which words start a statement.
  s.statement_class = p.classes.statement;
  s.function_class = p.classes.function;
  s.skip_includes = true;
  paint::kit_hooks().error = kit_error;
  paint::kit_hooks().lookup_field = collector_lookup;
  install_scanner_input();
  install_collector_pieces();
  set_diag_output(to_default_window);
}

bool is_statement_word(uint32_t code) {
  return paint::has_class(code, parse_state().classes.statement);
}

// Both bounds are included. The decimals test is needed because a number token holds bare digits:
// 12.5 arrives as 125 and would otherwise pass for a whole number from 1 to 200.
bool whole_number_token(uint32_t code, double low, double high) {
  const paint::ScanState& s = scan_state();
  return code == paint::TOK_NUMBER && tw_decimals(static_cast<type_word>(s.number_type)) == 0 &&
         s.number >= low && s.number <= high;
}

bool is_keyword(uint32_t code) { return paint::has_class(code, parse_state().classes.clause); }

void report_error(int number, const std::string& arg) { kit_error(number, "", arg); }

int skip_to_statement_end() {
  const ParseState& p = parse_state();
  for (;;) {
    uint32_t code = scan_paint_token();
    // The end token stops the loop as well, so a source that breaks off in mid-statement cannot
    // keep it running. It is pushed back for the caller to see.
    if (code == paint::TOK_END || is_statement_word(code) ||
        (p.in_section && (code == VERB_ON || code == VERB_VALIDATION))) {
      paint::push_back_token();
      return 0;
    }
    paint::clear_token_flags();
  }
}

int parse_picture_clause(PictureClause& out) {
  paint::ScanState& s = scan_state();
  s.flags = paint::kPictureMode;
  uint32_t code = scan_paint_token();
  if (code == VERB_IS) {
    // Picture mode is requested again because the first read was spent on "is", and the picture
    // itself must come in as raw text.
    s.flags = paint::kPictureMode;
    code = scan_paint_token();
  }
  Picture pic;
  out.text = code == paint::TOK_END ? std::string() : s.text;
  // The order of the tests matters: scan_picture is reached just for a word that can be a picture,
  // not for the end or the next statement.
  if (code == paint::TOK_END || is_statement_word(code) ||
      scan_picture(out.text, pic) == kPictureMalformed) {
    report_error(kErrPicture, out.text);
    out.type = 0;
    out.width = 0;
    // A malformed picture is consumed, but a statement word goes back so that the next statement
    // is still parsed.
    if (code == paint::TOK_END || is_statement_word(code)) paint::push_back_token();
    return -1;
  }
  out.type = pic.type;
  out.width = pic.width;
  if (scan_paint_token() != VERB_ROUND) paint::push_back_token();
  return 0;
}

void parse_type_word(paint::FieldDef& field) {
  uint32_t code = scan_paint_token();
  if (code == VERB_IS) code = scan_paint_token();
  struct TypeWord {
    uint32_t token;
    char letter;
  };
  static constexpr TypeWord kTypeWords[] = {
      {VERB_ALPHA, 'A'}, {VERB_BOOLEAN, 'B'}, {VERB_DATE, 'D'},  {VERB_FLOAT, 'F'},
      {VERB_MONEY, '1'}, {VERB_NUMBER, 'N'},  {VERB_TIME, 'T'},  {VERB_ZONED, 'Z'},
      {VERB_STRING, 'S'}};
  for (const TypeWord& t : kTypeWords) {
    if (code == t.token) {
      field.letter = t.letter;
      paint::clear_token_flags();  // "string" is a statement word: consumed here
      return;
    }
  }
  report_error(kErrType, scan_state().text);
  field.letter = 0;
  // An unknown type word is consumed, while the end or a statement word is left for the caller.
  if (code == paint::TOK_END || is_statement_word(code)) paint::push_back_token();
}

// Fields defined in code are searched first and so hide dictionary fields of the same name. When
// neither has the name, the defaults of FieldLookup stand: type 0x4020 is 0x4000 with a digit
// count of 1 in the bits from 5 up.
FieldLookup lookup_report_field(const std::string& name) {
  FieldLookup f;
  for (const paint::FieldDef *d : report_model().code_fields) {
    if (names_match(d->name, name)) {
      f.found = true;
      f.letter = d->letter;
      f.type = d->type;
      f.occurs = d->occurs;
      f.flags = kFoundInCode;
      return f;
    }
  }
  DictField field;
  if (dictionary_count() > 0 && read_field_by_name(-1, name, field)) {
    f.found = true;
    f.letter = field.letter;
    f.type = field.type;
    // Fits the count into 16 bits and makes it at least 1: 0 becomes 1, and 40000 becomes 32767.
    f.occurs = static_cast<int16_t>(std::clamp(field.occurs, 1, 32767));
    f.flags = 0;
  }
  return f;
}

int eval_const_expr() { return paint::parse_field_subscript(); }

int read_subscript() {
  paint::ScanState& s = scan_state();
  if (scan_paint_token() != VERB_OP_LBRACKET) {
    paint::push_back_token();
    return 0;
  }
  paint::ExprState& e = paint::expr_state();
  bool building = parse_state().build_mode;
  if (building) paint::add_expr_text("[");
  paint::scan_expr(0);
  uint32_t code = scan_paint_token();
  if (code != VERB_OP_RBRACKET) {
    report_error(kErrSyntax, s.text);
    paint::push_back_token();
    // Still 1, since a bracket and an expression were consumed. The token found in place of "]"
    // goes back to the caller.
    return 1;
  }
  if (building) {
    // Drops one trailing blank so that the bracket closes tightly: "[i " becomes "[i] ".
    if (!e.text.empty() && e.text.back() == ' ') e.text.pop_back();
    paint::add_expr_text("] ");
  }
  return 1;
}

type_word expr_size_code(const paint::ExprState& e) {
  if (e.alpha_length != 0) return static_cast<type_word>(std::min(e.alpha_length, 0x7fff));
  // Digits and decimals have five bits each, so 31 is the largest value that does not spill into
  // the neighbouring bits.
  int digits = std::min(e.int_digits, 31), decimals = std::min(e.decimals, 31);
  if (e.terms == 1)
    return static_cast<type_word>(0x4000 | digits << 5 | decimals | (e.sign & TW_SIGNED));
  // A computation gets one more digit for a carry, as in 99 + 1. With 5 digits and 2 decimals, a
  // single operand gives 0x40A2 and a computation 0x40C2, before the sign bit.
  return static_cast<type_word>(0x4000 | std::min(digits + 1, 31) << 5 | decimals | TW_SIGNED);
}

}  // namespace kor::rpaint
