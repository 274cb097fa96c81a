// Helpers for the dictionary's tests: dictionaries written by the
// dictionary builder from small descriptions in a temporary directory,
// and the dictionary state put back after each test.
#pragma once
#include <dirent.h>

#include <fstream>

#include "gui/headless/headless.h"
#include "runtime/data/dictionary/dictionary.h"
#include "tests/runtime/data/driver_fixture.h"

namespace dict_test {

using namespace kor;
using drv_test::TempDir;

// A customer dictionary; the object's doc text tells the dictionaries
// apart.
inline std::string customers(const std::string& doc, const std::string& version = "DEMO 1.0") {
  return "version \"" + version + "\"\n"
         "field CUSNO N s6 id 10 doc \"Customer number\"\n"
         "field NAME A 30 id 11\n"
         "field BAL Z s7.2 id 12 occurs 12\n"
         "object CUSTOMER id 1 type I file \"cust\" version 4 doc \"" + doc + "\"\n"
         "  record CUSNO NAME BAL\n"
         "  key unique CUSNO\n"
         "  key dups NAME desc CUSNO\n"
         "doc 2 CUSNO 1 \"The customer's number.\"\n"
         "doc 2 CUSNO 2 \"Six digits.\"\n";
}

// The open file descriptors of this process.
inline int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (d && readdir(d)) n++;
  if (d) closedir(d);
  return n;
}

class DictionaryTest : public drv_test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    for (const char *v : {"KORUSRDICT", "KORDISTDICT", "KORDICT"}) unsetenv(v);
    dict_mask = dict_sel_default;
    dict_quiet = false;
  }
  void TearDown() override {
    close_dictionaries();
    DriverTest::TearDown();
  }

  // Writes the dictionary dir/name from a description; its path.
  std::string build(const std::string& name, const std::string& description) {
    std::string text = dir / (name + ".txt");
    std::ofstream(text) << description;
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build", text, dir / name});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir / name;
  }
  void remove_file(const std::string& path) { std::filesystem::remove(path); }

  // Runs body in a child process under the headless front end; the exit
  // is expected with code 255 and the message on standard error.
  template <class F>
  static void in_child(F body) {
    headless::install();
    set_end_program_hook(nullptr);
    body();
    std::exit(0);
  }
};

}  // namespace dict_test
