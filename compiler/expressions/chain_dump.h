// A readable dump of operation chains: one line per operation with its
// offset, opcode and decoded operands, the chains an operation refers to
// (arguments, if_then_else branches) indented below it.  Works on any
// operations table, compiled or read from a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/optab/layout.h"

namespace kor {

// The chain from `first` as text.  A broken chain ends in a line saying
// what is wrong; nothing outside the table is read.
std::string dump_chain(const optab::Table& t, std::uint32_t first, int indent = 0);

// The opcodes of the chain from `first`, in order (empty on a broken chain).
std::vector<int> chain_opcodes(const optab::Table& t, std::uint32_t first);

}  // namespace kor
