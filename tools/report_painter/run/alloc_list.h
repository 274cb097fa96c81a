// The allocation list: the register of the painter's heap records (the
// sections and fields of a parse, a painting session's objects), so that
// everything taken since a remembered point is freed at once.  A mark is
// the index a one-byte marker block was registered at.
#pragma once
#include <cstddef>
#include <memory>
#include <utility>

namespace kor::rpaint {

// A registered block: whatever it holds is destroyed when it is freed.
struct AllocBlock {
  virtual ~AllocBlock() = default;
};

template <typename T>
struct AllocRecord final : AllocBlock {
  template <typename... Args>
  explicit AllocRecord(Args&&... args) : value(std::forward<Args>(args)...) {}
  T value;
};

// Registers the block and returns its index.  A missing block (the heap
// was exhausted) shows message 15485 and ends the program with -1.
std::size_t alloc_list_add(std::unique_ptr<AllocBlock> block);
// Frees every block from the mark on (the marker too) and shrinks the
// list to it; the caller's mark goes down by one.  A negative mark does
// nothing.
void alloc_list_release(long& mark);
// Frees every block and the list itself.
void alloc_list_free_all();
// Registers a one-byte marker: a new mark.
long alloc_list_mark();
// Blocks registered now, and the list's capacity (0 before the first).
std::size_t alloc_list_count();
std::size_t alloc_list_capacity();

// A new record owned by the list.
template <typename T, typename... Args>
T *alloc_new(Args&&... args) {
  auto record = std::make_unique<AllocRecord<T>>(std::forward<Args>(args)...);
  T *value = &record->value;
  alloc_list_add(std::move(record));
  return value;
}

// Shows the out-of-memory message and ends the program with -1.
[[noreturn]] void out_of_memory();

}  // namespace kor::rpaint
