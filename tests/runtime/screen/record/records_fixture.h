// Screens over the ISAM file customer run end to end: the programs
// compiled with korcmp, headless korspl run with a key script, and the
// file listed with btrdump afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"

namespace record_test {

using kor_test::RunResult;

inline const char *const kObject =
    "OBJECT customer TYPE INDEXED FILE \"customer\" RECORD cust_code PIC X(4) cust_name PIC X(10) "
    "balance PIC 9(5).99 END-RECORD KEY cust_code UNIQUE\n";

// The file with C001 Smith 12.50.
inline const char *const kSetup =
    "PROCEDURE main\n"
    "OPEN customer CREATE\n"
    "SET cust_code = \"C001\"\n"
    "SET cust_name = \"Smith\"\n"
    "SET balance = 12.50\n"
    "INSERT customer\n"
    "CLOSE customer\n"
    "END-PROCEDURE\n";

// A second process's change: the name becomes Brown.
inline const char *const kChange =
    "PROCEDURE main\n"
    "OPEN customer\n"
    "GET customer KEY IS \"C001\" LOCK\n"
    "SET cust_name = \"Brown\"\n"
    "UPDATE customer\n"
    "CLOSE customer\n"
    "END-PROCEDURE\n";

// A main procedure that DOes the screen cust in mode, the ACCEPTs given
// (by default code, name and balance) and the CONFIRM statement given
// (its END-CONFIRM added; empty for none).  The screen is NO-OK-CANCEL,
// so that its CONFIRM asks, unless buttons is set: then the screen shows
// its own OK and Cancel and the CONFIRM takes its answer from them.
inline std::string screen_program(const std::string& mode, const std::string& extra = "",
                                  const std::string& confirm = "CONFIRM\n",
                                  const std::string& fields = "", bool buttons = false) {
  return std::string("PROCEDURE main\n") + extra +
         "OPEN customer\n"
         "DO cust\n"
         "CLOSE customer\n"
         "END-PROCEDURE\n"
         "SCREEN cust PRIMARY customer ALLOWED " + mode + (buttons ? "" : " NO-OK-CANCEL") + "\n" +
         (fields.empty() ? "ACCEPT cust_code @ 3,10 PROMPT 'Code'\n"
                           "ACCEPT cust_name @ 4,10 PROMPT 'Name'\n"
                           "ACCEPT balance @ 5,10 PROMPT 'Balance'\n"
                         : fields) +
         confirm + (confirm.empty() ? "" : "END-CONFIRM\n") + "END-SCREEN\n";
}

struct KorsplRecords : HeadlessKorspl {
  // The run's options; without the key script where keys_file is false.
  kor_test::RunOptions options(bool keys_file = true) const {
    return kor_test::headless_options(install().root(), dir, keys_file ? "keys" : "");
  }
  RunResult run(const std::vector<std::string>& argv) const {
    return kor_test::run(argv, options());
  }
  void compile(const std::string& name, const std::string& source) {
    if (!std::filesystem::exists(dir.file("keys"))) dir.write("keys", "");
    HeadlessKorspl::compile(name, std::string(kObject) + source);
  }
  void set_up_file() {
    std::filesystem::remove(dir.file("customer.btr"));
    compile("setup", kSetup);
    RunResult r = run({"korspl", "-b", "setup"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // Runs the screen program in the mode with the key script.
  RunResult run_mode(const std::string& mode, const std::string& keys, const std::string& extra = "") {
    return run_program(screen_program(mode, extra), keys);
  }
  // Compiles the program as prog and runs it with the key script.
  RunResult run_program(const std::string& source, const std::string& keys) {
    compile("prog", source);
    dir.write("keys", keys);
    return run({"korspl", "prog"});
  }
  // An empty customer file.
  void empty_file() {
    std::filesystem::remove(dir.file("customer.btr"));
    compile("setup", "PROCEDURE main\nOPEN customer CREATE\nCLOSE customer\nEND-PROCEDURE\n");
    RunResult r = run({"korspl", "-b", "setup"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  // btrdump's records of a file (customer's by default), one line each: "position N: <bytes>" with every
  // byte that is not printable as <hex>, then btrdump's count line.
  std::string records(const std::string& file = "customer.btr") const {
    RunResult check = run({"btrdump", "-c", file});
    EXPECT_EQ(check.out, "ok\n") << check.err;
    std::string out = run({"btrdump", file}).out, text, line;
    std::size_t start = out.find("records by key 0:");
    if (start == std::string::npos) return out;
    std::istringstream in(out.substr(start));
    while (std::getline(in, line)) {
      if (line.rfind("position ", 0) == 0) {
        if (!text.empty()) text += "\n";
        text += line.substr(0, line.find("  key")) + ": ";
      } else if (line.rfind("  ", 0) == 0 && line.size() > 8) {
        std::istringstream bytes(line.substr(8, 48));
        std::string hex;
        while (bytes >> hex) {
          int c = std::stoi(hex, nullptr, 16);
          if (c >= ' ' && c < 127) text += static_cast<char>(c);
          else text += "<" + hex + ">";
        }
      } else if (line.find(" record") != std::string::npos) {
        text += (text.empty() ? "" : "\n") + line;
      }
    }
    return text + "\n";
  }
};

}  // namespace record_test
