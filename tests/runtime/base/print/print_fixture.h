// A printing fixture: an installation of its own (lib/printers and
// lib/printcap written per test, the lp and korxmlspool stand-ins in bin/
// logging into log/), temporary files in tmp/, recording screen services.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/print/printer.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"

class PrintTest : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("KORVEL", install.root().c_str(), 1);
    unsetenv("NETKORVEL");
    unsetenv("KORSLAVE");
    kor::reset_install_dirs();
    for (const char *d : {"log", "tmp", "empty"}) mkdir(dir.file(d).c_str(), 0700);
    setenv("LP_STANDIN_LOG", dir.file("log").c_str(), 1);
    setenv("KORXMLSPOOL_STANDIN_LOG", dir.file("log").c_str(), 1);
    unsetenv("LP_STANDIN_EXIT");
    unsetenv("KORXMLSPOOL_STANDIN_EXIT");
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.file("empty").c_str(), 1);
    kor::user_profile().security_level = 9;
    kor::reset_printers();
    kor::reset_pageglass();
    services.screen.state().batch_mode = true;
  }
  void TearDown() override {
    kor::reset_printers();
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("TMPDIR");
    unsetenv("LP_STANDIN_LOG");
    unsetenv("KORXMLSPOOL_STANDIN_LOG");
    kor::reset_install_dirs();
  }

  // The messages shown, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& c : services.screen.calls_of("display_message")) out.push_back(c.substr(16));
    return out;
  }
  std::string log(int run, const char *ext) const {
    return kor_test::read_file(dir.file("log/" + std::to_string(run) + ext));
  }
  bool ran(int run) const {
    return std::filesystem::exists(dir.file("log/" + std::to_string(run) + ".args"));
  }
  // Files left in the temporary directory.
  size_t temp_files() const {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.file("tmp"))) n += e.exists();
    return n;
  }
  // Opens a printer, writes the bytes and closes it with copies.
  int print(const std::string& name, const std::string& bytes, int copies = 1,
            int length = 0, int skip = 0, int pages = 0) {
    if (kor::printer_open(name, length, 80, 0, skip, pages, "", "", "") < 0) return -100;
    int put = kor::printer_put(bytes.data(), static_cast<int>(bytes.size()));
    int closed = kor::printer_close(copies);
    return put < 0 ? put : closed;
  }

  kor_test::TestInstall install;
  kor_test::TempDir dir;
  kor_test::RecordingServices services;
  std::string saved_path;
};
