// What the sendmail stand-in received, run by run: its arguments and the
// message, in a log directory of the test's own.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

class SentMail {
 public:
  explicit SentMail(std::string dir) : dir_(std::move(dir)) { mkdir(dir_.c_str(), 0755); }
  // The environment that sends korprint's mail through the stand-in.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"KORSENDMAIL", kor_test::build_bin() + "/sendmail-standin"},
            {"SENDMAIL_STANDIN_LOG", dir_}};
  }
  // Run n (from 1): its arguments, one a line, and its message.
  std::string args(int n) const { return kor_test::read_file(file(n, ".args")); }
  std::string message(int n) const { return kor_test::read_file(file(n, ".msg")); }
  // The message's body, after its headers.
  std::string body(int n) const {
    std::string m = message(n);
    size_t at = m.find("\r\n\r\n");
    return at == std::string::npos ? "" : m.substr(at + 4);
  }
  int runs() const {
    int n = 0;
    while (std::filesystem::exists(file(n + 1, ".args"))) ++n;
    return n;
  }
  void clear() const {
    std::filesystem::remove_all(dir_);
    mkdir(dir_.c_str(), 0755);
  }

 private:
  std::string file(int n, const char *ext) const { return dir_ + "/" + std::to_string(n) + ext; }
  std::string dir_;
};
