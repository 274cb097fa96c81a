// The access clause readers: KEY IS, ON INDEX by number or by fields,
// NEXT or PREVIOUS with SAME or DIFFERENT fields and their check against
// the index, and the field list of GET ... FROM and UPDATE ... IN.
#include "compiler/database/access.h"

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

namespace A = optab::access_desc;
namespace O = optab::object;
namespace K = optab::key;
namespace KF = optab::key_field;
namespace FL = optab::field_list;
namespace EL = optab::expr_list;

// A ninth distinct field after SAME or DIFFERENT is reported and dropped, so the list never grows
// past eight.
constexpr int kMaxSameFields = 8;
constexpr std::uint16_t kDirections = A::NEXT | A::PREVIOUS | A::FIRST | A::LAST | A::CURRENT;

// The result holds the offsets of the key_field entries in index order, not the fields themselves,
// so a caller can read both the field and its descending mark from each.
std::vector<std::uint32_t> key_fields(std::uint32_t key) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t e = rec_get(key, K::fields); e; e = rec_get(e, KF::next)) out.push_back(e);
  return out;
}

// Whether the current token may start a key value.
bool starts_value(std::uint32_t c) {
  // LAST is refused by name, ahead of the tests below, so it ends a list of key values. A name
  // starts a value only when it is a field; any other name is left for the caller to hold and read
  // as the next word.
  if (c == TOK_EOF || is_statement(c) || (c & lex_masks.clause) || c == VERB_LAST) return false;
  if (c == TOK_NAME) return is_field(token.text);
  if (c == TOK_ALPHA || c == TOK_NUMBER || c == TOK_DATE || c == TOK_TIME) return true;
  static const std::uint32_t open = find_verb("("), minus = find_verb("-"), plus = find_verb("+");
  return (c & VERB_CLASS_BUILTIN) || c == open || c == minus || c == plus;
}

// One value compiled at a level of its own: its chain, 0 after an error;
// *alpha tells its kind.
std::uint32_t key_value(bool *alpha) {
  // The expression type is state shared by all expression compilers. It is set aside here and put
  // back on every path, so a key value can't change the type of an expression around it.
  ExprType saved = expr_type;
  expr_type = ExprType();
  push_level();
  int rc = compile_expr();
  if (rc == 0) rc = end_expr();
  // The chain has to be read before the level is popped, since it belongs to that level.
  std::uint32_t chain = cur_level().first;
  *alpha = expr_type.width > 0;
  pop_level();
  expr_type = saved;
  return rc == 0 ? chain : 0;
}

// Adds at the tail, so the list keeps source order. The new entry's own link must be 0, or the
// next walk would run on past it.
void append_entry(std::uint32_t desc, optab::Field head, std::uint32_t entry, optab::Field next) {
  std::uint32_t last = rec_get(desc, head);
  if (!last) {
    rec_set(desc, head, entry);
    return;
  }
  while (rec_get(last, next)) last = rec_get(last, next);
  rec_set(last, next, entry);
}

// The index of the number among the indexes up to the first DB-only one.
std::uint32_t index_numbered(std::uint32_t object, std::uint32_t n) {
  // The walk stops at the first DB-only index instead of stepping over it: with indexes 1, 2
  // (DB-only) and 3, number 3 is not found.
  for (std::uint32_t k = rec_get(object, O::keys); k; k = rec_get(k, K::next)) {
    if (rec_get(k, K::flags) & O::key_db_only) break;
    if (rec_get(k, K::index) == n) return k;
  }
  return 0;
}

bool listed(const std::vector<std::uint32_t>& fields, std::uint32_t f) {
  for (std::uint32_t x : fields)
    if (x == f) return true;
  return false;
}

}  // namespace

Access new_access(std::uint32_t object) {
  Access a;
  a.desc = op_offset(op_alloc(A::size));
  a.object = object;
  rec_set(a.desc, A::object, object);
  // A new access starts on index 1, so key clauses work without an ON INDEX before them.
  use_primary_index(a);
  return a;
}

void use_primary_index(Access& a) {
  rec_set(a.desc, A::index, 1);
  set_access_mode(a, A::PRIMARY_INDEX);
}

std::uint16_t access_mode(const Access& a) { return static_cast<std::uint16_t>(rec_get(a.desc, A::mode)); }
// Bits are added to those already there and none is cleared, so the mode gathers what successive
// clauses set.
void set_access_mode(Access& a, std::uint16_t bits) {
  rec_set(a.desc, A::mode, access_mode(a) | bits);
}

unsigned char *statement_op(std::uint32_t verb, int opcode) {
  put_stmt_header(verb);
  add_op(opcode);
  return emit.last_op;
}

// On 0 the statement has already been skipped, and the caller has only to return.
std::uint32_t statement_object() {
  if (get_token() != TOK_NAME) {
    error_num(11);
    skip_statement();
    return 0;
  }
  std::uint32_t object = find_object(token.text);
  if (!object) skip_statement();
  return object;
}

// Takes three forms: * joining-word object, a field list with joining word and object, or an
// object alone. *fields is written only for a field list; the other forms leave it as the caller
// set it.
std::uint32_t parse_target(std::uint32_t joining_word, std::uint32_t *fields) {
  std::uint32_t c = get_token();
  if (c == VERB_OP_MUL) {
    if (get_token() != joining_word) {
      error_num(0);
      skip_statement();
      return 0;
    }
    return statement_object();
  }
  if (c != TOK_NAME) {
    error_num(11);
    skip_statement();
    return 0;
  }
  // The name is copied because the look ahead replaces the current token. One word decides the
  // form: in A B FROM C the name after A makes it a list, while a lone A followed by a clause word
  // is an object.
  std::string first = token.text;
  std::uint32_t next = get_token();
  hold_token();
  if (next == TOK_NAME || next == joining_word) return parse_field_list_from(fields, first, joining_word);
  std::uint32_t object = find_object(first);
  if (!object) skip_statement();
  return object;
}

int invalid_clause() {
  error_num(5);
  return skip_statement();
}

bool file_type_in(std::uint32_t object, const char *types) {
  char t = object_file_type(object);
  for (const char *p = types; *p; ++p)
    if (*p == t) return true;
  error_num(50);
  return false;
}

// Searches by the number in the descriptor, so the answer changes when a later clause picks
// another index. Unlike index_numbered it does not stop at DB-only indexes.
std::uint32_t access_key(const Access& a) {
  std::uint32_t n = rec_get(a.desc, A::index);
  for (std::uint32_t k = rec_get(a.object, O::keys); k; k = rec_get(k, K::next))
    if (rec_get(k, K::index) == n) return k;
  return 0;
}

// Makes a one-entry field list from the leading field of the object's first index, whatever index
// the access uses. An object without indexes leaves the list as it was.
void lookup_entry(Access& a) {
  std::uint32_t key = rec_get(a.object, O::keys);
  std::uint32_t first = key ? rec_get(key, K::fields) : 0;
  if (!first) return;
  std::uint32_t entry = op_offset(op_alloc(FL::size));
  rec_set(entry, FL::field, rec_get(first, KF::field));
  rec_set(a.desc, A::fields, entry);
}

void add_key_value(Access& a, std::uint32_t chain) {
  std::uint32_t entry = op_offset(op_alloc(EL::size));
  rec_set(entry, EL::item, chain);
  append_entry(a.desc, A::key_values, entry, EL::next);
}

// The values are matched by position to the fields of the current index. On an index of three
// fields, three values give FULL_KEY; two give PARTIAL with a key count of 2. If ON INDEX by
// fields already set the count to 2, two values count as full and three are error 49.
int parse_key_is(Access& a) {
  if (a.key_given) error_num(41);
  a.key_given = true;
  std::uint32_t c = get_token();
  if (c != VERB_IS) hold_token();
  if (!rec_get(a.desc, A::index)) rec_set(a.desc, A::index, 1);
  if (!file_type_in(a.object, "IM")) return 0;
  std::uint32_t key = access_key(a);
  if (!key) {
    error_num(49);
    return skip_to_clause();
  }
  std::vector<std::uint32_t> fields = key_fields(key);
  std::size_t given = 0;
  while (starts_value(get_token())) {
    hold_token();
    bool alpha = false;
    std::uint32_t chain = key_value(&alpha);
    // A value past the last index field has no field to compare its kind with; it is still
    // compiled and the count test after the loop reports it. For the others, alpha must meet alpha
    // and numeric must meet numeric.
    std::uint32_t field = given < fields.size() ? rec_get(fields[given], KF::field) : 0;
    if (!chain || (field && alpha == tw_numeric(field_type(field)))) {
      error_num(49);
      return skip_to_clause();
    }
    add_key_value(a, chain);
    a.last_key_alpha = alpha;
    given++;
  }
  hold_token();
  std::uint32_t partial = rec_get(a.desc, A::key_count);
  if (given == 0 || (partial && given > partial) || given > fields.size()) {
    error_num(49);
    return 0;
  }
  if (given == fields.size() || (partial && given == partial)) {
    set_access_mode(a, A::FULL_KEY);
  } else {
    rec_set(a.desc, A::key_count, static_cast<std::uint32_t>(given));
    set_access_mode(a, A::PARTIAL);
  }
  return 0;
}

int parse_index(Access& a) {
  // Key values are checked against the index current when they are read, so the index has to be
  // named before KEY IS.
  if (a.key_given) error_num(89);
  if (get_token() != VERB_INDEX) {
    error_num(0);
    return skip_to_clause();
  }
  a.index_given = true;
  std::uint32_t c = get_token();
  if (c != TOK_NUMBER) {
    hold_token();
    return find_index_by_fields(a);
  }
  double v = token.value;
  // The number must be whole and within 1 to max_keys: 2.5 becomes 2 in the cast, differs from
  // itself and gives error 10.
  if (v < 1 || v != static_cast<double>(static_cast<long>(v)) || v > O::max_keys) {
    error_num(10);
    return skip_to_clause();
  }
  std::uint32_t key = index_numbered(a.object, static_cast<std::uint32_t>(v));
  if (!key) {
    error_num(14);
    return 0;
  }
  rec_set(a.desc, A::index, rec_get(key, K::index));
  return 0;
}

// An index with exactly the named fields and the same descending marks wins at once. Otherwise the
// first index that leads with the names is kept, and gives way only to one whose marks also agree.
// For A, B DESC: index (A, B, C) is kept, (A, B DESC, C) replaces it, and (A, B DESC) ends the
// search.
int find_index_by_fields(Access& a) {
  a.index_by_fields = true;
  std::vector<std::pair<std::uint32_t, bool>> named;
  for (std::uint32_t c = get_token(); c == TOK_NAME; c = get_token()) {
    std::uint32_t obj = 0;
    std::uint32_t f = find_field(token.text, &obj);
    if (!f || named.size() == O::max_key_fields) {
      error_num(14);
      return skip_to_clause();
    }
    if ((obj && obj != a.object) || !field_in_object(a.object, f)) error_num(81);
    bool desc = get_token() == VERB_DESC;
    if (!desc) hold_token();
    named.emplace_back(f, desc);
  }
  hold_token();
  if (named.empty()) {
    error_num(14);
    return skip_to_clause();
  }
  std::uint32_t candidate = 0;
  bool candidate_marks = false;
  for (std::uint32_t k = rec_get(a.object, O::keys); k; k = rec_get(k, K::next)) {
    if (rec_get(k, K::flags) & O::key_db_only) break;
    std::vector<std::uint32_t> fields = key_fields(k);
    // A shorter index can't hold all the names; passing it over also keeps fields[i] below in
    // range.
    if (fields.size() < named.size()) continue;
    bool lead = true, marks = true;
    for (std::size_t i = 0; i < named.size(); ++i) {
      lead = lead && rec_get(fields[i], KF::field) == named[i].first;
      marks = marks && (rec_get(fields[i], KF::descending) != 0) == named[i].second;
    }
    if (!lead) continue;
    if (marks && fields.size() == named.size()) {
      rec_set(a.desc, A::index, rec_get(k, K::index));
      return 0;
    }
    if (!candidate || (marks && !candidate_marks)) {
      candidate = k;
      candidate_marks = marks;
    }
  }
  if (!candidate) {
    error_num(14);
    return 0;
  }
  rec_set(a.desc, A::index, rec_get(candidate, K::index));
  if (!candidate_marks) {
    warning_str("Possible confusion over ascending/descending key fields", "");
    // Equal length here means only the marks differ, so the whole index is used and no partial
    // count is set.
    if (key_fields(candidate).size() == named.size()) return 0;
  }
  rec_set(a.desc, A::key_count, static_cast<std::uint32_t>(named.size()));
  set_access_mode(a, A::PARTIAL);
  return 0;
}

// A second direction is reported but its bit is still added, and parsing goes on. Fields that fail
// a test are reported and left out, so same_fields holds distinct fields of this object.
int get_key_fields(Access& a, bool previous) {
  if (access_mode(a) & kDirections) error_num(41);
  set_access_mode(a, previous ? A::PREVIOUS : A::NEXT);
  std::uint32_t c = get_token();
  if (c != VERB_SAME && c != VERB_DIFFERENT) {
    hold_token();
    return 0;
  }
  set_access_mode(a, c == VERB_SAME ? A::SAME : A::DIFFERENT);
  file_type_in(a.object, "IM");
  for (c = get_token(); c == TOK_NAME && is_field(token.text); c = get_token()) {
    std::uint32_t obj = 0;
    std::uint32_t f = find_field(token.text, &obj);
    if (!f) continue;
    if ((obj && obj != a.object) || !field_in_object(a.object, f)) {
      error_num(81);
      continue;
    }
    if (listed(a.same_fields, f)) {
      warning_str("Field already specified", field_name(f));
      continue;
    }
    if (a.same_fields.size() == kMaxSameFields) {
      error_str("Too many fields specified", field_name(f));
      continue;
    }
    a.same_fields.push_back(f);
  }
  hold_token();
  return 0;
}

// Must run after the index and the fields are settled, because it compares the two and then
// replaces the key count. The order of the names doesn't matter: on index (A, B, C), SAME B A
// passes, while SAME A C reports C because B is missing between them.
int check_same_diff(Access& a, bool with_fields) {
  if (!with_fields || !(access_mode(a) & (A::SAME | A::DIFFERENT)) || a.same_fields.empty())
    return 0;
  std::uint32_t key = access_key(a);
  if (!key) {
    error_num(49);
    return -1;
  }
  std::vector<std::uint32_t> reached;
  for (std::uint32_t e : key_fields(key)) {
    std::uint32_t f = rec_get(e, KF::field);
    if (!listed(a.same_fields, f)) break;
    reached.push_back(f);
  }
  for (std::uint32_t f : a.same_fields)
    if (!listed(reached, f)) error_str("Only leading key fields allowed for SAME/DIFF", field_name(f));
  // The count set by earlier clauses is compared before it is overwritten: a count of 1 with two
  // SAME fields is an error.
  std::uint32_t partial = rec_get(a.desc, A::key_count);
  if (partial && partial < a.same_fields.size())
    error_str("Too many fields specified for SAME/DIFF", "");
  rec_set(a.desc, A::key_count, static_cast<std::uint32_t>(a.same_fields.size()));
  return 0;
}

std::uint32_t parse_field_list_from(std::uint32_t *slot, const std::string& first,
                                    std::uint32_t joining_word) {
  std::vector<std::uint32_t> fields;
  std::uint32_t prefix = 0;
  bool prefixed = false;
  std::string name = first;
  for (;;) {
    std::uint32_t obj = 0;
    std::uint32_t f = find_field(name, &obj);
    if (!f) {
      skip_statement();
      return 0;
    }
    // Only dotted names fix the object: A.X with B.Y is error 132, while A.X with a plain Y is
    // accepted here and checked against the object later.
    if (name.find('.') != std::string::npos) {
      if (prefixed && obj != prefix) error_num(132);
      prefix = obj;
      prefixed = true;
    }
    fields.push_back(f);
    if (get_token() != TOK_NAME) break;
    name = token.text;
  }
  // The token that ended the loop is still current, so it is tested without another read.
  if (token.code != joining_word) {
    error_num(0);
    skip_statement();
    return 0;
  }
  if (get_token() != TOK_NAME) {
    error_num(11);
    skip_statement();
    return 0;
  }
  std::uint32_t object = find_object(token.text);
  if (!object) {
    skip_statement();
    return 0;
  }
  if (prefixed && prefix && prefix != object) error_num(132);
  std::uint32_t last = 0;
  // Entries are made only once the object is known, so an earlier error leaves *slot untouched. A
  // field outside the object is reported and still gets its entry.
  for (std::uint32_t f : fields) {
    if (!field_in_object(object, f)) {
      diag.lookup_name = field_name(f);
      error_num(119);
    }
    std::uint32_t entry = op_offset(op_alloc(FL::size));
    rec_set(entry, FL::field, f);
    rec_set(entry, FL::flags, 2);
    if (last)
      rec_set(last, FL::next, entry);
    else
      *slot = entry;
    last = entry;
  }
  return object;
}

}  // namespace kor
