// A 4GL program that reads dictionary objects of types E and P, as a new
// user writes one: GET FIRST and GET NEXT give the file's nlines in turn,
// EXTRACT walks them all, and a read past the last line ends the walk.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

const char *const dictionary = R"(version "FLAT 1.0"
field code N 4
field cname A 10
field amount N 5.2
object fe type E file "fe.txt"
  record code cname amount
object fp type P file "fp.txt"
  record code cname amount
)";

const char *const program = R"(PROCEDURE main RETURNING e1 PIC 9(4) e1n PIC X(10) e2 PIC 9(4) e2n PIC X(10) p1 PIC 9(4) p2n PIC X(10) tot PIC 9(5)V99 nlines PIC 9(2) past PIC 9
GET fe FIRST
SET e1 = code
SET e1n = cname
GET fe NEXT
SET e2 = code
SET e2n = cname
SET past = 0
GET fe NEXT ON ERROR
  SET past = 1
END-ON
GET fp FIRST
SET p1 = code
GET fp NEXT
SET p2n = cname
SET tot = 0
SET nlines = 0
EXTRACT fe
  SET tot += amount
  SET nlines += 1
END-EXTRACT
EXTRACT fp
  SET tot += amount
  SET nlines += 1
END-EXTRACT
END-PROCEDURE
)";

TEST(FlatObjects, AProgramReadsTwoLinesOfEachType) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  app.write("flat.dict", dictionary);
  app.write("flat.spl", program);
  app.write("fe.txt", "12|Alpha|1.50\n13|Beta|2.25\n");
  app.write("fp.txt", "21,\"Gamma, G\",10.00\r\n22,\"Delta\",0.05\r\n");
  kor_test::RunOptions o;
  o.cwd = app.path();
  o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"KORDICT", app.file("flat")},
           {"NETKORVEL", ""}, {"KORRUNSTATS", ""}, {"KORSERVER", ""}};
  kor_test::RunResult d = kor_test::run({"kordict-standin", "build", app.file("flat.dict"), app.file("flat")}, o);
  ASSERT_EQ(d.exit_code, 0) << d.out << d.err;
  kor_test::RunResult c = kor_test::run({"korcmp", "-l", "flat.spl"}, o);
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  kor_test::RunResult r = kor_test::run({"korspl", "-b", "-p", app.file("out.txt"), "flat"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(kor_test::read_file(app.file("out.txt")), "12\nAlpha\n13\nBeta\n21\nDelta\n13.8\n4\n1\n");
}

}  // namespace
