// A program frame over a descriptor segment: a program that builds its
// objects' descriptors itself at run time (the enquiry runner) makes the
// segment its operations area, so that the data-access layer finds each
// object's entry by the number in its descriptor and works unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/interp/frames/prog_frame.h"

namespace kor {

// Makes frame a run of its own over the segment's bytes (ops, ops_length;
// they must outlive the frame) with a data area of data_size zero bytes
// and `objects` entries, each closed on index 1; the frame becomes the
// current program.
void make_descriptor_frame(ProgFrame& frame, const unsigned char *ops, uint32_t ops_length,
                           std::size_t data_size, std::size_t objects);

}  // namespace kor
