// The record statements: GET and POSITION through an access_desc, INSERT,
// UPDATE, DELETE and UNLOCK on an object, each with the record-lock
// tracking and (but for POSITION and UNLOCK) an ON ERROR clause.
#include "compiler/database/access.h"
#include "compiler/database/database.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/driver/options.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/flow/flow.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/lexer/lexer.h"
#include "compiler/objects/objects.h"
#include "compiler/output/emit.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/op_layout.h"

namespace kor {

// The one definition of the marks declared in database.h. GET reads arrow_handler in get_clauses.
DatabaseMarks database_marks;

namespace {

namespace A = optab::access_desc;
namespace O = optab::object;
namespace K = optab::key;
namespace KF = optab::key_field;
namespace R = oprec::op_record;

// The modes that choose a record by position. CURRENT, FIRST and LAST test this mask to refuse a
// second direction, and GET tests it to see whether a default is needed.
constexpr std::uint16_t kDirections = A::NEXT | A::PREVIOUS | A::FIRST | A::LAST | A::CURRENT;


// GET's directions and KEY IS that cannot stand together.
void check_get_combination(const Access& a) {
  // LAST is left out of the first test on purpose: LAST with KEY IS is allowed, and get_clauses
  // checks it further. The second test refuses FIRST or LAST together with NEXT or PREVIOUS.
  std::uint16_t m = access_mode(a);
  bool key = a.key_given;
  if (key && (m & (A::NEXT | A::PREVIOUS | A::FIRST | A::CURRENT))) error_num(41);
  if ((m & (A::FIRST | A::LAST)) && (m & (A::NEXT | A::PREVIOUS))) error_num(41);
}

// The last key field of the access's index, for LAST with a full key.
bool last_key_field_numeric(const Access& a) {
  std::uint32_t key = access_key(a);
  std::uint32_t last = 0;
  // The key's fields are a chain without a tail pointer, so the walk runs to its end. No index or
  // no fields leaves `last` at 0 and the answer false.
  for (std::uint32_t e = key ? rec_get(key, K::fields) : 0; e; e = rec_get(e, KF::next)) last = e;
  return last && tw_numeric(field_type(rec_get(last, KF::field)));
}

int get_clauses(Access& a, std::uint32_t op, bool field_list, int before) {
  bool lookup = false, locked = false, no_warning = false;
  for (;;) {
    std::uint32_t c = get_token();
    // NO-WARNING covers just the clause right after it: the mark moves into `warned` and is
    // cleared on every pass. NO-WARNING PREVIOUS is quiet, but NO-WARNING LOCK PREVIOUS warns
    // again.
    bool warned = no_warning;
    no_warning = false;
    if (c == TOK_EOF || is_statement(c)) break;
    switch (c) {
      case VERB_LOCK:
        // LOCK refuses an earlier LOOK-UP, and LOOK-UP refuses an earlier LOCK, through the two
        // local flags.
        if (lookup) error_num(41);
        set_access_mode(a, A::LOCK);
        set_object_flags(a.object, O::locks);
        file_type_in(a.object, "IMS");
        note_record_lock(a.object, kLockHeld);
        locked = true;
        break;
      case VERB_ON:
        // ON leads to INDEX or to ERROR. The token is put back either way, because both readers
        // expect that word to come next.
        if (get_token() == VERB_INDEX) {
          hold_token();
          parse_index(a);
        } else {
          hold_token();
          if (compile_on_error(op, true, 1) < 0) return -1;
        }
        break;
      case VERB_NO_WARNING: no_warning = true; break;
      case VERB_NEXT:
      case VERB_PREVIOUS:
        if (c == VERB_PREVIOUS && object_file_type(a.object) == 'I' && !warned &&
            !database_marks.arrow_handler)
          warning_num(122);
        if (a.key_given || lookup) error_num(41);
        get_key_fields(a, c == VERB_PREVIOUS);
        break;
      case VERB_KEY:
        if (access_mode(a) & (A::NEXT | A::PREVIOUS | A::FIRST | A::CURRENT)) error_num(41);
        parse_key_is(a);
        break;
      case VERB_LOOK_UP:
        if (locked || field_list) error_num(41);
        set_access_mode(a, A::LOOKUP);
        file_type_in(a.object, "IM");
        // A look-up leaves the lock state as it was before this GET. compile_get has already reset
        // it to none, so the old state comes in as `before`: none or maybe gives none, anything
        // else gives held.
        note_record_lock(a.object, before == kLockNone || before == kLockMaybe ? kLockNone : kLockHeld);
        lookup = true;
        break;
      case VERB_CURRENT:
        if ((access_mode(a) & kDirections) || a.key_given) error_num(41);
        set_access_mode(a, A::CURRENT);
        // new_access set index 1. CURRENT does not go through an index, so unless ON INDEX was
        // read the number becomes 0.
        if (!a.index_given) rec_set(a.desc, A::index, 0);
        break;
      case VERB_FIRST:
        if ((access_mode(a) & kDirections) || a.key_given) error_num(41);
        set_access_mode(a, A::FIRST);
        break;
      case VERB_LAST:
        // Unlike FIRST and CURRENT, LAST does not refuse a key that was read before it.
        if (lookup || (access_mode(a) & kDirections)) error_num(41);
        set_access_mode(a, A::LAST);
        break;
      default: return invalid_clause();
    }
  }
  check_same_diff(a, true);
  check_get_combination(a);
  std::uint16_t m = access_mode(a);
  char type = object_file_type(a.object);
  if (!(m & kDirections) && !a.key_given && type != 'I' && type != 'M') set_access_mode(a, A::NEXT);
  // LAST with a full key needs an alpha field at the end of the index; a numeric one is an error.
  if ((m & A::LAST) && (m & A::FULL_KEY) && last_key_field_numeric(a))
    error_str("Cannot specify full key unless last field is alpha", "");
  if (lookup) lookup_entry(a);
  return 0;
}



int compile_get() {
  unsigned char *op = statement_op(VERB_GET, oprec::GET);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t fields = 0;
  std::uint32_t object = parse_target(VERB_FROM, &fields);
  if (!object) return -1;
  Access a = new_access(object);
  if (fields) rec_set(a.desc, A::fields, fields);
  optab::put(op, oprec::op_access::access, a.desc);
  // The state before this GET is kept, because LOOK-UP may have to bring it back. The reset itself
  // must come before the clauses, so that LOCK can raise the state again.
  int before = note_record_lock(object, kLockNone);
  return get_clauses(a, op_off, fields != 0, before);
}

int compile_position() {
  unsigned char *op = statement_op(VERB_POSITION, oprec::POSITION);
  std::uint32_t c = get_token();
  // AFTER and BEFORE exclude FIRST and LAST. If neither word is there, the token is the start of
  // the object's name and goes back.
  bool after = c == VERB_AFTER, before = c == VERB_BEFORE;
  if (!after && !before) hold_token();
  std::uint32_t object = statement_object();
  if (!object) return -1;
  Access a = new_access(object);
  optab::put(op, oprec::op_access::access, a.desc);
  note_record_lock(object, kLockNone);
  bool first = false, last = false, no_warning = false;
  for (;;) {
    c = get_token();
    bool warned = no_warning;
    no_warning = false;
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_FIRST || c == VERB_LAST) {
      if (first || last || a.key_given || after || before) error_num(41);
      if (c == VERB_LAST && object_file_type(object) == 'I' && !warned) warning_num(122);
      (c == VERB_FIRST ? first : last) = true;
    } else if (c == VERB_KEY) {
      if (first || last) error_num(41);
      parse_key_is(a);
    } else if (c == VERB_ON) {
      // ON goes straight to parse_index without a look at the next word, since POSITION has no ON
      // ERROR clause.
      parse_index(a);
    } else if (c == VERB_NO_WARNING) {
      no_warning = true;
    } else {
      return invalid_clause();
    }
  }
  check_same_diff(a, false);
  // The mode is built anew: of what the clauses left in the access only PARTIAL is kept, and one
  // direction is added.
  std::uint16_t mode = access_mode(a) & A::PARTIAL;
  if (first) {
    mode |= A::FIRST;
  } else if (last) {
    mode |= A::LAST;
  } else {
    file_type_in(object, "IM");
    // BEFORE needs no mode of its own: it gives NEXT, just as a POSITION without either word does.
    mode |= after ? A::AFTER : A::NEXT;
  }
  // Stored directly rather than through set_access_mode, so that the bits dropped above are really
  // replaced.
  rec_set(a.desc, A::mode, mode | A::PRIMARY_INDEX);
  return 0;
}

// ON ERROR at the slot, or -1 for a clause word the statement takes not.
int on_error_clause(std::uint32_t op, bool else_allowed, int slot) {
  return compile_on_error(op, else_allowed, slot);
}

int compile_insert() {
  unsigned char *op = statement_op(VERB_INSERT, oprec::INSERT);
  std::uint32_t c = get_token();
  if (c != VERB_INTO) hold_token();
  std::uint32_t object = statement_object();
  if (!object) return -1;
  optab::put(op, R::object, object);
  // Objects of type C take no INSERT; the error does not stop the clauses from being read.
  if (object_file_type(object) == 'C') error_num(50);
  note_record_lock(object, kLockNone);
  set_object_flags(object, O::inserts);
  for (;;) {
    c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    // INSERT knows LOCK just to refuse it with an error of its own. Reading goes on, so a later ON
    // ERROR clause is still compiled.
    if (c == VERB_LOCK) {
      error_num(130);
    } else if (c == VERB_ON) {
      if (on_error_clause(op_offset(op), true, 1) < 0) return -1;
    } else {
      return invalid_clause();
    }
  }
}

int compile_update() {
  unsigned char *op = statement_op(VERB_UPDATE, oprec::UPDATE);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t fields = 0;
  std::uint32_t object = parse_target(VERB_IN, &fields);
  if (!object) return -1;
  // parse_target may have built a field list since the operation was made, so its address is taken
  // again from the offset.
  op = op_at(op_off);
  optab::put(op, R::object, object);
  optab::put(op, R::update_fields, fields);
  file_type_in(object, "IMSD");
  set_object_flags(object, O::updates);
  bool no_warning = get_token() == VERB_NO_WARNING;
  if (!no_warning) hold_token();
  // The check must come before the reset below, which would make every record look unlocked.
  // NO-WARNING right after the target, or the suppress_info option, leaves it out.
  if (!no_warning && !compiler_options.suppress_info) check_record_locked(object);
  note_record_lock(object, kLockNone);
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c == VERB_LOCK) {
      optab::put(op_at(op_off), R::flags, R::LOCK);
      // An UPDATE gives up the record unless LOCK is given, which sets the state back to held for
      // the statements that follow.
      note_record_lock(object, kLockHeld);
    } else if (c == VERB_ON) {
      // UPDATE refuses an else part and uses slot 2, where INSERT and DELETE allow one and use
      // slot 1.
      if (on_error_clause(op_off, false, 2) < 0) return -1;
    } else {
      return invalid_clause();
    }
  }
}

int compile_delete() {
  unsigned char *op = statement_op(VERB_DELETE, oprec::DELETE);
  std::uint32_t c = get_token();
  if (c != VERB_FROM) hold_token();
  std::uint32_t object = statement_object();
  if (!object) return -1;
  optab::put(op, R::object, object);
  file_type_in(object, "IM");
  set_object_flags(object, O::deletes);
  bool no_warning = get_token() == VERB_NO_WARNING;
  if (!no_warning) hold_token();
  // As in UPDATE, the lock is checked first and dropped afterwards. No clause of DELETE can bring
  // it back.
  if (!no_warning && !compiler_options.suppress_info) check_record_locked(object);
  note_record_lock(object, kLockNone);
  for (;;) {
    c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c != VERB_ON) return invalid_clause();
    if (on_error_clause(op_offset(op), true, 1) < 0) return -1;
  }
}

int compile_unlock() {
  unsigned char *op = statement_op(VERB_UNLOCK, oprec::UNLOCK);
  std::uint32_t c = get_token();
  if (c == VERB_ALL) {
    // UNLOCK ALL names no object, so the operation's object field is not written and every tracked
    // state is cleared. LOCAL is the one word that may follow; any other token is left for the
    // next statement.
    clear_lock_states();
    if (get_token() == VERB_LOCAL)
      optab::put(op, oprec::op_unlock::flags, oprec::op_unlock::LOCAL);
    else
      hold_token();
    return 0;
  }
  hold_token();
  std::uint32_t object = statement_object();
  if (!object) return -1;
  optab::put(op, oprec::op_unlock::object, object);
  note_record_lock(object, kLockNone);
  return 0;
}

StatementRegistrar get_statement("get", compile_get);
StatementRegistrar position_statement("position", compile_position);
StatementRegistrar insert_statement("insert", compile_insert);
StatementRegistrar update_statement("update", compile_update);
StatementRegistrar delete_statement("delete", compile_delete);
StatementRegistrar unlock_statement("unlock", compile_unlock);

}  // namespace

}  // namespace kor
