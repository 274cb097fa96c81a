// OPEN and CLOSE of objects, the transaction statements (TRANSACTION,
// BEGIN, COMMIT, ROLL-BACK) and LOCKING-METHOD.
#include "compiler/database/access.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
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

namespace {

namespace O = optab::object;
namespace OD = optab::open_desc;
namespace OF = optab::open_flag;
namespace NL = optab::name_list;

// TEMPORARY carries TRUNCATE with it, so it also meets the rule below that PRIVATE needs TRUNCATE
// or CREATE.
constexpr std::uint16_t kTemporaryBits = OF::TEMPORARY | OF::TRUNCATE;  // TEMPORARY: 0x28



// The flags go into the open_desc; the bools serve the checks and are not stored. `permanent` has
// no flag bit of its own: it silences the TRUNCATE message and conflicts with TEMPORARY.
struct OpenClauses {
  std::uint16_t flags = 0;
  bool permanent = false, temporary = false, file = false;
};

// OPEN's FILE IS expression: an alpha chain at a level of its own.
void file_is(std::uint32_t desc) {
  std::uint32_t c = get_token();
  if (c != VERB_IS && c != VERB_ARE) hold_token();
  std::uint32_t chain = compile_alpha_chain();
  // Without an expression the slot stays as allocated, but the caller still counts FILE IS as
  // given.
  if (!chain) {
    error_num(8);
    return;
  }
  rec_set(desc, OD::file_name, chain);
}

int compile_open() {
  unsigned char *op = statement_op(VERB_OPEN, oprec::OPEN);
  std::uint32_t op_off = op_offset(op);
  if (get_token() != TOK_NAME) {
    error_num(11);
    return skip_statement();
  }
  std::uint32_t object = find_object(token.text);
  if (!object) return skip_statement();
  std::uint32_t desc = op_offset(op_alloc(OD::size));
  rec_set(desc, OD::object, object);
  // The operation's address is worked out again from its offset, because the open_desc was
  // allocated after the operation was made.
  optab::put(op_at(op_off), oprec::op_open::open, desc);
  OpenClauses cl;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    std::uint16_t bit = 0;
    // Two ways out of this switch. A `break` goes on to the lines below it, which set the bit and
    // mark the object as one that gets inserts. A `continue` goes straight to the next clause and
    // skips that mark, as for READ-ONLY and LOCK.
    switch (c) {
      case VERB_APPEND: bit = OF::APPEND; break;
      case VERB_LOCAL: bit = OF::LOCAL; break;
      case VERB_CREATE: bit = OF::CREATE; break;
      case VERB_TRUNCATE: bit = OF::TRUNCATE; break;
      case VERB_TEMPORARY:
        // TEMPORARY looks back for PERMANENT, and PERMANENT looks back for TEMPORARY, so that pair
        // is refused in either order.
        if (cl.permanent || (cl.flags & (OF::APPEND | OF::CREATE | OF::READ_ONLY))) error_num(41);
        cl.temporary = true;
        bit = kTemporaryBits;
        break;
      case VERB_READ_ONLY: cl.flags |= OF::READ_ONLY; continue;
      case VERB_PRIVATE: cl.flags |= OF::PRIVATE; continue;
      case VERB_INDEX_ON_CLOSE: cl.flags |= OF::INDEX_ON_CLOSE; continue;
      case VERB_LOCK:
        cl.flags |= OF::LOCK;
        set_object_flags(object, O::open_lock);
        // A file type outside I, M and S draws a warning here, and the LOCK flag stays set.
        if (std::string("IMS").find(object_file_type(object)) == std::string::npos) warning_num(50);
        continue;
      case VERB_PERMANENT:
        if (cl.temporary) error_num(41);
        if (object_file_type(object) == 'M') info_str("PERMANENT ignored for MEMORY files", "");
        cl.permanent = true;
        continue;
      case VERB_FILE:
        file_is(desc);
        cl.file = true;
        continue;
      case VERB_ON:
        if (compile_on_error(op_off, true, 1) < 0) return -1;
        continue;
      default: return invalid_clause();
    }
    cl.flags |= bit;
    set_object_flags(object, O::inserts);
  }
  // Tested after the loop, because PRIVATE may stand before the TRUNCATE or CREATE it needs.
  if ((cl.flags & OF::PRIVATE) && !(cl.flags & (OF::TRUNCATE | OF::CREATE))) error_num(41);
  // TRUNCATE with neither TEMPORARY nor PERMANENT, on anything but a memory file, is settled by
  // FILE IS. With it, TEMPORARY is added to the flags; without it, just the message is given and
  // the flags stay as they are.
  if ((cl.flags & OF::TRUNCATE) && !(cl.flags & OF::TEMPORARY) && object_file_type(object) != 'M' &&
      !cl.permanent) {
    if (cl.file) {
      cl.flags |= OF::TEMPORARY;
      info_str("TEMPORARY assumed for TRUNCATE with FILE IS", declared_object_name(object));
    } else {
      info_str("PERMANENT assumed for TRUNCATE without FILE IS", declared_object_name(object));
    }
  }
  rec_set(desc, OD::flags, cl.flags);
  // This must follow the step above, since an assumed TEMPORARY counts as well: a temporary file
  // is treated as locked, so its records count as held without a LOCK clause.
  note_record_lock(object, (cl.flags & (OF::LOCK | OF::TEMPORARY)) ? kLockHeld : kLockNone);
  return 0;
}

int compile_close() {
  unsigned char *op = statement_op(VERB_CLOSE, oprec::CLOSE);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t c = get_token();
  bool all = c == VERB_ALL;
  if (all) {
    // CLOSE ALL forgets the lock state of every object; CLOSE of one object below resets just that
    // object's.
    clear_lock_states();
    if (get_token() == VERB_LOCAL) {
      optab::put(op_at(op_off), oprec::op_close::flags, oprec::op_close::LOCAL);
      max_opt_ver(5);
    } else {
      hold_token();
    }
  } else if (c != TOK_NAME) {
    error_num(11);
    return skip_statement();
  } else {
    std::uint32_t object = find_object(token.text);
    if (!object) return skip_statement();
    optab::put(op_at(op_off), oprec::op_close::object, object);
    note_record_lock(object, kLockNone);
  }
  for (;;) {
    c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    // ALL takes no further clause. Each extra word gets error 41 and reading goes on to the next
    // statement, without skip_statement.
    if (all) {
      error_num(41);
      continue;
    }
    // AND must be followed by REMOVE. The pair is then handled as a plain REMOVE.
    if (c == VERB_AND) {
      if (get_token() != VERB_REMOVE) {
        error_num(0);
        return skip_statement();
      }
      c = VERB_REMOVE;
    }
    if (c == VERB_REMOVE) {
      unsigned char *o = op_at(op_off);
      optab::put(o, oprec::op_close::flags, optab::get_raw(o, oprec::op_close::flags) | oprec::op_close::REMOVE);
    } else if (c == VERB_ON) {
      if (compile_on_error(op_off, true, 1) < 0) return -1;
    } else {
      return invalid_clause();
    }
  }
}

// The WORK that BEGIN, COMMIT and ROLL-BACK need when not reached through
// TRANSACTION.
bool work_word(bool needed) {
  // `needed` is false when TRANSACTION has already been read; then no token is taken at all.
  if (!needed) return true;
  if (get_token() == VERB_WORK) return true;
  hold_token();
  error_num(0);
  skip_statement();
  return false;
}

// Reads clauses up to the next statement word, and ON is the one word it accepts.
int on_error_only(std::uint32_t op_off) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c != VERB_ON) return invalid_clause();
    if (compile_on_error(op_off, true, 1) < 0) return -1;
  }
}

// Each list entry goes straight into the operation, while the flags gather in a local and are
// written once the last clause is read.
int begin_work(bool needed) {
  unsigned char *op = statement_op(VERB_BEGIN, oprec::BEGIN_TRANS);
  std::uint32_t op_off = op_offset(op);
  if (!work_word(needed)) return -1;
  std::uint16_t flags = 0;
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_FREE_LOCKS) {
      flags |= oprec::op_begin::FREE_LOCKS;
    } else if (c == VERB_ON || c == VERB_LEAVING) {
      // ON opens either ON ERROR or a list of objects, so the next token decides. ERROR goes back
      // for compile_on_error to read; any other word goes back for the list loop. LEAVING reads
      // the same list and sets its flag besides.
      if (c == VERB_ON && get_token() == VERB_ERROR) {
        hold_token();
        if (compile_on_error(op_off, true, 1) < 0) return -1;
        continue;
      }
      if (c == VERB_ON) hold_token();
      if (c == VERB_LEAVING) flags |= oprec::op_begin::LEAVING;
      for (c = get_token(); c == TOK_NAME; c = get_token()) {
        std::uint32_t object = find_object(token.text);
        // A name that find_object does not resolve adds no entry, and the list goes on with the
        // next name.
        if (!object) continue;
        std::uint32_t entry = op_offset(op_alloc(NL::size));
        unsigned char *o = op_at(op_off);
        rec_set(entry, NL::item, object);
        // Entries are linked in at the head, so objects A B are stored as B, A. The operation's
        // address is taken after the entry's allocation.
        rec_set(entry, NL::next, optab::get_raw(o, oprec::op_begin::objects));
        optab::put(o, oprec::op_begin::objects, entry);
      }
      // The word that ends the list may be a statement or clause word, or the end of the source;
      // anything else gets error 11. It is put back in each case for the outer loop to judge.
      if (c != TOK_EOF && !is_statement(c) && !(c & lex_masks.clause)) error_num(11);
      hold_token();
    } else {
      return invalid_clause();
    }
  }
  optab::put(op_at(op_off), oprec::op_begin::flags, flags);
  return 0;
}

// COMMIT and ROLL-BACK differ only in verb and opcode: an operation, the WORK check, then ON ERROR
// clauses.
int end_work(bool needed, std::uint32_t verb, int opcode) {
  unsigned char *op = statement_op(verb, opcode);
  std::uint32_t op_off = op_offset(op);
  if (!work_word(needed)) return -1;
  return on_error_only(op_off);
}

int compile_begin() { return begin_work(true); }
int compile_commit() { return end_work(true, VERB_COMMIT, oprec::COMMIT_TRANS); }
int compile_roll_back() { return end_work(true, VERB_ROLL_BACK, oprec::ROLLBACK_TRANS); }

int compile_transaction() {
  // The tracked record locks are cleared before the next word is known, so they are gone even if
  // that word turns out wrong.
  clear_lock_states();
  std::uint32_t c = get_token();
  // BEGIN, COMMIT and ROLL-BACK are statements in their own right. Left unconsumed, the word would
  // be read again and compiled a second time.
  consume_token();
  if (c == VERB_BEGIN) return begin_work(false);
  if (c == VERB_COMMIT) return end_work(false, VERB_COMMIT, oprec::COMMIT_TRANS);
  if (c == VERB_ROLL_BACK) return end_work(false, VERB_ROLL_BACK, oprec::ROLLBACK_TRANS);
  hold_token();
  error_num(0);
  return skip_statement();
}

int compile_locking_method() {
  add_op(oprec::LOCKING_METHOD);
  // The address is taken right after add_op, before the statement header is put.
  unsigned char *op = emit.last_op;
  put_stmt_header(VERB_LOCKING_METHOD);
  std::uint32_t c = get_token();
  if (c == VERB_IS) c = get_token();
  int method = c == VERB_WAIT ? oprec::op_locking_method::WAIT
               : c == VERB_WAIT_WITH_TIMEOUT ? oprec::op_locking_method::WAIT_WITH_TIMEOUT
               : c == VERB_NO_WAIT ? oprec::op_locking_method::NO_WAIT
               : -1;
  // -1 stands for a word that names no method. It is tested before the cast, which would turn it
  // into a large unsigned number.
  if (method < 0) {
    error_num(0);
    return skip_statement();
  }
  optab::put(op, oprec::op_locking_method::method, static_cast<std::uint32_t>(method));
  return 0;
}

// BEGIN, COMMIT and ROLL-BACK are registered beside TRANSACTION, so each can be reached in two
// ways; the `needed` argument tells the two apart.
StatementRegistrar open_statement("open", compile_open);
StatementRegistrar close_statement("close", compile_close);
StatementRegistrar begin_statement_reg("begin", compile_begin);
StatementRegistrar commit_statement("commit", compile_commit);
StatementRegistrar roll_back_statement("roll_back", compile_roll_back);
StatementRegistrar transaction_statement("transaction", compile_transaction);
StatementRegistrar locking_method_statement("locking_method", compile_locking_method);

}  // namespace

}  // namespace kor
