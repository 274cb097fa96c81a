// SERIAL (the next number from a counter record), PUSH and SAVE, POP and
// RESTORE with their field and LEAVING lists, INITIALISE, and AUDIT.
#include "compiler/database/access.h"
#include "compiler/dispatch/compile.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/expressions/expr.h"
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

namespace A = optab::access_desc;
namespace O = optab::object;
namespace NL = optab::name_list;
namespace SB = optab::serial_block;
namespace P = oprec::op_pop;



// An entry prepended to the name list at the operation's slot.
void prepend_name(std::uint32_t op_off, optab::Field slot, std::uint32_t item) {
  // The entry is kept as an offset, and the operation's address is taken only after op_alloc, so
  // no pointer from before the allocation is used. Since each entry goes in front, names read as
  // A, B, C are chained C, B, A.
  std::uint32_t entry = op_offset(op_alloc(NL::size));
  unsigned char *op = op_at(op_off);
  rec_set(entry, NL::item, item);
  // The old head must be copied into the entry before the slot is overwritten; the other way round
  // the entry would link to itself and the rest of the list would be lost.
  rec_set(entry, NL::next, optab::get_raw(op, slot));
  optab::put(op, slot, entry);
}

// LEAVING fields of the object up to the next statement word: -1 after
// an error that skipped the statement.
int leaving_fields(std::uint32_t op_off, optab::Field slot, std::uint32_t object) {
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) return 0;
    if (c != TOK_NAME) {
      error_num(13);
      return skip_statement();
    }
    std::uint32_t obj = 0;
    // obj starts at 0 for each name, and a value left at 0 is taken below as no particular object,
    // so only membership in the statement's object is tested. A name that yields no field adds no
    // entry, and reading goes on with the next one.
    std::uint32_t f = find_field(token.text, &obj);
    if (!f) continue;
    // A field of another object is reported but still chained, so the remaining names are checked
    // in the same pass.
    if ((obj && obj != object) || !field_in_object(object, f)) error_num(81);
    prepend_name(op_off, slot, f);
  }
}

int compile_serial() {
  unsigned char *op = statement_op(VERB_SERIAL, oprec::SERIAL);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t object = statement_object();
  if (!object) return -1;
  file_type_in(object, "IM");
  if (get_token() != TOK_NAME) {
    error_num(11);
    return skip_statement();
  }
  std::uint32_t obj = 0;
  std::uint32_t field = find_field(token.text, &obj);
  if (!field) return skip_statement();
  // A wrong type or a field of another object is reported without leaving, so the subscript and
  // the clauses after it are still parsed.
  if (!tw_numeric(field_type(field))) error_num(86);
  if ((obj && obj != object) || !field_in_object(object, field)) error_num(81);
  bool all = false, failed = false;
  std::uint32_t subscript = parse_subscript(false, &all, &failed);
  if (failed) return -1;
  // The block ties together the counter field, its subscript and the access descriptor; the
  // operation itself holds only the block's offset.
  std::uint32_t block = op_offset(op_alloc(SB::size));
  Access a = new_access(object);
  rec_set(block, SB::field, field);
  rec_set(block, SB::subscript, subscript);
  rec_set(block, SB::access, a.desc);
  optab::put(op_at(op_off), oprec::op_serial::block, block);
  note_record_lock(object, kLockNone);
  // KEY, ON INDEX and ON error clauses may come in any order, and the list ends at the next
  // statement word or the end of the source.
  for (;;) {
    std::uint32_t c = get_token();
    if (c == TOK_EOF || is_statement(c)) break;
    if (c == VERB_KEY) {
      parse_key_is(a);
    } else if (c == VERB_ON) {
      // ON is shared by two clauses, so one more token is read to tell them apart. Anything but
      // INDEX is handed back for compile_on_error to read.
      if (get_token() == VERB_INDEX) {
        hold_token();
        parse_index(a);
      } else {
        hold_token();
        if (compile_on_error(op_off, true, 1) < 0) return -1;
      }
    } else {
      error_num(5);
      return skip_statement();
    }
  }
  // This waits until the loop is done, because the clauses that fill the access may stand in any
  // order.
  check_same_diff(a, false);
  set_access_mode(a, A::LOOKUP | A::LOCK);
  set_object_flags(object, O::locks | O::updates);
  return 0;
}

int push_or_save(std::uint32_t verb, bool push) {
  // Both verbs produce the same PUSH operation; only the flag stored below tells them apart, set
  // for PUSH and 0 for SAVE.
  unsigned char *op = statement_op(verb, oprec::PUSH);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t object = statement_object();
  if (!object) return -1;
  optab::put(op_at(op_off), oprec::op_record::object, object);
  optab::put(op_at(op_off), oprec::op_record::flags, push ? oprec::op_record::PUSH : 0);
  return 0;
}

int pop_or_restore(std::uint32_t verb, bool pop) {
  unsigned char *op = statement_op(verb, oprec::POP);
  std::uint32_t op_off = op_offset(op);
  std::uint16_t flags = pop ? P::POP : 0;
  std::uint32_t fields = 0;
  // One call gives both the object and an optional field list, with fields left at 0 when none was
  // named.
  std::uint32_t object = parse_target(VERB_FROM, &fields);
  if (fields) flags |= P::FIELDS;
  if (!object) return -1;
  optab::put(op_at(op_off), P::object, object);
  // The slot has to be written before LEAVING is parsed, since leaving_fields prepends to whatever
  // it holds. The same slot serves both kinds of list, and P::FIELDS marks the one that names
  // fields to take.
  optab::put(op_at(op_off), P::fields, fields);
  std::uint32_t c = get_token();
  if (c == VERB_LEAVING) {
    // A field list and LEAVING exclude each other, and LEAVING ALL is accepted for POP only; both
    // cases give error 41.
    if (flags & P::FIELDS) error_num(41);
    if (get_token() == VERB_ALL) {
      if (!pop) error_num(41);
      flags |= P::LEAVING_ALL;
    } else {
      hold_token();
      if (leaving_fields(op_off, P::fields, object) < 0) return -1;
    }
  } else {
    hold_token();
  }
  // Flags are stored last because LEAVING ALL can still add to them. POP with LEAVING a b ends
  // with only P::POP set and the list b, a.
  optab::put(op_at(op_off), P::flags, flags);
  return 0;
}

int compile_push() { return push_or_save(VERB_PUSH, true); }
int compile_save() { return push_or_save(VERB_SAVE, false); }
int compile_pop() { return pop_or_restore(VERB_POP, true); }
int compile_restore() { return pop_or_restore(VERB_RESTORE, false); }

int compile_initialise() {
  unsigned char *op = statement_op(VERB_INITIALISE, oprec::INITIALISE);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t object = statement_object();
  if (!object) return -1;
  optab::put(op_at(op_off), oprec::op_initialise::object, object);
  // Without LEAVING, the token belongs to whatever follows, so it is given back and the leaving
  // slot is not touched.
  if (get_token() != VERB_LEAVING) {
    hold_token();
    return 0;
  }
  return leaving_fields(op_off, oprec::op_initialise::leaving, object);
}

int compile_audit() {
  unsigned char *op = statement_op(VERB_AUDIT, oprec::AUDIT);
  std::uint32_t op_off = op_offset(op);
  std::uint32_t c = get_token();
  bool off = c == VERB_OFF;
  if (off) optab::put(op_at(op_off), oprec::op_audit::off, 1);
  // ON may be omitted: any other token is already the first object name and is held for the loop
  // to read again.
  if (c != VERB_ON && c != VERB_OFF) hold_token();
  int objects = 0;
  for (c = get_token(); c == TOK_NAME; c = get_token()) {
    std::uint32_t object = find_object(token.text);
    // Names that find no object are passed over and not counted, so a statement with only such
    // names still reaches the error below unless it is OFF.
    if (!object) continue;
    prepend_name(op_off, oprec::op_audit::objects, object);
    objects++;
  }
  if (!objects && !off) {
    error_num(11);
    return skip_statement();
  }
  // The loop stopped on the first token that is not a name. With AUDIT a b TO, objects is 2, the
  // chain is b, a, and c is TO; any other token is held.
  if (c != VERB_TO) {
    hold_token();
    return 0;
  }
  if (off) {
    error_num(5);
    return skip_statement();
  }
  std::uint32_t chain = compile_alpha_chain();
  if (!chain) error_num(8);
  optab::put(op_at(op_off), oprec::op_audit::file, chain);
  return 0;
}

StatementRegistrar serial_statement("serial", compile_serial);
StatementRegistrar push_statement("push", compile_push);
StatementRegistrar save_statement("save", compile_save);
StatementRegistrar pop_statement("pop", compile_pop);
StatementRegistrar restore_statement("restore", compile_restore);
// Both spellings register one compiler, as compilers are stored by the token of the word.
StatementRegistrar initialise_statement("initialise", compile_initialise);
StatementRegistrar initialize_statement("initialize", compile_initialise);
StatementRegistrar audit_statement("audit", compile_audit);

}  // namespace

}  // namespace kor
