// The operations check: a walk over every chain the units and queries
// lead to, one operation at a time, with a list of chains still to walk
// (no recursion: a deep table cannot exhaust the stack).
#include "runtime/interp/exec/op_check.h"

#include "runtime/base/values/type_word.h"
#include "runtime/optab/op_layout.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

// A worklist ties the methods together: chain queues a head, run pops one at a time, and walk
// follows its next links while operands queues the chains each operation names. The marks in
// sound_ are both the result for the executor and the record of what has been walked, so a chain
// reached twice costs one walk. Heads must be queued before run is called, and the first fault
// leaves through an exception that check_operations catches.
class Checker {
 public:
  Checker(const ot::Table& t, SoundOps& sound) : t_(t), sound_(sound), debug_(t.debug()) {
    // One bit per byte offset, 64 to a word, with one word more for the remainder: a length of 130
    // gives 130 >> 6 = 2, plus 1, so 3 words. SoundOps::set does not test its index, so an offset
    // has to pass op_at before it is marked.
    size_t words = (size_t(t.ops_length()) >> 6) + 1;
    sound_.bits.assign(words, 0);
    on_path_.bits.assign(words, 0);
  }
  // A chain to walk (0: none).
  void chain(uint32_t head) {
    if (head) heads_.push_back(head);
  }
  void run() {
    while (!heads_.empty()) {
      uint32_t head = heads_.back();
      heads_.pop_back();
      walk(head);
    }
  }

 private:
  [[noreturn]] void fail(const char *what, uint32_t at) {
    throw ot::Error(std::string(what) + " at offset " + std::to_string(at));
  }
  // The operation at offset, sized by its opcode.
  ot::Rec op_at(uint32_t at) {
    // The sum is taken in 64 bits so that an offset near 2^32 cannot wrap to a small one. This
    // test comes first because the opcode at byte 3 is read before the record's size is known.
    if (at < ot::header::size || uint64_t(at) + ot::op::min_size > t_.ops_length())
      fail("operation outside the operations area", at);
    return t_.rec(at, static_cast<uint32_t>(ot::op::size_of(t_.ops()[at + 3], debug_)));
  }
  void walk(uint32_t at);
  void operands(const ot::Rec& r);
  // Operand checks: each offset must name a record of its kind in range.
  void field(uint32_t at) { t_.rec(at, ot::field::size); }
  // The record returned is dropped: rec is called for its range check alone. Neither this nor
  // field accepts 0 as absent, so callers test for it first.
  void object(uint32_t at) { t_.rec(at, ot::object::size); }
  // 0x800040 has bit 23 set and queues the chain at 0x40; 0x000040 is the literal 64 and needs no
  // check.
  void numeric(uint32_t operand) {
    if (operand & ot::operand_expr_bit) chain(operand & ot::operand_value_mask);
  }
  void value(uint32_t at, type_word type) {
    uint32_t size = static_cast<uint32_t>(value_size(type));
    if (at && size) t_.rec(at, size);
  }
  void switch_cases(const ot::Rec& r);
  void do_lists(const ot::Rec& r);

  const ot::Table& t_;
  SoundOps& sound_;
  bool debug_;
  SoundOps on_path_;  // the operations of the chain being walked
  std::vector<uint32_t> heads_, path_;
};

void Checker::walk(uint32_t at) {
  path_.clear();
  while (at && !sound_.has(at)) {
    // Marks in sound_ are made only after the loop, so a chain linked 64, 80, 64 is caught here on
    // its second visit to 64 and not taken for one already passed.
    if (on_path_.has(at)) fail("chain leads back into itself", at);
    // An opcode the executor does not know ends the run with its own
    // report when it is reached: its 4 bytes lie inside the area.
    if (uint64_t(at) + ot::op::min_size <= t_.ops_length() && t_.ops()[at + 3] > rc::max_executed)
      break;
    // An offset whose first 4 bytes pass the area's end skips the opcode test above and is refused
    // here.
    ot::Rec r = op_at(at);
    on_path_.set(at);
    path_.push_back(at);
    operands(r);
    at = r.get(ot::op::next);
  }
  // Operations are marked only once their whole chain has passed. The path bits are cleared one by
  // one, which costs the chain's length and not the area's: offset 130 is bit 2 of word 2.
  for (uint32_t p : path_) {
    sound_.set(p);
    on_path_.bits[p >> 6] &= ~(uint64_t(1) << (p & 63));
  }
}

void Checker::switch_cases(const ot::Rec& r) {
  t_.walk(r.get(rc::op_switch::first_case), rc::op_case::size, rc::op_case::next_case,
          [&](const ot::Rec& c) {
            // The case record is queued as an operation itself, so walk sizes it by its opcode.
            chain(c.offset());  // its body follows it
            t_.walk(c.get(rc::op_case::values), rc::case_value::size, rc::case_value::next,
                    [&](const ot::Rec& e) {
                      value(e.get(rc::case_value::value),
                            static_cast<type_word>(e.get(rc::case_value::type)));
                    });
          });
}

void Checker::do_lists(const ot::Rec& r) {
  t_.walk(r.get(rc::op_do::args), rc::arg_entry::size, rc::arg_entry::next,
          [&](const ot::Rec& a) { chain(a.get(rc::arg_entry::expr)); });
  t_.walk(r.get(rc::op_do::rets), rc::ret_entry::size, rc::ret_entry::next, [&](const ot::Rec& e) {
    if (uint32_t f = e.get(rc::ret_entry::field)) field(f);
    chain(e.get(rc::ret_entry::subscript));
  });
}

void Checker::operands(const ot::Rec& r) {
  switch (r.bytes()[3]) {
    case rc::COMPARE: case rc::AND: case rc::OR:
      chain(r.get(ot::op_compare::consumer));
      break;
    case rc::FIELD:
      if (uint32_t o = r.get(rc::op_field_ref::object)) object(o);
      if (uint32_t f = r.get(rc::op_field_ref::field)) field(f);
      chain(r.get(rc::op_field_ref::subscript));
      break;
    case rc::LITERAL: case rc::TYPED_LITERAL: case rc::FIELD_NAME: case rc::MODE_VALUE:
    case rc::OBJECT_NAME:
      value(r.get(ot::op_literal::value), static_cast<type_word>(r.get(ot::op_literal::type)));
      break;
    case rc::ARG: chain(r.get(ot::op_arg::chain)); break;
    case rc::ASSIGN: case rc::ASSIGN_ALL:
      chain(r.get(rc::op_assign::value));
      if (uint32_t f = r.get(rc::op_assign::field)) field(f);
      chain(r.get(rc::op_assign::subscript));
      if (uint32_t o = r.get(rc::op_assign::object)) object(o);
      break;
    case rc::IF:
      chain(r.get(rc::op_if::condition));
      chain(r.get(rc::op_if::if_false));
      break;
    case rc::LOOP:
      chain(r.get(rc::op_loop::condition));
      chain(r.get(rc::op_loop::body));
      chain(r.get(rc::op_loop::step));
      break;
    case rc::REPEAT:
      chain(r.get(rc::op_repeat::condition));
      chain(r.get(rc::op_repeat::body));
      chain(r.get(rc::op_repeat::after));
      break;
    // The target becomes a head of its own and is not part of the current path, so a jump back to
    // an earlier operation is not reported as a loop.
    case rc::JUMP: chain(r.get(rc::op_jump::target)); break;
    case rc::SWITCH:
      chain(r.get(rc::op_switch::value));
      switch_cases(r);
      chain(r.get(rc::op_switch::no_match));
      break;
    case rc::IF_THEN_ELSE:
      chain(r.get(ot::op_if_else::condition));
      chain(r.get(ot::op_if_else::if_true));
      chain(r.get(ot::op_if_else::if_false));
      break;
    case rc::DO:
      // Only the unit's record is checked; its sections are queued by check_operations.
      if (uint32_t p = r.get(rc::op_do::proc)) t_.rec(p, ot::proc::size);
      break;
    case rc::DO_PARAMS:
      if (uint32_t p = r.get(rc::op_do::proc)) t_.rec(p, ot::proc::size);
      do_lists(r);
      break;
    case rc::EXIT: numeric(r.get(rc::op_exit::value)); break;
    case rc::STRING:
      t_.walk(r.get(rc::op_string::parts), rc::string_part::size, rc::string_part::next,
              [](const ot::Rec&) {});
      if (uint32_t f = r.get(rc::op_string::field)) field(f);
      chain(r.get(rc::op_string::subscript));
      break;
    case rc::FIELD_PART:
      if (uint32_t f = r.get(rc::op_field_part::field)) field(f);
      break;
    default:
      break;  // the records they name are read with their own checks
  }
}

}  // namespace

std::string check_operations(const ot::Table& t, SoundOps& sound) {
  try {
    Checker c(t, sound);
    t.walk(t.head(ot::header::first_proc), ot::proc::size, ot::proc::next, [&](const ot::Rec& u) {
      for (ot::Field f : {ot::proc::before, ot::proc::after, ot::proc::detail})
        c.chain(u.get(f));
    });
    c.run();
    return "";
  } catch (const ot::Error& e) {
    // Marks of chains that passed before the fault go too: with no words left, has answers false
    // for every offset.
    sound.bits.clear();
    return e.what();
  }
}

}  // namespace kor
