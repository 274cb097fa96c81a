// Stand-in owners for the ON ERROR clause and the record-lock tracking,
// installed in place of the database statements of the dispatcher for a
// test program: GET object [LOCK] [ON ERROR ...] (operation 44, codes at
// bytes 12-14, ELSE allowed), UNLOCK object | ALL, and UPDATE object
// [NO-WARNING] [ON ERROR ...] (operation 46, codes at 15-17, no ELSE).
// An object named txt... is a text file, any other an ISAM file; each
// name gets one object record in the operations area.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "compiler/dispatch/compile.h"
#include "compiler/flow/flow.h"
#include "compiler/output/emit.h"
#include "compiler/lexer/lexer.h"
#include "compiler/flow/lock_blocks.h"
#include "compiler/output/ops_area.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"

namespace kor_test {

inline std::map<std::string, std::uint32_t>& owner_objects() {
  static std::map<std::string, std::uint32_t> m;
  return m;
}

inline std::uint32_t owner_object(const std::string& name) {
  auto it = owner_objects().find(name);
  if (it != owner_objects().end()) return it->second;
  unsigned char *o = kor::op_alloc(kor::optab::object::size);
  kor::optab::put(o, kor::optab::object::file_type, name.rfind("txt", 0) == 0 ? 'T' : 'I');
  std::uint32_t off = kor::op_offset(o);
  owner_objects()[name] = off;
  return off;
}

inline bool owner_word(std::uint32_t word) {
  if (kor::get_token() == word) return true;
  kor::hold_token();
  return false;
}

inline std::uint32_t owner_op(int opcode, std::uint32_t object) {
  kor::add_op(opcode);
  kor::optab::put(kor::emit.last_op, kor::optab::Field{4, 3}, object);
  return kor::op_offset(kor::emit.last_op);
}

inline int owner_get() {
  kor::get_token();
  std::uint32_t object = owner_object(kor::token.text);
  bool lock = owner_word(kor::find_verb("lock"));
  kor::note_record_lock(object, lock ? 1 : 0);
  std::uint32_t op = owner_op(44, object);
  if (owner_word(kor::VERB_ON)) return kor::compile_on_error(op, true, 1);
  return 0;
}

inline int owner_unlock() {
  if (owner_word(kor::VERB_ALL)) {
    kor::clear_lock_states();
    return 0;
  }
  kor::get_token();
  kor::note_record_lock(owner_object(kor::token.text), 0);
  return 0;
}

inline int owner_update() {
  kor::get_token();
  std::uint32_t object = owner_object(kor::token.text);
  if (!owner_word(kor::find_verb("no_warning"))) kor::check_record_locked(object);
  kor::note_record_lock(object, 0);
  std::uint32_t op = owner_op(46, object);
  if (owner_word(kor::VERB_ON)) return kor::compile_on_error(op, false, 2);
  return 0;
}

inline void install_owner_statements() {
  owner_objects().clear();
  kor::register_statement("get", owner_get);
  kor::register_statement("unlock", owner_unlock);
  kor::register_statement("update", owner_update);
}

}  // namespace kor_test
