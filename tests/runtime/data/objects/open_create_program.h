// The table korspl runs in the OPEN ... CREATE tests: one PROCEDURE whose
// body opens the indexed object cust (a code of 8 on key 1) with CREATE.
#pragma once
#include <string>

#include "runtime/data/objects/objects.h"
#include "runtime/optab/op_layout.h"
#include "tests/support/optab_builder.h"

namespace kor_test {

inline void write_open_create_program(const std::string& path) {
  namespace ot = kor::optab;
  namespace rc = kor::oprec;
  OptabBuilder b;
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  b.add_unit_mode(main, b.add_mode("entry", 0x4002));
  uint32_t code = b.add_field("code", 8, 'A');
  uint32_t cust = b.add_object("cust", 'I', 20, "cust");
  b.add_record_field(cust, code, 0);
  b.add_key_field(b.add_key(cust, 1, 1), code);
  OptabBuilder::Chain body;
  uint32_t op = b.add_op(body, rc::OPEN);
  b.set(op, rc::op_first, b.add_open_desc(cust, 0, kor::open_create_mode));
  b.set(main, ot::proc::detail, body.first);
  b.write(path);
}

}  // namespace kor_test
