// Strict reads and writes of delimited files (the flag korcopy sets): a
// line must hold one value per field occurrence, each of its field's
// type; a text that would break its line is not written.  Without the
// flag the same lines read as before.
#include "runtime/base/values/stack.h"
#include "tests/runtime/data/textfiles/textfile_fixture.h"

namespace txt_test {
namespace {

using drv_test::Record;
constexpr uint16_t money = make_type_word(TW_BINARY, true, 7, 2);

class StrictTest : public TextFileTest {
 protected:
  // code (number), name (8 characters), when (a date).
  void layout(char letter) {
    l = std::make_unique<Layout>(letter);
    l->field("code", money, 'N');
    l->field("name", 8, 'A');
    l->field("when", make_type_word(TW_BINARY, false, 9, 0), 'D');
    l->publish();
    d = Driver{letter, l->obj()};
  }
  // The status of each read of the file's lines (0 for a record read).
  std::vector<int> statuses(char letter, const std::string& bytes, uint32_t flags) {
    layout(letter);
    std::string path = dir / "s.txt";
    write_file(path, bytes);
    int fd = d.open(path, 0, l->length);
    std::vector<int> out;
    Record r(l->length);
    for (int i = 0; i < 20; i++) {
      int n = d.call(op_read, mode_next | flags, fd, r.data(), l->length);
      int st = n < 0 ? int(iserrno) : 0;
      if (st == st_end_of_file) break;
      out.push_back(st);
    }
    close(fd);
    return out;
  }
  std::unique_ptr<Layout> l;
  Driver d{'E'};
};

TEST_F(StrictTest, LinesThatAreNotOneValuePerFieldFail) {
  const std::string lines =
      "1.50|Ann|01/02/2024\n"   // sound
      "2|Bob\n"                 // a value missing
      "3|Cy|01/02/2024|more\n"  // one too many
      "4x|Di|01/02/2024\n"      // not a number
      "5|Ed|31/02/2024\n"       // not a date
      "|Fay|\n"                 // empty values
      "7|Gus|01/02/2024\n";
  EXPECT_EQ(statuses('E', lines, flag_strict_lines), (std::vector<int>{0, 105, 105, 105, 105, 0, 0}));
  EXPECT_EQ(statuses('E', lines, 0), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(statuses('P', "1,\"A,B\",01/02/2024\n2,\"B\"\n", flag_strict_lines), (std::vector<int>{0, 105}));
  EXPECT_EQ(statuses('E', "1|" + std::string(5000, 'x') + "|01/02/2024\n2|B|01/02/2024\n", flag_strict_lines),
            (std::vector<int>{132, 0}));
}

TEST_F(StrictTest, ATextThatWouldBreakItsLineIsNotWritten) {
  struct Case {
    char letter;
    const char *name;
    int strict, plain;  // the write's status with and without the flag
  } cases[] = {
      {'E', "a|b", 102, 0}, {'E', "a\nb", 102, 0}, {'P', "a\rb", 102, 0},
      {'P', "a|b", 0, 0},   {'E', "a,b", 0, 0},
  };
  for (const Case& c : cases)
    for (bool strict : {true, false}) {
      layout(c.letter);
      std::string path = dir / "w.txt";
      std::remove(path.c_str());
      int fd = d.open(path, open_create, l->length);
      Record r(l->length);
      std::memset(r.data(), ' ', size_t(l->length));
      std::memcpy(r.data() + 6, c.name, std::strlen(c.name));
      int n = d.call(op_insert, strict ? flag_strict_lines : 0, fd, r.data(), l->length);
      EXPECT_EQ(n < 0 ? int(iserrno) : 0, strict ? c.strict : c.plain) << c.letter << " " << c.name;
      close(fd);
      if (strict && c.strict) {
        EXPECT_EQ(read_file(path), "") << c.name;
      }
    }
}

}  // namespace
}  // namespace txt_test
