// korcopy's command line: the usage for every line it does not take, the
// refused data-area copy, and a copy of an object onto itself.
#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

TEST_F(KorcopyTest, LinesItDoesNotTakeShowTheUsage) {
  // Each inner list is one whole command line, run on its own; the joined arguments in shown tell
  // a failure which of them it was.
  const std::vector<std::vector<std::string>> lines = {
      {"-b", "a"},        {"-x", "-u"},        {"-c", "1x", "a", "b"}, {"-f", "-v"},
      {"-q"},             {"a", "b", "c"},     {"-", "a", "-", "b"},   {"-d"},
      {"-l", "-z"},       {"-b", "-", "a"},
  };
  for (const auto& args : lines) {
    CopyRun r = korcopy(args);
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(r.exit_code, 2) << shown;
    // Rows 0 to 4 are indexed below, so fewer than five must end the test here: a dump without a
    // KORCOPY window yields no rows at all.
    ASSERT_GE(r.rows.size(), 5u) << shown << r.err;
    EXPECT_EQ(r.rows[0], "Usage:") << shown;
    // The fixture strips trailing blanks from each row, so an empty window row compares equal to
    // an empty string.
    EXPECT_EQ(r.rows[1], "") << shown;
    EXPECT_EQ(r.rows[2], "korcopy [-d dict] [-w dir] [-c <n>] [-rstmnNpb] [-] <source> [-] <dest>") << shown;
    // Searching from position 0 and expecting 0 compares the start of the row only; what follows
    // [num-procs] is left open.
    EXPECT_EQ(r.rows[3].rfind("korcopy [-d dict] [-w dir] [-c <n>] [-tspvb] [-u|y|Y|i|x|l] [num-procs]", 0), 0u)
        << shown;
    EXPECT_EQ(r.rows[4], "korcopy [-d dict] [-w dir] [-c <n>] -z [src-dir] dest-dir") << shown;
  }
}

TEST_F(KorcopyTest, AcceptedLinesDoNotShowTheUsage) {
  fill("cust", customer_lines(1, 2));
  // The vector type is spelled out because nested braces alone give the loop nothing to deduce.
  // Both lines write c.txt, so the second meets the file the first one left; its -t comes joined
  // to -b.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-b", "-I", "-c", "12", "-t", "cust", "-", "c.txt"},
        std::vector<std::string>{"-bt", "-s", "cust", "-", "c.txt"}}) {
    CopyRun r = korcopy(args);
    EXPECT_EQ(r.exit_code, 0) << r.window();
    EXPECT_FALSE(r.shows("Usage:")) << r.window();
    EXPECT_TRUE(r.shows("Total records copied to 'c.txt' = 2")) << r.window();
  }
}

TEST_F(KorcopyTest, DataAreaCopiesAreRefused) {
  for (const char *z : {"-z", "-Z"}) {
    CopyRun r = korcopy({z, "a", "b"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.shows("-z option only valid for RDBMS versions")) << r.window();
  }
}

TEST_F(KorcopyTest, AnObjectIsNotCopiedOntoItself) {
  CopyRun r = korcopy({"-b", "cust", "cust"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("Source & destination objects must be different")) << r.window();
  EXPECT_TRUE(r.shows("Source : cust")) << r.window();
  EXPECT_TRUE(r.shows("Destination : cust")) << r.window();
  // This test never fills cust, so a name holding that text could only come from the refused copy.
  EXPECT_TRUE(names_with("cust").empty());
}

TEST_F(KorcopyTest, DictionaryRunsAreNotCopiedHere) {
  CopyRun r = korcopy({"-b", "-x", "cust"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("runs over the whole dictionary")) << r.window();
}

TEST_F(KorcopyTest, AnObjectTheDictionaryLacksIsFatal) {
  CopyRun r = korcopy({"-b", "nosuch", "-", "x.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("Object 'nosuch' not defined in dictionary")) << r.window();
  EXPECT_TRUE(r.shows("Fatal errors encountered, can't continue")) << r.window();
  EXPECT_TRUE(names_with("x.txt").empty());
}

// A dictionary that contradicts itself stops the copy before any file is
// touched.
TEST_F(KorcopyTest, ABrokenDefinitionIsFatal) {
  // The record of cust still names city, so its definition now points at a field that is gone.
  remove_dict_record(kor::dk_field, [](kor::DictRec& r) { r.set_text("fld_name", "city"); });
  CopyRun r = korcopy({"-b", "cust", "-", "c.txt"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("Record info. corrupt for object 'cust'")) << r.window();
  EXPECT_TRUE(r.shows("Fatal errors encountered, can't continue")) << r.window();
  // Rebuilding brings city back, so the second failure can come from the removed key alone.
  build_dictionary(test_dictionary);
  remove_dict_record(kor::dk_key, [&](kor::DictRec& k) {
    k.set_num("obj_id", 2);  // cust2, whose only index this is
    k.set_num("index_no", 1);
  });
  CopyRun k = korcopy({"-b", "cust2", "-", "c.txt"});
  EXPECT_EQ(k.exit_code, 2);
  EXPECT_TRUE(k.shows("Can't access key info. for object 'cust2'")) << k.window();
  // Both copies name c.txt as destination, so this one check after the second covers the two.
  EXPECT_TRUE(names_with("c.txt").empty());
}

}  // namespace
}  // namespace korcopy_test
