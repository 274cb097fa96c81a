// The SELECT of an enquiry: the select list, the FROM list with its ON
// INDEX choices, and the WHERE, GROUP BY, HAVING and ORDER BY clauses.
#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/dict_reader.h"
#include "compiler/select/query.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/verbs.h"
#include "sql/runner/query/parse_internal.h"
#include "sql/runner/query/query_expr.h"
#include "sql/runner/query/query_internal.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

// Parses one SELECT into current_header as the lexer delivers it. parse_select runs in a fixed
// order: DISTINCT, the select list or *, the FROM list, then clauses for what follows. Columns are
// linked through f_selected, conditions become operator chains built by compile_query_chain, and
// GROUP BY and ORDER BY become field lists. The helpers share the lexer's current token,
// current_header, expr_state() and aggregate_state. After most errors a helper skips to the next
// clause word and parsing goes on, so success is judged by the error count and not by the return
// value.
constexpr int kErrSyntax = 0, kErrStatement = 1, kErrClause = 5, kErrNumericRange = 10,
              kErrObjectName = 11, kErrFieldName = 13, kErrNoIndex = 14, kErrReserved = 39,
              kErrDuplicate = 41;
constexpr int kKeyFieldsMax = 8, kIndexesMax = 16;
constexpr std::size_t kQualifiedMax = 2 * kQueryNameMax + 1;

// A right parenthesis ends the list too, as it closes a sub-query.
bool ends_list(std::uint32_t code) {
  return code == TOK_EOF || is_statement(code) || (code & lex_masks.clause) ||
         code == VERB_OP_RPAREN;
}

// A numbered diagnostic, then on at the next clause word.
void clause_error(int n) {
  error_num(n);
  skip_to_clause();
}
void clause_message(int message) {
  // The message needs the offending word, so token.text is used before skip_to_clause moves the
  // lexer on.
  error_str(get_msg(message), token.text);
  skip_to_clause();
}

// The last column of the select list, or null.
query_field *last_selected() {
  query_field *last = current_header->h_selected;
  while (last && last->f_selected) last = last->f_selected;
  return last;
}

// Appends the field at the tail of the f_selected chain. The field must not be in the chain
// already: linking it a second time would close the chain into a loop and last_selected would not
// end. expression_item tests F_SELECTED for this reason.
void select_column(query_field *f) {
  f->f_flags |= F_SELECTED;
  if (query_field *last = last_selected())
    last->f_selected = f;
  else
    current_header->h_selected = f;
  load_title(f);
}

// A calculated column of the chain just compiled.
void calculated(query_field *f, query_op *chain) {
  // Type, size and letter come from expr_type, and F_AGGREGATE from column_aggregate, both left
  // behind by the last compilation. The call must therefore follow item_chain before anything else
  // is compiled.
  f->f_flags |= F_CALCULATED;
  if (expr_state().column_aggregate) f->f_flags |= F_AGGREGATE;
  f->f_expr = chain;
  f->f_type = expr_result_type();
  f->f_size = static_cast<std::int16_t>(value_size(f->f_type));
  f->f_occurs = 1;
  f->f_letter = f->f_letter2 = expr_type.width > 0 ? TL_ALPHA : expr_type.letter;
}

// Compiles one select-list expression (its first name, if read).
int item_chain(query_op **chain, const std::string *name) {
  // The per-item results are cleared first, because whole_array and column_aggregate are read by
  // the caller after the return and must not carry over from the previous column. The permissions
  // are withdrawn again whether or not the compilation failed, so that WHERE does not inherit
  // them.
  ExprState& s = expr_state();
  s.in_select_list = true;
  s.bare_array_ok = true;
  s.whole_array = nullptr;
  s.column_aggregate = false;
  aggregate_state.allowed = true;
  int rc = compile_query_chain(false, true, chain, name);
  s.in_select_list = false;
  s.bare_array_ok = false;
  aggregate_state.allowed = false;
  return rc;
}

// A column without a name of its own. A chain of one unsubscripted field selects that field
// itself, keeping its name and dictionary values; anything else, such as QTY * 2, gets a new
// nameless calculated field holding the chain.
void expression_item(const std::string *name) {
  query_op *chain = nullptr;
  if (item_chain(&chain, name)) return;
  bool bare = chain && !chain->q_next && chain->q_opcode == QOP_FIELD && !chain->q_third;
  if (bare) {
    auto *f = op_ptr<query_field>(chain->q_second);
    if (f->f_flags & F_SELECTED) {
      error_str(get_msg(MSG_ALREADY_SELECTED), f->f_name ? f->f_name : "");
      return;
    }
    // A calculated field without an expression is what find_query_field makes of an unknown name,
    // so it is not selected as a column of its own.
    if (!(f->f_flags & F_CALCULATED) || f->f_expr) {
      select_column(f);
      return;
    }
  }
  // A whole array is accepted as a column by the bare branch above. Reaching this point means it
  // was used inside a larger expression, where one value is needed.
  if (expr_state().whole_array) {
    error_str(get_msg(MSG_ENTIRE_ARRAY), expr_state().whole_array->f_name);
    return;
  }
  query_field *f = new_query_field(nullptr, nullptr);
  calculated(f, chain);
  select_column(f);
}

// A column written as name = expression. The name belongs to the query and to no object, so a
// prefix is refused.
void named_item(const std::string& name) {
  if (name.find('.') != std::string::npos) {
    clause_message(MSG_NO_PREFIX);
    return;
  }
  // Called with define set, this reports a name already in use and makes the field without looking
  // in the dictionary. It comes before item_chain, so the name is registered ahead of the fields
  // its expression uses.
  query_field *f = find_query_field(nullptr, name.c_str(), true);
  query_op *chain = nullptr;
  if (item_chain(&chain, nullptr)) return;
  if (expr_state().whole_array) {
    error_str(get_msg(MSG_ENTIRE_ARRAY), expr_state().whole_array->f_name);
    return;
  }
  calculated(f, chain);
  select_column(f);
}

void whole_object_item(const std::string& prefix) {
  query_object *o = get_query_object(prefix.c_str(), nullptr, true);
  if (!o) {
    skip_to_clause();
    return;
  }
  // The fields themselves are not listed here. The flags mark the object, and o_select_pos keeps
  // the column after which its fields belong, or null when object.* opens the list. O_ALL_SELECTED
  // also lets GROUP BY and ORDER BY name fields that are not columns yet.
  o->o_flags |= O_WHOLE_RECORD | O_ALL_SELECTED;
  o->o_select_pos = last_selected();
}

bool starts_expression(std::uint32_t code) {
  return code == TOK_ALPHA || code == TOK_NUMBER || code == TOK_DATE || code == TOK_TIME ||
         code == VERB_OP_LPAREN || code == VERB_OP_SUB || code == VERB_OP_LBRACE ||
         code == VERB_INPUT || (code > TOK_RAW && code != TOK_EOF && (code & lex_masks.function));
}

// Reads items until a token that ends the list, which is held for the caller. A name needs one
// more token to tell NAME = expression from an expression that starts with NAME. Other openings
// are held and left to the expression compiler.
void select_list() {
  for (;;) {
    std::uint32_t code = get_token();
    if (ends_list(code)) {
      hold_token();
      return;
    }
    if (code == VERB_SET) {
      clause_message(MSG_SET_IN_SELECT);
      continue;
    }
    if (code == TOK_NAME) {
      std::string name = qualified_name(token.text);
      // The size test demands at least one character before the dot and star, so the prefix passed
      // on is never empty.
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".*") == 0) {
        whole_object_item(name.substr(0, name.size() - 2));
        continue;
      }
      if (get_token() == VERB_OP_EQ) {
        named_item(name);
        continue;
      }
      // The held token is the one after the name. The name itself is already used up, so it
      // travels as an argument and becomes the first operand.
      hold_token();
      expression_item(&name);
      continue;
    }
    if (starts_expression(code)) {
      hold_token();
      expression_item(nullptr);
      continue;
    }
    // The word is copied because the next get_token replaces token.text, and the reserved-word
    // error has to show the word before the equals sign.
    std::string word = token.text;
    if (get_token() == VERB_OP_EQ) {
      error_num_arg(kErrReserved, word);
      skip_to_clause();
      continue;
    }
    hold_token();
    error_num(kErrFieldName);
    skip_to_clause();
    return;
  }
}

// The dictionary id of a field of the object's record called name, or 0.
std::uint32_t record_field_id(const query_object *o, const std::string& name) {
  // Compares names through the object's own dictionary, so the id returned can be matched with the
  // ids in that object's keys.
  for (const DictRecordEntry& e : read_object_record(o->o_dict, o->o_dictid)) {
    DictField d;
    if (read_field_by_id(o->o_dict, e.field_id, d) && same_query_name(d.name.c_str(), name.c_str()))
      return e.field_id;
  }
  return 0;
}

// Whether the object has the index (not one of the database only).
bool has_index(const query_object *o, int index, DictKey& key) {
  return read_key(o->o_dict, o->o_dictid, index, key) && !(key.flags & 2);
}

// The index whose key is exactly the fields, in order; 0 when none is.
int index_of_fields(const query_object *o, const std::vector<std::uint32_t>& ids) {
  DictKey key;
  // Index numbers are tried from 1 without gaps: the first one that has_index refuses ends the
  // search, even if a higher number exists.
  for (int index = 1; index <= kIndexesMax && has_index(o, index, key); ++index) {
    // Equal length is required first, so a leading part of a key does not count. With index 2 on
    // A, B the list A B gives 2, while A alone or B A does not match it.
    if (key.field_count != ids.size()) continue;
    if (std::equal(ids.begin(), ids.end(), key.field_id)) return index;
  }
  return 0;
}

// ON INDEX number, or ON INDEX field ...
int on_index(query_object *o) {
  if (get_token() != VERB_INDEX) {
    clause_error(kErrSyntax);
    return -1;
  }
  std::uint32_t code = get_token();
  int chosen = 0;
  DictKey key;
  if (code == TOK_NUMBER) {
    double v = token.value;
    // The number must be whole, unsigned and from 1 to 16: 2.5 and 17 are range errors. A number
    // in range that the object has no index for, say 5 where there are three, leaves chosen at 0
    // and gives kErrNoIndex instead.
    if (v < 1 || v > kIndexesMax || v != static_cast<int>(v) || (token.lit_type & TW_SIGNED)) {
      clause_error(kErrNumericRange);
      return -1;
    }
    if (has_index(o, static_cast<int>(v), key)) chosen = static_cast<int>(v);
  } else {
    hold_token();
    std::vector<std::uint32_t> ids;
    // The names are not bracketed, so the list ends at the first word that is no field of this
    // record. That word is held and may be the next object of the FROM list. A ninth field is
    // still collected, which makes the size test below refuse the list instead of matching its
    // first eight.
    while (get_token() == TOK_NAME && ids.size() <= kKeyFieldsMax) {
      std::uint32_t id = record_field_id(o, token.text);
      if (!id) break;
      ids.push_back(id);
    }
    hold_token();
    if (!ids.empty() && ids.size() <= kKeyFieldsMax) chosen = index_of_fields(o, ids);
  }
  if (!chosen) {
    clause_error(kErrNoIndex);
    return -1;
  }
  o->o_index = static_cast<std::int16_t>(chosen);
  current_header->h_flags |= H_ON_INDEX;
  return 0;
}

// Reads objects until a token that cannot start one. Each may be preceded by OPTIONAL or OUTER,
// written as name = object, and followed by ON INDEX. An error ends the list, as the text has then
// been skipped to a clause.
void from_list() {
  for (;;) {
    std::uint32_t code = get_token();
    bool optional = code == VERB_OPTIONAL || code == VERB_OUTER;
    if (optional) code = get_token();
    if (code != TOK_NAME) {
      // A list without objects, or OPTIONAL with no name after it, is an error. Otherwise a token
      // that is no name simply ends the list.
      if (optional || current_header->h_nobjects == 0) {
        clause_error(kErrObjectName);
        return;
      }
      hold_token();
      return;
    }
    std::string name = token.text.substr(0, kQueryNameMax), object = name;
    // The line is kept because the test for an equals sign reads on, possibly to a later line,
    // while errors about the object belong to its name.
    int line = token.line;
    if (get_token() == VERB_OP_EQ) {
      if (get_token() != TOK_NAME) {
        clause_error(kErrObjectName);
        return;
      }
      object = token.text.substr(0, kQueryNameMax);
    } else {
      hold_token();
    }
    query_object *o = nullptr;
    {
      NameLine at(line);
      o = get_query_object(name.c_str(), object.c_str(), false);
    }
    if (!o) {
      skip_to_clause();
      return;
    }
    // Positions count from 1 in the order written.
    o->o_from_pos = ++current_header->h_nobjects;
    if (optional) o->o_flags |= O_OPTIONAL;
    if (get_token() == VERB_ON) {
      if (on_index(o)) return;
    } else {
      hold_token();
    }
  }
}

// A GROUP BY or ORDER BY field: a column of the select list; under
// SELECT * or object.* a field of the whole records selected later.
query_field *group_or_order_field(const std::string& prefix, const std::string& name) {
  query_object *o = prefix.empty() ? nullptr : get_query_object(prefix.c_str(), nullptr, true);
  bool whole = (current_header->h_flags & H_SELECT_ALL) || (o && (o->o_flags & O_ALL_SELECTED));
  // With whole records selected the field may not exist in the query yet, so find_query_field is
  // allowed to make it from the dictionary.
  if (whole) return find_query_field(o, name.c_str(), false);
  return find_selected_field(prefix.empty() ? nullptr : prefix.c_str(), name.c_str(), true);
}

// GROUP BY or ORDER BY names into a list.
field_list *name_list(bool order) {
  field_list *head = nullptr, **tail = &head;
  for (;;) {
    std::uint32_t code = get_token();
    if (code != TOK_NAME) {
      hold_token();
      return head;
    }
    int line = token.line;
    std::string prefix, name;
    split_query_name(qualified_name(token.text), prefix, name);
    query_field *f = nullptr;
    {
      NameLine at(line);
      f = group_or_order_field(prefix, name);
    }
    if (order) {
      // A direction belongs to ORDER BY; after GROUP BY the word is left unread. It is taken even
      // when the field was not found, or DESC would be met as the next list entry.
      std::uint32_t dir = get_token();
      if (dir == VERB_DESC) {
        if (f) f->f_flags |= F_DESCENDING;
      } else if (dir != VERB_ASC && dir != VERB_ASCEND) {
        hold_token();
      }
    }
    if (!f) continue;
    auto *node = bss_new<field_list>();
    node->fl_field = f;
    *tail = node;
    tail = &node->fl_next;
  }
}

void by_word() {
  if (get_token() != VERB_BY) hold_token();
}

// GROUP BY without ORDER BY also sets the order, and both then point to the same list nodes. With
// both given, a warning is raised unless the ORDER BY fields match the leading GROUP BY fields:
// group A, B with order A passes, order B or A, B, C does not.
void compare_group_and_order(query_header *h, bool have_order) {
  if (!h->h_group) return;
  if (!have_order) {
    h->h_order = h->h_group;
    return;
  }
  const field_list *g = h->h_group, *o = h->h_order;
  for (; o; o = o->fl_next, g = g ? g->fl_next : nullptr) {
    if (!g || g->fl_field != o->fl_field) {
      warning_str(get_msg(MSG_ORDER_DIFFERS), "");
      return;
    }
  }
}

// A condition clause into its place.
void condition_clause(query_op **place, bool having) {
  // A clause given twice is recognised by its chain, so the first condition stands and the second
  // is skipped.
  if (*place) {
    clause_error(kErrDuplicate);
    return;
  }
  ExprState& s = expr_state();
  s.in_having = having;
  aggregate_state.allowed = having;
  query_op *chain = nullptr;
  // INPUT is allowed in WHERE and refused in HAVING, the reverse of aggregates. The place is
  // filled only after success, so a failed condition leaves null.
  if (compile_query_chain(true, !having, &chain) == 0) *place = chain;
  s.in_having = false;
  aggregate_state.allowed = false;
}

// The rest of the text is not this statement's.
void skip_rest() {
  while (get_token() != TOK_EOF) consume_token();
  hold_token();
}

// Takes the clauses in whatever order they are written, until the end of the text, FORMAT, a
// closing parenthesis or a word that is neither statement nor clause. That token is held for the
// caller.
void clauses(bool subquery, bool in_insert) {
  query_header *h = current_header;
  bool have_group = false, have_order = false;
  for (;;) {
    std::uint32_t code = get_token();
    if (code == VERB_WHERE) {
      consume_token();
      condition_clause(&h->h_where, false);
    } else if (code == VERB_HAVING) {
      consume_token();
      condition_clause(&h->h_having, true);
    } else if (code == VERB_GROUP || code == VERB_ORDER) {
      consume_token();
      bool order = code == VERB_ORDER;
      bool& seen = order ? have_order : have_group;
      if (seen) {
        clause_error(kErrDuplicate);
        continue;
      }
      // A sub-query or the SELECT of an INSERT has no ORDER BY of its own; GROUP BY remains
      // possible there.
      if (order && (subquery || in_insert)) {
        clause_error(kErrClause);
        continue;
      }
      seen = true;
      by_word();
      (order ? h->h_order : h->h_group) = name_list(order);
    } else if (code == TOK_EOF || code == VERB_FORMAT || code == VERB_OP_RPAREN ||
               !(is_statement(code) || (code & lex_masks.clause))) {
      hold_token();
      break;
    } else {
      consume_token();
      error_num(kErrStatement);
      skip_rest();
      break;
    }
  }
  // Comes after the loop because ORDER BY may be written before GROUP BY.
  compare_group_and_order(h, have_order);
}

}  // namespace

// The limit leaves room for two names of full length and the dot between them.
std::string qualified_name(const std::string& first) {
  std::string name = first;
  scan_qualified_name(name, kQualifiedMax);
  return name;
}

void split_query_name(const std::string& name, std::string& prefix, std::string& field) {
  query_impl::split_name(name, prefix, field);
}

// Returns 0 even when errors were reported, so a caller compares diag.error_count before and
// after, as parse_subquery does. A faulty FROM does not stop the parse either: the remaining
// clauses are still read and checked.
int parse_select(bool subquery, bool in_insert) {
  query_header *h = current_header;
  std::uint32_t code = get_token();
  if (code == VERB_DISTINCT)
    h->h_flags |= H_DISTINCT;
  else
    hold_token();
  if (get_token() == VERB_OP_MUL) {
    h->h_flags |= H_SELECT_ALL;
    // Nothing may follow * in the list, so the next token has to be one that ends it.
    if (!ends_list(get_token()))
      clause_message(MSG_NO_OTHER);
    else
      hold_token();
  } else {
    hold_token();
    select_list();
  }
  if (get_token() != VERB_FROM) {
    error_str(get_msg(MSG_FROM_EXPECTED), token.text);
    skip_to_clause();
  } else {
    consume_token();
    from_list();
  }
  clauses(subquery, in_insert);
  return 0;
}

}  // namespace kor::sql
