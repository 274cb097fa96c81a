// Compiles against component libraries in a scratch tree: $HVT is its
// hvt/ directory, the current directory its work/ directory; libraries
// are compiled and written there in-process as korcmp writes them.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "compiler/driver/driver.h"
#include "compiler/driver/recovery.h"
#include "compiler/output/writer.h"
#include "tests/compiler/units/unit_fixture.h"
#include "tests/support/install.h"

namespace kor_test {

class LibraryTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    std::filesystem::create_directories(dir.file("hvt"));
    std::filesystem::create_directories(dir.file("work"));
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.file("work"));
    const char *h = std::getenv("HVT");
    old_hvt = h ? h : "";
    had_hvt = h != nullptr;
    setenv("HVT", hvt().c_str(), 1);
    kor::driver.program = "korcmp";
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    if (had_hvt)
      setenv("HVT", old_hvt.c_str(), 1);
    else
      unsetenv("HVT");
    kor::driver = kor::DriverState();
    UnitTest::TearDown();
  }
  std::string hvt() const { return dir.file("hvt"); }

  // Compile a source to the table at `path` and write it; its messages.
  std::string build_table(const std::string& path, const std::string& source) {
    kor::driver.op6_path = path;
    std::string m = compile(source);
    if (kor::diag.error_count == 0) {
      kor::compile_phase = kor::CompilePhase::writing;
      kor::write_optab();
      kor::compile_phase = kor::CompilePhase::compiling;
    }
    return m;
  }
  // A library in $HVT that must compile cleanly.
  void library(const std::string& name, const std::string& source) {
    std::string m = build_table(hvt() + "/" + name + ".op6", source);
    ASSERT_EQ(kor::diag.error_count, 0) << m;
  }
  // Compile a program as work/p.op6 (not written); its messages.
  std::string program(const std::string& source, const std::string& path = "p.op6") {
    kor::driver.op6_path = path;
    return compile(source);
  }

  TempDir dir;
  std::filesystem::path old_cwd;
  std::string old_hvt;
  bool had_hvt = false;
};

// lib1: x takes a 3-digit number and returns it plus 1.
inline const char *kLib1 =
    "PROCEDURE x EXPORT PARAMETERS a PIC 9(3) RETURNING a\n"
    "SET a = a + 1\n"
    "END-PROCEDURE\n";

}  // namespace kor_test
