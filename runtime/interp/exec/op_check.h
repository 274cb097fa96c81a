// The check of a table's operations before any of them runs: every
// chain reachable from the units' sections and the queries' conditions,
// and the chains their operations name, walked once.  Each operation must
// lie inside the operations area with the size of its opcode, its links
// and operand offsets must be in range (fields, objects, units, literal
// values, jump targets), and no chain may lead back into itself.  The
// operations that pass are marked: the executor runs a marked chain
// without checking its records again.  A chain may end in an operation
// of an opcode the executor does not know (left unmarked, but its 4
// bytes inside the area): the run reports it when it gets there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/optab/layout.h"

namespace kor {

// One bit per byte offset of the operations area: set where a checked
// operation starts.
struct SoundOps {
  std::vector<uint64_t> bits;
  bool has(uint32_t offset) const {
    size_t word = offset >> 6;
    return word < bits.size() && (bits[word] >> (offset & 63) & 1);
  }
  void set(uint32_t offset) { bits[offset >> 6] |= uint64_t(1) << (offset & 63); }
};

// Check the operations of t, marking those that pass in sound.  "" when
// the table is sound, else a description of the first fault.
std::string check_operations(const optab::Table& t, SoundOps& sound);

}  // namespace kor
