// An enquiry's head: its SELECT list (the fields it yields), its GROUP BY
// and ORDER BY fields, the SORT statement's fields, and whether its format
// is RPT.
#include "runtime/base/verb_codes.h"
#include "runtime/base/verbs.h"
#include "tools/paintkit/expr.h"
#include "tools/paintkit/scanner.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/statement_parser.h"

namespace kor::rpaint {

namespace {

using paint::scan_paint_token;
using paint::scan_state;
using paint::TOK_END;
using paint::TOK_WORD;

// Reads an enquiry's head token by token and fills the report model from it. parse_enquiry_head
// passes each clause to its reader and stops at the format, yielding 1 for RPT and otherwise 0
// after a message. The SELECT list comes first because group, order and sort names are looked up
// among the code fields it adds. That lookup cuts the name to kFieldNameMax, as the stored names
// are, so longer names still match.
paint::FieldDef *find_code_field(const std::string& name) {
  for (paint::FieldDef *f : report_model().code_fields)
    if (f->name == name.substr(0, paint::kFieldNameMax)) return f;
  return nullptr;
}

// One item of the SELECT list: a name, an optional subscript, and
// "= expression" for a computed one.
void select_item(const std::string& name) {
  paint::FieldDef *f = alloc_new<paint::FieldDef>();
  f->name = name.substr(0, paint::kFieldNameMax);
  // What is known of the name stands unless an expression follows. The new record is not in the
  // model yet, so the lookup cannot find it there.
  FieldLookup found = lookup_report_field(name);
  f->letter = found.letter;
  f->type = found.type;
  f->occurs = found.occurs;
  read_subscript();
  if (scan_paint_token() == VERB_OP_EQ) {
    paint::ExprState& e = paint::expr_state();
    // The expression state is shared, so text left from an earlier expression has to go first.
    e.text.clear();
    paint::scan_expr(0);
    f->type = expr_size_code(e);
    f->letter = e.letter;
    // A computed item is a single value, even if its name is known as a field with several
    // occurrences.
    f->occurs = 1;
  } else {
    paint::push_back_token();
  }
  report_model().code_fields.push_back(f);
}

}  // namespace

int parse_enquiry_head() {
  for (;;) {
    uint32_t code = scan_paint_token();
    paint::clear_token_flags();
    switch (code) {
      case VERB_SELECT:
        parse_select_list();
        break;
      case VERB_GROUP: case VERB_ORDER:
        parse_sort_fields(code);
        break;
      case VERB_UNION:
        // Passes over the further selects of a union, so that only the first list yields fields.
        // The word that stops the skip goes back for the outer loop, which also handles a source
        // that ends here.
        do {
          code = scan_paint_token();
          paint::clear_token_flags();
        } while (code != VERB_ORDER && code != VERB_FORMAT && code != TOK_END);
        paint::push_back_token();
        break;
      case VERB_FORMAT:
        code = scan_paint_token();
        if (code == VERB_IS) code = scan_paint_token();  // "is" or "are"
        paint::clear_token_flags();
        // The scan stops right behind the format word, where the caller's statement loop takes
        // over.
        if (code == VERB_RPT) return 1;
        painter_box(msg(M_FORMAT_NOT_RPT));
        return 0;
      case TOK_END:
        painter_box(msg(M_FORMAT_NOT_RPT));
        return 0;
      default:
        break;
    }
  }
}

void parse_select_list() {
  paint::ScanState& s = scan_state();
  if (scan_paint_token() != VERB_DISTINCT) paint::push_back_token();  // or "unique"
  for (;;) {
    uint32_t code = scan_paint_token();
    // A database word ends the list and is left for the head's loop.
    if (code == TOK_END || (code & VERB_CLASS_DATABASE)) {
      paint::push_back_token();
      return;
    }
    // Anything else that is no name is reported and ends the list; this token is not pushed back.
    if (code != TOK_WORD) {
      report_error(kErrName, s.text);
      return;
    }
    select_item(s.text);
  }
}

void parse_sort_fields(uint32_t keyword) {
  paint::ScanState& s = scan_state();
  uint32_t code = scan_paint_token();
  if (keyword == VERB_SORT) {
    // "on" may be missing after sort, but group and order need their "by"; without it the whole
    // statement is skipped.
    if (code != VERB_ON) paint::push_back_token();
  } else if (code != VERB_BY) {
    report_error(kErrStatementUnknown, s.text);
    paint::push_back_token();
    skip_to_statement_end();
    return;
  }
  ReportModel& m = report_model();
  // The list entries point to the records in code_fields and do not own them.
  std::vector<paint::FieldDef *>& list = keyword == VERB_GROUP   ? m.group_by_list
                                         : keyword == VERB_ORDER ? m.order_by_list
                                                                 : m.sort_on_list;
  int what = keyword == VERB_GROUP ? M_GROUP_BY_FIELD
             : keyword == VERB_ORDER ? M_ORDER_BY_FIELD
                                     : M_SORT_ON_FIELD;
  for (;;) {
    code = scan_paint_token();
    // The direction is passed over and not kept in the model.
    if (code == VERB_ASCEND || code == VERB_DESC) continue;
    if (code != TOK_WORD) {
      paint::push_back_token();
      return;
    }
    // An unknown name brings up a message and is left out, and the loop goes on with the next one.
    if (paint::FieldDef *f = find_code_field(s.text))
      list.push_back(f);
    else
      painter_box(msg(what) + " '" + s.text + "' " + msg(M_NOT_IN_SELECT));
  }
}

}  // namespace kor::rpaint
