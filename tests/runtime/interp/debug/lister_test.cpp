// The statement lister over built tables: keywords, an unknown word id,
// the expression printer's forms and the limits of the statement line.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/verbs.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/frames/prog_frame.h"
#include "tests/support/optab_builder.h"

namespace {

namespace ot = kor::optab;
using kor_test::OptabBuilder;

// Builds an operations table by hand, makes it the current program and compares the line the
// lister gives for one statement with the expected text. A test adds each statement through
// header, appends that statement's operations to the same detail chain, calls load once and then
// asks text for the headers it kept. Whatever the lister should see has to be in the builder
// before load, which takes the image at that moment.
struct Lister : ::testing::Test {
  OptabBuilder b;
  uint32_t proc = 0;
  OptabBuilder::Chain detail;
  uint32_t last_header = 0;
  std::string image;
  kor::ProgFrame frame;
  kor::ProgFrame *saved = nullptr;

  Lister() {
    b.debug(true);
    proc = b.add_proc("main", 0);
  }
  // The current program points at the member frame after load, so the pointer is put back before
  // the frame goes away.
  ~Lister() override { kor::current_program() = saved; }

  // A statement header with the word id, linked to the one before.
  uint32_t header(uint32_t word_id) {
    // The word id is stored with its high byte first: 0x00ABCDEF becomes 00 AB CD EF.
    unsigned char w[4] = {static_cast<unsigned char>(word_id >> 24),
                          static_cast<unsigned char>(word_id >> 16),
                          static_cast<unsigned char>(word_id >> 8),
                          static_cast<unsigned char>(word_id)};
    uint32_t word = b.op_store(w, 4);
    uint32_t h = b.add_op(detail, ot::op::STMT_HEADER);
    b.set(h, ot::stmt_header::verb, word);
    // Offset 0 stands for no header yet, so the first statement gets no backward link.
    if (last_header) {
      b.set(last_header, ot::stmt_header::next_header, h);
      b.set(h, ot::stmt_header::prev_header, last_header);
    }
    last_header = h;
    return h;
  }
  // Loads the table as the current program.
  void load() {
    b.set(proc, ot::proc::detail, detail.first);
    // The image is a member because the table is built over a pointer into its bytes, which must
    // outlive this call.
    image = b.image();
    const auto *ops = reinterpret_cast<const unsigned char *>(image.data());
    uint32_t ops_len = ot::get_raw(ops, ot::header::ops_length);
    uint32_t data_len = ot::get_raw(ops, ot::header::data_length);
    frame.table = ot::Table(ops, ops_len, data_len);
    frame.data.assign(image.begin() + ops_len, image.end());
    saved = kor::current_program();
    kor::current_program() = &frame;
  }
  std::string text(uint32_t h) { return kor::debug_statement_text(h, proc); }
};

TEST_F(Lister, KeywordsAndExpressions) {
  uint32_t a = b.add_field("a", 0x2120, 'B');
  uint32_t bf = b.add_field("b", 0x2120, 'B');
  uint32_t c = b.add_field("c", 0x2120, 'B');
  uint32_t x = b.add_field("x", 0x2120, 'B');
  // SET x = a + b * c
  uint32_t h1 = header(kor::find_verb("set"));
  // Operands come before their operator. MUL takes b and c, then ADD takes a and that product,
  // which gives the brackets in (a + (b * c)).
  OptabBuilder::Chain value;
  b.add_field_push(value, a);
  b.add_field_push(value, bf);
  b.add_field_push(value, c);
  b.add_op(value, ot::op::MUL);
  b.add_op(value, ot::op::ADD);
  b.add_assign(detail, x, value.first);
  // An unknown word.
  uint32_t h2 = header(0x00ABCDEFu);
  // Keywords without details, and a DO.
  uint32_t h3 = header(kor::find_verb("end_if"));
  uint32_t h4 = header(kor::find_verb("do"));
  uint32_t sub = b.add_proc("sub", 0);
  uint32_t call = b.add_op(detail, 15);
  b.set(call, OptabBuilder::Field{4, 3}, sub);
  load();
  EXPECT_EQ(text(h1), "main+1: set x = (a + (b * c))");
  EXPECT_EQ(text(h2), "main+2: wordid=abcdef");
  EXPECT_EQ(text(h3), "main+3: end_if");
  EXPECT_EQ(text(h4), "main+4: do sub");
}

TEST_F(Lister, LongStatementsAreCutNeverOverrun) {
  std::string long_name(30, 'f');
  uint32_t f = b.add_field(long_name, 0x2120, 'B', 3);
  uint32_t h = header(kor::find_verb("set"));
  // A subscript and a value of 20 additions each: far beyond 255.
  auto sum = [&] {
    // One push and 20 pairs of push and ADD make 21 operands. At 30 characters a name that is 630
    // characters, so the subscript alone already exceeds the line.
    OptabBuilder::Chain e;
    b.add_field_push(e, f);
    for (int i = 0; i < 20; ++i) {
      b.add_field_push(e, f);
      b.add_op(e, ot::op::ADD);
    }
    return e.first;
  };
  uint32_t subscript = sum();
  uint32_t value = sum();
  b.add_assign(detail, f, value, subscript);
  load();
  std::string line = text(h);
  EXPECT_EQ(line.size(), 511u);
  // Finding the text at position 0 means the line starts with it: the cut takes the end of the
  // statement and keeps its place, keyword and target.
  EXPECT_EQ(line.rfind("main+1: set " + long_name + "[", 0), 0u) << line;
  EXPECT_GT(line.size(), 400u);
}

}  // namespace
