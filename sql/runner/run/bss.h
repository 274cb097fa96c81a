// The static work area: a grow-only area from which the parsers of the
// enquiry runner and the report runners take their many small records.
// Allocation bumps a pointer and zero-fills; the area is given back only
// by moving the pointer down again (a parser drops the record it took
// last).  Memory comes in blocks from the private break-style heap.
#pragma once
#include <cstddef>
#include <string>

namespace kor::sql {

// The usual block, and the largest block one request may ask for.
inline constexpr long kBssBlock = 2048;
inline constexpr long kBssLargestBlock = 65535;

// Where the area takes its blocks from: brk_alloc and brk_release unless
// a test puts another heap in place.
struct BssHeap {
  void *(*alloc)(long n);
  int (*release)(void *start);
};
// Installs a heap (nullptr members: the private heap's own) and forgets
// the area; returns the heap it replaces.
BssHeap bss_set_heap(const BssHeap& heap);

// Called when the heap cannot give a block, with the system error number;
// it must not return.  The default writes the failure's text to standard
// error and ends the program with -1 (end_program); a program that shows
// its messages elsewhere puts its own in place.
using BssFailure = void (*)(int error_number);
void bss_set_failure(BssFailure failure);
// The failure's text for an error number.
std::string bss_failure_text(int error_number);

// size zeroed bytes at a multiple of 8; never fails to the caller.
void *bss_alloc(std::size_t size);
// Moves the next free address back to address.
void bss_release(void *address);
// A copy of n bytes, and of a text with its terminating NUL.
void *bss_savemem(const void *source, std::size_t n);
char *bss_savestr(const char *text);

// Forget the area (its blocks stay with the heap): a new run's start.
void bss_reset();

}  // namespace kor::sql
