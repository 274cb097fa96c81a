// Helpers for the plain-file drivers' tests: a temporary directory, file
// bytes written and read back, an object of typed fields laid out with the
// table builder (its separator settable) and made the current base, and
// the drivers called by letter.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/values/type_word.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/table_base.h"
#include "runtime/data/textfiles/textfiles.h"
#include "tests/runtime/data/driver_fixture.h"

namespace txt_test {

using namespace kor;
namespace ot = kor::optab;

using drv_test::TempDir;

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One object of a table built for the test, its fields each with its
// type word and letter, its separator set.
class Layout : public drv_test::ObjectTable {
 public:
  explicit Layout(char file_type, char separator = '|') : ObjectTable(file_type) {
    b.set(object, ot::object::separator, uint8_t(separator));
  }
  // A field of the record; its offset.
  int field(const std::string& name, uint16_t type, char letter, int occurs = 1) {
    uint32_t f = b.add_field(name, type, letter, occurs);
    int at = length;
    b.add_record_field(object, f, length);
    length += value_size(type) * occurs;
    b.set(object, ot::object::record_size, uint32_t(length));
    fields.push_back(f);
    return at;
  }
  // A field list of the fields numbered from 0 in creation order.
  uint32_t listed(std::initializer_list<int> which) {
    uint32_t first = 0, last = 0;
    for (int i : which) {
      uint32_t e = b.op_alloc(ot::field_list::size);
      b.set(e, ot::field_list::field, fields[size_t(i)]);
      if (last) b.set(last, ot::field_list::next, e);
      else first = e;
      last = e;
    }
    return first;
  }
  std::vector<uint32_t> fields;
};

// The driver of a letter, called with an object (or none).
struct Driver {
  char letter;
  const unsigned char *object = nullptr;
  int call(int op, uint32_t flags, int handle, void *buffer, int length, int key_no = 1,
           uint32_t fields = 0) const {
    return find_driver(letter)(op, flags, handle, buffer, length, nullptr, key_no, object, fields);
  }
  int open(const std::string& name, uint32_t flags, int length) const {
    return call(op_open, flags, 0, const_cast<char *>(name.c_str()), length);
  }
  // A read into a record of length bytes: the record, or "!<status>".
  std::string read(int fd, uint32_t flags, int length) const {
    std::string rec(size_t(length), '\x01');
    int r = call(op_read, flags, fd, rec.data(), length);
    if (r < 0) return "!" + std::to_string(iserrno);
    return rec;
  }
};

inline int close_fd(const Driver& d, int fd) { return d.call(op_close, 0, fd, nullptr, 0); }

class TextFileTest : public testing::Test {
 protected:
  void SetUp() override { iserrno = 0; }
  void TearDown() override { select_table_base({}); }
  TempDir dir;
};

}  // namespace txt_test
