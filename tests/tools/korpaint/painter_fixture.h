// A painter run inside the test: a source in a directory of its own, its
// work file made by the library, the screen entries the test names (the
// stand-in for the work-file parser), temporary files in a directory of
// the test's own; and children for the steps that end the process.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tools/korpaint/run/painter.h"

namespace painter_test {

namespace kp = kor::korpaint;

inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct ChildResult {
  int code = -1;    // exit code, or -1 when killed
  int signal = 0;   // the signal that ended it
  std::string err;  // what it wrote to standard error
};

// Runs fn in a child process (its standard error into a file).
inline ChildResult in_child(const std::function<void()>& fn) {
  kor_test::TempDir out;
  std::string err_path = out.file("stderr");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    fn();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = kor_test::read_file(err_path);
  return r;
}

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *t = std::getenv("TMPDIR");
    saved_tmpdir_ = t ? t : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    kp::set_painter_messages();
    reset();
    kp::painter_hooks().parse_work_file = [this] { kp::session().screens = entries; };
    kp::painter_hooks().load_screen_objects = [](bool) { return 1; };
    kp::painter_hooks().edit_painting = [this] { return save_mode; };
  }
  void TearDown() override {
    kp::remove_work_file();
    for (int i = 0; i < kp::kTempCount; ++i) kp::remove_temp(static_cast<kp::Temp>(i));
    reset();
    if (saved_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
  }

  // The source of the test with its screen entries, and the run's start:
  // the work file made and parsed, the temporary names made.
  void start(const std::string& source, std::vector<kp::ScreenEntry> screens = {}) {
    dir.write("prog.spl", source);
    begin(screens);
  }
  void begin(std::vector<kp::ScreenEntry> screens) {
    entries = std::move(screens);
    kp::derive_names(dir.file("prog.spl"));
    kp::make_work_file();
    kp::reparse_work_file();
    kp::make_temp_names();
  }
  std::string work() const { return kor_test::read_file(dir.file("prog.pnt")); }
  std::string source() const { return kor_test::read_file(dir.file("prog.spl")); }
  // Paints entry `index` with the paint editor answering `mode`.
  int paint(int index, int mode) {
    save_mode = mode;
    kp::session().current = index;
    return kp::paint_screen();
  }

  kor_test::TempDir dir, tmp;
  std::vector<kp::ScreenEntry> entries;
  int save_mode = 0;

 private:
  static void reset() {
    kp::files() = kp::PaintFiles{};
    kp::session() = kp::PaintSession{};
    kp::line_store().lines.clear();
    kp::painter_hooks() = kp::PainterHooks{};
    kp::set_handback_watch(nullptr);
  }
  std::string saved_tmpdir_;
};

}  // namespace painter_test
