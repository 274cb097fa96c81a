// The fixtures of the interactive report manager's tests: korprint run
// headless with key scripts (or keys on standard input and a signal), an
// installation of its own with more printers, and the dump readers.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/runtime/data/remote/remote_fixture.h"
#include "tests/tools/report_manager/korprint_fixture.h"

using kor_test::RunResult;

class ListScreens : public Korprint {
 protected:
  RunResult run_keys(std::vector<std::string> args, const std::string& keys,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"TZ", "UTC"});
    return screen_run(std::move(args), keys, "", env);
  }
  // The rows of the manager's window in the dump.
  static std::vector<std::string> manager_rows(const std::string& dump) {
    return rows_of(dump, "Report Manager");
  }
  // korprint run with keys on its standard input, ending in a dump; the
  // signal comes once the dump is written, while korprint waits for the
  // next key.
  RunResult signalled_run(const std::string& korvel, const std::string& keys, int sig) {
    std::string dumps_file = dir.file("work/dumps");
    unlink(dumps_file.c_str());
    kor_test::RunOptions o;
    o.cwd = dir.file("work");
    o.env = {{"KORVEL", korvel}, {"REPORTDIR", dir.file("reports")}, {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", ""}, {"KORPRINTERS", ""}, {"ALTREPORTDIRS", ""}, {"TZ", "UTC"}};
    o.input = keys + "dump " + dumps_file + "\n";
    o.hold_input = true;
    std::thread signaller;
    o.on_start = [&](int pid) {
      signaller = std::thread([&dumps_file, pid, sig] {
        for (int i = 0; i < 20000 && access(dumps_file.c_str(), F_OK) != 0; ++i) usleep(500);
        kill(pid, sig);
      });
    };
    RunResult r = kor_test::run({korvel + "bin/korprint"}, o);
    signaller.join();
    return r;
  }
  // The rows of the report list window in the dump.
  static std::vector<std::string> list_rows(const std::string& dump) {
    size_t at = dump.find("=== window 23x80");
    return at == std::string::npos ? std::vector<std::string>{} : manager_rows(dump.substr(at));
  }
  void spool(const std::string& name, char status, const std::string& title, int pages = 1,
             long when = 1700000000) {
    char head[64];
    std::snprintf(head, sizeof head, "66,80\n%010d\n\n", pages);
    dir.write("reports/" + name, std::string(1, status) + title + "\n" + head +
                                     std::string(80, ' ') + "\n\fline one\n");
    struct timespec t[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, report(name).c_str(), t, 0);
  }
};



class PrinterScreens : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    own.write("lib/printers", "lp1,\n\tsysname=lp1,\nlp2,\n\tsysname=queue2,\nlp3,\n\tdev=/dev/null,\n"
                              "term,\n\tdev=slave,\nzz9,\n\tsysname=zz9,\n");
  }
  RunResult own_run(std::vector<std::string> args, const std::string& keys,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"TZ", "UTC"});
    return screen_run(std::move(args), keys, own.root(), env);
  }
  // The names of the printer chooser in a dump, and the one marked current.
    static std::vector<std::string> chooser_rows(const std::string& dump) {
    size_t at = dump.find("=== window 14x52");
    if (at == std::string::npos) return {};
    return rows_of(dump.substr(at), "KORVEL Printers");
  }
    static std::string marked_name(const std::string& dump) {
    size_t at = dump.find("=== window 14x52");
    if (at == std::string::npos) return "";
    size_t mark = dump.find(" 0x1000 ", at);
    if (mark == std::string::npos) return "";
    size_t end = dump.find('\n', mark);
    std::string name = dump.substr(mark + 8, end - mark - 8);
    return name.substr(0, name.find(' '));
  }
  kor_test::TestInstall own;
};


// The forms screens, reached from the empty screen's Forms-Maint button.
class FormsScreens : public PrinterScreens {
 protected:
  // Keys that open the personal default forms screen.
  static constexpr const char *kToPersonal = "key enter\nkey enter\ntext i\n";
  std::string forms() { return kor_test::read_file(own.path("lib/forms")); }
  std::string personal() { return kor_test::read_file(own.path("lib/korvel_root.ini")); }
  static std::vector<std::string> window_rows(const std::string& dump, const std::string& title) {
    size_t at = dump.rfind(": " + title + "\n");
    if (at == std::string::npos) return {};
    size_t start = dump.rfind("=== window", at);
    return rows_of(dump.substr(start), title);
  }
};


// A report directory on the file-server stand-in.
class RemoteDirectory : public ListScreens {
 protected:
  void SetUp() override {
    ListScreens::SetUp();
    root = dir.file("served");
    mkdir(root.c_str(), 0755);
    mkdir((root + "/spool").c_str(), 0755);
    start("/spool");
  }
  void start(const std::string& report_dir) {
    server = std::make_unique<remote_test::Standin>(
        std::vector<std::string>{"--root", root, "--env", "REPORTDIR=" + report_dir});
  }
  RunResult remote_run(std::vector<std::string> args, const std::string& keys) {
    return run_keys(std::move(args), keys, {{"KORSERVERPORT", std::to_string(server->port())}});
  }
  void served(const std::string& name, const std::string& title, long when) {
    std::string path = root + "/spool/" + name;
    kor_test::write_file(path, " " + title + "\n66,80\n0000000002\n\n" + std::string(80, ' ') +
                                   "\n\fpage one\n\fpage two\n");
    struct timespec t[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
  }
  std::string root;
  std::unique_ptr<remote_test::Standin> server;
};

