// Reading mail: a session on the user's own inbox under the installation
// (a mail folder: messages are files in new/), the oldest message first,
// its subject and its first text part kept, the file removed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/os/os_text.h"
#include "runtime/base/install/user.h"

namespace kor {

namespace {

// Takes the oldest message out of the user's inbox and keeps its subject and text in one shared
// state. mail_read opens a session when there is none, splits the header from the body, searches
// for the first text part and then removes the file. mail_subject and mail_read_line answer from
// that state, so their pointers hold only until the next successful read, logon or logoff.
constexpr size_t kMaxProfile = 29;

// has_message tells a message without a subject from no message at all. handed_out starts as true
// so that mail_at_end gives 1 before anything was read.
struct ReadState {
  bool session = false;
  bool has_message = false;
  std::string subject;
  std::string text;
  bool handed_out = true;
};
ReadState state;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The path of the oldest message (by time, then name), or "".
std::string oldest_message() {
  std::string dir = mail_inbox_dir();
  DIR *d = opendir(dir.c_str());
  if (!d) return "";
  std::vector<std::pair<int64_t, std::string>> found;
  while (dirent *e = readdir(d)) {
    struct stat st;
    std::string path = dir + e->d_name;
    // A file that vanishes between readdir and stat is passed over like a hidden name or a
    // directory.
    if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.emplace_back(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, path);
  }
  closedir(d);
  if (found.empty()) return "";
  return std::min_element(found.begin(), found.end())->second;
}

// Splits header lines (unfolded) from the body at the first empty line.
void split_message(const std::string& m, std::vector<std::string>& headers, std::string& body) {
  size_t i = 0;
  while (i < m.size()) {
    size_t eol = m.find('\n', i);
    // A last line without LF ends with the message; i then lies beyond the end, and the body comes
    // out empty.
    if (eol == std::string::npos) eol = m.size();
    std::string line = m.substr(i, eol - i);
    i = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    // A folded line joins the header before it with its leading blank kept: "Subject: a" and " b"
    // give "Subject: a b".
    if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) headers.back() += line;
    else headers.push_back(line);
  }
  body = i < m.size() ? m.substr(i) : "";
}

// The value of a header field, or "".
std::string header(const std::vector<std::string>& headers, const std::string& name) {
  for (const std::string& h : headers) {
    size_t colon = h.find(':');
    // Only the field's own name is lowered here, so callers must pass name in lower case.
    if (colon != std::string::npos && lower(h.substr(0, colon)) == name) {
      size_t v = h.find_first_not_of(" \t", colon + 1);
      return v == std::string::npos ? "" : h.substr(v);
    }
  }
  return "";
}

// A parameter of a header value, such as boundary="x".
std::string parameter(const std::string& value, const std::string& name) {
  // The search runs on a lowered copy, but the value is cut from the original, whose positions are
  // the same. A boundary must keep its case.
  size_t at = lower(value).find(name + "=");
  if (at == std::string::npos) return "";
  std::string v = value.substr(at + name.size() + 1);
  // For "ab" in quotes the closing quote is at 3, so 2 characters are taken from position 1;
  // without a closing quote the rest of the value is taken.
  if (!v.empty() && v[0] == '"') return v.substr(1, v.find('"', 1) - 1);
  return v.substr(0, v.find_first_of("; \t"));
}

std::string decoded(const std::vector<std::string>& headers, const std::string& body) {
  std::string encoding = lower(header(headers, "content-transfer-encoding"));
  if (encoding == "base64") return base64_decode(body);
  if (encoding == "quoted-printable") return quoted_printable_decode(body);
  return body;
}

// The first text part of a message (the whole body when it has no parts).
std::string first_text(const std::vector<std::string>& headers, const std::string& body) {
  std::string type = lower(header(headers, "content-type"));
  if (type.compare(0, 10, "multipart/") != 0) {
    // A missing content type counts as text. Other types give an empty text, which makes the loop
    // below go on to the next part.
    return type.empty() || type.compare(0, 5, "text/") == 0 ? decoded(headers, body) : "";
  }
  // The field is fetched again because type was lowered and would spoil the boundary.
  std::string mark = "--" + parameter(header(headers, "content-type"), "boundary");
  for (size_t at = body.find(mark); at != std::string::npos;) {
    size_t start = body.find('\n', at);
    // The mark followed by two more dashes closes the last part.
    if (start == std::string::npos || body.compare(at + mark.size(), 2, "--") == 0) break;
    // Searching from the LF that ends the mark's own line also finds a next mark directly below
    // it. The part keeps the LF before the next mark.
    size_t next = body.find("\n" + mark, start);
    std::string part = body.substr(start + 1, next == std::string::npos ? std::string::npos
                                                                         : next - start);
    std::vector<std::string> h;
    std::string b;
    split_message(part, h, b);
    // A part may be a multipart itself, so its own parts are searched before the next one here.
    std::string text = first_text(h, b);
    if (!text.empty()) return text;
    at = next == std::string::npos ? next : next + 1;
  }
  return "";
}

}  // namespace

// The path ends in a slash because oldest_message appends file names directly.
std::string mail_inbox_dir() { return install_dirs().root + "mail/" + login_name() + "/new/"; }

int mail_logon(const char *profile, int profile_length, const char *, int) {
  std::string p = trim_trailing(arg_text(profile, profile_length).substr(0, kMaxProfile), ' ');
  // A wrong profile is refused before the logoff, so a running session and its message survive.
  if (!p.empty() && p != login_name()) return -1;
  mail_logoff();
  state.session = true;
  return 0;
}

int mail_logoff() {
  state = ReadState{};
  return 0;
}

int mail_read() {
  if (!state.session && mail_logon(nullptr, 0, nullptr, 0) != 0) return -1;
  std::string path = oldest_message();
  std::ifstream in(path, std::ios::binary);
  // The state is still untouched here, so when nothing can be read the previous message stays
  // available.
  if (path.empty() || !in) return -1;
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> headers;
  std::string body;
  split_message(message, headers, body);
  state.has_message = true;
  state.subject = trim_trailing(header(headers, "subject"), ' ');
  state.text = trim_trailing(first_text(headers, body), ' ', true);
  state.handed_out = state.text.empty();
  // The file goes only after its subject and text are in the state.
  unlink(path.c_str());
  return 0;
}

const char *mail_subject() { return state.has_message ? state.subject.c_str() : nullptr; }

const char *mail_read_line() {
  if (state.handed_out) return "";
  state.handed_out = true;
  return state.text.c_str();
}

int mail_at_end() { return state.handed_out ? 1 : 0; }

}  // namespace kor
