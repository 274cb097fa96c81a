// Two korspl processes share a table mapped with sharing letter M: the
// table's pages show in /proc/PID/smaps as shared and clean in both.  The
// processes are held at the NLS offer (a question read from standard
// input), which is also where an interrupt before the run-time handlers
// are installed is tested: it ends the run with 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/install.h"
#include "tests/support/optab_builder.h"

extern char **environ;

namespace {

namespace ot = kor::optab;

// A korspl waiting at a question on its standard input.
struct Held {
  pid_t pid = -1;
  int input = -1;  // write end of its standard input
  std::string err_file;
};

Held start(const std::string& program, const kor_test::TempDir& app, const std::string& root,
           const std::string& name) {
  Held h;
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) return h;
  h.err_file = app.file(name + ".err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, h.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, app.path().c_str());
  std::vector<std::string> env = {"KORVEL=" + root, "KORPATH=" + app.path(), "KORLANGUAGE=fr",
                                  "KORLANGDIR=" + app.path(), "TZ=UTC", "PATH=/usr/bin:/bin"};
  std::vector<char *> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = kor_test::build_bin() + "/korspl";
  std::vector<char *> argv = {const_cast<char *>("korspl"), const_cast<char *>(program.c_str()), nullptr};
  posix_spawn(&h.pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  h.input = in[1];
  return h;
}

bool wait_for_question(const Held& h) {
  for (int i = 0; i < 1000; ++i) {
    if (kor_test::read_file(h.err_file).find("Generate National Language Support") != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sum of the smaps fields of every mapping of the file, in kB.
struct Mapping {
  long rss = 0, pss = 0, shared_clean = 0, shared_dirty = 0, private_clean = 0, private_dirty = 0,
       anonymous = 0;
};

Mapping mapping_of(pid_t pid, const std::string& path) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  Mapping m;
  bool inside = false;
  std::string line;
  while (std::getline(in, line)) {
    size_t dash = line.find('-'), space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      inside = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
      continue;
    }
    if (!inside) continue;
    std::istringstream f(line);
    std::string key;
    long kb = 0;
    f >> key >> kb;
    if (key == "Rss:") m.rss += kb;
    else if (key == "Pss:") m.pss += kb;
    else if (key == "Shared_Clean:") m.shared_clean += kb;
    else if (key == "Shared_Dirty:") m.shared_dirty += kb;
    else if (key == "Private_Clean:") m.private_clean += kb;
    else if (key == "Private_Dirty:") m.private_dirty += kb;
    else if (key == "Anonymous:") m.anonymous += kb;
  }
  return m;
}

int finish(Held& h) {
  close(h.input);
  int ws = 0;
  waitpid(h.pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

TEST(Sharing, TwoRunsShareTheMappedTablePagesAndAnEarlyInterruptEndsWithTwo) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  kor_test::OptabBuilder b;
  b.system_name("sales");
  b.op_alloc(1 << 20);                      // a large operations area
  for (int i = 0; i < 6; ++i) b.add_field("f" + std::to_string(i), 2000, 'A', 16);  // ~192 kB of data
  b.add_proc("main", ot::proc::PROCEDURE);
  b.no_initial();
  std::string table = app.file("big.op6");
  b.write(table);

  Held one = start("big", app, inst.root(), "one");
  Held two = start("big", app, inst.root(), "two");
  ASSERT_TRUE(wait_for_question(one));
  ASSERT_TRUE(wait_for_question(two));
  Mapping m1 = mapping_of(one.pid, table), m2 = mapping_of(two.pid, table);
  for (const Mapping* m : {&m1, &m2})
    std::printf("table mapping, kB: Rss %ld Pss %ld Shared_Clean %ld Shared_Dirty %ld Private_Clean %ld "
                "Private_Dirty %ld\n",
                m->rss, m->pss, m->shared_clean, m->shared_dirty, m->private_clean, m->private_dirty);
  // The data-area image (192 kB) was read from the view in both runs: those
  // pages are the same page-cache pages in both, and no page of the view
  // became a private copy.  (Pages of a file on tmpfs count as dirty even
  // when synced, so there clean is not asked for.)
  struct statfs fs;
  bool tmpfs = statfs(table.c_str(), &fs) == 0 && fs.f_type == 0x01021994;
  for (const Mapping *m : {&m1, &m2}) {
    EXPECT_GE(tmpfs ? m->shared_clean + m->shared_dirty : m->shared_clean, 180);
    EXPECT_EQ(m->anonymous, 0);
    if (!tmpfs) {
      EXPECT_EQ(m->private_dirty + m->shared_dirty, 0);
    }
  }

  kill(one.pid, SIGINT);  // before the run-time handlers: the run ends with 2
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(finish(one), 2);
  ASSERT_EQ(write(two.input, "text n\n", 7), 7);  // the second run declines the question
  EXPECT_EQ(finish(two), 0);
}

}  // namespace
