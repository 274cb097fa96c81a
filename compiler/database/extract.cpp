// EXTRACT: the record loop over one object in index order, with its WHERE
// and FINISH conditions, a DETAIL body and BEFORE and AFTER sections on
// changes of their break fields.
#include <algorithm>

#include "compiler/database/access.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/fields/fields.h"
#include "compiler/output/ops_area.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/flow_internal.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace {

namespace A = optab::access_desc;
namespace O = optab::object;
namespace K = optab::key;
namespace KF = optab::key_field;
namespace XB = optab::extract_block;
namespace XS = optab::extract_section;
namespace NL = optab::name_list;

// Bound on how many of a section's named fields check_leading compares with the index.
constexpr std::size_t kLeadingChecked = 16;

// The three counters of an open EXTRACT, undone however it ends.
class ExtractScope {
 public:
  // The construct scope opens before the counter rises, and the destructor lowers the counter
  // before the scope closes. As a local object of compile_extract it covers each of that
  // function's early returns.
  ExtractScope() : scope_(true) { flow_state.query_loops++; }
  ~ExtractScope() {
    if (flow_state.query_loops > 0) flow_state.query_loops--;
  }
  const ConstructScope& scope() const { return scope_; }

 private:
  ConstructScope scope_;
};

// WHERE or FINISH into its slot: false after an error that skipped the
// statement.
bool condition_clause(std::uint32_t block, optab::Field slot) {
  // A filled slot means the clause was given before: error 41, and the first condition stays in
  // place.
  if (rec_get(block, slot)) {
    error_num(41);
    skip_statement();
    return false;
  }
  rec_put(block, slot, condition_chain());
  return true;
}

// The access clauses: 0, or -1 after an error that skipped the statement.
int extract_clauses(std::uint32_t block, Access& a) {
  // ALL and KEY exclude each other. This flag catches KEY after ALL, and a.key_given catches ALL
  // after KEY.
  bool all = false;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    switch (c) {
      case VERB_WHERE:
        if (!condition_clause(block, XB::where)) return -1;
        break;
      case VERB_FINISH: {
        std::uint32_t w = get_token();
        if (w != VERB_WHERE) hold_token();
        if (!condition_clause(block, XB::finish)) return -1;
        break;
      }
      case VERB_LOCK:
        // LOCK marks the access and the object, and records the lock as held, so that the UPDATE
        // and DELETE statements compiled in the bodies find it. compile_extract has noted
        // kLockNone just before these clauses.
        set_access_mode(a, A::LOCK);
        set_object_flags(a.object, O::locks);
        file_type_in(a.object, "IMS");
        note_record_lock(a.object, kLockHeld);
        break;
      case VERB_ON:
        parse_index(a);
        break;
      case VERB_INDEX:
        // parse_index expects INDEX as its next token, so the word goes back when ON was left out.
        hold_token();
        parse_index(a);
        break;
      case VERB_KEY:
        if (all) error_num(41);
        parse_key_is(a);
        break;
      case VERB_ALL:
        if (a.key_given) error_num(41);
        all = true;
        break;
      case VERB_PREVIOUS:
      case VERB_NEXT: {
        char type = object_file_type(a.object);
        if (c == VERB_PREVIOUS && (type == 'I' || type == 'D')) warning_num(122);
        get_key_fields(a, c == VERB_PREVIOUS);
        break;
      }
      default: return invalid_clause();
    }
  }
  // These checks wait for the end of the clauses, since KEY, the index and the direction may come
  // in any order. `m` is a copy, so the modes set below do not show in it.
  std::uint16_t m = access_mode(a);
  if ((m & (A::SAME | A::DIFFERENT)) && !a.key_given) warning_str("No starting key given", "");
  // With no direction given the loop runs forward: a bare EXTRACT with just an object name gets
  // NEXT here, then LOOKUP below.
  if (!(m & (A::NEXT | A::PREVIOUS))) set_access_mode(a, A::NEXT);
  check_same_diff(a, true);
  set_access_mode(a, A::LOOKUP);
  return 0;
}

// One body: its chain, under the header of its word.
std::uint32_t extract_body(std::uint32_t word) {
  // The body is compiled at a level of its own, so its operations form a separate chain that the
  // caller hangs in the block or section. The chain's start must be read before pop_level.
  push_level();
  put_stmt_header(word);
  compile_body({VERB_END_EXTRACT, VERB_BEFORE, VERB_AFTER, VERB_DETAIL});
  // A body that ends by leaving its path must not make the next section, or the code after the
  // EXTRACT, count as unreachable.
  compile_state.path_ended = false;
  std::uint32_t first = cur_level().first;
  pop_level();
  return first;
}

// Appends at the tail, so several BEFORE or AFTER sections keep their source order.
void append_section(std::uint32_t block, optab::Field list, std::uint32_t section) {
  std::uint32_t last = rec_get(block, list);
  if (!last) {
    rec_put(block, list, section);
    return;
  }
  while (rec_get(last, XS::next)) last = rec_get(last, XS::next);
  rec_put(last, XS::next, section);
}

// The named fields that the index's leading key fields do not reach.
void check_leading(const Access& a, const std::vector<std::uint32_t>& named) {
  std::uint32_t key = access_key(a);
  if (!key) return;
  std::vector<std::uint32_t> considered(named.begin(),
                                        named.begin() + std::min(named.size(), kLeadingChecked));
  std::vector<std::uint32_t> reached;
  // Follows the key fields in index order and stops at the first that was not named. With key
  // fields A, B, C and named fields A, C, A is reached, B stops the walk, and C gets the warning
  // although it is in the key.
  for (std::uint32_t e = rec_get(key, K::fields); e; e = rec_get(e, KF::next)) {
    std::uint32_t f = rec_get(e, KF::field);
    if (std::find(considered.begin(), considered.end(), f) == considered.end()) break;
    reached.push_back(f);
  }
  for (std::uint32_t f : named)
    if (std::find(reached.begin(), reached.end(), f) == reached.end())
      warning_str("Field is not a leading key field", field_name(f));
}

// BEFORE or AFTER: -1 after an error that skipped the statement.
int extract_section(std::uint32_t block, const Access& a, std::uint32_t word) {
  std::uint32_t section = op_offset(op_alloc(XS::size));
  append_section(block, word == VERB_AFTER ? XB::after : XB::before, section);
  bool no_warning = false;
  std::vector<std::uint32_t> named;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_NO_WARNING) {
      no_warning = true;
      continue;
    }
    std::uint32_t obj = 0;
    // Anything but a known field name gives 0, and with it error 13 and the end of the statement.
    std::uint32_t f = c == TOK_NAME && is_field(token.text) ? find_field(token.text, &obj) : 0;
    if (!f) {
      error_num(13);
      return skip_statement();
    }
    // A field of another object is reported but still entered, so the rest of the list is read and
    // checked too.
    if ((obj && obj != a.object) || !field_in_object(a.object, f))
      error_str("Field not contained in EXTRACTed object", field_name(f));
    std::uint32_t entry = op_offset(op_alloc(NL::size));
    rec_put(entry, NL::item, f);
    // Entries go in at the head: fields A B leave the breaks list as B, A. `named` keeps the
    // source order for check_leading.
    rec_put(entry, NL::next, rec_get(section, XS::breaks));
    rec_put(section, XS::breaks, entry);
    named.push_back(f);
  }
  if (!no_warning) check_leading(a, named);
  rec_put(section, XS::body, extract_body(word));
  return 0;
}

int compile_extract() {
  ExtractScope scope;
  std::uint32_t block = op_offset(op_alloc(XB::size));
  put_stmt_header(VERB_EXTRACT);
  add_op(oprec::EXTRACT);
  optab::put(emit.last_op, oprec::op_extract::block, block);
  if (get_token() != TOK_NAME) {
    error_num(11);
    return skip_statement();
  }
  std::uint32_t object = find_object(token.text);
  if (!object) return skip_statement();
  Access a = new_access(object);
  rec_put(block, XB::access, a.desc);
  // The lock state is reset before the clauses are read; done after them, it would erase the lock
  // that a LOCK clause has just recorded.
  note_record_lock(object, kLockNone);
  if (extract_clauses(block, a) < 0) return -1;
  for (;;) {
    std::uint32_t c = get_token();
    // The word that ends the loop is not consumed, so the get_token after the loop reads it again.
    if (c == TOK_EOF || is_unit_word(c) || c == VERB_END || c == VERB_END_EXTRACT) break;
    if (c == VERB_AFTER || c == VERB_BEFORE) {
      consume_token();
      int rc = extract_section(block, a, c);
      scope.scope().restore_accepts();
      if (rc < 0) return -1;
      continue;
    }
    // DETAIL may be left out. A different statement word stays unconsumed and becomes the first
    // statement of the body.
    if (c == VERB_DETAIL) consume_token();
    // A second detail body gets error 41 but is still compiled, which keeps the reader in step;
    // its chain replaces the first one.
    if (rec_get(block, XB::detail)) error_num(41);
    rec_put(block, XB::detail, extract_body(VERB_DETAIL));
    scope.scope().restore_accepts();
  }
  std::uint32_t c = get_token();
  if (c == VERB_END || c == VERB_END_EXTRACT) {
    // Only a closing END or END-EXTRACT is taken. After the error, a unit word is left for the
    // caller to read as the start of the next unit.
    consume_token();
  } else {
    error_str_token("END-EXTRACT missing");
  }
  put_stmt_header(VERB_END_EXTRACT);
  return 0;
}

StatementRegistrar extract_statement("extract", compile_extract);

}  // namespace

}  // namespace kor
