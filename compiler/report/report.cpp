// REPORT: a report's definition (title, page size, header and footer
// procedures, destination, fonts, XML form), REPORT FINISHED and REPORT
// SECTION.  The definition is built in a buffer and copied over the
// report's record at the end, keeping the name and the list link.
#include <cstring>

#include "compiler/dispatch/compile.h"
#include "compiler/dispatch/statements.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/report/report.h"
#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace RP = optab::report;
namespace S = optab::section;

constexpr int kLinesMax = 999, kColumnsMax = 300, kFontMax = 15, kPitchMax = 254;

// The record is built here, zeroed, so a clause that is not given leaves 0 in its field. The bools
// below catch repeated clauses; clauses that only set a bit, such as FULL-PAGE, are checked
// against the flags field of rec instead.
struct Definition {
  unsigned char rec[RP::size] = {};
  std::uint32_t op = 0;
  // Stays 0 without NAME; compile_definition then makes an unnamed record.
  std::uint32_t named = 0;        // the record NAME found
  bool title = false, name = false, form = false, header = false, footer = false;
  bool length = false, depth = false, width = false, margin = false;
  bool font = false, pitch = false, point = false, colour = false;
};

std::uint32_t get(const Definition& d, L::Field f) { return L::get_raw(d.rec, f); }
void put(Definition& d, L::Field f, std::uint32_t v) { L::put(d.rec, f, v); }
std::uint32_t flags(const Definition& d) { return get(d, RP::flags); }
void add_flags(Definition& d, std::uint32_t bits) { put(d, RP::flags, flags(d) | bits); }

// With the expression bit set the value is known only at run time, so the compile-time comparisons
// leave such operands out. A field still 0 also counts as literal here, which is why callers test
// for 0 or for the clause having been given.
bool is_literal(std::uint32_t operand) { return (operand & L::operand_expr_bit) == 0; }

// A clause given twice or against one it excludes: 41, true.
bool refused(bool refuse) {
  // The condition is handed back, so a caller can report and branch in one test.
  if (refuse) error_num(41);
  return refuse;
}

void optional_word(std::uint32_t word) {
  // A different word is held, so the next get_token returns it to whoever parses on.
  if (get_token() != word) hold_token();
}

// A word that may follow a count (LINES, COLUMNS).
void optional_unit_word(bool columns) {
  std::uint32_t c = get_token();
  // LINES has its own token, but COLUMNS arrives as an ordinary name and has to be compared by its
  // text.
  if (columns ? !(c == TOK_NAME && token.text == "columns") : c != VERB_LINES) hold_token();
}

void alpha_clause(Definition& d, L::Field f) {
  // A chain of 0 leaves the field as it was.
  if (std::uint32_t chain = compile_text_chain(0, 8)) put(d, f, chain);
}

// A numeric operand with a bound; *literal tells a literal value.
void count_clause(Definition& d, L::Field f, int bound, double *literal) {
  // The operand is stored straight into the definition's record at the field's offset. *literal
  // remains -1 for an expression or after a failure, so a caller testing for 0 reacts only to a
  // written 0.
  optional_word(VERB_IS);
  bool was_literal = false;
  double v = 0;
  *literal = -1;
  if (put_num_operand(d.rec + f.at, bound, &was_literal, &v)) return;
  if (was_literal) *literal = v;
}

// LENGTH and DEPTH: a literal 0 is unlimited; a LENGTH below the DEPTH is 98.
void lines_clause(Definition& d, L::Field f) {
  double v = 0;
  count_clause(d, f, kLinesMax, &v);
  optional_unit_word(false);
  // A 0 left in the field would read as a clause not given, so a literal 0 is replaced by the
  // unlimited mark. An expression gives v = -1 and keeps its operand.
  if (v == 0) put(d, f, RP::unlimited);
  std::uint32_t length = get(d, RP::length), depth = get(d, RP::depth);
  // The caller sets d.length or d.depth before coming here, so the comparison takes place at
  // whichever clause comes second, in either order. LENGTH 40 with DEPTH 50 gives 98; LENGTH 50
  // with DEPTH 40 passes.
  if (d.length && d.depth && is_literal(length) && is_literal(depth) && depth != RP::unlimited &&
      length < depth)
    error_num(98);
}

void name_clause(Definition& d) {
  optional_word(VERB_IS);
  if (get_token() != TOK_NAME) {
    hold_token();
    error_num(39);
    return;
  }
  std::string name = token.text;
  // check_name gets its own copy, so find_report looks up the name exactly as it was read. A name
  // that draws 39 is still looked up, and the definition goes on with that record.
  std::string checked = name;
  if (check_name(checked)) error_num(39);
  d.named = find_report(name);
  // find_report marks a record it creates as only referenced, and compile_definition overwrites
  // that mark with the definition's flags. A record found without the mark has therefore been
  // defined already, which is 116.
  if (!(rec_get(d.named, RP::flags) & RP::only_referenced)) error_num(116);
}

void proc_clause(Definition& d, L::Field f) {
  optional_word(VERB_IS);
  if (get_token() != TOK_NAME) {
    hold_token();
    error_num(12);
    return;
  }
  put(d, f, find_proc(token.text, false));
}

void default_clause(Definition& d) {
  std::uint32_t c = get_token();
  double v = 0;
  // A repeated word fails its own test after 41 and falls through the chain. The last branch names
  // the three words again so that the repeat does not also draw error 0 and get held.
  if (c == VERB_FONT && !refused(d.font)) {
    d.font = true;
    count_clause(d, RP::font, kFontMax, &v);
  } else if (c == VERB_PITCH && !refused(d.pitch)) {
    d.pitch = true;
    count_clause(d, RP::pitch, kPitchMax, &v);
  } else if (c == VERB_POINT && !refused(d.point)) {
    d.point = true;
    // POINT shares the bound of PITCH, 254.
    count_clause(d, RP::point, kPitchMax, &v);
  } else if (c != VERB_FONT && c != VERB_PITCH && c != VERB_POINT) {
    hold_token();
    error_num(0);
  }
}

constexpr std::uint32_t kDestinations = RP::file | RP::direct;

// One clause word (read): 1 when the clauses end (ON ERROR compiled).
int definition_clause(Definition& d, std::uint32_t c) {
  double v = 0;
  // The flags as they stood before this clause; the exclusion tests below use them, so a bit set
  // by the clause itself cannot refuse it.
  std::uint32_t f = flags(d);
  if (c == VERB_TITLE) {
    if (refused(d.title)) return 0;
    d.title = true;
    optional_word(VERB_IS);
    alpha_clause(d, RP::title);
  } else if (c == VERB_NAME) {
    if (refused(d.name)) return 0;
    d.name = true;
    name_clause(d);
  } else if (c == VERB_FORM) {
    if (refused(d.form)) return 0;
    d.form = true;
    optional_word(VERB_TYPE);
    optional_word(VERB_IS);
    alpha_clause(d, RP::form_type);
  } else if (c == VERB_HEADER) {
    if (refused(d.header)) return 0;
    d.header = true;
    proc_clause(d, RP::header_proc);
  } else if (c == VERB_FOOTER) {
    if (refused(d.footer)) return 0;
    d.footer = true;
    proc_clause(d, RP::footer_proc);
  } else if (c == VERB_LENGTH || c == VERB_DEPTH) {
    bool& given = c == VERB_LENGTH ? d.length : d.depth;
    if (refused(given)) return 0;
    given = true;
    lines_clause(d, c == VERB_LENGTH ? RP::length : RP::depth);
  } else if (c == VERB_WIDTH || c == VERB_MARGIN) {
    bool& given = c == VERB_WIDTH ? d.width : d.margin;
    if (refused(given)) return 0;
    given = true;
    count_clause(d, c == VERB_WIDTH ? RP::width : RP::margin, kColumnsMax, &v);
    optional_unit_word(true);
  } else if (c == VERB_DEFAULT) {
    default_clause(d);
  } else if (c == VERB_FILE || c == VERB_DIRECT) {
    // FILE, DIRECT and TO-SCREEN exclude one another, and each excludes its own repeat. SPOOL-ONLY
    // may stand beside FILE or DIRECT but not beside TO-SCREEN, whichever of the two comes first.
    if (refused(f & (kDestinations | RP::to_screen))) return 0;
    add_flags(d, c == VERB_FILE ? RP::file : RP::direct);
    optional_word(c == VERB_FILE ? VERB_IS : VERB_TO);
    alpha_clause(d, RP::destination);
  } else if (c == VERB_TO_SCREEN) {
    if (!refused(f & (kDestinations | RP::to_screen | RP::spool_only))) add_flags(d, RP::to_screen);
  } else if (c == VERB_SPOOL_ONLY) {
    if (!refused(f & (RP::to_screen | RP::spool_only))) add_flags(d, RP::spool_only);
  } else if (c == VERB_FULL_PAGE) {
    // FULL-XML excludes both FULL-PAGE and NO-XML, while those two may be given together. Each
    // pair is tested from both sides, so a new exclusion has to be added to both clauses.
    if (!refused(f & (RP::full_page | RP::full_xml))) add_flags(d, RP::full_page);
  } else if (c == VERB_FULL_XML) {
    if (!refused(f & (RP::full_page | RP::full_xml | RP::no_xml))) add_flags(d, RP::full_xml);
  } else if (c == VERB_NO_XML) {
    if (!refused(f & (RP::full_xml | RP::no_xml))) add_flags(d, RP::no_xml);
  } else if (c == VERB_COLOUR) {
    if (refused(d.colour)) return 0;
    d.colour = true;
    parse_colors(d.rec + RP::foreground.at, d.rec + RP::background.at, false, false);
  } else if (c == VERB_NO_MESSAGE) {
    // This goes into the REPORT operation, not into the record, and may be repeated without a
    // diagnostic.
    rec_put(d.op, R::op_report::no_message, 1);
  } else if (c == VERB_ON) {
    compile_on_error(d.op, true, 0);
    // The 1 ends the clause loop in compile_definition: ON ERROR is the last clause of a
    // definition.
    return 1;
  } else {
    error_num(5);
    // Skipping to the next clause and returning 0 lets the remaining clauses be compiled after the
    // error.
    skip_to_clause();
  }
  return 0;
}

// The PRINTs made before the definition against its bounds.
void check_earlier_prints(const Definition& d) {
  // While a report is only referenced, its length and width fields hold the largest row and column
  // end of the PRINTs into it. They have to be read before the definition is copied over the
  // record. A PRINT that reached row 70 against LENGTH 60 gives warning 125; a bound that is
  // absent or an expression is not compared.
  std::uint32_t rows = rec_get(d.named, RP::length), columns = rec_get(d.named, RP::width);
  std::uint32_t length = get(d, RP::length), width = get(d, RP::width);
  bool exceeded = (is_literal(length) && length && length < rows) ||
                  (is_literal(width) && width && width < columns);
  if (exceeded) warning_num(125);
  // Any row recorded before the definition requires FULL-PAGE.
  if (rows && !(flags(d) & RP::full_page)) error_num(127);
}

int compile_definition() {
  compile_state.report_defined = true;
  put_stmt_header(VERB_REPORT);
  add_op(R::REPORT);
  Definition d;
  d.op = last_op();
  std::uint32_t c = get_token();
  hold_token();
  // A title may be written without the word TITLE. A clause word that can also be a function
  // counts as the start of such a title, not as a clause.
  if (c != TOK_EOF && !is_statement(c) && (!(c & lex_masks.clause) || (c & lex_masks.function))) {
    // Marking the title as given makes a later TITLE clause draw 41.
    d.title = true;
    alpha_clause(d, RP::title);
  }
  for (;;) {
    c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (definition_clause(d, c)) break;
  }
  // The number is the count before this report, so the first definition gets 0 and the header then
  // holds 1.
  std::uint32_t count = L::get_raw(op_start(), L::header::report_count);
  put(d, RP::number, count);
  L::put(op_start(), L::header::report_count, count + 1);
  // This must come before the memcpy, which replaces the recorded rows and columns with the
  // definition's own bounds.
  if (d.named) check_earlier_prints(d);
  std::uint32_t r = d.named ? d.named : find_report("");
  // The copy below covers the whole record, so name and link are first taken over from it. Without
  // the link, the reports behind this one would drop out of the list.
  put(d, RP::name, rec_get(r, RP::name));
  put(d, RP::next, rec_get(r, RP::next));
  // The definition's flags never contain only_referenced, so the copy also clears that mark.
  // check_reports then passes over the report.
  std::memcpy(op_at(r), d.rec, RP::size);
  rec_put(d.op, R::op_report::record, r);
  if (flags(d) & RP::full_page) {
    // These checks come after the copy, so the record is complete and linked even when they report
    // an error.
    if (!get(d, RP::length) || !get(d, RP::width))
      error_str("FULL-PAGE REPORT requires WIDTH and LENGTH", "");
    if (!d.named) error_str("FULL-PAGE only valid for named reports", "");
  }
  return 0;
}

int compile_finished() {
  put_stmt_header(VERB_FINISHED);
  add_op(R::REPORT_FINISHED);
  return optional_report_on(last_op(), R::op_report_finished::report);
}

// The clauses of a section record.
int section_clauses(std::uint32_t op, std::uint32_t sec) {
  bool colour = false, scale = false, style = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    // A word that is no clause ends the section and is held for whatever follows.
    if (!(c & lex_masks.clause)) {
      hold_token();
      break;
    }
    std::uint32_t fl = rec_get(sec, S::flags);
    if (c == VERB_HIDDEN || c == VERB_CAN_HIDE) {
      // Hidden and can-hide share one test on the record's flags, so a repeat and the opposite
      // word both give 41.
      if (refused(fl & (S::hidden | S::can_hide))) continue;
      rec_put(sec, S::flags, fl | (c == VERB_HIDDEN ? S::hidden : S::can_hide));
    } else if (c == VERB_COLOUR) {
      if (refused(colour)) continue;
      colour = true;
      parse_colors(op_at(sec) + S::foreground.at, op_at(sec) + S::background.at, false, false);
    } else if (c == VERB_SCALE) {
      if (refused(scale)) continue;
      scale = true;
      optional_word(VERB_IS);
      if (num_operand(op_at(sec) + S::scale.at, -2)) skip_to_clause();
    } else if (c == VERB_STYLE_CLASS) {
      if (refused(style)) continue;
      style = true;
      optional_word(VERB_IS);
      if (std::uint32_t chain = compile_text_chain(0, 51)) rec_put(sec, S::style_class, chain);
      rec_put(sec, S::flags, rec_get(sec, S::flags) | S::has_style_class);
    } else if (c == VERB_ON) {
      bool error = false;
      std::uint32_t r = report_on(&error);
      // report_on has already reported 117 and held the word after ON, so the loop goes on with
      // that word.
      if (error) continue;
      rec_put(op, R::op_section::report, r);
      // The flags are read now, so the report must have been defined with FULL-XML earlier in the
      // source. A report only referenced so far fails this test too.
      if (!(rec_get(r, RP::flags) & RP::full_xml)) error_str("Report must be FULL-XML", "");
    } else {
      // A clause word that belongs to other statements ends the section with an error, and the
      // rest of the statement is skipped.
      error_num(0);
      return skip_statement();
    }
  }
  return 0;
}

int compile_section() {
  compile_state.report_used = true;
  put_stmt_header(VERB_SECTION);
  add_op(R::SECTION);
  std::uint32_t op = last_op();
  // SECTION FINISHED allocates no section record; it takes nothing but an optional ON name.
  if (get_token() == VERB_FINISHED) return optional_report_on(op, R::op_section::report);
  hold_token();
  std::uint32_t sec = op_offset(op_alloc(S::size));
  rec_put(op, R::op_section::record, sec);
  optional_word(VERB_IS);
  if (std::uint32_t chain = compile_text_chain(0, 51)) rec_put(sec, S::name, chain);
  return section_clauses(op, sec);
}

int compile_report() {
  std::uint32_t c = get_token();
  if (c == VERB_FINISHED) return compile_finished();
  if (c == VERB_SECTION) return compile_section();
  // The word is held because compile_definition looks at it again to decide whether it starts a
  // title.
  hold_token();
  return compile_definition();
}

// Constructing this object at program start ties the word "report" to compile_report.
const StatementRegistrar report_row("report", compile_report);

}  // namespace

}  // namespace kor
