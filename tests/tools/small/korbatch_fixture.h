// What the korbatch tests share: an installation whose bin/ has the
// recorder as "rec" and the korsql stand-in as "korsql", a work directory,
// a temporary directory of its own, the sendmail stand-in logging into a
// mail directory, and no display.
#pragma once
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Links bin/<name> of the installation to the built program.
inline void link_program(const TestInstall& inst, const std::string& name,
                         const std::string& program) {
  std::filesystem::path link = inst.path("bin/" + name);
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(build_bin() + "/" + program, link);
}

// The account's login name as the mail goes to it.
inline std::string account_login() {
  struct passwd *pw = getpwuid(geteuid());
  std::string name = pw ? pw->pw_name : "unknown";
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A message as the sendmail stand-in took it: headers and body lines.
struct mail_message {
  std::string headers;
  std::vector<std::string> body;
};

inline mail_message parse_mail(const std::string& text) {
  mail_message m;
  size_t end = text.find("\r\n\r\n");
  m.headers = text.substr(0, end == std::string::npos ? text.size() : end + 2);
  if (end == std::string::npos) return m;
  for (size_t at = end + 4; at < text.size();) {
    size_t nl = text.find("\r\n", at);
    if (nl == std::string::npos) nl = text.size();
    m.body.push_back(text.substr(at, nl - at));
    at = nl + 2;
  }
  return m;
}

// The names in a directory that begin with the prefix, sorted.
inline std::vector<std::string> names_in(const std::string& dir, const std::string& prefix = "") {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kor_test

struct KorbatchRun : ::testing::Test {
  // An installation laid out with the stand-ins korbatch's jobs use.
  static void prepare(kor_test::TestInstall& inst) {
    kor_test::link_program(inst, "rec", "standin-recorder");
    kor_test::link_program(inst, "korsql", "korsql-standin");
  }
  static kor_test::TestInstall& shared_install() {
    static kor_test::TestInstall inst;
    static bool prepared = (prepare(inst), true);
    (void)prepared;
    return inst;
  }
  // A test that needs other programs in bin/ makes an installation of its own.
  std::unique_ptr<kor_test::TestInstall> own_install;
  kor_test::TestInstall& install() { return own_install ? *own_install : shared_install(); }
  kor_test::TestInstall& make_own_install() {
    own_install = std::make_unique<kor_test::TestInstall>();
    prepare(*own_install);
    return *own_install;
  }

  kor_test::TempDir dir, tmp, mail, sql;

  std::string recorder_log() const { return dir.file("rec.log"); }
  std::string sendmail() const { return kor_test::build_bin() + "/sendmail-standin"; }

  kor_test::RunOptions options(const kor_test::EnvList& more = {}) {
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install().root()}, {"KORPATH", dir.path()}, {"TMPDIR", tmp.path()},
             {"NETKORVEL", ""}, {"KORBATCHLOG", ""}, {"KORBATCHMAIL", ""},
             {"KORSENDMAIL", sendmail()}, {"SENDMAIL_STANDIN_LOG", mail.path()},
             {"SENDMAIL_STANDIN_EXIT", ""}, {"RECORDER_LOG", recorder_log()},
             {"RECORDER_EXIT", ""}, {"KORSQL_STANDIN_LOG", sql.path()},
             {"KORSQL_STANDIN_EXIT", ""}, {"KORCMPINC", ""}, {"KORVMTDIR", ""},
             {"KORQVDPATH", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
             {"QT_QPA_PLATFORM", ""}, {"KORVEL_HEADLESS", ""}, {"KORVEL_KEYS", ""}};
    o.env.insert(o.env.end(), more.begin(), more.end());
    return o;
  }
  kor_test::RunResult korbatch(std::vector<std::string> args, const kor_test::EnvList& more = {}) {
    args.insert(args.begin(), install().path("bin/korbatch"));
    return kor_test::run(args, options(more));
  }

  // The logs korbatch left in the temporary directory.
  std::vector<std::string> logs() const { return kor_test::names_in(tmp.path(), "BL"); }
  // The messages the sendmail stand-in took ("1.msg", ...).
  std::vector<std::string> mails() const {
    std::vector<std::string> out;
    for (const std::string& n : kor_test::names_in(mail.path()))
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".msg") == 0) out.push_back(n);
    return out;
  }
  kor_test::mail_message mail_number(int n) const {
    return kor_test::parse_mail(kor_test::read_file(mail.file(std::to_string(n) + ".msg")));
  }
  std::string mail_args(int n) const {
    return kor_test::read_file(mail.file(std::to_string(n) + ".args"));
  }
};
