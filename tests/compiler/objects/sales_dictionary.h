// The dictionaries of the object tests: a sales dictionary and the
// builder run on a description.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

// A customer and an order object sharing cust_no, and a field with a
// drill-back line.
inline const char *kSalesDictionary = R"(version "SALES 2.1"
field cust_no N 6 id 10 column "custno"
field cname A 20 id 11
field region A 4 id 12
field ctotal N s7.2 id 13
field order_no N 6 id 20
field amount N s7.2 id 21
field notes A 10 id 22 occurs 3
object cust id 1 type I file "cust"
  record cust_no cname region ctotal
  key unique cust_no
  key dups region cname
object orders id 2 type I file "orders"
  record order_no cust_no amount notes
  key unique order_no
  key dups cust_no desc order_no
object memo id 3 type T file "memo.txt"
  record cname
doc 5 cust_no 0 "%cust_no% orders, 100% %cname%"
)";

// Builds dictionary dir/name from a description; its path.
inline std::string build_dictionary(const TempDir& dir, const std::string& name,
                                    const std::string& description) {
  std::string text = dir.file(name + ".txt");
  write_file(text, description);
  RunResult r = run({"kordict-standin", "build", text, dir.file(name)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return dir.file(name);
}

}  // namespace kor_test
