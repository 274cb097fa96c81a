// kordict-standin: the nine files it writes, the description its dump
// prints, rebuilding the dump, and the descriptions it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using kor_test::run;

// The tests run kordict-standin as a program of its own: build turns a description into nine files
// that share the target path as their prefix, and dump turns them back into a description. These
// suffixes drive both the check that the files exist and contents, which joins what all nine hold
// into one text, so that two states of a dictionary can be compared as strings. Tests of replacing
// and refusing build a good dictionary first and then run a second build over it.
const char *const suffixes[] = {"O4.btr",  "F4.btr",  "R4.btr",  "K4.btr", "OR4.btr",
                                "PR4.btr", "PO4.btr", "D4.btr", "-dict.ver"};

class KordictTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be an array of its own
    // and not a string literal.
    char t[] = "/tmp/kordictXXXXXX";
    dir = mkdtemp(t);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is handed to a program.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  kor_test::RunResult build(const std::string& description, const std::string& target) {
    kor_test::RunOptions o;
    // A fixed time for the build, so that two builds of the same records do not differ by the
    // clock.
    o.env = {{"SOURCE_DATE_EPOCH", "1700000000"}};
    return run({"kordict-standin", "build", description, target}, o);
  }
  std::string dump(const std::string& target) {
    kor_test::RunResult r = run({"kordict-standin", "dump", target});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  // What btrdump shows of every file of the dictionary, and the version file.
  std::string contents(const std::string& target) {
    std::string all;
    for (const char *s : suffixes) {
      std::string f = target + s;
      // The version file is plain text and is read as it stands; the other eight are keyed files
      // and go through btrdump.
      if (std::string(s) == "-dict.ver") {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream t;
        t << in.rdbuf();
        all += t.str();
      } else {
        all += run({"btrdump", f}).out;
      }
    }
    return all;
  }
  // Just the names, in sorted order. It shows files left over or missing, but not a change inside
  // one, which is what contents is for.
  std::set<std::string> listing() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  std::string demo() { return kor_test::source_dir() + "/tests/tools/kordict/demo.txt"; }

  std::string dir;
};

TEST_F(KordictTest, BuildWritesTheNineFiles) {
  kor_test::RunResult r = build(demo(), dir + "/main");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char *s : suffixes) EXPECT_TRUE(fs::exists(dir + "/main" + s)) << s;
  std::set<std::string> names = listing();
  EXPECT_EQ(names.size(), 9u);  // nothing left of the work directory
  std::string objects = run({"btrdump", dir + "/mainO4.btr"}).out;
  EXPECT_NE(objects.find("record length 144, page size 1536, 2 indexes, 3 records"), std::string::npos)
      << objects;
  std::ifstream ver(dir + "/main-dict.ver", std::ios::binary);
  std::string line;
  std::getline(ver, line);
  // getline takes off the line feed but leaves the carriage return, so the line on disk ends with
  // both.
  EXPECT_EQ(line, "DEMO 1.0\r");  // a T file: trailing blanks cut
}

TEST_F(KordictTest, DumpPrintsTheDescription) {
  std::string d = write("small.txt",
                        "version \"V 2\"\n"
                        "field B N s4.1 occurs 3 like A security 2\n"
                        "field A A 10 id 5 old-id 4 doc \"Say \\\"a\\\"\" column \"a_col\" flags 6\n"
                        "object T id 7 type E file \"t.txt\" separator \";\" group \"G\"\n"
                        "  record A\n"
                        "  record B\n"
                        "object K type M version \"x\" dict-object old-id 9\n"
                        "  record A\n"
                        "  key unique A desc db-only compress\n"
                        "relation K T 1 M 1 0\n"
                        "program SYS P uses T 2 K 1\n"
                        "doc 5 99 0 \"not a field\"\n");
  ASSERT_EQ(build(d, dir + "/small").exit_code, 0);
  // The dump is a normal form and not a copy of the input. Ids left out are filled in (B and K get
  // 1), the two record lines of T become one, options come in a set order such as group before
  // separator, and the program's list has K before T.
  EXPECT_EQ(dump(dir + "/small"),
            "version \"V 2\"\n"
            "field B N s4.1 id 1 occurs 3 like A security 2\n"
            "field A A 10 id 5 old-id 4 doc \"Say \\\"a\\\"\" column \"a_col\" flags 6\n"
            "object K id 1 type M old-id 9 version \"x\" dict-object\n"
            "  record A\n"
            "  key unique A desc db-only compress\n"
            "object T id 7 type E file \"t.txt\" group \"G\" separator \";\"\n"
            "  record A B\n"
            "relation K T \"1\" \"M\" 1 0\n"
            "program SYS P id 1 uses K 1 T 2\n"
            "doc 5 99 0 \"not a field\"\n");
}

TEST_F(KordictTest, BuildOfTheDumpGivesTheSameRecords) {
  std::string target = dir + "/main";
  ASSERT_EQ(build(demo(), target).exit_code, 0);
  std::string first = contents(target);
  std::string description = write("dumped.txt", dump(target));
  // The second build goes over the same target, so the comparison covers the round trip through
  // the dump as well as the replacing of files already there.
  ASSERT_EQ(build(description, target).exit_code, 0);
  std::string second = contents(target);
  EXPECT_EQ(first, second);
  // Dumping must not change the dictionary, so a second dump gives the same text.
  EXPECT_EQ(dump(target), dump(target));
}

TEST_F(KordictTest, ExistingFilesAreReplacedWhole) {
  std::string target = dir + "/main";
  ASSERT_EQ(build(demo(), target).exit_code, 0);
  // This description is much smaller than the demo's. A field, object or version left from the
  // first build would show up as an extra line in the dump below.
  std::string one = write("one.txt", "field X A 1\nobject O type T\n  record X\n");
  ASSERT_EQ(build(one, target).exit_code, 0);
  EXPECT_EQ(dump(target), "field X A 1 id 1\nobject O id 1 type T\n  record X\n");
}

TEST_F(KordictTest, CommandLineAndMissingFiles) {
  // A wrong command line ends with 2; a build or dump that fails at its work ends with 1.
  EXPECT_EQ(run({"kordict-standin"}).exit_code, 2);
  EXPECT_EQ(run({"kordict-standin", "build", demo()}).exit_code, 2);
  kor_test::RunResult r = build(dir + "/none.txt", dir + "/main");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, dir + "/none.txt: can't read the description\n");
  r = run({"kordict-standin", "dump", dir + "/nothing"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("can't open dictionary '" + dir + "/nothing'"), std::string::npos) << r.err;
  r = build(demo(), dir + "/no/such/dir/main");
  EXPECT_EQ(r.exit_code, 1);
  // Neither the failed builds nor the failed dump may leave a file behind, not even a part of one.
  EXPECT_TRUE(listing().empty());
}

TEST_F(KordictTest, RefusedDescriptionsWriteNothing) {
  const std::string keyed = "field A N 4\nfield B A 2\nfield C A 2 occurs 2\nobject O type I\n";
  const struct {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"field A Q 3\n", 1, "bad type 'Q'"},
      {"field A A 5000\n", 1, "bad type 'A 5000'"},
      {"field A A\n", 1, "bad type 'A'"},
      {"field A D 3\n", 1, "unknown field option '3'"},
      {"field A N 19\n", 1, "bad type 'N 19'"},
      {"field A Z s10.9\n", 1, "bad type 'Z s10.9'"},
      {"field A P x\n", 1, "bad type 'P x'"},
      {"field A A 2048\n", 1, "bad type 'A 2048'"},  // the length would be a numeric kind
      {"field A A 2000 occurs 3\n", 1, "field 'A' takes more than 4096 bytes"},
      {"field A A 1 occurs 0\n", 1, "occurs must be at least 1"},
      {"field A A 2000\nfield B A 2000\nfield C A 200\nobject O type T\n  record A B C\n", 4,
       "record size 4200 of object 'O' outside 1..4096"},
      {"object O type T\n", 1, "record size 0 of object 'O' outside 1..4096"},
      {keyed + "  record A\n  key unique B\n", 6, "key field 'B' not in the record"},
      {keyed + "  record A C\n  key unique C\n", 6, "key field 'C' has more than one occurrence"},
      {keyed + "  record A\n  key unique\n", 6, "a key has 1 to 8 fields"},
      {keyed + "  record A\n  key dups A A A A A A A A A\n", 6, "a key has 1 to 8 fields"},
      {keyed + "  record A\n" + [] {
         std::string k;
         for (int i = 0; i < 17; i++) k += "  key dups A\n";
         return k;
       }(),
       22, "more than 16 keys"},
      {keyed + "  record A B\n  key unique A db-only\n  key dups B\n", 7,
       "DB-only key before a normal one"},
      {keyed + "  record A\n", 4, "object 'O' has no keys"},
      {"field A A 1\nobject O type T\n  record A\n  key unique A\n", 4,
       "an object of type T cannot have keys"},
      {"field A A 1\nfield A A 2\n", 2, "duplicate field name 'A'"},
      {"field A A 1 id 3\nfield B A 2 id 3\n", 2, "duplicate field id 3"},
      {"field A A 1\nobject O type T\n record A\nobject O type T\n record A\n", 4,
       "duplicate object name 'O'"},
      {"field A A 1\nobject O id 2 type T\n record A\nobject P id 2 type T\n record A\n", 4,
       "duplicate object id 2"},
      {"field A A 1\nobject O type T\n  record A Z\n", 3, "unknown field 'Z'"},
      {"field A A 1\nobject O type T\n  record A A\n", 3, "field 'A' twice in the record"},
      {"field A A 1 like Q\n", 1, "unknown field 'Q'"},
      {"field A A 1\nobject O type T\n record A\nrelation O Q 1 M 1 1\n", 4, "unknown object 'Q'"},
      {"program S P uses Q 1\n", 1, "unknown object 'Q'"},
      {"program S P\nprogram S P\n", 2, "duplicate program 'S P'"},
      {"doc 2 Q 1 \"x\"\n", 1, "unknown field 'Q'"},
      {"field A A 1\ndoc 2 A 1 \"x\"\ndoc 2 A 1 \"y\"\n", 3, "duplicate doc line"},
      {"field A A 1\nrecord A\n", 2, "record or key before any object"},
      {"fields A A 1\n", 1, "unknown statement 'fields'"},
      {"field A A 1 doc \"open\n", 1, "text without its closing quote"},
      {"field A A 1 doc \"" + std::string(41, 'd') + "\"\n", 1, "doc longer than 40 characters"},
      {"field " + std::string(31, 'N') + " A 1\n", 1, "field name longer than 30 characters"},
      {"program S TOOLONGNAME\n", 1, "program name longer than 10 characters"},
      {"version \"" + std::string(20, 'v') + "\"\n", 1, "version text longer than 19 characters"},
      {"field 9A A 1\n", 1, "bad name '9A'"},
      {"field A A 1 id 70000\n", 1, "bad number '70000' for id"},
      {"object O type Q\n", 1, "bad object type 'Q'"},
      {"field A A 1\nobject O type T\n record A\nrelation O O 12 M 1 1\n", 4,
       "relation must be one character"},
      {"version \"a\" extra\n", 1, "unexpected 'extra'"},
  };
  std::string target = dir + "/main";
  // A good dictionary is in place first, so that a refused build has something it could damage.
  ASSERT_EQ(build(demo(), target).exit_code, 0);
  std::string before = contents(target);
  std::set<std::string> files = listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string d = write("bad.txt", "# a refused description\n" + c.text);
    kor_test::RunResult r = build(d, target);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, d + ":" + std::to_string(c.line + 1) + ": " + c.message + "\n");
    // The description lies in the listed directory too, so it has to go before the listing is
    // compared with the one taken earlier.
    fs::remove(d);
    EXPECT_EQ(listing(), files);
  }
  // The names are checked after each case, the contents once after all of them, so a change made
  // by any of the refused builds shows up here.
  EXPECT_EQ(contents(target), before);
}

}  // namespace
