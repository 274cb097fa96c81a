// The chains an enquiry compiles into: the query_op records of its
// conditions and calculations (opcodes, links, operands), the aggregate
// entries, sub-query headers and INPUT operands, read from the model
// that parse_query leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/lexer/lexer.h"
#include "sql/runner/query/compiler_host.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/query/query_ops.h"
#include "tests/sql/runner/query_fixture.h"

namespace {

using namespace sql_test;

class QueryChains : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    open({build("shop", kShopDictionary)});
    host_compiler();
    kor::set_diag_output([this](const std::string& s) { messages += s; });
  }
  // The lexer is closed whatever the outcome; null means that the parse failed, with its
  // diagnostics in messages.
  query_header *parse(const std::string& text) {
    kor::lex_open_text(text, "q.enq");
    query_header *h = parse_query();
    kor::lex_close();
    return h;
  }
  // Follows q_next only. Arguments, subscripts and assigned values hang from other links as chains
  // of their own and need a separate call.
  static std::vector<int> opcodes(const query_op *chain) {
    std::vector<int> v;
    for (const query_op *op = chain; op; op = op->q_next) v.push_back(op->q_opcode);
    return v;
  }
  // Counts from 0 along f_selected. Hidden columns follow the listed ones, and a number past the
  // end gives null.
  static query_field *column(query_header *h, int n) {
    query_field *f = h->h_selected;
    while (f && n-- > 0) f = f->f_selected;
    return f;
  }
};

TEST_F(QueryChains, ConditionsInPostfixOrderWithTheirLinks) {
  // AND binds tighter than OR, so the last two comparisons pair up first. In the opcodes 10 is a
  // field, 11 a literal, 1 a comparison, 2 AND and 3 OR.
  query_header *h = parse("select code from items where price > 10 or note = \"x\" and code < 5");
  ASSERT_NE(h, nullptr) << messages;
  // price 10 > note "x" = code 5 < AND OR
  EXPECT_EQ(opcodes(h->h_where), (std::vector<int>{10, 11, 1, 10, 11, 1, 10, 11, 1, 2, 3}));
  std::vector<const query_op *> ops;
  for (const query_op *op = h->h_where; op; op = op->q_next) ops.push_back(op);
  EXPECT_EQ(ops[2]->q_operand, 0x2000 | kOrLink);  // price > 10, joined by the OR
  EXPECT_EQ(ops[5]->q_operand, 0x1000);            // note = "x", by the AND
  EXPECT_EQ(ops[8]->q_operand, 0x4000);            // code < 5, by the AND
  // The q_first of a condition leads to the operator that takes its result: ops 5 and 8 to the AND
  // at 9, ops 2 and 9 to the OR at 10.
  EXPECT_EQ(op_ptr<query_op>(ops[5]->q_first), ops[9]);
  EXPECT_EQ(op_ptr<query_op>(ops[8]->q_first), ops[9]);
  EXPECT_EQ(op_ptr<query_op>(ops[2]->q_first), ops[10]);
  EXPECT_EQ(op_ptr<query_op>(ops[9]->q_first), ops[10]);
  EXPECT_EQ(ops[10]->q_first, 0u);  // the final value
  auto *price = op_ptr<query_field>(ops[0]->q_second);
  EXPECT_STREQ(price->f_name, "price");
  EXPECT_EQ(ops[0]->q_operand, price->f_type);
  double v = 0;
  EXPECT_TRUE(query_literal_number(ops[1], &v));
  EXPECT_EQ(v, 10);
  EXPECT_EQ(ops[4]->q_operand, 1);  // an alpha literal's type word is its length
  EXPECT_STREQ(op_ptr<const char>(ops[4]->q_first), "x");
}

TEST_F(QueryChains, CalculationsFunctionsAndAggregates) {
  query_header *h = parse("select note, n = string-length(note) * 2, sum(distinct price), count(*),"
                          " size-of(note) from items group by note");
  ASSERT_NE(h, nullptr) << messages;
  query_field *n = column(h, 1);
  // 12 passes an argument, 13 calls, 11 is the literal 2 and 4 multiplies. The argument's own
  // chain is not in this list; it hangs from q_first of the 12.
  EXPECT_EQ(opcodes(n->f_expr), (std::vector<int>{12, 13, 11, 4}));
  EXPECT_EQ(opcodes(op_ptr<query_op>(n->f_expr->q_first)), (std::vector<int>{10}));
  const query_op *call = n->f_expr->q_next;
  EXPECT_EQ(call->q_operand, 1);     // one argument
  EXPECT_EQ(call->q_first, 86u);     // string_length
  EXPECT_TRUE(n->f_flags & F_CALCULATED);
  query_field *sum = column(h, 2), *count = column(h, 3), *size = column(h, 4);
  EXPECT_EQ(opcodes(sum->f_expr), (std::vector<int>{24}));
  EXPECT_TRUE(sum->f_flags & F_AGGREGATE);
  // An aggregate column is one op that points to an entry. The argument chain is kept in the
  // entry, and count(*) has none.
  auto *e = op_ptr<aggregate_entry>(sum->f_expr->q_first);
  EXPECT_EQ(e->ag_distinct, 1);
  EXPECT_EQ(opcodes(e->ag_arg), (std::vector<int>{10}));
  auto *c = op_ptr<aggregate_entry>(count->f_expr->q_first);
  EXPECT_EQ(c->ag_arg, nullptr);
  int entries = 0;
  for (aggregate_entry *a = h->h_aggregates; a; a = a->ag_next) ++entries;
  // Only sum and count make entries; string-length and size-of are plain calls.
  EXPECT_EQ(entries, 2);
  // the field argument by reference names the selected column
  EXPECT_EQ(opcodes(size->f_expr), (std::vector<int>{12, 13}));
  const query_op *ref = op_ptr<query_op>(size->f_expr->q_first);
  EXPECT_EQ(ref->q_opcode, QOP_FIELD_REF);
  EXPECT_EQ(op_ptr<query_field>(ref->q_first), h->h_selected);
  // price is used only inside the aggregate: it joins the row unmarked
  query_field *hidden = column(h, 5);
  ASSERT_NE(hidden, nullptr);
  EXPECT_STREQ(hidden->f_name, "price");
  EXPECT_FALSE(hidden->f_flags & F_SELECTED);
  // The two sizes must differ by exactly the hidden column.
  EXPECT_EQ(h->h_rowsize - h->h_xtrsize, hidden->f_size);
}

TEST_F(QueryChains, SubQueriesByKind) {
  query_header *h = parse(
      "select code from items where exists (select * from stock where stock.code = items.code)"
      " and code in (select code from stock) and price > all (select code from stock)");
  ASSERT_NE(h, nullptr) << messages;
  std::vector<int> kinds;
  // The kinds are collected in the order the sub-queries are written, and each sub-query must
  // point back to the outer header.
  for (const query_op *op = h->h_where; op; op = op->q_next)
    if (op->q_opcode == QOP_SUBQUERY) {
      kinds.push_back(op->q_operand);
      EXPECT_EQ(op_ptr<query_header>(op->q_first)->h_parent, h);
    }
  EXPECT_EQ(kinds, (std::vector<int>{SQ_EXISTS, SQ_IN, SQ_ALL}));
  int headers = 0;
  // The outer header and its three sub-queries share one h_headers chain, hence 4.
  for (query_header *q = h; q; q = q->h_headers) ++headers;
  EXPECT_EQ(headers, 4);
}

TEST_F(QueryChains, UpdateAssignments) {
  query_header *h = parse("update items set price = price + 1, tags[2] = \"ab\" where code = 3");
  ASSERT_NE(h, nullptr) << messages;
  // Each assignment is one op 14 with its target in q_second, the chain of the value in q_first
  // and that of a subscript in q_third. For price + 1 the value is field, literal, add.
  EXPECT_EQ(opcodes(h->h_assign), (std::vector<int>{14, 14}));
  const query_op *tags = h->h_assign->q_next;
  EXPECT_STREQ(op_ptr<query_field>(tags->q_second)->f_name, "tags");
  EXPECT_EQ(opcodes(op_ptr<query_op>(tags->q_third)), (std::vector<int>{11}));
  EXPECT_EQ(opcodes(op_ptr<query_op>(h->h_assign->q_first)), (std::vector<int>{10, 11, 6}));
}

TEST_F(QueryChains, AnAnsweredInputBecomesALiteralAndWidensItsColumn) {
  std::string answers = dir.file("answers");
  kor_test::write_file(answers, "12345.678\n");
  // The answer is read while the query is parsed, so stdin must be switched to the file before the
  // call to parse.
  ASSERT_NE(std::freopen(answers.c_str(), "r", stdin), nullptr);
  query_header *h = parse("select code, t = price + input number \"Amount\" from items");
  ASSERT_NE(h, nullptr) << messages;
  query_field *t = column(h, 1);
  // The chain starts with price, so the next op is the answered input.
  const query_op *input = t->f_expr->q_next;
  ASSERT_EQ(input->q_opcode, QOP_LITERAL);
  double v = 0;
  EXPECT_TRUE(query_literal_number(input, &v));
  EXPECT_DOUBLE_EQ(v, 12345.678);
  // The answer has five digits before the point and three after it, and the column's type must
  // have room for both.
  EXPECT_EQ(kor::tw_int_digits(t->f_type), 5);
  EXPECT_EQ(kor::tw_decimals(t->f_type), 3);
}

}  // namespace

namespace {

TEST_F(QueryChains, InsertColumnsAndOneElementOfAnArray) {
  query_header *h = parse("insert into items (code tags[2]) select code, note from stock");
  ASSERT_NE(h, nullptr) << messages;
  EXPECT_TRUE(h->h_flags & H_INSERT);
  ASSERT_NE(h->h_into_objects, nullptr);
  EXPECT_STREQ(h->h_into_objects->o_name, "items");
  query_field *code = h->h_into_fields, *tag = code ? code->f_selected : nullptr;
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->f_occurs, 1);
  query_field *tags = nullptr;
  for (query_field *f = h->h_into_objects->o_fields; f; f = f->f_fldobj)
    if (std::strcmp(f->f_name, "tags") == 0) tags = f;
  ASSERT_NE(tags, nullptr);
  // Subscripts count from 1: tags[2] lies one element past the start of tags, since f_size is the
  // size of one element.
  EXPECT_EQ(tag->f_offset, tags->f_offset + tags->f_size);
  EXPECT_EQ(selected(), (std::vector<std::string>{"stock.code", "stock.note"}));
}

TEST_F(QueryChains, InsertColumnsThatDoNotMatch) {
  // tags has two occurrences and note has one, so the pair is refused.
  EXPECT_EQ(parse("insert into items (tags) select note from stock"), nullptr);
  EXPECT_TRUE(has("INSERTed field has different OCCURS that SELECTed field - 'tags'")) << messages;
  // Cleared so that the next check cannot be met by text from the first query.
  messages.clear();
  // The subscript of a target column may be a constant, as in the test above, but not a field.
  EXPECT_EQ(parse("insert into items (tags[code]) select note from stock"), nullptr);
  EXPECT_TRUE(has("Subscript expression not allowed here")) << messages;
}

}  // namespace
