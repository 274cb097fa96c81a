// The query compiler: one query from the word after SELECT, its select
// list, FROM list with join groups and ON joins, the WHERE, GROUP BY,
// HAVING and ORDER BY clauses, FOR UPDATE and its checks, and the UNION
// continuation; then field resolution, key ranges and fetch lists.
#include <algorithm>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/driver/run_time_hooks.h"
#include "compiler/driver/options.h"
#include "compiler/database/access.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "compiler/output/ops_area.h"
#include "compiler/select/key_ranges.h"
#include "compiler/select/query.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

using namespace query_impl;
namespace L = optab;
namespace S = optab::select_rec;
namespace F = optab::from_entry;
namespace Q = optab::query_field;
namespace E = optab::expr_list;

// Compiles a query by recursive descent, filling one query record that is passed along as its
// offset q. The select list comes first and only marks entries and objects; the FROM list then
// adds tables and join rings, and the later clauses hang condition chains and entry lists on the
// record. Readers share query_state, aggregate_state and the current token, and hold back the
// token that ends their part for the next reader. A nonzero result means the rest of the statement
// was skipped, while 0 may still follow a reported error. Resolution, key ranges and fetch lists
// run once the clauses are complete, and a UNION re-enters parse_select for its next member.
constexpr int kListMax = 8;  // fields of a GROUP BY or ORDER BY list
constexpr std::size_t kQualifiedMax = 2 * kQueryNameMax + 1;

std::uint32_t w(const char *word) { return find_verb(word); }
// Raw codes and the end of file are ruled out before the mask test, since their bits are not
// clause flags and could match by accident.
bool is_clause(std::uint32_t c) { return c > TOK_RAW && c != TOK_EOF && (c & lex_masks.clause); }
bool ends_statement(std::uint32_t c) { return c == TOK_EOF || is_statement(c); }

std::uint16_t qflags(std::uint32_t q) { return static_cast<std::uint16_t>(rec_get(q, S::flags)); }
void add_qflags(std::uint32_t q, std::uint16_t bits) { rec_put(q, S::flags, qflags(q) | bits); }

// Reports error 0 and hands on the result of skip_statement, so that a reader can return it
// directly as its own failure code.
int syntax_error() {
  error_num(0);
  return skip_statement();
}

void trace(const std::string& line) {
  if (compiler_options.trace_level == 1) plain_message(line);
}

// --- the select list -------------------------------------------------------

// An item expression (first_name: its first operand, already read) for
// the entry target (0: none).
int item_expression(std::uint32_t q, std::uint32_t target, const std::string *first_name) {
  // Cleared for each item, so that the value read after compilation tells whether this expression,
  // not an earlier one, used an aggregate.
  query_state.item_aggregate = false;
  push_level();
  int rc = first_name ? compile_expr_from(*first_name) : compile_expr();
  if (rc == 0) rc = end_expr();
  // The chain and its type must be taken before pop_level, because the level that holds the first
  // op belongs to this expression alone.
  std::uint32_t chain = cur_level().first;
  ExprType type = expr_type;
  pop_level();
  if (rc) return -1;
  if (!target) {
    // Without a target, the item counts as a plain field only when its chain is a single
    // QUERY_FIELD op without a subscript. Any other expression needs a field to hold its value:
    // the hook supplies a calculated entry, and without the hook it is an error.
    const unsigned char *op = chain ? op_at(chain) : nullptr;
    if (!op || L::get_raw(op, L::op::next) != 0 ||
        L::get_raw(op, L::op::opcode) != static_cast<std::uint32_t>(L::op::QUERY_FIELD) ||
        L::get_raw(op, L::op_query_field::subscript) != 0) {
      if (const auto& column = run_time_compile_hooks().calculated_column) {
        std::uint32_t e = new_entry(q, column(type), 0, false);
        rec_put(e, Q::expr, chain);
        add_eflags(e, Q::calculated | Q::output |
                          (query_state.item_aggregate ? Q::aggregate_valued : 0));
        return 0;
      }
      error_str("Expressions must be assigned to a field", "");
      return 0;
    }
    std::uint32_t entry = L::get_raw(op, L::op_query_field::entry);
    // the reference is taken back: the entry itself is the item
    if (op_offset(op) + 15 == op_break()) setbss(op);
    // The output flag doubles as the duplicate test: in a list naming A twice, the first A sets it
    // and the second finds it set. The result is still 0, so the next item is compiled.
    if (eflags(entry) & Q::output) {
      error_str("Field already selected", field_name(rec_get(entry, Q::field)));
      return 0;
    }
    add_eflags(entry, Q::output);
    return 0;
  }
  std::uint32_t field = rec_get(target, Q::field);
  bool numeric = tw_numeric(field_type(field));
  // A numeric target goes with width 0 and a non-numeric one with a width above 0. A numeric field
  // given an expression of width 12 compares true with true and is refused; with width 0 it
  // compares true with false and passes.
  if (chain && numeric == (type.width > 0)) {
    error_num(23);
    return 0;
  }
  rec_put(target, Q::expr, chain);
  add_eflags(target, Q::calculated | Q::output | (query_state.item_aggregate ? Q::aggregate_valued : 0));
  (void)q;
  return 0;
}

// Field names are absent here because select_list sends them to named_item before it asks this
// question.
bool starts_expression(std::uint32_t c) {
  if (c == TOK_ALPHA || c == TOK_NUMBER || c == TOK_DATE || c == TOK_TIME) return true;
  if (c == VERB_OP_LPAREN || c == VERB_OP_SUB || c == VERB_OP_LBRACE) return true;
  return c > TOK_RAW && c != TOK_EOF && (c & lex_masks.function);
}

// A named item: object.*, field = expression, or an expression that
// starts with a field.
int named_item(std::uint32_t q, std::string name, bool star) {
  scan_qualified_name(name, kQualifiedMax);
  if (name[0] == ':') {
    error_str("Can't SELECT host fields", name.substr(1));
    return 0;
  }
  std::string prefix, field;
  split_name(name, prefix, field);
  // Only the whole_record flag is set at this point. FROM has not been read yet, so parse_select
  // loads the fields of such objects after from_list returns.
  if (!prefix.empty() && field == "*") {
    if (star) {
      error_str("Not valid when SELECT * used", "");
      return 0;
    }
    std::uint32_t from = select_object(prefix);
    if (!from) return skip_statement();
    rec_put(from, F::flags, rec_get(from, F::flags) | F::whole_record);
    return 0;
  }
  // The token after the name decides the form: an equals sign makes the name a target, and
  // anything else is held back so that the expression can continue from the name already read.
  if (get_token() == VERB_OP_EQ) {
    if (!prefix.empty()) error_str("Object prefix not allowed", "");
    std::uint32_t target = add_field(0, field);
    if (!target) return skip_statement();
    return item_expression(q, target, nullptr);
  }
  hold_token();
  if (star) error_str("Not valid when SELECT * used", "");
  // Holds for this item only, as select_list clears it before each item.
  query_state.entire_array = true;
  return item_expression(q, 0, &name);
}

int select_list(std::uint32_t q) {
  std::uint32_t c = get_token();
  // The three words set the same flag. ALL is read and dropped because keeping duplicates is what
  // a query without the flag does.
  if (c == VERB_DISTINCT || c == VERB_DISTINCTROW || c == w("unique")) add_qflags(q, S::distinct);
  else if (c != VERB_ALL) hold_token();
  bool star = false;
  if (get_token() == VERB_OP_MUL) {
    star = true;
    add_qflags(q, S::select_star);
    // A look ahead: a clause word such as FROM right after the star ends the list. Otherwise the
    // loop goes on with star set, and named_item then reports object.* and plain names as errors
    // but takes field = expression.
    c = get_token();
    hold_token();
    if (is_clause(c)) return 0;
  } else {
    hold_token();
  }
  for (;;) {
    query_state.entire_array = false;
    c = get_token();
    if (c == VERB_FROM || ends_statement(c)) {
      hold_token();
      return 0;
    }
    int rc;
    if (c == TOK_NAME) {
      rc = named_item(q, token.text, star);
    } else if (starts_expression(c)) {
      hold_token();
      rc = item_expression(q, 0, nullptr);
    } else {
      // The unknown token is held and the list ends with 0, so parse_select meets it where it
      // wants FROM and skips the statement from there.
      error_num(13);
      hold_token();
      return 0;
    }
    if (rc) return -1;
  }
}

// --- the FROM list ---------------------------------------------------------

int join_side(std::uint32_t& entry, std::uint32_t& from, std::string& name) {
  if (get_token() != TOK_NAME) return syntax_error();
  name = token.text;
  scan_qualified_name(name, kQualifiedMax);
  std::string prefix, field;
  split_name(name, prefix, field);
  from = 0;
  if (!prefix.empty()) {
    from = select_object(prefix);
    if (!from) return skip_statement();
  }
  entry = add_field(from, field);
  if (!entry) return skip_statement();
  // The caller gets the bare field name, without its prefix, for its messages and the trace line.
  name = field;
  return 0;
}

// Walks the links from a until it finds b, returns to a, or meets a zero link. The test comes
// before the step, so an entry is in its own ring.
bool same_ring(std::uint32_t a, std::uint32_t b) {
  std::uint32_t p = a;
  do {
    if (p == b) return true;
    p = rec_get(p, Q::join_ring);
  } while (p && p != a);
  return false;
}

// One equality of a join: a = b.
int join_pair() {
  std::uint32_t ea = 0, eb = 0, fa = 0, fb = 0;
  std::string na, nb;
  if (join_side(ea, fa, na)) return -1;
  if (get_token() != VERB_OP_EQ) return syntax_error();
  if (join_side(eb, fb, nb)) return -1;
  // These checks report and carry on, so one bad pair can give several messages and its join is
  // still recorded. A side without a prefix has a zero object entry, which leaves it out of the
  // object checks.
  if (fa && fa == fb) error_str("JOIN objects are the same", "");
  std::uint32_t xa = rec_get(ea, Q::field), xb = rec_get(eb, Q::field);
  if (tw_numeric(field_type(xa)) != tw_numeric(field_type(xb))) error_num(104);
  if (fa && !field_in_object(rec_get(fa, F::object), xa)) error_str("Column not in table", na);
  if (fb && !field_in_object(rec_get(fb, F::object), xb)) error_str("Column not in table", nb);
  // Swapping the links of entries in different rings merges the rings: with a to a2 to a, and b to
  // itself, the result is a to b to a2 to a. The same swap within one ring would cut it in two,
  // hence the test.
  if (!same_ring(ea, eb)) {
    std::uint32_t an = rec_get(ea, Q::join_ring), bn = rec_get(eb, Q::join_ring);
    rec_put(ea, Q::join_ring, bn);
    rec_put(eb, Q::join_ring, an);
    trace(na + " JOIN TO " + nb);
  }
  return 0;
}

// ON a = b [AND c = d ...], or the same in parentheses.
int join_condition() {
  bool paren = get_token() == VERB_OP_LPAREN;
  if (!paren) hold_token();
  for (;;) {
    if (join_pair()) return -1;
    if (get_token() != VERB_AND) break;
  }
  if (paren) {
    // The token that ended the loop has been read but not held, so it is still the current one and
    // can be tested without another get_token.
    if (token.code != VERB_OP_RPAREN) {
      error_num(22);
      return skip_statement();
    }
    if (get_token() != VERB_AND) hold_token();
  } else {
    hold_token();
  }
  return 0;
}

// What stays the same through all nested FROM lists; the group numbers change with the nesting and
// are passed as arguments.
struct FromContext {
  std::uint32_t q;
  bool star;
};

int from_list(FromContext& cx, int group, int enclosing);

int object_item(FromContext& cx, bool outer, int group, int enclosing) {
  // Copied at once, because the look ahead for an alias overwrites the shared token.
  std::string name = token.text.substr(0, kQueryNameMax);
  if (const auto& alias = run_time_compile_hooks().table_alias) {
    // The list's next table (names follow each other) is no alias.
    if (get_token() == TOK_NAME && token.text.substr(0, kQueryNameMax) != name &&
        alias(name, token.text.substr(0, kQueryNameMax)))
      name = token.text.substr(0, kQueryNameMax);
    else
      hold_token();
  }
  std::uint32_t from = select_object(name);
  if (!from) return skip_statement();
  std::uint32_t q = cx.q;
  // The position is the count before this table is added, so the first table gets 0 and the second
  // 1.
  rec_put(from, F::position, rec_get(q, S::from_count));
  rec_put(q, S::from_count, rec_get(q, S::from_count) + 1);
  // Starts from the flags already there, so a whole_record mark left by object.* in the select
  // list survives.
  std::uint32_t fl = rec_get(from, F::flags) | F::named | (outer ? F::outer : 0) |
                     (cx.star ? F::whole_record : 0);
  rec_put(from, F::flags, fl);
  rec_put(from, F::group, static_cast<std::uint32_t>(group));
  rec_put(from, F::enclosing_group, static_cast<std::uint32_t>(enclosing));
  std::uint32_t object = rec_get(from, F::object);
  if (fl & F::whole_record) loadfields(object, true);
  // A table may carry several ON parts in a row, each either an index choice or a join condition.
  // The first token that is not ON is held for the list.
  for (;;) {
    if (get_token() != VERB_ON) {
      hold_token();
      return 0;
    }
    if (get_token() == VERB_INDEX) {
      hold_token();
      // The access record serves only to let parse_index do its work; the index it settles on is
      // copied to the FROM entry.
      Access a = new_access(object);
      if (parse_index(a)) return -1;
      rec_put(from, F::index, rec_get(a.desc, L::access_desc::index));
      add_qflags(q, S::by_index);
    } else {
      hold_token();
      if (join_condition()) return -1;
    }
  }
}

int from_item(FromContext& cx, std::uint32_t c, int group, int enclosing) {
  bool outer = false;
  if (c == w("outer") || c == VERB_OPTIONAL) {
    outer = true;
    c = get_token();
  } else if (c == VERB_LEFT) {
    if (get_token() != w("outer") || get_token() != w("join")) return syntax_error();
    outer = true;
    c = get_token();
  } else if (c == w("inner")) {
    if (get_token() != w("join")) return syntax_error();
    c = get_token();
  } else if (c == VERB_RIGHT) {
    error_num(137);
    return skip_statement();
  }
  // An outer item opens a join group of its own; a bracketed list without
  // OUTER stays in the group of the list it stands in.
  int g = group, eg = enclosing;
  // The counter starts at 1, the group of the outermost list. A first outer item there gets group
  // 2 with enclosing group 1, and an outer item nested inside it gets group 3 with enclosing group
  // 2.
  if (outer) {
    g = ++query_state.join_group;
    eg = group;
  }
  // The nested list stops at its closing bracket and holds it, so it is checked here. Its tables
  // inherit the group numbers, but not the outer flag, which from_item works out afresh for each
  // of them.
  if (c == VERB_OP_LPAREN) {
    if (from_list(cx, g, eg)) return -1;
    if (get_token() != VERB_OP_RPAREN) return syntax_error();
    return 0;
  }
  if (c == VERB_OP_LBRACE) {
    if (get_token() != w("oj")) return syntax_error();
    if (from_list(cx, g, eg)) return -1;
    if (get_token() != VERB_OP_RBRACE) return syntax_error();
    return 0;
  }
  if (c != TOK_NAME) {
    error_num(11);
    return skip_statement();
  }
  return object_item(cx, outer, g, eg);
}

int from_list(FromContext& cx, int group, int enclosing) {
  for (;;) {
    std::uint32_t c = get_token();
    // OPTIONAL, LEFT and RIGHT are exempt from the clause test because from_item has to see them,
    // RIGHT only to refuse it.
    bool ends = c == VERB_OP_RPAREN || c == VERB_OP_RBRACE || ends_statement(c) ||
                (is_clause(c) && c != VERB_OPTIONAL && c != VERB_LEFT && c != VERB_RIGHT);
    if (ends) {
      hold_token();
      return 0;
    }
    if (from_item(cx, c, group, enclosing)) return -1;
  }
}

// --- GROUP BY and ORDER BY ---------------------------------------------------

// The n-th selected entry in field-list order, or 0.
std::uint32_t selected_entry(std::uint32_t q, long n) {
  // The count drops only on selected entries, since the flag is tested first. With n at 0 or below
  // it moves away from zero, so the walk ends with 0.
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next))
    if ((eflags(e) & Q::output) && --n == 0) return e;
  return 0;
}

// One item of a list: its entry, 0 after an error (reported), -1 after
// one that skipped the statement.
long list_item(std::uint32_t q, std::uint32_t c, bool may_add) {
  if (c == TOK_NUMBER) {
    // A field number must be whole: 2 finds the second selected entry, while 2.5 differs from its
    // truncated value 2 and is reported as invalid.
    double v = token.value;
    std::uint32_t e = v == static_cast<double>(static_cast<long>(v)) ? selected_entry(q, static_cast<long>(v)) : 0;
    if (!e) error_str_token("Invalid field number");
    return e;
  }
  if (c != TOK_NAME) {
    error_num(13);
    skip_statement();
    return -1;
  }
  std::string name = token.text;
  scan_qualified_name(name, kQualifiedMax);
  return find_query_field(name, may_add);
}

// The parenthesis may close a bracketed query and FOR may begin FOR UPDATE, so both are left for
// parse_select to deal with.
bool list_ends(std::uint32_t c) {
  return is_clause(c) || c == VERB_OP_RPAREN || ends_statement(c) || c == VERB_FOR;
}

int group_list(std::uint32_t q) {
  if (get_token() != VERB_BY) hold_token();
  int n = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (list_ends(c)) {
      hold_token();
      return 0;
    }
    aggregate_state.allowed = true;  // an aggregate item gets this list's own error
    long e = list_item(q, c, false);
    aggregate_state.allowed = false;
    if (e < 0) return -1;
    if (!e) continue;
    auto entry = static_cast<std::uint32_t>(e);
    if (eflags(entry) & Q::aggregate_valued) {
      error_str("Cannot GROUP BY an aggregate field", "");
      continue;
    }
    // Testing for equality reports the overflow once: the ninth item gives the message, and the
    // tenth and later ones are dropped silently. Only the first eight reach the list.
    if (++n == kListMax + 1) error_str("Too many fields in GROUP BY list", "");
    if (n <= kListMax) append_list(q, S::group, entry);
  }
}

int order_list(std::uint32_t q) {
  if (get_token() != VERB_BY) hold_token();
  // In a later UNION member the head holds the one ORDER BY of the whole union, so a list already
  // there makes this a second one.
  std::uint32_t head = query_state.union_head;
  if (head && rec_get(head, S::order)) error_num(41);
  int n = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (list_ends(c)) {
      hold_token();
      break;
    }
    aggregate_state.allowed = true;
    // Only a query outside a union, or its first member, may gain a new entry for an ordering
    // field.
    long e = list_item(q, c, head == 0);
    aggregate_state.allowed = false;
    if (e < 0) return -1;
    if (!e) continue;
    auto entry = static_cast<std::uint32_t>(e);
    if (eflags(entry) & Q::aggregate_valued) {
      error_str("Cannot ORDER BY an aggregate field", "");
      continue;
    }
    add_eflags(entry, Q::ordered);
    c = get_token();
    if (c == VERB_DESC) add_eflags(entry, Q::descending);
    else if (c != w("asc") && c != VERB_ASCENDING) hold_token();
    if (++n == kListMax + 1) error_str("Too many fields in ORDER BY list", "");
    if (n <= kListMax) append_list(q, S::order, entry);
  }
  // Shares the member's list with the head. head_order later recognises it by this same offset and
  // replaces it with a list of the head's own entries.
  if (head && !rec_get(head, S::order)) rec_put(head, S::order, rec_get(q, S::order));
  return 0;
}

// --- after the clauses -------------------------------------------------------

// Whether the rows of an object can be updated through a query.
bool update_capable(std::uint32_t object) {
  char type = object_file_type(object);
  return (type == 'I' || type == 'M') && !(rec_get(object, L::object::flags) & L::object::no_rowid);
}

// FOR UPDATE on one object that may be locked.
void check_for_update(std::uint32_t q) {
  // The first failed rule ends the check, so a query breaking several of them gets one message.
  if (rec_get(q, S::from_count) >= 2) {
    error_num(128);
    return;
  }
  if (rec_get(q, S::group) || rec_get(q, S::having) || rec_get(q, S::aggregates)) {
    error_num(129);
    return;
  }
  if (qflags(q) & S::distinct) {
    error_num(134);
    return;
  }
  std::uint32_t from = rec_get(q, S::from);
  std::uint32_t object = from ? rec_get(from, F::object) : 0;
  if (!object) return;
  if (!update_capable(object)) error_num(50);
  set_object_flags(object, L::object::inserts);
  note_record_lock(object, kLockHeld);
}

// Asks quietly what check_for_update would report, so that an ordinary query that does not qualify
// is simply not marked. One already marked gives false, as there is nothing to add.
bool updatable(std::uint32_t q) {
  std::uint32_t from = rec_get(q, S::from);
  if ((qflags(q) & (S::distinct | S::for_update)) || rec_get(q, S::from_count) != 1 || !from)
    return false;
  if (!(rec_get(from, F::flags) & F::whole_record) || rec_get(from, F::next)) return false;
  if (rec_get(q, S::group) || rec_get(q, S::having) || rec_get(q, S::aggregates)) return false;
  // Only a file that can be updated: a plain query of any other is read as
  // written, not refused.
  return update_capable(rec_get(from, F::object));
}

// Lists, for each object not read whole, the fields the query takes from it. Entries are matched
// through their from link, so this runs after resolve_fields.
void fetch_lists(std::uint32_t q) {
  namespace FL = optab::field_list;
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next)) {
    if (rec_get(f, F::flags) & F::whole_record) continue;
    std::uint32_t last = 0;
    for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next)) {
      if ((eflags(e) & (Q::host_field | Q::calculated)) || rec_get(e, Q::from) != f) continue;
      std::uint32_t x = op_offset(op_alloc(FL::size));
      rec_put(x, FL::field, rec_get(e, Q::field));
      // Entries without the output flag, such as a field used only in WHERE, are listed too
      // because the record must still supply them; their flag word is 0 instead of 2.
      rec_put(x, FL::flags, (eflags(e) & Q::output) ? 2 : 0);
      if (last) rec_put(last, FL::next, x);
      else rec_put(f, F::fetch, x);
      last = x;
    }
  }
}

void compare_lists(std::uint32_t q) {
  std::uint32_t g = rec_get(q, S::group), o = rec_get(q, S::order);
  if (!g) return;
  // Grouping then also decides the row order, through the very same list. union_continuation
  // relies on this sharing to tell such an order from a written one.
  if (!o) {
    rec_put(q, S::order, g);
    return;
  }
  // Both lists are walked in step, driven by ORDER BY. Grouping by A, B and ordering by A passes,
  // since the walk ends with the shorter ORDER BY; grouping by A and ordering by A, B warns at the
  // second step, where g is 0.
  for (; o; o = rec_get(o, E::next), g = g ? rec_get(g, E::next) : 0) {
    if (!g || rec_get(g, E::item) != rec_get(o, E::item)) {
      warning_str("GROUP BY and ORDER BY lists are different", "");
      return;
    }
  }
}

// The selected entries of a query, in field-list order.
std::vector<std::uint32_t> selected_entries(std::uint32_t q) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t e = rec_get(q, S::fields); e; e = rec_get(e, Q::next))
    if (eflags(e) & Q::output) v.push_back(e);
  return v;
}

bool date_like(char letter) { return letter == 'D' || letter == 'J' || letter == 'L' || letter == 'T'; }

bool compatible(std::uint32_t a, std::uint32_t b) {
  std::uint32_t fa = rec_get(a, Q::field), fb = rec_get(b, Q::field);
  bool na = tw_numeric(field_type(fa)), nb = tw_numeric(field_type(fb));
  if (na != nb) return false;
  char la = field_letter(fa), lb = field_letter(fb);
  // Numeric fields of different letters go together unless either is date-like, so D against J is
  // refused. Equal letters, and all non-numeric pairs, must also agree in their number of
  // occurrences.
  if (na && la != lb) return !date_like(la) && !date_like(lb);
  return field_occurs(fa) == field_occurs(fb);
}

// The first member of a UNION: the query's contents move to a new
// record, and the query becomes the head that points to it.
std::uint32_t make_union_head(std::uint32_t q) {
  std::uint32_t m = op_offset(op_alloc(S::size));
  std::copy_n(op_at(q), S::size, op_at(m));
  // The copy is reached through next_member alone. The original record keeps its place in the
  // header's chain, so offsets already pointing to the query now lead to the head.
  rec_put(m, S::owner, 0);
  rec_put(m, S::next_query, 0);
  for (optab::Field f : {S::order, S::group, S::where, S::having, S::aggregates, S::aggregate_count})
    rec_put(q, f, 0);
  // A union drops duplicate rows unless ALL is given, so the head starts as distinct and
  // union_continuation takes the flag away for ALL.
  add_qflags(q, S::union_head | S::distinct);
  rec_put(q, S::next_member, m);
  return m;
}

// The ORDER BY of the last member, which order_list gave to the head as
// the member's own list: the head reads its rows through its own field
// entries, so its list names the head's entry in the same place of the
// select list, with the same ordering flags.  a and b: the selected
// entries of the head and of the member, paired.
void head_order(std::uint32_t head, std::uint32_t member, const std::vector<std::uint32_t>& a,
                const std::vector<std::uint32_t>& b) {
  namespace E = optab::expr_list;
  std::uint32_t list = rec_get(member, S::order);
  if (!list || rec_get(head, S::order) != list) return;
  // The slot must be emptied first: it still points to the member's list, and appending would
  // lengthen that list while it is being walked.
  rec_put(head, S::order, 0);
  for (std::uint32_t e = list; e; e = rec_get(e, E::next)) {
    std::uint32_t item = rec_get(e, E::item);
    auto at = std::find(b.begin(), b.end(), item);
    if (at == b.end()) continue;  // not selected: the member's own error was given
    // Entries correspond by place: if the member selects X, Y and orders by Y, place 1 leads to
    // the second entry the head selects.
    std::uint32_t mine = a[std::size_t(at - b.begin())];
    add_eflags(mine, eflags(item) & (Q::ordered | Q::descending));
    append_list(head, S::order, mine);
  }
}

// UNION [ALL] [(] SELECT ..., the UNION word already read.  prev: the
// member just compiled; head: its head (0 when prev is the first query).
std::uint32_t union_continuation(std::uint32_t prev, std::uint32_t head) {
  // An order equal to the group list was filled in from GROUP BY and not written by the user, so
  // it passes.
  if (rec_get(prev, S::order) && rec_get(prev, S::order) != rec_get(prev, S::group))
    error_str("ORDER BY only valid for final SELECT in UNION", "");
  std::uint32_t result = head ? head : prev;
  if (!head) {
    head = prev;
    prev = make_union_head(prev);
  }
  std::uint32_t c = get_token();
  if (c == VERB_ALL) {
    rec_put(head, S::flags, qflags(head) & ~S::distinct);
    c = get_token();
  }
  bool paren = c == VERB_OP_LPAREN;
  if (paren) c = get_token();
  if (c != VERB_SELECT) {
    error_str_token("SELECT expected after UNION");
    skip_statement();
    return 0;
  }
  consume_token();
  std::uint32_t member = parse_select(false, paren, head, 0);
  if (!member) return 0;
  // The recursion links from the back: in A UNION B UNION C, compiling B already compiles C and
  // hangs it on B, and only then is B hung on A.
  std::uint32_t tail = prev;
  while (rec_get(tail, S::next_member)) tail = rec_get(tail, S::next_member);
  rec_put(tail, S::next_member, member);
  if ((qflags(head) | qflags(member)) & S::for_update) error_num(135);
  std::vector<std::uint32_t> a = selected_entries(head), b = selected_entries(member);
  // Stops before the pairing below, which indexes both lists by the size of the first.
  if (a.size() != b.size()) {
    error_str("Number of SELECTed fields must match in UNION", "");
    return result;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!compatible(a[i], b[i]))
      error_str("Incompatible fields in UNION", field_name(rec_get(b[i], Q::field)));
  head_order(head, member, a, b);
  return result;
}

// What parse_select saves of its caller and gives back however it ends.
struct SavedQueryState {
  // The copies are taken when the object is created, so it has to be declared before parse_select
  // resets the shared state.
  QueryState query = query_state;
  AggregateState aggregates = aggregate_state;
  ExprType type = expr_type;
  void restore() const {
    query_state = query;
    aggregate_state = aggregates;
    expr_type = type;
  }
  // Covers every early return. After the explicit restore in parse_select it writes the same
  // values a second time.
  ~SavedQueryState() { restore(); }
};

// The clauses after FROM, each once: 0, or -1 after an error that skipped
// the statement.
int query_clauses(std::uint32_t q) {
  // The clauses may come in any order. A repeated one is reported but still read, which keeps the
  // token stream in step.
  for (;;) {
    std::uint32_t c = get_token();
    if (c == VERB_WHERE) {
      if (rec_get(q, S::where)) error_num(41);
      std::uint32_t chain = condition_chain();
      if (!chain) return -1;
      rec_put(q, S::where, chain);
    } else if (c == VERB_GROUP) {
      if (rec_get(q, S::group)) error_num(41);
      if (group_list(q)) return -1;
    } else if (c == VERB_HAVING) {
      if (rec_get(q, S::having)) error_num(41);
      aggregate_state.allowed = true;
      query_state.in_having = true;
      std::uint32_t chain = condition_chain();
      // Both switches go back before the chain is tested, so a failed HAVING does not leave
      // aggregates allowed.
      query_state.in_having = false;
      aggregate_state.allowed = false;
      if (!chain) return -1;
      rec_put(q, S::having, chain);
    } else if (c == VERB_ORDER) {
      if (rec_get(q, S::order)) error_num(41);
      if (order_list(q)) return -1;
    } else {
      hold_token();
      return 0;
    }
  }
}

// FOR UPDATE or FOR-UPDATE: 0, or -1 after a syntax error.
int for_update(std::uint32_t q) {
  std::uint32_t c = get_token();
  if (c == w("for_update")) {
    add_qflags(q, S::for_update);
    return 0;
  }
  if (c != VERB_FOR) {
    hold_token();
    return 0;
  }
  consume_token();
  if (get_token() != VERB_UPDATE) return syntax_error();
  consume_token();
  add_qflags(q, S::for_update);
  return 0;
}

}  // namespace

namespace query_impl {

// Links an owned query in front of the header's chain. A UNION member is created with owner 0 and
// stays out of it.
std::uint32_t new_query(std::uint32_t owner) {
  std::uint32_t q = op_offset(op_alloc(S::size));
  if (owner) {
    rec_put(q, S::owner, owner);
    unsigned char *h = op_start();
    rec_put(q, S::next_query, L::get_raw(h, L::header::first_select));
    L::put(h, L::header::first_select, q);
  }
  return q;
}

void optimise_query(std::uint32_t q) { optimise_keys(q); }

}  // namespace query_impl

// Returns the compiled query, the union head when this query turns out to be the first member of a
// UNION, or 0 after a failure. With a union_head given it compiles a later member and returns that
// member itself.
std::uint32_t parse_select(bool make_updatable, bool paren, std::uint32_t union_head,
                           std::uint32_t owner) {
  SavedQueryState saved;
  std::uint32_t q = new_query(owner);
  rec_put(q, S::flags, S::compiling);
  query_state = QueryState();
  query_state.query = q;
  query_state.in_query = true;
  query_state.union_head = union_head;
  query_state.join_group = 1;
  trace("SELECT at line " + std::to_string(token.line));
  // Aggregates are open to the select list and closed again after it; HAVING and the list readers
  // reopen them for their own use.
  aggregate_state.allowed = true;
  aggregate_state.active = false;
  if (select_list(q)) return 0;
  aggregate_state.allowed = false;
  if (get_token() != VERB_FROM) {
    error_str_token("FROM expected");
    skip_statement();
    return 0;
  }
  FromContext cx{q, (qflags(q) & S::select_star) != 0};
  if (from_list(cx, 1, 0)) return 0;
  // objects a prefix brought in before FROM read all fields when object.*
  for (std::uint32_t f = rec_get(q, S::from); f; f = rec_get(f, F::next))
    if (rec_get(f, F::flags) & F::whole_record) loadfields(rec_get(f, F::object), true);
  if (query_clauses(q) || for_update(q)) return 0;
  if (make_updatable && updatable(q)) add_qflags(q, S::for_update);
  if (qflags(q) & S::for_update) check_for_update(q);
  bool closed = false;
  // The parenthesis may close before UNION, as in (SELECT ...) UNION SELECT ..., or after the
  // whole union. If it is not found here, it is demanded at the end.
  if (paren) {
    closed = get_token() == VERB_OP_RPAREN;
    if (!closed) hold_token();
  }
  // UNION has to be known before resolve_fields, whose second argument depends on it: members are
  // later paired by their place in the field list.
  bool more = get_token() == VERB_UNION;
  if (!more) hold_token();
  // Drops the update mark from a query that proves to be a first member, since union_continuation
  // refuses FOR UPDATE in a union.
  if (more && make_updatable) rec_put(q, S::flags, qflags(q) & ~S::for_update);
  resolve_fields(q, union_head != 0 || more || run_time_compile_hooks().keep_select_order);
  optimise_query(q);
  fetch_lists(q);
  rec_put(q, S::flags, qflags(q) & ~S::compiling);
  if (!union_head) compare_lists(q);
  else if (!rec_get(q, S::order)) rec_put(q, S::order, rec_get(q, S::group));
  // Done before the continuation, so that the next member saves and gives back the caller's state
  // and not that of this finished query.
  saved.restore();
  // a later member carries the UNION on itself and returns itself
  std::uint32_t result = q;
  if (more) {
    std::uint32_t r = union_continuation(q, union_head);
    if (!r) return 0;
    if (!union_head) result = r;
  }
  if (paren && !closed && get_token() != VERB_OP_RPAREN) {
    syntax_error();
    return 0;
  }
  return result;
}

}  // namespace kor
