// The statement of an enquiry: SELECT, INSERT, UPDATE or DELETE, the
// FORMAT after a SELECT, and what follows the parse (resolution, the
// INPUT values).
#include "sql/runner/query/parse_query.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/emit.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verb_codes.h"
#include "runtime/base/verbs.h"
#include "sql/runner/run/input_values.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/query/query_expr.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// Parses one enquiry into a query_header and its output format. parse_query resets the format,
// installs the expression hooks and makes a new current_header; parse_statement then picks a
// parser by the first word, and that parser fills the header through current_header. Errors are
// reported and counted in diag instead of being thrown, and the later stages, resolution and then
// the INPUT values, run only while the count is zero. A token read too far is handed back with
// hold_token so that the next clause sees it.
constexpr int kErrSyntax = 0, kErrStatement = 1, kErrObjectName = 11, kErrFieldName = 13,
              kErrMixed = 23, kErrNotSubscripted = 76, kErrSubscriptRange = 77;
constexpr std::size_t kSheetMax = 198;

// Shared by the whole file: parse_query clears it, format_clause fills it and enquiry_output hands
// out a reference, so the next parse changes what an earlier caller sees.
EnquiryOutput output;

// Statements of SQL that enquiries do not run.
constexpr std::uint32_t kOtherStatements[] = {
    VERB_ALTER,  VERB_CHECK,  VERB_DATA_BASE, VERB_DROP,  VERB_GRANT,  VERB_INFO,
    VERB_LOAD,   VERB_RECOVER, VERB_RENAME,   VERB_REPAIR, VERB_REVOKE, VERB_START,
    VERB_UNLOAD, VERB_CREATE, VERB_LOCK,      VERB_BEGIN, VERB_COMMIT, VERB_CLOSE,
    VERB_UNLOCK,
};

// The length is deduced from the array, so a statement can be added to the list without keeping a
// count.
template <std::size_t N>
bool one_of(std::uint32_t code, const std::uint32_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}

void unknown_text() { error_str(get_msg(MSG_UNKNOWN_TEXT), token.text); }

// Nothing may follow.
void expect_end() {
  if (get_token() != TOK_EOF) unknown_text();
}

void format_clause() {
  std::uint32_t code = get_token();
  if (code != VERB_FORMAT) {
    // FORMAT is optional, so the end of the text is accepted here and other words are reported.
    if (code != TOK_EOF) unknown_text();
    return;
  }
  consume_token();
  code = get_token();
  if (code == VERB_IS || code == VERB_ARE) code = get_token();
  switch (code) {
    // LST and RPT return without expect_end because more text may follow them; the formats that
    // break out of the switch must end the enquiry.
    case VERB_LST: output.format = EnquiryFormat::lst; return;  // the report section follows
    case VERB_RPT: output.format = EnquiryFormat::rpt; return;
    case VERB_LOTUS: output.format = EnquiryFormat::lotus; break;
    // Both spellings share one verb code, so the token's text decides between prn and csv.
    case VERB_CSV: output.format = token.text == "prn" ? EnquiryFormat::prn : EnquiryFormat::csv; break;
    case VERB_EXTERNAL: output.format = EnquiryFormat::external; break;
    case VERB_EXCEL: {
      output.format = EnquiryFormat::excel;
      std::uint32_t next = get_token();
      if (next == TOK_ALPHA) {
        output.sheet = token.text.substr(0, kSheetMax);
      } else if (next != TOK_EOF) {
        error_str(get_msg(MSG_EXCEL_SHEET), token.text);
        return;
      } else {
        // The end of the text was read while looking for a sheet name; it is held so that
        // expect_end can read it again.
        hold_token();
      }
      break;
    }
    default:
      error_str(get_msg(MSG_UNKNOWN_FORMAT), token.text);
      return;
  }
  expect_end();
}

// The object of INSERT, UPDATE or DELETE, declared: null after an error.
query_object *target_object() {
  if (get_token() != TOK_NAME) {
    error_num(kErrObjectName);
    skip_statement();
    return nullptr;
  }
  std::string name = token.text.substr(0, kQueryNameMax);
  query_object *o = nullptr;
  {
    NameLine at(token.line);
    o = get_query_object(name.c_str(), name.c_str(), false);
  }
  if (o) o->o_from_pos = ++current_header->h_nobjects;
  return o;
}

// An INSERT column with a literal element: a one-element copy there.
struct ElementColumn {
  query_field *field;
  int element;
};

// Gives one array element a node of its own, so that several elements of a field can each have
// their own f_selected link. With f_offset 10 and f_size 4, element 3 lies at 10 + 2 * 4 = 18. The
// links copied from the original are reset so that the copy does not lead into its lists.
query_field *element_copy(query_field *f, int element) {
  auto *copy = bss_copy(*f);
  copy->f_occurs = 1;
  copy->f_offset = static_cast<std::int16_t>(f->f_offset + (element - 1) * f->f_size);
  copy->f_fldobj = not_in_object();
  copy->f_join = copy;
  copy->f_selected = nullptr;
  return copy;
}

// ( column [n] ... ): the columns through f_selected; false after an error.
bool insert_columns(query_object *o, std::vector<ElementColumn>& columns) {
  for (;;) {
    std::uint32_t code = get_token();
    if (code == VERB_OP_RPAREN) return true;
    if (code != TOK_NAME) {
      error_str(get_msg(MSG_MATCHING_PAREN), token.text);
      skip_statement();
      return false;
    }
    query_field *f = find_query_field(o, token.text.c_str(), false);
    int element = 0;
    if (get_token() == VERB_OP_LBRACKET) {
      if (f->f_occurs <= 1) {
        error_num(kErrNotSubscripted);
        skip_statement();
        return false;
      }
      // A token that is not a number becomes 0, so it gets the same message as a literal 0.
      double v = get_token() == TOK_NUMBER ? token.value : 0;
      if (v == 0 || get_token() != VERB_OP_RBRACKET) {
        error_str(get_msg(MSG_SUBSCRIPT_LITERAL), token.text);
        skip_statement();
        return false;
      }
      // For a field of 5 occurrences, 1 to 5 pass, while 6 and 2.5 are refused. An element of 0
      // therefore stays free to mean that no subscript was given.
      if (v < 1 || v > f->f_occurs || v != static_cast<int>(v)) {
        error_num(kErrSubscriptRange);
        skip_statement();
        return false;
      }
      element = static_cast<int>(v);
    } else {
      hold_token();
    }
    columns.push_back({f, element});
  }
}

// Reads the target through the ordinary header lists, moves them to h_into_objects and
// h_into_fields, then empties the lists so that the SELECT that follows starts with none of the
// target's objects or fields.
void parse_insert() {
  query_header *h = current_header;
  h->h_flags |= H_INSERT;
  if (get_token() != VERB_INTO) hold_token();
  query_object *o = target_object();
  if (!o) return;
  o->o_flags |= O_WHOLE_RECORD;
  std::vector<ElementColumn> columns;
  if (get_token() == VERB_OP_LPAREN) {
    if (!insert_columns(o, columns)) return;
  } else {
    hold_token();
    // Without a column list every record field is a target: this flag makes load_record_fields
    // chain them through h_selected, which becomes h_into_fields below.
    o->o_flags |= O_ALL_SELECTED;
  }
  // Has to come before the column list is built, since element_copy computes from the f_offset set
  // here, and before h_selected is cleared, since the fields are selected into it.
  load_record_fields(o);
  load_indexes(o);
  h->h_into_objects = h->h_objects;
  if (columns.empty()) {
    h->h_into_fields = h->h_selected;
  } else {
    query_field **tail = &h->h_into_fields;
    for (const ElementColumn& c : columns) {
      query_field *f = c.element ? element_copy(c.field, c.element) : c.field;
      *tail = f;
      tail = &f->f_selected;
    }
  }
  h->h_objects = nullptr;
  h->h_selected = nullptr;
  h->h_fields = nullptr;
  h->h_nobjects = 0;
  std::uint32_t code = get_token();
  if (code == VERB_VALUES) {
    error_str(get_msg(MSG_NO_VALUES), token.text);
    skip_statement();
  } else if (code == VERB_SELECT) {
    consume_token();
    h->h_flags |= H_SELECT;
    parse_select(false, true);
    format_clause();
  } else {
    error_num(kErrSyntax);
    skip_statement();
  }
}

// field [subscript] = expression, as opcode 14 at the current level.
int assignment(query_object *o) {
  std::string prefix, name;
  split_query_name(qualified_name(token.text), prefix, name);
  query_field *f = find_query_field(prefix.empty() ? nullptr : o, name.c_str(), false);
  std::uint32_t sub = 0;
  if (check_subscript(f->f_occurs, false, &sub, nullptr)) return -1;
  if (get_token() != VERB_OP_EQ) {
    error_num(kErrStatement);
    skip_to_clause();
    return -1;
  }
  query_op *chain = nullptr;
  if (compile_query_chain(false, false, &chain)) return -1;
  // The two sides of == are opposite kinds when the types agree, so equality is the error: a
  // numeric field with an expression of width 10 gives true == true and is refused, with width 0
  // it passes.
  if ((expr_type.width > 0) == tw_numeric(f->f_type)) {
    error_num(kErrMixed);
    skip_to_clause();
    return -1;
  }
  // Added after the right-hand side has compiled, so a failed expression leaves no assignment in
  // the chain.
  query_op *op = query_output().add(QOP_ASSIGN, f->f_type);
  op->q_first = op_word(chain);
  op->q_second = op_word(f);
  op->q_third = op_word(query_output().op(sub));
  return 0;
}

// WHERE after UPDATE or DELETE.
void where_clause() {
  std::uint32_t code = get_token();
  if (code != VERB_WHERE) {
    hold_token();
    return;
  }
  consume_token();
  query_op *chain = nullptr;
  // h_where is set only when the condition compiled; after a failure it keeps its earlier value
  // and the error count stops the query.
  if (compile_query_chain(true, true, &chain) == 0) current_header->h_where = chain;
}

void parse_update() {
  query_header *h = current_header;
  h->h_flags |= H_UPDATE;
  query_object *o = target_object();
  if (!o) return;
  if (get_token() != VERB_SET) hold_token();
  // The assignments get a level of their own, whose first operation becomes h_assign. It must be
  // read before pop_level, and WHERE is compiled after the level is gone.
  push_level();
  for (;;) {
    std::uint32_t code = get_token();
    // The word that ends the assignments is held, so where_clause can test it for WHERE and
    // expect_end can report it if it is something else.
    if (code == TOK_EOF || is_statement(code) || (code & lex_masks.clause)) {
      hold_token();
      break;
    }
    if (code != TOK_NAME) {
      error_num(kErrFieldName);
      skip_to_clause();
      break;
    }
    if (assignment(o)) continue;
  }
  h->h_assign = query_output().op(cur_level().first);
  pop_level();
  where_clause();
  expect_end();
}

void parse_delete() {
  current_header->h_flags |= H_DELETE;
  if (get_token() == VERB_FROM)
    consume_token();
  else
    hold_token();
  // target_object has already reported its error, so parsing on would only add messages that
  // follow from it.
  if (!target_object()) return;
  where_clause();
  expect_end();
}

void parse_statement() {
  std::uint32_t code = get_token();
  // Copied before the token is consumed, because the messages at the end still need the statement
  // word.
  std::string word = token.text;
  consume_token();
  switch (code) {
    case VERB_SELECT:
      current_header->h_flags |= H_SELECT;
      parse_select(false, false);
      format_clause();
      return;
    case VERB_INSERT: parse_insert(); return;
    case VERB_UPDATE: parse_update(); return;
    case VERB_DELETE: parse_delete(); return;
    default: break;
  }
  if (one_of(code, kOtherStatements))
    error_str(get_msg(MSG_NOT_IMPLEMENTED), word);
  else
    error_str(get_msg(MSG_STATEMENT_REQUIRED), word);
}

}  // namespace

const EnquiryOutput& enquiry_output() { return output; }

query_header *parse_query() {
  output = EnquiryOutput();
  install_query_expressions();
  query_header *h = new_query_header(nullptr);
  current_header = h;
  parse_statement();
  if (diag.error_count == 0) {
    // findings of the whole query are shown at its last line
    NameLine at(token.line > 0 ? token.line : token.prev_line);
    // Resolution needs a complete header, so it is skipped after a parse error.
    resolve_query(h);
  }
  // The count is tested again because resolve_query can add errors; the user is asked for values
  // only for a query that can still run.
  if (diag.error_count == 0 && expr_state().has_input) ask_input_values();
  // Runs on success and failure alike, so the hooks do not outlast the parse. It comes after the
  // INPUT values, whose test reads expr_state().
  remove_query_expressions();
  return diag.error_count == 0 ? h : nullptr;
}

}  // namespace kor::sql
