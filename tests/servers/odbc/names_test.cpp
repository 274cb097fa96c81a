// The dictionary's and SQL's spellings of a name.
#include <gtest/gtest.h>

#include <string>

#include "servers/odbc/names.h"

namespace {

using kor::odbc::to_dict_name;
using kor::odbc::to_sql_name;

std::string sql(std::string s) {
  s.resize(s.size() + 1, '\0');
  to_sql_name(s.data());
  return std::string(s.c_str());
}

std::string dict(std::string s, std::string *bytes = nullptr) {
  to_dict_name(s.data());
  if (bytes) *bytes = s;
  return std::string(s.c_str());
}

TEST(Names, SqlAndDictionarySpellings) {
  EXPECT_EQ(sql("cust-no"), "cust_no");
  EXPECT_EQ(sql("rate%a-b"), "rate^a_b");
  // Only the first 30 characters are a name's.
  EXPECT_EQ(sql(std::string(30, 'a') + "-b"), std::string(30, 'a') + "-b");
  EXPECT_EQ(dict("cust_no"), "cust-no");
  EXPECT_EQ(dict("rate^a_b"), "rate%a-b");
  std::string bytes;
  EXPECT_EQ(dict("a\\_b\\c", &bytes), "a-bc");
  // The characters the dropped backslashes free are NULs.
  EXPECT_EQ(bytes, std::string("a-bc\0\0", 6));
}

}  // namespace
