// Fields defined in code: DEFINE (FIELD, FIELDS) statements with their
// OCCURS, PICTURE, TYPE and LIKE clauses, and a program's OBJECT records
// naming fields that neither the code nor the dictionary knows.
#include "compiler/driver/hooks.h"
#include "runtime/base/verb_codes.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;
using paint::scan_state;
using paint::TOK_END;
using paint::TOK_WORD;

inline constexpr int kOccursMax = 32767;
inline constexpr int16_t kOccursOfAName = 2;

// A name a definition may give: a word of valid characters (lower-cased
// by the scanner), or a word of the verb table that is no keyword of the
// source's kind ("total", "name").
bool valid_name(uint32_t code, std::string name) {
  if (code == TOK_WORD) return check_name(name) == 0;
  const KeywordClasses& k = parse_state().classes;
  if (code == TOK_END || code <= paint::TOK_DEFINED ||
      paint::has_class(code, k.statement | k.clause | k.function))
    return false;
  return check_name(name) == 4;
}

// "occurs" n ["times"]; false after error 78 (the statement skipped).
bool occurs_clause(paint::FieldDef& f) {
  paint::ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (code == TOK_WORD) {
    f.occurs = kOccursOfAName;
  } else if (whole_number_token(code, 1, kOccursMax)) {
    f.occurs = static_cast<int16_t>(s.number);
  } else {
    report_error(kErrOccurrence, s.text);
    if (code == TOK_END || is_statement_word(code)) paint::push_back_token();
    skip_to_statement_end();
    return false;
  }
  if (scan_paint_token() != VERB_TIMES) paint::push_back_token();
  return true;
}

// One clause of a definition; false when the definition is dropped.
bool definition_clause(uint32_t code, paint::FieldDef& f) {
  paint::ScanState& s = scan_state();
  switch (code) {
    case VERB_OCCURS:
      return occurs_clause(f);
    case VERB_PIC: {
      PictureClause pic;
      parse_picture_clause(pic);
      f.type = pic.type;
      return true;
    }
    case VERB_TYPE:
      parse_type_word(f);
      return true;
    case VERB_LIKE: {
      scan_paint_token();
      FieldLookup like = lookup_report_field(s.text);
      f.letter = like.letter;
      f.type = like.type;
      return true;
    }
    default:
      if (code == TOK_WORD && s.capitals) {
        f.letter = 'N';
        f.type = 0x4020;
        return true;
      }
      paint::push_back_token();
      skip_to_statement_end();
      return false;
  }
}

bool clause_goes_on(uint32_t code) {
  return (is_keyword(code) && !is_statement_word(code)) ||
         (code == TOK_WORD && scan_state().capitals);
}

}  // namespace

void parse_define() {
  paint::ScanState& s = scan_state();
  for (;;) {
    uint32_t code = scan_paint_token();
    if (!valid_name(code, s.text)) {
      report_error(kErrName, s.text);
      paint::push_back_token();
      skip_to_statement_end();
      return;
    }
    parse_field_definition(s.text);
    code = scan_paint_token();
    paint::push_back_token();
    if (code == TOK_END || is_statement_word(code)) return;
  }
}

void parse_field_definition(const std::string& name) {
  paint::FieldDef f;
  f.name = name.substr(0, paint::kFieldNameMax);
  f.occurs = 1;
  uint32_t code = scan_paint_token();
  bool first = true;
  while (first || clause_goes_on(code)) {
    first = false;
    if (!definition_clause(code, f)) return;
    code = scan_paint_token();
  }
  paint::push_back_token();
  if (f.letter == 0 && f.type == 0) return;
  paint::default_field_type(f);
  report_model().code_fields.push_back(alloc_new<paint::FieldDef>(f));
}

void parse_object() {
  paint::ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (code != TOK_WORD) {
    report_error(kErrObjectName, s.text);
    paint::push_back_token();
    skip_to_statement_end();
    return;
  }
  for (;;) {
    code = scan_paint_token();
    if (!is_keyword(code) || is_statement_word(code)) {
      paint::push_back_token();
      return;
    }
    if (code == VERB_RECORD) {
      parse_object_record();
      return;
    }
    paint::skip_to_keyword(parse_state().classes.clause);
  }
}

void parse_object_record() {
  paint::ScanState& s = scan_state();
  if (scan_paint_token() != VERB_IS) paint::push_back_token();
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code == TOK_END || is_statement_word(code)) {
      paint::push_back_token();
      return;
    }
    paint::clear_token_flags();
    if (code == TOK_WORD && !lookup_report_field(s.text).found) parse_field_definition(s.text);
  }
}

}  // namespace kor::rpaint
