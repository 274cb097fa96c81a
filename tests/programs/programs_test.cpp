// The corpus runner: every program of tests/programs (a directory NAME
// holding NAME.spl and NAME.expect) is compiled with korcmp (plain and
// with -d) in a directory of its own and run with korspl -b; its exit code
// and the values its RETURNING list writes to the -p file must be what its
// .expect file says.  Each FILE.btr.expect beside them names a data file
// the run leaves: btrdump -c must find FILE.btr sound, and the records
// btrdump lists in key order (from "records by key 0:" to the count) must
// be those of the expectation.  A program whose directory holds NAME.dict
// runs with the dictionary the builder makes from that description
// (KORDICT), and every other .spl there (the programs it calls) is
// compiled before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/programs/program_dir.h"

namespace {

namespace fs = std::filesystem;
using kor_test::read_file;
using kor_test::RunResult;

std::string corpus_dir() { return kor_test::source_dir() + "/tests/programs"; }

// A program's own directory in the corpus.
std::string program_dir(const std::string& name) { return corpus_dir() + "/" + name; }

std::vector<std::string> program_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
    const fs::path& p = e.path();
    if (e.is_directory() && fs::exists(p / (p.filename().string() + ".spl")))
      names.push_back(p.filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The data files a program's run leaves, each with its expected records.
std::vector<std::string> data_files(const std::string& name) {
  std::vector<std::string> files;
  std::string dir = program_dir(name);
  std::error_code ec;
  const std::string tail = ".btr.expect";
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (f.size() > tail.size() && f.compare(f.size() - tail.size(), tail.size(), tail) == 0)
      files.push_back(f.substr(0, f.size() - std::string(".expect").size()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The other programs of a program's directory, the ones it calls.
std::vector<std::string> called_programs(const std::string& name) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(program_dir(name), ec)) {
    const fs::path& p = e.path();
    if (p.extension() == ".spl" && p.stem().string() != name) names.push_back(p.stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The records part of btrdump's listing.
std::string records_part(const std::string& listing) {
  std::size_t at = listing.find("records by key 0:");
  return at == std::string::npos ? listing : listing.substr(at);
}

struct Case {
  std::string name;
  bool debug;
};

void PrintTo(const Case& c, std::ostream *os) { *os << c.name << (c.debug ? " -d" : ""); }

std::vector<Case> cases() {
  std::vector<Case> v;
  for (const std::string& n : program_names())
    for (bool d : {false, true}) v.push_back({n, d});
  return v;
}

// "exit N" and the lines after it.
struct Expected {
  int exit_code = -1;
  std::string returned;
};

Expected parse_expected(const std::string& text) {
  Expected e;
  std::size_t eol = text.find('\n');
  std::string first = text.substr(0, eol);
  if (first.rfind("exit ", 0) == 0) e.exit_code = std::stoi(first.substr(5));
  e.returned = eol == std::string::npos ? "" : text.substr(eol + 1);
  return e;
}

class ProgramTest : public ::testing::TestWithParam<Case> {
 protected:
  kor_test::ProgramDir dir;
};

TEST_P(ProgramTest, ReturnsWhatWasComputedByHand) {
  const Case& c = GetParam();
  const std::string src = program_dir(c.name);
  Expected want = parse_expected(read_file(src + "/" + c.name + ".expect"));
  ASSERT_GE(want.exit_code, 0) << c.name << ".expect has no exit line";
  // The enquiry runner's stand-in writes the command lines it is given
  // into the program's directory (1.args, 2.args, ...).
  std::vector<std::pair<std::string, std::string>> env = {{"KORSQL_STANDIN_LOG", dir.path()}};
  std::vector<std::string> cmp = {"korcmp", "-l"};
  if (fs::exists(src + "/" + c.name + ".dict")) {
    dir.write("dict.txt", read_file(src + "/" + c.name + ".dict"));
    RunResult built = dir.run({"kordict-standin", "build", dir.file("dict.txt"), dir.file("dict")});
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    env.push_back({"KORDICT", dir.file("dict")});
  } else {
    cmp.push_back("-n");
  }
  if (c.debug) cmp.push_back("-d");
  std::vector<std::string> programs = called_programs(c.name);
  programs.push_back(c.name);
  for (const std::string& p : programs) {
    dir.write(p + ".spl", read_file(src + "/" + p + ".spl"));
    std::vector<std::string> argv = cmp;
    argv.push_back(p + ".spl");
    RunResult compiled = dir.run(argv, env);
    ASSERT_EQ(compiled.exit_code, 0) << p << compiled.out << compiled.err;
    EXPECT_EQ(compiled.out.find("ERROR"), std::string::npos) << p << compiled.out;
  }
  RunResult ran = dir.run({"korspl", "-b", "-p", dir.file("result"), c.name}, env);
  EXPECT_EQ(ran.exit_code, want.exit_code) << ran.out << ran.err;
  EXPECT_EQ(read_file(dir.file("result")), want.returned) << ran.out << ran.err;
  for (const std::string& f : data_files(c.name)) {
    RunResult check = dir.run({"btrdump", "-c", f});
    EXPECT_EQ(check.exit_code, 0) << f << ": " << check.out << check.err;
    EXPECT_EQ(check.out, "ok\n") << f;
    RunResult dump = dir.run({"btrdump", f});
    EXPECT_EQ(records_part(dump.out), read_file(src + "/" + f + ".expect")) << f << "\n" << dump.err;
  }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string n = info.param.name + (info.param.debug ? "_debug" : "");
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ProgramTest, ::testing::ValuesIn(cases()), case_name);

// The corpus itself: every program has its expectation.
TEST(Corpus, EveryProgramHasAnExpectation) {
  std::vector<std::string> names = program_names();
  EXPECT_GE(names.size(), 10u);
  for (const std::string& n : names)
    EXPECT_TRUE(fs::exists(program_dir(n) + "/" + n + ".expect")) << n;
}

}  // namespace
