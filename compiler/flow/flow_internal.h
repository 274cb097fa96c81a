// What the control-flow compilers share: the body loop, the scope of an
// open construct, conditions at a level of their own and the patch lists
// of forward jumps.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "compiler/flow/flow.h"
#include "runtime/optab/layout.h"

namespace kor {

// The counters of an open construct and the field-entry list it saved.
// They are undone when the construct ends, also when the file is
// abandoned in the middle of it.
class ConstructScope {
 public:
  explicit ConstructScope(bool loop);
  ~ConstructScope();
  ConstructScope(const ConstructScope&) = delete;
  ConstructScope& operator=(const ConstructScope&) = delete;
  // After each branch or loop body: the ACCEPTs inside it are not found
  // after it.
  void restore_accepts() const;

 private:
  bool loop_;
  std::uint32_t saved_accepts_;
};

// Compile statements until END, one of the closing words, a program-unit
// word or the end of the source; that word is returned and stays current.
std::uint32_t compile_body(std::initializer_list<std::uint32_t> closers);

// A branch body as one record-lock block: compile_body between opening
// and closing the block, then the path is open again.
std::uint32_t compile_branch(const ConstructScope& scope,
                             std::initializer_list<std::uint32_t> closers);

// Consume the next token when it is the word, else leave it for the next
// read.
bool take_word(std::uint32_t word);

// A condition (or a plain expression) compiled at a level of its own: the
// chain's first operation, 0 after an error.
std::uint32_t condition_chain();
std::uint32_t expression_chain();

// The offset of the operation add_op made last, and the last operation of
// the current level's chain.
std::uint32_t last_op();
std::uint32_t chain_end();

// A field of the record at an offset of the operations area.
std::uint32_t rec_get(std::uint32_t rec, optab::Field f);
void rec_put(std::uint32_t rec, optab::Field f, std::uint32_t value);

// A forward jump (operation 18) put at the head of a patch list threaded
// through the jumps' targets; its offset.
std::uint32_t emit_jump(std::uint32_t& patch_list);
// Every jump of the list targets `target`.
void patch_jumps(std::uint32_t patch_list, std::uint32_t target);

// The closing word of a construct (END or its own END-word) when it
// stopped the last body: consumed, true.  Otherwise "END-IF missing" or
// its kin about the token that stopped the body, and false.
bool take_closing_word(std::uint32_t stop, std::uint32_t end_word, const char *missing);

}  // namespace kor
