// The ends of a run: the work files go on every road out (the end, the
// runtime library's fatal path, the data layer's exit), the code is kept,
// and a failed allocation shows its message and ends with 255.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "gui/headless/headless.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tools/report_painter/run/alloc_list.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"

namespace {

namespace rp = kor::rpaint;

struct Ended {
  int code = -1;
  std::string err;
};

// Runs body in a child with standard input empty and standard error
// collected, the painter's messages and exit installed.
Ended in_child(const std::function<void()>& body) {
  kor_test::RunResult r = kor_test::run_in_child([&] {
    setenv("KORVEL_HEADLESS", "1", 1);
    kor::headless::install();
    rp::set_painter_messages();
    rp::install_painter_exit();
    body();
  });
  return {r.exit_code, r.err};
}

class WorkFiles : public ::testing::Test {
 protected:
  // Makes the source's new text and the editor's file, writes their
  // paths into a list file, then ends by `end`.
  Ended end_with(const std::function<void()>& end) {
    dir.write("a.enq", "select a from x format is rpt\n");
    return in_child([&] {
      rp::painter().source_path = dir.file("a.enq");
      std::string names;
      for (rp::WorkFile w : {rp::WorkFile::new_source, rp::WorkFile::edit}) {
        if (rp::open_work_file(w) < 0) _exit(97);
        names += rp::work_file(w).path + "\n";
      }
      kor_test::write_file(list.file("names"), names);
      end();
    });
  }
  std::vector<std::string> made() const {
    std::vector<std::string> out;
    std::string names = kor_test::read_file(list.file("names"));
    for (std::size_t at = 0, nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(names.substr(at, nl - at));
    return out;
  }
  kor_test::TempDir dir, list, tmp;
};

TEST_F(WorkFiles, GoOnEveryRoadOut) {
  setenv("TMPDIR", tmp.path().c_str(), 1);
  struct Case {
    const char *what;
    std::function<void()> end;
    int code;
  } cases[] = {
      {"the painter's end", [] { rp::painter_exit(0); }, 0},
      {"a fatal error", [] { kor::end_program(-1); }, 255},
      {"the data layer's exit", [] { kor::data_prog_exit(3); }, 3},
      {"the close request", [] { kor::request_close(15); }, 15},
  };
  for (const Case& c : cases) {
    Ended e = end_with(c.end);
    EXPECT_EQ(e.code, c.code) << c.what << "\n" << e.err;
    std::vector<std::string> paths = made();
    ASSERT_EQ(paths.size(), 2u) << c.what;
    // The new source beside the source, the editor's file in TMPDIR.
    EXPECT_EQ(paths[0].rfind(dir.path() + "/R1", 0), 0u) << paths[0];
    EXPECT_EQ(paths[1].rfind(tmp.path() + "/R2", 0), 0u) << paths[1];
    for (const std::string& p : paths) EXPECT_NE(access(p.c_str(), F_OK), 0) << c.what << p;
    EXPECT_EQ(kor_test::read_file(dir.file("a.enq")), "select a from x format is rpt\n");
  }
  unsetenv("TMPDIR");
}

TEST(PainterExit, AFailedAllocationShowsItsNumberAndEnds255) {
  Ended e = in_child([] {
    kor::screen().init_root_window();
    rp::alloc_list_add(nullptr);
  });
  EXPECT_EQ(e.code, 255) << e.err;
  EXPECT_NE(e.err.find("15485: No Text!"), std::string::npos) << e.err;
}

}  // namespace
