// The outgoing message: starting it, its body, the files that go with it
// (report spool files converted by the report manager first), swapping
// and discarding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/os/os_text.h"
#include "runtime/base/os/process.h"
#include "runtime/base/install/tempfile.h"

namespace kor {

namespace {

// Holds one outgoing message and builds it up. mail_start puts a new one in place, mail_add_line
// and mail_attach add to it and fail when there is none, and mail_swap exchanges it for another. A
// file belongs to the message once it is on one of its two lists, and the destructor then removes
// those so marked. Reports are first turned into temporary files by running korprint.
constexpr size_t kFirstBody = 300;
constexpr size_t kBodyStep = 200;
constexpr size_t kMaxPath = 259;
constexpr size_t kMaxRelativeReport = 240;

std::unique_ptr<MailMessage> current;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string last_component(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A report spool file: an XML report or a text spool ("#P...").
bool is_report(const std::string& path) {
  return ends_with(path, ".xml") || last_component(path).compare(0, 2, "#P") == 0;
}

// A report named relatively is looked for in REPORTDIR, else in reports/.
bool find_report(std::string& path) {
  if (exists(path)) return true;
  if (path.empty() || path[0] == '/' || path.size() > kMaxRelativeReport) return false;
  const char *dir = std::getenv("REPORTDIR");
  std::string found = dir && *dir ? with_slash(dir) + path : "reports/" + path;
  // path is changed only when the second place has the file, so a failed search leaves it as it
  // was.
  if (!exists(found)) return false;
  path = found;
  return true;
}

std::string with_extension(const std::string& name, const std::string& ext) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: with ".txt", a.b/rep becomes a.b/rep.txt,
  // and so does a.b/rep.xml.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return name + ext;
  return name.substr(0, dot) + ext;
}

// A file that cannot be looked up counts as empty, so convert_report takes a missing result for a
// failure.
off_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Converts the report into a new temporary file through the report
// manager: 0 and the file's name, or -1.
int convert_report(const std::string& report, bool html, std::string& out) {
  if (temp_file_create("", html ? ".html" : ".txt", true, out) != 0) return -1;
  arg_vector argv{install_dirs().bin + "korprint", "-t"};
  if (html) argv.push_back("-h");
  argv.insert(argv.end(), {"-q", report, out});
  // An exit status of 0 is not enough, the output must also hold something. The temporary file is
  // removed here because no message owns it yet.
  if (run_wait(argv) != 0 || file_size(out) == 0) {
    unlink(out.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

// Removal hangs on the message and not on mail_file, so list entries can be copied or cleared
// without touching the disk.
MailMessage::~MailMessage() {
  for (const auto *list : {&text_files, &attachments})
    for (const mail_file& f : *list)
      if (f.remove_after) unlink(f.path.c_str());
}

MailMessage *mail_current() { return current.get(); }

int mail_start(const char *subject, int length) {
  // An unsent message is gone even when the new subject is refused below; a sent one stays current
  // in that case.
  if (current && !current->sent) current.reset();
  std::string s = trim_trailing(arg_text(subject, length), ' ');
  if (has_control(s)) return -1;
  current = std::make_unique<MailMessage>();
  current->subject = s;
  current->body.reserve(kFirstBody);
  current->body_capacity = kFirstBody;
  return 0;
}

int mail_add_line(const char *text, int length) {
  if (!current) return -1;
  std::string line = trim_trailing(arg_text(text, length), ' ', true) + "\r\n";
  MailMessage& m = *current;
  size_t need = m.body.size() + line.size();
  if (need > m.body_capacity) {
    // Grows by what is missing, but by at least 200: with a capacity of 300, a need of 340 gives
    // 500 and a need of 690 gives 690.
    m.body_capacity += std::max(need - m.body_capacity, kBodyStep);
    m.body.reserve(m.body_capacity);
  }
  m.body += line;
  return 0;
}

int mail_attach(const char *path_text, int path_length, const char *display_text,
                int display_length, bool as_text, int conversion, bool remove_after) {
  if (!current) return -1;
  mail_file f;
  f.path = trim_trailing(arg_text(path_text, path_length).substr(0, kMaxPath), ' ');
  f.display_name = trim_trailing(arg_text(display_text, display_length).substr(0, kMaxPath), ' ');
  if (f.path.empty()) return -1;
  // A display name of a single character counts as none.
  if (f.display_name.size() < 2) f.display_name = f.path;
  if (has_control(f.display_name)) return -1;
  f.remove_after = remove_after;
  if (is_report(f.path)) {
    // A report meant for the body becomes plain text even when HTML or no conversion was asked
    // for; merge_text_files takes in only files ending in .txt.
    if (as_text && (conversion == 0 || conversion == 1)) conversion = 2;
    if (conversion == 1 || conversion == 2) {
      std::string report = f.path, converted;
      if (!find_report(report) || convert_report(report, conversion == 1, converted) != 0)
        return -1;
      // The report goes only once its conversion holds something.
      if (remove_after) {
        unlink(report.c_str());
        // The .xsl of the same name goes together with an XML report.
        if (ends_with(report, ".xml")) unlink(with_extension(report, ".xsl").c_str());
      }
      f.path = converted;
      f.display_name = with_extension(f.display_name, conversion == 1 ? ".html" : ".txt");
      // The converted file exists for this message alone, so it is removed with it whatever the
      // caller asked for the report.
      f.remove_after = true;
    }
  } else {
    if (!exists(f.path)) return -1;
    if (f.path[0] != '/') {
      char cwd[4096];
      // The file is read only when the message is sent, so the path is made absolute in case the
      // working directory changes before then.
      if (!getcwd(cwd, sizeof cwd)) return -1;
      f.path = with_slash(cwd) + f.path;
    }
  }
  (as_text ? current->text_files : current->attachments).push_back(std::move(f));
  return 0;
}

void mail_cancel() { current.reset(); }

std::unique_ptr<MailMessage> mail_swap(std::unique_ptr<MailMessage> message) {
  std::swap(current, message);
  return message;
}

}  // namespace kor
