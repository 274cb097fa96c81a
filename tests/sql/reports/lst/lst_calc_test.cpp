// korlst's calculations in-process: a layout compiled over report fields
// made from descriptors, its work fields placed after the record, and its
// chains run over a record buffer as the run does for each record.
#include "sql/reports/lst/lst_calc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/values/stack.h"
#include "runtime/base/values/storage.h"
#include "sql/reports/calc/calc.h"
#include "sql/reports/lst/lst_clauses.h"
#include "sql/reports/lst/lst_fields.h"

namespace {

using namespace kor;
using namespace kor::reports;

const type_word kAmount = make_type_word(TW_BINARY, true, 6, 0);

// a: a signed 4-byte number at 0; b: 5 characters at 4 (a record of 9).
void parse(const std::string &layout) {
  lst_layout() = LstLayout();
  sql::extracted_field a, b;
  a.name = a.name2 = "a";
  a.type = a.cur_type = kAmount;
  a.size = 4;
  a.letter = 'N';
  b.name = b.name2 = "b";
  b.type = b.cur_type = 5;
  b.size = 5;
  b.letter = 'A';
  b.offset = 4;
  add_extracted_fields({a, b}, 9);
  diag = DiagState();
  host_lst_lexer();
  lex_open_text("select a, b from t\nformat is lst\n" + layout, "t.enq");
  install_lst_calc();
  parse_lst_layout();
  remove_calc_expressions();
  lex_close();
}

report_field *field(const std::string &name) {
  for (report_field &f : lst_layout().fields)
    if (f.rf_name == name) return &f;
  return nullptr;
}

double value_of(const report_field *f, const unsigned char *record) {
  double v = 0;
  fld_to_dbl(record + f->rf_offset, f->rf_type, &v);
  return v;
}

void put_amount(unsigned char *record, int v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 3; i >= 0; --i, u >>= 8) record[i] = static_cast<unsigned char>(u);
}

TEST(LstCalc, CompoundSetMakesANumericWorkFieldAfterTheRecord) {
  parse("set w += a\nset t = b\n");
  ASSERT_EQ(diag.error_count, 0);
  const report_field *w = field("w"), *t = field("t");
  ASSERT_TRUE(w && t);
  EXPECT_EQ(w->rf_flags, RF_WORK);
  EXPECT_EQ(w->rf_letter, 'N');
  EXPECT_EQ(w->rf_type, make_type_word(TW_BINARY, true, 18, 0));
  EXPECT_EQ(w->rf_size, 8);
  // one more integer digit shown than the expression needs
  EXPECT_EQ(w->rf_disp_type, make_type_word(TW_BINARY, true, 7, 0));
  EXPECT_EQ(w->rf_offset, 9);  // past the record
  EXPECT_EQ(t->rf_letter, 'A');
  EXPECT_EQ(t->rf_type, 5);
  EXPECT_EQ(t->rf_offset, 18);  // 9 + 8 rounded to even
  EXPECT_EQ(lst_layout().full_length, 24);
}

// The remainder and unary minus run as the runtime's operators do, and a
// work field carries its value from record to record.
TEST(LstCalc, RemainderAndUnaryMinusAndCarriedWorkFields) {
  parse("set w = - a % 7\nset n += a\nset m = a % - 4\n");
  ASSERT_EQ(diag.error_count, 0);
  const report_field *w = field("w"), *n = field("n"), *m = field("m");
  ASSERT_TRUE(w && n && m);
  std::vector<unsigned char> record(static_cast<std::size_t>(lst_layout().full_length), 0);
  set_calc_record(record.data());
  for (int a : {23, -23, 5}) {
    put_amount(record.data(), a);
    run_record_blocks();
    stack_clear();
    push_number(a);
    op_neg();
    push_number(7);
    op_mod();
    double want = entry_number(stack_top_item());
    stack_clear();
    push_number(a);
    push_number(4);
    op_neg();
    op_mod();
    double want_m = entry_number(stack_top_item());
    stack_clear();
    EXPECT_EQ(value_of(w, record.data()), want) << a;
    EXPECT_EQ(value_of(m, record.data()), want_m) << a;
  }
  EXPECT_EQ(value_of(n, record.data()), 23 - 23 + 5);
}

TEST(LstCalc, ConditionsChooseOneBranch) {
  parse(
      "if a > 10 set k = 1 else_if a < 0 set k = 2 else set k = 3 end\n"
      "if b = \"x\" set j = 7 end_if\n");
  ASSERT_EQ(diag.error_count, 0);
  const report_field *k = field("k"), *j = field("j");
  ASSERT_TRUE(k && j);
  std::vector<unsigned char> record(static_cast<std::size_t>(lst_layout().full_length), 0);
  set_calc_record(record.data());
  std::memcpy(record.data() + 4, "y    ", 5);
  for (auto [a, want] : {std::pair{11, 1}, {-3, 2}, {4, 3}}) {
    put_amount(record.data(), a);
    run_record_blocks();
    EXPECT_EQ(value_of(k, record.data()), want) << a;
  }
  EXPECT_EQ(value_of(j, record.data()), 0);
  std::memcpy(record.data() + 4, "x    ", 5);
  run_record_blocks();
  EXPECT_EQ(value_of(j, record.data()), 7);
}

TEST(LstCalc, SizeOfAReportField) {
  parse("set s = size_of(b) + occurrence(a)\n");
  ASSERT_EQ(diag.error_count, 0);
  std::vector<unsigned char> record(static_cast<std::size_t>(lst_layout().full_length), 0);
  set_calc_record(record.data());
  run_record_blocks();
  EXPECT_EQ(value_of(field("s"), record.data()), 6);
}

}  // namespace
