// kordbc's start-up failures: each shows its warning box on the batch log
// (standard error, or the file KORBATCHLOG names) and ends with 255.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/servers/odbc/odbc_peer.h"

namespace kor_test::odbc {
namespace {

// The tests compare the whole of standard error, or of the log file, with this text, so the
// newline at the end counts and one extra line of output fails them.
constexpr const char *kUsage = "KORVEL ODBC SERVER: Incorrect parameters passed\n";
constexpr const char *kNoChannel = "KORVEL ODBC BACKEND: Can't open semaphores/memory\n";
constexpr const char *kNoMapping = "KORVEL ODBC BACKEND: Can't map communications area into memory\n";

class Options : public ::testing::Test {
 protected:
  // One install serves the whole suite, so a test must leave nothing in it that could change
  // another test's result.
  static void SetUpTestSuite() { inst = new OdbcInstall; }
  static void TearDownTestSuite() {
    delete inst;
    inst = nullptr;
  }
  static OdbcInstall *inst;
};
OdbcInstall *Options::inst = nullptr;

TEST_F(Options, UsageErrors) {
  // A well-formed -n or -b carries four values, as the next test shows, so five, three, a zero id
  // or a letter are each refused here. -p wants exactly one login.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-x", "extra"},
      {"-b", "12", "13", "14", "15", "16"},
      {"-b", "12", "0", "14", "15"},
      {"-b", "12", "x", "14", "15"},
      {"-n", "a", "b", "c"},
      {"-q", "a", "b", "c", "d"},
      {"-p"},
      {"-p", "smith", "extra"},
  };
  for (const auto& args : cases) {
    // The empty case has no args[0] to read, so it gets a label of its own. The count includes the
    // option: the third case shows as "-b x6".
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " x" + std::to_string(args.size()));
    RunResult r = inst->kordbc(args);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, kUsage);
  }
}

TEST_F(Options, ObjectsThatCannotBeOpened) {
  // The process id keeps the names of parallel runs apart and makes it unlikely that such objects
  // exist.
  std::string tag = "kor_nosuch_" + std::to_string(getpid());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-n", tag + "_2", tag + "_3", tag + "_1", tag + "_m"},
           {"-N", "/" + tag + "_2", "/" + tag + "_3", "/" + tag + "_1", "/" + tag + "_m"},
           {"-b", "900", "901", "902", "903"},
       }) {
    SCOPED_TRACE(args[0]);
    RunResult r = inst->kordbc(args);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, kNoChannel);
  }
}

TEST_F(Options, AreaOfTheWrongSize) {
  for (const char *mode : {"-n", "-b"}) {
    SCOPED_TRACE(mode);
    RunResult r = inst->driver(mode, "", {}, {"--area-size", "4000"});
    // The exit line is all the driver prints, so kordbc stopped before it answered anything.
    EXPECT_EQ(r.out, "exit 255\n");
    EXPECT_EQ(r.err, kNoMapping);
  }
}

TEST_F(Options, BoxesGoToTheNamedBatchLog) {
  TempDir dir;
  RunResult r = inst->kordbc({"-x", "extra"}, "", {{"KORBATCHLOG", dir.file("batch.log")}});
  EXPECT_EQ(r.exit_code, 255);
  // Standard error must stay empty: the named log takes the box in place of it, not as a second
  // copy.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("batch.log")), kUsage);
}

TEST_F(Options, TraceFileThatCannotBeMade) {
  // The expected text is the trace failure and not the usage text, so the trace file is tried
  // before the bad arguments are reported.
  RunResult r = inst->kordbc({"-x"}, "", {{"KORDBC_TRACE_DIR", "/nonexistent/trace"}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "KORVEL ODBC BACKEND: Can't open trace file\n");
}

}  // namespace
}  // namespace kor_test::odbc
