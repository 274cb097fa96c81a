// korprint run as users run it, from a test installation: a fixture with
// the report directory reports/ and the working directory work/ of its own.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/run.h"
#include "tests/tools/report_manager/manager_fixture.h"

using names = std::vector<std::string>;

class Korprint : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    mkdir(dir.file("reports").c_str(), 0755);
    mkdir(dir.file("work").c_str(), 0755);
  }
  // Runs korprint of the installation (the shared one unless given) in
  // work/, with the report directory reports/.
  kor_test::RunResult korprint(std::vector<std::string> args, const std::string& root = "",
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    std::string korvel = root.empty() ? std::string(getenv("KORVEL")) : root;
    args.insert(args.begin(), korvel + "bin/korprint");
    kor_test::RunOptions o;
    o.cwd = dir.file("work");
    o.env = {{"KORVEL", korvel}, {"REPORTDIR", dir.file("reports")}, {"TMPDIR", dir.file("work")},
             {"KORPRINTERS", ""}, {"SPOOLDIR", ""}, {"ALTREPORTDIRS", ""}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return kor_test::run(args, o);
  }
  std::string xml;
  std::string report(const std::string& name) const { return dir.file("reports/" + name); }
  // The names in reports/, sorted.
  names left() const {
    names out;
    for (auto& e : std::filesystem::directory_iterator(dir.file("reports"))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  void age(const std::string& name, int days) const {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - days * 86400L - 60;
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, report(name).c_str(), t, 0), 0) << name;
  }
  // korprint run headless with the key script keys (its "dump dumps"
  // lines collected in dumps()).
  kor_test::RunResult screen_run(std::vector<std::string> args, std::string keys,
                                 const std::string& root = "",
                                 std::vector<std::pair<std::string, std::string>> env = {}) {
    for (size_t at; (at = keys.find("dump dumps\n")) != std::string::npos;)
      keys.replace(at, 11, "dump " + dir.file("work/dumps") + "\n");
    dir.write("work/keys", keys);
    unlink(dir.file("work/dumps").c_str());
    env.insert(env.begin(), {{"KORVEL_HEADLESS", "1"}, {"KORVEL_KEYS", dir.file("work/keys")}});
    return korprint(std::move(args), root, env);
  }
  std::vector<std::string> dumps() const {
    return kor_test::split_dumps(kor_test::read_file(dir.file("work/dumps")));
  }
  // The rows of the window titled title in a dump, as drawn.
  static std::vector<std::string> rows_of(const std::string& dump, const std::string& title) {
    std::vector<std::string> out;
    size_t at = dump.find(": " + title + "\n");
    if (at == std::string::npos) return out;
    for (at = dump.find('\n', at) + 1; at < dump.size() && dump[at] == '|';) {
      size_t end = dump.find('\n', at);
      out.push_back(dump.substr(at + 1, end - at - 1));
      at = end + 1;
    }
    return out;
  }
  // The five reports of the user: printed, being spooled, not printed,
  // batched, and an XML report (its name in xml).
  void five_reports() {
    dir.write("reports/#P00001", text_spool("\fone\n", 'P', "FIRST"));
    dir.write("reports/#P00002", text_spool("\ftwo\n", 'S', "SECOND"));
    dir.write("reports/#P00003", text_spool("\fthree\n", ' ', "TITLE"));
    dir.write("reports/#P00004", text_spool("\ffour\n", 'B', "TITLE"));
    xml = xml_report_of("Orders", "order line");
  }
  // An XML report as the report writer makes it: its name in reports/.
  std::string xml_report_of(const std::string& title, const std::string& line) {
    kor_test::RunOptions o;
    o.env = {{"REPORTDIR", dir.file("reports")}, {"KORXMLREPORTS", "spool"}};
    kor_test::RunResult w =
        kor_test::run({"korprobe", "report", "--title", title, "--line", line}, o);
    EXPECT_EQ(w.exit_code, 0) << w.err;
    return std::filesystem::path(w.out.substr(0, w.out.find('\n'))).filename();
  }
  // A text spool of pages, each of lines lines; the text of line l (from
  // 1) of page p is text(p, l).
  template <class Text>
  static std::string paged_spool(int pages, int lines, int width, Text text,
                                 const std::string& title = "Sales") {
    char head[64];
    std::snprintf(head, sizeof head, "66,%d\n%010d\n\n", width, pages);
    std::string s = " " + title + "\n" + head + std::string(80, ' ') + "\n";
    for (int p = 1; p <= pages; ++p)
      for (int l = 1; l <= lines; ++l) s += (l == 1 ? "\f" : "") + text(p, l) + "\n";
    return s;
  }
};

