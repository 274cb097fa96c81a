// PICTURE operands as the statement compilers read them: a picture read
// as raw text and scanned, its type word, ROUNDED, and a picture given as
// an expression written into an operand.
#include <string>

#include "compiler/fields/fields.h"
#include "compiler/lexer/lexer.h"
#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor_test::has;
namespace L = kor::optab;

class Picture : public kor_test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    compile("DEFINE pf PIC x(10) nn PIC 9\nPROCEDURE main\nEND-PROCEDURE\n");
    ASSERT_EQ(errors(), 0) << messages;
    messages.clear();
  }
  struct Read {
    int rc;
    kor::type_word type = 0;
    std::uint32_t operand = 0;
    std::uint32_t next = 0;  // the token after the operand
    std::string next_text;
  };
  // parse_picture over a text, with an operand to take an expression.
  Read read(const std::string& text, bool with_operand = true) {
    kor::lex_open_text(text + "\n", "t.spl");
    unsigned char operand[3] = {};
    Read r;
    r.rc = kor::parse_picture(with_operand ? operand : nullptr, &r.type);
    r.operand = L::get_raw(operand, L::Field{0, 3});
    r.next = kor::get_token();
    r.next_text = kor::token.text;
    return r;
  }
};

TEST_F(Picture, PlainEditedAndDatePicturesWithTheirTypeWords) {
  struct Case {
    const char *text;
    int rc;
    kor::type_word type;
  } cases[] = {
      {"9(5).99 end", 0, 0x20A2},
      {"IS x(30) end", 0, 30},
      {"zzz,zz9.99- end", 1, 0x24C2},
      {"$$$,$$9.99cr end", 1, 0x24A2},  // the first $ is no digit
      {"dd/mm/yyyy end", 1, 0x2080},
      {"hh:mm end", 1, 0x2100},
      {"\"zz9\" end", 1, 0x2060},
      {"9(3) ROUNDED end", 0, 0xA060},
      {"xxx end", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Read r = read(c.text);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.next_text, "end");  // the words after the picture are read as usual
  }
  EXPECT_EQ(messages, "");
}

TEST_F(Picture, MalformedPicturesAreError42) {
  for (const char *text : {"9(19)", "99.9.9", "x(0)", "yyy", "x(2000)"}) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_EQ(read(text).rc, -1);
    EXPECT_TRUE(has(messages, "ERROR  Invalid PICTURE string")) << messages;
  }
}

TEST_F(Picture, ExpressionNamedByAFieldOrAFunctionGoesIntoTheOperand) {
  for (const char *text : {"pf end", "pf[1] end", "concat(\"x(\", \"5)\") end"}) {
    SCOPED_TRACE(text);
    messages.clear();
    Read r = read(text);
    if (std::string(text) == "pf[1] end") {
      EXPECT_EQ(r.rc, -1);  // pf takes no subscript
      continue;
    }
    EXPECT_EQ(r.rc, 2) << messages;
    EXPECT_TRUE(r.operand & L::operand_expr_bit);
    std::uint32_t chain = r.operand & L::operand_value_mask;
    ASSERT_NE(chain, 0u);
    EXPECT_EQ(r.next_text, "end");
  }
}

TEST_F(Picture, ExpressionWithoutAnOperandOrNotAlphaIsRefused) {
  EXPECT_EQ(read("pf end", false).rc, -1);
  EXPECT_TRUE(has(messages, "ERROR  Expression not allowed")) << messages;
  messages.clear();
  EXPECT_EQ(read("nn end").rc, -1);
  EXPECT_TRUE(has(messages, "ERROR  Alphanumeric expression required")) << messages;
}

TEST_F(Picture, AllXAndAllZWordsStayPicturesEvenWhenFieldsHaveThoseNames) {
  compile("DEFINE x PIC x zz PIC x\nPROCEDURE main\nEND-PROCEDURE\n");
  messages.clear();
  Read a = read("xxxx end");
  EXPECT_EQ(a.rc, 0);
  EXPECT_EQ(a.type, 4u);
  Read z = read("zz end");
  EXPECT_EQ(z.rc, 1);
  Read e = read("x(3) end");  // its text before ( names the field x: an expression
  EXPECT_EQ(e.rc, 2);
  EXPECT_EQ(e.next_text, "(");
}

}  // namespace
