// The benchmarks' programs: a table made with the test builder, loaded
// into a program frame in memory (with its object table) and made the
// current program.
#pragma once
#include <string>

#include "runtime/interp/frames/prog_frame.h"
#include "tests/support/optab_builder.h"

namespace kor_bench {

inline void load_program(kor::ProgFrame& frame, const kor_test::OptabBuilder& b) {
  namespace ot = kor::optab;
  std::string image = b.image();
  auto *p = reinterpret_cast<unsigned char *>(image.data());
  uint32_t ops = ot::get_raw(p, ot::header::ops_length);
  frame.own_ops.assign(p, p + ops);
  frame.data.assign(p + ops, p + image.size());
  frame.table = ot::Table(frame.own_ops.data(), ops, uint32_t(frame.data.size()));
  frame.objects.assign(frame.table.head(ot::header::object_count), kor::ObjectInfo{});
  kor::init_run_frame(frame);
  kor::set_program(&frame);
}

}  // namespace kor_bench
