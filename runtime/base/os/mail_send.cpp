// Sending the current message: the text files merged into the body, the
// message composed as an Internet message with MIME attachments, and
// handed to sendmail (-i, --, the recipient; never a shell), or queued in
// the installation's outbox when no sendmail can be run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/os/fd_write.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/os/os_text.h"
#include "runtime/base/os/process.h"
#include "runtime/base/install/user.h"

// Turns the current message into an Internet message and passes it on. mail_send settles the
// recipient, and deliver checks the header values, merges the .txt files into the body, composes
// everything in memory and runs sendmail. The outbox is used only when sendmail cannot be run; a
// sendmail that ran and failed makes the send fail. The merge changes the message itself, so a
// message that is kept has the merged lines in its body at the next send.
extern char **environ;

namespace kor {

namespace {

constexpr size_t kMaxRecipient = 254;
constexpr size_t kMaxTextLine = 1023;

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool has_txt_extension(const std::string& path) {
  size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory, so /a.txt/b has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "txt";
}

// The ".txt" text files go into the body line by line (long lines in
// pieces of 1023 characters); other text files travel as attachments.
void merge_text_files(MailMessage& m) {
  for (mail_file& f : m.text_files) {
    if (!has_txt_extension(f.path)) {
      // The copy takes remove_after along, and clearing text_files below leaves the file on disk
      // for compose to read.
      m.attachments.push_back(f);
      continue;
    }
    std::ifstream in(f.path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The body runs at least once so that an empty line is kept. A line of 2500 characters gives
      // pieces of 1023, 1023 and 454.
      do {
        std::string piece = line.substr(0, kMaxTextLine);
        line.erase(0, piece.size());
        // This appends to the current message, so m must be that one, as it is when mail_send
        // passes it. An empty piece has length 0, which means up to the NUL and so still gives an
        // empty line.
        mail_add_line(piece.c_str(), static_cast<int>(piece.size()));
      } while (!line.empty());
    }
    // The file must go here, because once the list is cleared the destructor no longer knows of
    // it.
    if (f.remove_after) unlink(f.path.c_str());
  }
  m.text_files.clear();
}

std::string rfc_date(int64_t t) {
  // The names are fixed in English because a mail date must not follow the locale.
  static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  localtime_r(&tt, &tm);
  // The offset is held in minutes and printed with its sign apart: -12600 seconds are -210
  // minutes, printed as -0330.
  long off = tm.tm_gmtoff / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday],
                tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec, off < 0 ? '-' : '+', std::labs(off) / 60, std::labs(off) % 60);
  return buf;
}

std::string random_hex(size_t bytes) {
  // bytes may be at most 16, the size of this buffer; each byte gives two digits.
  unsigned char b[16] = {};
  if (getrandom(b, bytes, 0) < 0) std::memset(b, 0x5A, sizeof b);
  std::string out;
  char hex[3];
  for (size_t i = 0; i < bytes; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", b[i]);
    out += hex;
  }
  return out;
}

// Puts a backslash before quotes and backslashes, so that a name containing them cannot end the
// quoted header parameter early.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

const char *content_type_of(const std::string& name) {
  if (ends_with(name, ".txt")) return "text/plain";
  if (ends_with(name, ".html") || ends_with(name, ".htm")) return "text/html";
  if (ends_with(name, ".xml") || ends_with(name, ".xsl")) return "text/xml";
  return "application/octet-stream";
}

// The body is sent as it stands, so the transfer encoding follows from its charset: 7bit for
// us-ascii, 8bit for others.
std::string text_part_headers(const std::string& body) {
  return std::string("Content-Type: text/plain; charset=") + charset_of(body) +
         "\r\nContent-Transfer-Encoding: " +
         (std::strcmp(charset_of(body), "us-ascii") == 0 ? "7bit" : "8bit") + "\r\n";
}

// The whole message, or false when an attachment cannot be read.
bool compose(const MailMessage& m, const std::string& recipient, bool receipt, std::string& out) {
  std::string from = login_name();
  out = "From: " + from + "\r\n";
  out += (m.sent ? "Cc: " : "To: ") + recipient + "\r\n";
  out += "Subject: " + header_value(m.subject) + "\r\n";
  out += "Date: " + rfc_date(clock_now()) + "\r\n";
  if (receipt) out += "Disposition-Notification-To: " + from + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  if (m.attachments.empty()) {
    out += text_part_headers(m.body) + "\r\n" + m.body;
    return true;
  }
  // The text body travels unencoded, so 24 random hex digits make it unlikely that one of its
  // lines looks like the boundary.
  std::string boundary = "=_korvel_" + random_hex(12);
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n" + text_part_headers(m.body) + "\r\n" + m.body;
  for (const mail_file& f : m.attachments) {
    std::string data;
    if (!read_file(f.path, data)) return false;
    // Only the last path component is shown to the recipient. Without a slash rfind gives npos,
    // and npos + 1 is 0, so the whole name is kept.
    std::string name = f.display_name.substr(f.display_name.rfind('/') + 1);
    if (name.empty()) name = "attachment";
    std::string q = quoted(header_value(name));
    // The CR LF in front belongs to the boundary, so it starts on a new line even when the part
    // before has no line end.
    out += "\r\n--" + boundary + "\r\n";
    out += std::string("Content-Type: ") + content_type_of(name) + "; name=" + q + "\r\n";
    out += "Content-Disposition: attachment; filename=" + q + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines(data);
  }
  out += "\r\n--" + boundary + "--\r\n";
  return true;
}

// The sendmail to run: KORSENDMAIL, else the system's.
std::string sendmail_program() {
  const char *p = std::getenv("KORSENDMAIL");
  if (p && *p) return p;
  for (const char *s : {"/usr/sbin/sendmail", "/usr/lib/sendmail"})
    if (access(s, X_OK) == 0) return s;
  return "";
}

// Runs sendmail with the message on its input: its exit status, or -1
// when it cannot be run.
int run_sendmail(const std::string& program, const std::string& recipient,
                 const std::string& message) {
  int pipe_fds[2];
  // Both ends close on exec, so sendmail keeps only the copy at descriptor 0. If it inherited the
  // write end, it would never see the end of its input.
  if (program.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // With -i a line holding a single dot does not end the message, and -- keeps a recipient
  // starting with a dash from being read as an option.
  std::string args[] = {program, "-i", "--", recipient};
  char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (rc != 0) {
    close(pipe_fds[1]);
    return -1;
  }
  // A sendmail that stops reading must not end this program.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  // Set after the spawn, because a child would inherit the ignored signal. A broken pipe now shows
  // up as a failed write.
  sigaction(SIGPIPE, &ignore, &old);
  bool written = write_all(pipe_fds[1], message.data(), message.size()) == 0;
  // The close marks the end of the message for sendmail and must come before the wait, or each
  // could wait for the other.
  close(pipe_fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  // Failures after the start give 1 and not -1: sendmail may already have taken the message, and
  // queuing it too could deliver it twice.
  if (wait_child(pid, &status) < 0) return 1;
  return written ? status : 1;
}

bool make_dirs(const std::string& path) {
  // Makes every level in turn, for /a/b first /a and then /a/b; a level that exists already is no
  // error. Starting at 1 passes over the leading slash.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string d = path.substr(0, at);
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Queues the message in the outbox the way a mail folder takes it: a new
// file in tmp/, renamed into new/.
int queue_in_outbox(const std::string& message) {
  // Keeps names apart when one process queues several messages within the same second.
  static unsigned counter = 0;
  std::string box = mail_outbox_dir();
  if (!make_dirs(box + "tmp") || !make_dirs(box + "new") || !make_dirs(box + "cur")) return -1;
  std::string name = std::to_string(clock_now()) + "." + std::to_string(getpid()) + "_" +
                     std::to_string(++counter) + "." + random_hex(4);
  std::string tmp = box + "tmp/" + name;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The data is forced to disk before the rename, so that a name in new/ stands for a complete
  // message.
  bool ok = write_all(fd, message.data(), message.size()) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even when writing has failed.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), (box + "new/" + name).c_str()) != 0) {
    unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

// Everything a header will carry must be free of control characters.
bool headers_safe(const MailMessage& m, const std::string& recipient) {
  if (has_control(recipient) || has_control(m.subject)) return false;
  for (const auto *list : {&m.text_files, &m.attachments})
    for (const mail_file& f : *list)
      if (has_control(f.display_name)) return false;
  return true;
}

int deliver(MailMessage& m, const std::string& recipient, bool receipt) {
  // Checked before the merge, so a refused message keeps its lists and no file has been removed
  // yet.
  if (!headers_safe(m, recipient)) return -1;
  merge_text_files(m);
  std::string message;
  if (!compose(m, recipient, receipt, message)) return -1;
  int status = run_sendmail(sendmail_program(), recipient, message);
  if (status == -1) return queue_in_outbox(message);
  return status == 0 ? 0 : -1;
}

}  // namespace

std::string mail_outbox_dir() { return install_dirs().root + "mail/outbox/"; }

int mail_send(const char *recipient_text, int length, bool receipt, bool discard) {
  MailMessage *m = mail_current();
  if (!m) return -1;
  std::string recipient = trim_trailing(arg_text(recipient_text, length), ' ', true);
  int rc = -1;
  // A recipient that is too long is refused, not cut, but the discard below still takes place.
  if (recipient.size() <= kMaxRecipient) {
    if (recipient.empty()) recipient = login_name();
    rc = deliver(*m, recipient, receipt);
  }
  // A discard is carried out after a failed send too, and m must not be used after it.
  if (discard) mail_cancel();
  else if (rc == 0) m->sent = true;
  return rc;
}

}  // namespace kor
