// The allocation list: capacity steps of 2000, marks, release and the
// free at the end of the program.
#include "tools/report_painter/run/alloc_list.h"

#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "tools/report_painter/run/messages.h"

namespace kor::rpaint {

namespace {

inline constexpr std::size_t kAllocStep = 2000;

struct AllocList {
  std::vector<std::unique_ptr<AllocBlock>> blocks;
  std::size_t capacity = 0;
};

AllocList& list() {
  static AllocList l;
  return l;
}

struct Marker : AllocBlock {
  unsigned char byte = 0;
};

}  // namespace

void out_of_memory() {
  screen().display_message(msg(M_OUT_OF_MEMORY).c_str());
  end_program(-1);
}

std::size_t alloc_list_add(std::unique_ptr<AllocBlock> block) {
  if (!block) out_of_memory();
  AllocList& l = list();
  if (l.blocks.size() == l.capacity) {
    l.capacity += kAllocStep;
    l.blocks.reserve(l.capacity);
  }
  l.blocks.push_back(std::move(block));
  return l.blocks.size() - 1;
}

void alloc_list_release(long& mark) {
  if (mark < 0) return;
  AllocList& l = list();
  std::size_t at = static_cast<std::size_t>(mark);
  // Later blocks go first: a record may refer to one registered before it.
  while (l.blocks.size() > at) l.blocks.pop_back();
  --mark;
}

void alloc_list_free_all() {
  AllocList& l = list();
  while (!l.blocks.empty()) l.blocks.pop_back();
  l.blocks.shrink_to_fit();
  l.capacity = 0;
}

long alloc_list_mark() {
  return static_cast<long>(alloc_list_add(std::make_unique<Marker>()));
}

std::size_t alloc_list_count() { return list().blocks.size(); }
std::size_t alloc_list_capacity() { return list().capacity; }

}  // namespace kor::rpaint
