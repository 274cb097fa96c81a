// The walk of the whole source: the statement tables of the two source
// kinds, the header values and the sections.
#include "tools/report_painter/source/source_parser.h"

#include "compiler/driver/diagnostics.h"
#include "runtime/base/verb_codes.h"
#include "runtime/base/services/screen.h"
#include "tools/paintkit/directives.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/scanner_input.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;
using paint::scan_state;
using paint::TOK_END;
using paint::TOK_WORD;

// Walks the whole source and fills the report model with header values, sections and fields.
// reparse_source drops the previous parse's records and then runs parse_report_source, which reads
// an enquiry's head first and passes the first word of each statement to the handler for the
// source's kind. The handlers share one scan state, so a token read too far is pushed back for the
// next one. Errors do not stop the walk; their count decides the result at the end.
void clear_header_values(ReportModel& m) {
  m.report_width = m.report_depth = m.page_length = m.report_margin = 0;
  m.default_font = -1;
}

// "before"/"after" and the field names after it, joined by blanks.
void add_break_section() {
  paint::ScanState& s = scan_state();
  // Text and line are copied before the loop, as each further token replaces them.
  std::string name = s.text;
  int line = s.line;
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code != TOK_WORD) {
      paint::push_back_token();
      break;
    }
    // A field name that does not fit is left out whole, not cut: 498 characters, a blank and 4
    // more make 503, which is refused. A shorter name after it may still be added.
    if (name.size() + 1 + s.text.size() < kSectionNameMax) name += " " + s.text;
  }
  add_section(name, kSectionReport);
  // add_section took the line of the token read last, which may be further down, so the heading's
  // own line is put back.
  report_model().sections.back()->start_line = line;
}

void enquiry_statement(uint32_t code) {
  paint::ScanState& s = scan_state();
  switch (code) {
    case VERB_SORT:
      parse_sort_fields(code);
      return;
    case VERB_DEFAULT:
      if (scan_paint_token() == VERB_FONT) {
        parse_default_font();
        return;
      }
      paint::push_back_token();
      break;
    case VERB_WIDTH: case VERB_DEPTH: case VERB_LENGTH: case VERB_MARGIN:
      parse_header_value(code);
      return;
    case VERB_HEADER: case VERB_FOOTER: case VERB_DETAIL:
      // Nothing has been read since the heading word, so the scan state still holds its text and
      // line.
      add_section(s.text, kSectionReport);
      return;
    case VERB_BEFORE: case VERB_AFTER:
      add_break_section();
      return;
    case VERB_DEFINE:
      parse_define();
      return;
    case VERB_REPORT: {
      // Kept because the second word may stand on a later line.
      int line = s.line;
      uint32_t next = scan_paint_token();
      if (next == VERB_HEADER || next == VERB_FOOTER) {
        paint::clear_token_flags();
        add_section(next == VERB_HEADER ? "report header" : "report footer", kSectionReport);
        report_model().sections.back()->start_line = line;
        return;
      }
      paint::push_back_token();
      report_error(kErrSyntax, s.text);
      break;
    }
    default:
      break;
  }
  skip_to_statement_end();
}

void program_statement(uint32_t code) {
  paint::ScanState& s = scan_state();
  switch (code) {
    case VERB_OBJECT:
      parse_object();
      return;
    case VERB_DEFINE:
      parse_define();
      return;
    case VERB_SCREEN: case VERB_MENU: case VERB_PROC: {
      int16_t kind = code == VERB_SCREEN ? kSectionScreen
                     : code == VERB_MENU ? kSectionMenu
                                         : kSectionProcedure;
      int line = s.line;
      uint32_t next = scan_paint_token();
      // The end or a statement word is no name: the section stays nameless, and the token goes
      // back to be read as the next statement.
      std::string name = next == TOK_END || is_statement_word(next) ? "" : s.text;
      if (next == TOK_END || is_statement_word(next)) paint::push_back_token();
      add_section(name.substr(0, paint::kFieldNameMax), kind);
      report_model().sections.back()->start_line = line;
      break;
    }
    case VERB_REPORT:
      parse_report_statement();
      return;
    default:
      break;
  }
  skip_to_statement_end();
}

// A whole number that is not negative; false (error 10, the statement
// skipped) otherwise.
bool whole_number(double low, double high, int& out) {
  paint::ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (!whole_number_token(code, low, high)) {
    report_error(kErrNumericValue, s.text);
    // A token that begins the next statement goes back before the skip, so that statement is not
    // lost.
    if (code == TOK_END || is_statement_word(code)) paint::push_back_token();
    skip_to_statement_end();
    return false;
  }
  out = static_cast<int>(s.number);
  return true;
}

}  // namespace

void painter_box(const std::string& text) {
  screen().message_box(msg(M_PAINTER_TITLE).c_str(), text.c_str());
}

void add_section(const std::string& name, int16_t kind) {
  ReportSection *r = alloc_new<ReportSection>();
  r->name = name.substr(0, kSectionNameMax);
  // This is the line of the current token; callers that have read ahead set it again afterwards.
  r->start_line = scan_state().line;
  r->kind = kind;
  report_model().sections.push_back(r);
}

void parse_header_value(uint32_t keyword) {
  if (scan_paint_token() != VERB_IS) paint::push_back_token();  // "is" or "are"
  int value = 0;
  // On failure the error is already reported and the statement skipped, so the model keeps its
  // value.
  if (!whole_number(0, 32767, value)) return;
  ReportModel& m = report_model();
  // The range check above caps the value at 32767, so the cast loses nothing.
  int16_t v = static_cast<int16_t>(value);
  switch (keyword) {
    case VERB_MARGIN: m.report_margin = value >= kMarginLimit ? 0 : v; break;
    case VERB_WIDTH: m.report_width = v; break;
    case VERB_DEPTH: m.report_depth = v; break;
    default: m.page_length = v; break;
  }
}

void parse_default_font() {
  if (scan_paint_token() != VERB_IS) paint::push_back_token();
  int value = 0;
  if (whole_number(0, kFontMax, value)) report_model().default_font = static_cast<int16_t>(value);
}

void parse_report_statement() {
  paint::ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (code == VERB_FINISH) return;
  // A literal right after the word is passed over; any other token goes back to be read as a
  // clause.
  if (code != paint::TOK_LITERAL) paint::push_back_token();
  for (;;) {
    code = scan_paint_token();
    if (code == TOK_END || is_statement_word(code)) {
      paint::push_back_token();
      return;
    }
    if (code == VERB_WIDTH || code == VERB_DEPTH || code == VERB_LENGTH || code == VERB_MARGIN) {
      parse_header_value(code);
      // After a bad value the scan may already stand at the next statement's first word, and then
      // this statement is done.
      if (is_statement_word(s.code)) return;
      continue;
    }
    // Clauses that hold no header value are passed over up to the next clause keyword.
    paint::skip_to_keyword(parse_state().classes.clause);
    // Looks one token ahead for the end of the source; otherwise the loop reads the token again.
    if (scan_paint_token() == TOK_END) return;
    paint::push_back_token();
  }
}

int parse_report_source() {
  ReportModel& m = report_model();
  ParseState& p = parse_state();
  open_scan_file();
  // These three lists point to code fields and are filled again by the walk. Sections and code
  // fields are emptied by reparse_source, not here.
  m.group_by_list.clear();
  m.order_by_list.clear();
  m.sort_on_list.clear();
  paint::clear_token_flags();
  p.error_count = 0;
  p.in_section = false;
  clear_header_values(m);
  diag = DiagState();
  bool enquiry = painter().kind == SourceKind::enquiry;
  if (enquiry && !parse_enquiry_head()) painter_exit(-1);
  m.header_end_line = enquiry ? scan_state().line + 1 : 1;
  for (;;) {
    uint32_t code = scan_paint_token();
    if (code == TOK_END) break;
    paint::clear_token_flags();
    if (enquiry)
      enquiry_statement(code);
    else
      program_statement(code);
  }
  close_scan_file();
  // The scanner is set on the store whether or not there were errors, since the file is closed
  // now.
  scan_from_store();
  if (p.error_count == 0) return 1;
  painter_box(msg(M_ERRORS_IN_CODE));
  return 0;
}

int reparse_source() {
  ReportModel& m = report_model();
  // Frees the records that the model's lists still point to, so those lists must be emptied before
  // anything reads them.
  alloc_list_release(m.parse_mark);
  // Taken after the release and before the parse, so that the new records hang on this mark and go
  // at the next parse.
  m.parse_mark = alloc_list_mark();
  m.sections.clear();
  m.code_fields.clear();
  paint::clear_directive_lists();
  ParseState& p = parse_state();
  p.report_mode = 1;
  // The result is held so that the mode can be reset before returning.
  int result = parse_report_source();
  p.report_mode = 0;
  return result;
}

ReportModel& report_model() {
  static ReportModel m;
  return m;
}

}  // namespace kor::rpaint
