// A program frame over a descriptor segment.
#include "runtime/interp/frames/descriptor_frame.h"

namespace kor {

// Builds the frame in a fixed order: the data area is sized first because the table takes its
// size, and only the filled frame becomes the current run.
void make_descriptor_frame(ProgFrame& frame, const unsigned char *ops, uint32_t ops_length,
                           std::size_t data_size, std::size_t objects) {
  frame.data.assign(data_size, 0);
  frame.table = optab::Table(ops, ops_length, uint32_t(frame.data.size()));
  frame.objects.assign(objects, ObjectInfo{});
  for (ObjectInfo& info : frame.objects) {
    info.cur_index = 1;
    info.handle = -1;
  }
  init_run_frame(frame);
  set_program(&frame);
}

}  // namespace kor
