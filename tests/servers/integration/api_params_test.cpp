// The reader of a call's parameter list: the items it hands over, in
// order, and the texts it takes for no list at all.
#include "servers/integration/api_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::ParamItem;
using kor::ParamList;

// Each item as "name[subscript]=<value>".
std::string shown(const ParamItem& item) {
  // The angle brackets make blanks at the end of a value visible in a failure and in the expected
  // texts.
  return item.name + "[" + std::to_string(item.subscript) + "]=<" + item.value + ">";
}

struct Read {
  ParamList result;
  std::vector<std::string> items;
};

// refuse_at is the index of the item the callback turns down. The default is the largest size_t,
// which the item count does not reach, so everything is accepted. A refused item is not recorded.
Read read(const std::string& text, size_t refuse_at = size_t(-1)) {
  Read r;
  r.result = kor::read_param_list(text, [&](const ParamItem& item) {
    if (r.items.size() == refuse_at) return false;
    r.items.push_back(shown(item));
    return true;
  });
  return r;
}

TEST(ApiParams, AcceptedListsGiveTheirItemsInOrder) {
  // An unquoted value loses its leading blanks but keeps trailing ones, so "( a = 1 )" gives "1 ".
  // A doubled quote inside quotes stands for one. The closing parenthesis may be missing after an
  // unquoted value. Subscript digits join across blanks, "1 2" being 12, and an empty subscript is
  // 0.
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"()", {}},
      {" (  ) ", {}},
      {"(a=1)", {"a[0]=<1>"}},
      {"(A=1,Bc=x y ,c=)", {"a[0]=<1>", "bc[0]=<x y >", "c[0]=<>"}},
      {"( a = 1 )", {"a[0]=<1 >"}},
      {"(c[ 1 2 ]=v)", {"c[12]=<v>"}},
      {"(c [2] = v)", {"c[2]=<v>"}},
      {"(c[]=v)", {"c[0]=<v>"}},
      {"(b='it''s',q=\"say \"\"hi\"\"\")", {"b[0]=<it's>", "q[0]=<say \"hi\">"}},
      {"(b = 'x' , c = \"y\" )", {"b[0]=<x>", "c[0]=<y>"}},
      {"(b='a,b)c')", {"b[0]=<a,b)c>"}},
      {"(b=\"it's\")", {"b[0]=<it's>"}},
      {"(a=1", {"a[0]=<1>"}},
      {"(a=1,", {"a[0]=<1>"}},
      {"(a=1,b=2", {"a[0]=<1>", "b[0]=<2>"}},
      {"(a=1,,b=2)", {"a[0]=<1>", ",b[0]=<2>"}},
      {"(" + std::string(40, 'N') + "=1)", {std::string(30, 'n') + "[0]=<1>"}},
      {"(c[99999999999999]=1)", {"c[2147483647]=<1>"}},
      {"(=1)", {"[0]=<1>"}},
  };
  for (const Case& c : cases) {
    Read r = read(c.text);
    EXPECT_EQ(r.result, ParamList::accepted) << c.text;
    EXPECT_EQ(r.items, c.items) << c.text;
  }
}

// Items are handed over as they are completed, so a caller may already hold some when the result
// is malformed. A quoted value is held back until a comma or parenthesis follows it, which is why
// "(a='1'" delivers nothing although "(a=1" is accepted.
TEST(ApiParams, MalformedListsStopWhereTheFormBreaks) {
  struct Case {
    const char *text;
    std::vector<std::string> taken_before;
  } cases[] = {
      {"a=1", {}},
      {"x(a=1)", {}},
      {"(a)", {}},
      {"(a 1)", {}},
      {"(a='1'", {}},
      {"(a=\"1", {}},
      {"(a='1' b=2)", {}},
      {"(a=1) x", {"a[0]=<1>"}},
      {"(a=1)(b=2)", {"a[0]=<1>"}},
      {"(c[1 x]=2)", {}},
      {"(c[1=2)", {}},
      {"(c[1", {}},
      {"(c[-1]=2)", {}},
      {"(a=1, b='2' x)", {"a[0]=<1>"}},
  };
  for (const Case& c : cases) {
    Read r = read(c.text);
    EXPECT_EQ(r.result, ParamList::malformed) << c.text;
    EXPECT_EQ(r.items, c.taken_before) << c.text;
  }
}

TEST(ApiParams, RefusedItemStopsTheReading) {
  // When b arrives one item is stored, which equals refuse_at, so b is refused and c is not
  // offered.
  Read r = read("(a=1, b=2, c=3)", 1);
  EXPECT_EQ(r.result, ParamList::refused);
  EXPECT_EQ(r.items, std::vector<std::string>{"a[0]=<1>"});
  // A refusal comes before a later fault of the form.
  r = read("(zed=1, a='2'", 0);
  EXPECT_EQ(r.result, ParamList::refused);
}

// Requested names get the same lowering and 30-character limit as the names in a list, so the two
// can be compared directly. Bytes outside ASCII, such as \xC9, pass unchanged.
TEST(ApiParams, RequestedNamesAreLoweredAndCut) {
  EXPECT_EQ(kor::requested_name("Get-Customer"), "get-customer");
  EXPECT_EQ(kor::requested_name(std::string(31, 'X')), std::string(30, 'x'));
  EXPECT_EQ(kor::requested_name("\xC9T\xC9"), "\xC9t\xC9");
}

}  // namespace
