// The check of korcopy's dictionary against its distribution version
// (<dictionary>O4.dat) before a dictionary-driven run: the mismatch lines
// and the question, the refusal, the load through bin/defimport (the
// stand-in records its arguments and can rebuild the dictionary), the
// second check, and a dictionary that is missing.
#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

// Drives korcopy -x with a distribution version beside the dictionary and follows the check
// through agreement, refusal, loading and a missing dictionary. This object is the difference:
// added to the test dictionary it gives a description that does not match the one in use. A test
// writes a distribution, picks a loader that does or does not rebuild the dictionary, and runs
// korcopy with or without a scripted answer. The log lines, the loader's recorded arguments and
// the presence of cust.dif then tell how far the run got.
const char *const extra_object = R"(field extra-code A 4
object extra type I file "extra"
  record extra-code
  key unique extra-code
)";

class DistributionCheck : public KorcopyTest {
 protected:
  void SetUp() override {
    // The base setup comes first, as the steps below use its install and dictionary.
    KorcopyTest::SetUp();
    write_file(inst.path("bin/defimport.spl"), read_file(kor_test::source_dir() + "/tools/standins/defimport/defimport.spl"));
    kor_test::RunOptions o = options();
    o.cwd = inst.path("bin");
    o.env.push_back({"KORVEL_KEYS", ""});
    kor_test::RunResult c = kor_test::run({"korcmp", "-l", "-n", "defimport.spl"}, o);
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    // The same file serves twice: distributions that disagree are made from it, and a rebuilding
    // loader makes the dictionary from it, after which the two agree.
    app.write("full.dict", std::string(test_dictionary) + extra_object);
    // Gives the run an object with data; cust.dif later shows whether the run reached it.
    fill("cust", customer_lines(1, 3));
  }
  // The distribution version of a description at the dictionary path.
  void distribution(const std::string& description_file, const std::string& dict) {
    kor_test::RunResult r = kor_test::run({"kordict-standin", "distribution", app.file(description_file), dict});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  kor_test::RunOptions loader(bool rebuilds) const {
    kor_test::RunOptions o = options();
    o.env.push_back({"DEFIMPORT_LOG", app.file("defimport.log")});
    if (rebuilds) o.env.push_back({"DEFIMPORT_SOURCE", app.file("full.dict")});
    return o;
  }
  // An empty result means that the loader was not run, as its log does not exist.
  std::string loader_calls() { return exists("defimport.log") ? read_file(app.file("defimport.log")) : ""; }
  // The loader's log has one argument on each line, so an exact match also rules out a second
  // call.
  std::string loaded_for(const std::string& dict) { return "-i\r\n-d\r\n" + dict + "\r\n"; }
};

const char *const mismatch_lines[] = {
    "The dictionary definitions loaded into the database do not",
    "match those in the distribution version.  This may mean that new",
    "dictionary definitions need to be loaded into the database.",
};
const char *const refusal_lines[] = {
    "This procedure will not run while the distribution (C-ISAM)",
    "version of the dictionary exists, and is inconsistent with",
    "the version in the database.",
};

TEST_F(DistributionCheck, AnAgreeingDistributionLetsTheRunGoOn) {
  app.write("same.dict", test_dictionary);
  // Made from the description the dictionary itself was built from, so the two agree and no load
  // is needed.
  distribution("same.dict", app.file("copy"));
  CopyRun r = korcopy({"-x", "-b"}, loader(false));
  EXPECT_EQ(r.exit_code, 0) << r.window();
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Checking dictionary against the distribution version."));
  EXPECT_TRUE(has_line(log, "Dictionary check complete."));
  EXPECT_TRUE(exists("cust.dif"));
  EXPECT_EQ(loader_calls(), "");
}

TEST_F(DistributionCheck, ARefusedLoadEndsBeforeAnyObject) {
  distribution("full.dict", app.file("copy"));
  // Run without -b, so the question is asked and the script answers n.
  CopyRun r = korcopy({"-x"}, loader(true), "line n\n");
  EXPECT_EQ(r.exit_code, 2) << r.window();
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Checking dictionary against the distribution version."));
  for (const char *line : mismatch_lines) EXPECT_TRUE(has_line(log, line)) << line;
  EXPECT_TRUE(has_line(log, "Load the distribution version of the dictionary into the database (Y/N) ? "));
  for (const char *line : refusal_lines) EXPECT_TRUE(has_line(log, line)) << line;
  // The refusal has to reach the window as well as the log.
  EXPECT_TRUE(r.shows(refusal_lines[0])) << r.window();
  // Neither an object line nor a .dif file may appear, since the run ends before its first object.
  EXPECT_EQ(count_starting(log, "Object :"), 0);
  EXPECT_FALSE(exists("cust.dif"));
  EXPECT_EQ(loader_calls(), "");
}

TEST_F(DistributionCheck, AnAcceptedLoadRunsTheLoaderAndChecksAgain) {
  distribution("full.dict", app.file("copy"));
  CopyRun r = korcopy({"-x"}, loader(true), "line y\n");
  // Exit code 0 needs the second check to pass, which it does because the loader rebuilt the
  // dictionary from the distribution's own description.
  EXPECT_EQ(r.exit_code, 0) << r.window() << read_file(app.file("korcopy.log"));
  EXPECT_EQ(loader_calls(), loaded_for(app.file("copy")));
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Dictionary check complete."));
  EXPECT_FALSE(has_line(log, refusal_lines[0]));
  EXPECT_TRUE(exists("cust.dif"));
}

// In batch mode the load is made without a question; a loader that
// changes nothing leaves the mismatch, and the second check ends the run.
TEST_F(DistributionCheck, ALoadThatChangesNothingEndsTheRun) {
  distribution("full.dict", app.file("copy"));
  CopyRun r = korcopy({"-x", "-b"}, loader(false));
  EXPECT_EQ(r.exit_code, 2) << r.window();
  EXPECT_EQ(loader_calls(), loaded_for(app.file("copy")));
  std::vector<std::string> log = log_lines();
  EXPECT_FALSE(has_line(log, "Load the distribution version of the dictionary into the database (Y/N) ? "));
  // One mismatch comes from the check before the load and one from the check after it. The refusal
  // is given only once, after the second, so the load is not tried again.
  EXPECT_EQ(count_starting(log, mismatch_lines[0]), 2);
  EXPECT_EQ(count_starting(log, refusal_lines[0]), 1);
  EXPECT_FALSE(exists("cust.dif"));
}

TEST_F(DistributionCheck, AMissingDictionaryIsLoadedFromItsDistribution) {
  std::string gone = app.file("gone");
  // Only the distribution is written at this path; the dictionary itself is not built until the
  // loader runs.
  distribution("full.dict", gone);
  kor_test::RunOptions o = loader(true);
  // Added after the fixture's own settings to point the run at the missing dictionary.
  o.env.push_back({"KORDICT", gone});
  CopyRun r = korcopy({"-x", "-b"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.window() << read_file(app.file("korcopy.log"));
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "The required dictionary does not exist in the database, however,"));
  EXPECT_TRUE(has_line(log, "the distribution (C-ISAM) version of the dictionary does exists."));
  EXPECT_TRUE(has_line(log, "Dictionary check complete."));
  EXPECT_EQ(loader_calls(), loaded_for(gone));
  EXPECT_TRUE(exists("cust.dif"));

  // This path has neither a dictionary nor a distribution, so there is nothing to load from and
  // the open error (2, no such file) ends the run.
  o.env.push_back({"KORDICT", app.file("none")});
  CopyRun none = korcopy({"-x", "-b"}, o);
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_TRUE(has_line(log_lines(), "Could not open dictionary '" + app.file("none") + "' (errno=2)"));
  EXPECT_TRUE(none.shows("Could not open dictionary")) << none.window();
}

TEST_F(DistributionCheck, AMissingDictionaryWhoseLoadIsRefused) {
  std::string gone = app.file("gone");
  distribution("full.dict", gone);
  kor_test::RunOptions o = loader(true);
  o.env.push_back({"KORDICT", gone});
  CopyRun r = korcopy({"-x"}, o, "line n\n");
  EXPECT_EQ(r.exit_code, 2) << r.window();
  std::vector<std::string> log = log_lines();
  // With no dictionary to fall back on, a refusal gets this message in place of the one about an
  // inconsistent version.
  EXPECT_TRUE(has_line(log, "This procedure cannot run without the dictionary being"));
  EXPECT_TRUE(has_line(log, "defined in the database."));
  EXPECT_EQ(loader_calls(), "");
}

// A dictionary named with a host part (':' or '!' after its first two
// characters) is not compared.
TEST_F(DistributionCheck, AHostDictionaryIsNotCompared) {
  build_dictionary(test_dictionary);
  std::string bang = app.file("d!ict");
  // A working dictionary is built under the name with the "!", so the run has something to open.
  kor_test::RunResult b = kor_test::run({"kordict-standin", "build", app.file("copy.dict"), bang});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  // The distribution does not match on purpose: if it were compared, the mismatch would call the
  // loader in batch mode, and the empty loader log shows that it did not.
  distribution("full.dict", bang);
  kor_test::RunOptions o = loader(true);
  o.env.push_back({"KORDICT", bang});
  CopyRun r = korcopy({"-x", "-b"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_FALSE(has_line(log_lines(), "Checking dictionary against the distribution version."));
  EXPECT_EQ(loader_calls(), "");
  EXPECT_TRUE(exists("cust.dif"));
}

}  // namespace
}  // namespace korcopy_test
