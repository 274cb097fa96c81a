// Helpers for the file drivers' tests: a temporary directory, an object
// laid out with the table builder and made the current table base, record
// buffers with big-endian numbers, and the record-manager driver called on
// that object.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/btrieve.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/recman/recman.h"
#include "runtime/data/table_base.h"
#include "tests/support/optab_builder.h"
#include "tests/support/recording_services.h"
#include "tests/support/run.h"

namespace drv_test {

using namespace kor;
namespace ot = kor::optab;

// Type words of the test fields.
inline constexpr uint16_t int16_signed = make_type_word(TW_BINARY, true, 4, 0);   // 2 bytes
inline constexpr uint16_t int16_unsigned = make_type_word(TW_BINARY, false, 4, 0);
inline constexpr uint16_t int32_signed = make_type_word(TW_BINARY, true, 8, 0);   // 4 bytes
inline constexpr uint16_t int64_signed = make_type_word(TW_BINARY, true, 18, 0);  // 8 bytes
inline constexpr uint16_t float32 = make_type_word(TW_FLOAT, true, 6, 0);         // 4 bytes
inline constexpr uint16_t float64 = make_type_word(TW_FLOAT, true, 7, 0);         // 8 bytes
inline constexpr uint16_t zoned3_signed = make_type_word(TW_ZONED, true, 3, 0);   // 3 bytes

struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/kordrvXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// One object of a table built for the test.  Fields are laid one after
// the other; publish() makes the table the current base.
class ObjectTable {
 public:
  explicit ObjectTable(char file_type = 'I') { object = b.add_object("thing", file_type, 0); }

  // A field of the record; its field_desc.
  uint32_t field(const std::string& name, uint16_t type, int occurs = 1) {
    char letter = tw_numeric(type) ? (tw_format(type) == TW_FLOAT ? 'F' : 'N') : 'A';
    uint32_t f = b.add_field(name, type, letter, occurs);
    offsets.push_back(length);
    b.add_record_field(object, f, length);
    length += value_size(type) * occurs;
    b.set(object, ot::object::record_size, uint32_t(length));
    return f;
  }
  // An index (1-based number) on the fields; unique unless dups.
  void key(int index, bool dups, std::initializer_list<uint32_t> fields, bool descending = false) {
    uint32_t k = b.add_key(object, index, dups ? 0 : 1);
    for (uint32_t f : fields) b.add_key_field(k, f, descending);
  }
  // A field list (GET ... fields) of these fields.
  uint32_t field_list(std::initializer_list<uint32_t> fields) {
    uint32_t first = 0, last = 0;
    for (uint32_t f : fields) {
      uint32_t e = b.op_alloc(ot::field_list::size);
      b.set(e, ot::field_list::field, f);
      if (last) b.set(last, ot::field_list::next, e);
      else first = e;
      last = e;
    }
    return first;
  }
  void publish() {
    std::string img = b.image();
    image.assign(img.begin(), img.end());
    select_table_base({image.data(), image.size(), image.data(), image.size()});
  }
  const unsigned char *obj() const { return image.data() + object; }

  kor_test::OptabBuilder b;
  uint32_t object;
  int length = 0;
  std::vector<int> offsets;
  std::vector<unsigned char> image;
};

// A record buffer with big-endian numbers, as programs hold them.
struct Record {
  std::vector<unsigned char> bytes;
  explicit Record(int n) : bytes(size_t(n), 0) {}
  void put(int at, int64_t v, int size) {
    if (at < 0 || size_t(at + size) > bytes.size()) throw std::out_of_range("Record::put");
    for (int i = size - 1; i >= 0; i--, v >>= 8) bytes[size_t(at + i)] = uint8_t(v);
  }
  int64_t get(int at, int size) const {
    int64_t v = int8_t(bytes[size_t(at)]);
    for (int i = 1; i < size; i++) v = (v << 8) | bytes[size_t(at + i)];
    return v;
  }
  void text(int at, const std::string& s, int size) {
    for (int i = 0; i < size; i++) bytes[size_t(at + i)] = i < int(s.size()) ? uint8_t(s[i]) : ' ';
  }
  std::string text(int at, int size) const {
    return std::string(reinterpret_cast<const char *>(bytes.data() + at), size_t(size));
  }
  unsigned char *data() { return bytes.data(); }
};

// Each test: no network installation, a fresh driver, recorded services,
// and everything the driver holds released at the end.
class DriverTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NETKORVEL");
    reset_install_dirs();
    btrieve_forget_state();
    iserrno = 0;
  }
  void TearDown() override {
    btrieve_driver(op_reset, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    select_table_base({});
  }

  int call(ObjectTable& t, int op, uint32_t flags, int handle, void *buffer, int length,
           int key_no = 1, uint32_t fields = 0) {
    return btrieve_driver(op, flags, handle, buffer, length, nullptr, key_no, t.obj(), fields);
  }
  // Opens (or creates) the file of the object; the handle.
  int open(ObjectTable& t, const std::string& name, uint32_t flags = 0) {
    return call(t, op_open, flags, 0, const_cast<char *>(name.c_str()), t.length);
  }

  kor_test::RecordingServices services;
  TempDir dir;
};

// What btrdump prints for a file.
inline std::string btrdump(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"btrdump"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kor_test::run(argv).out;
}

}  // namespace drv_test
