// The ODBC password file: checking a login's password and setting one.
#include "servers/odbc/passwords.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/values/letter_case.h"
#include "servers/odbc/messages.h"

namespace kor::odbc {

namespace {

// Checked against when the login has no usable hash, so that the answer
// takes the work of a real check (the same method and cost).
constexpr const char *kDummyHash =
    "$y$j9T$T8U7KSVnKtoH9Jw8ScAg5/$hMsHr2wgaWH7nB55LaQkiC1iGemzqICQYuu4tG5Mo8C";
constexpr const char *kMethod = "$y$";
constexpr size_t kLoginMax = 63;

// Wipes a string's characters before it is dropped.
void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

std::string cut_cr(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The lines of the file; false when it exists but cannot be read, or
// (trusted) when it can be written by group or others.
bool read_lines(std::vector<std::string>& lines, bool trusted, int& error) {
  int fd = open(password_file().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return errno == ENOENT;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (trusted && (st.st_mode & (S_IWGRP | S_IWOTH)))) {
    error = errno;
    close(fd);
    return false;
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  error = n < 0 ? errno : 0;
  close(fd);
  if (n < 0) return false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(cut_cr(text.substr(start, end - start)));
    start = end + 1;
  }
  return true;
}

std::string login_of(const std::string& line) { return line.substr(0, line.find(':')); }

// The login's hash from a trusted file, or "".
std::string stored_hash(const std::string& login) {
  std::vector<std::string> lines;
  int error = 0;
  if (!read_lines(lines, true, error)) return "";
  for (const std::string& l : lines)
    if (login_of(l) == login && l.size() > login.size()) return l.substr(login.size() + 1);
  return "";
}

// Equal texts, compared over the whole of the computed one.
bool same_text(const char *computed, const char *stored) {
  size_t a = std::strlen(computed), b = std::strlen(stored);
  unsigned diff = a == b ? 0 : 1;
  for (size_t i = 0; i < a; ++i)
    diff |= unsigned(static_cast<unsigned char>(computed[i]) ^
                     static_cast<unsigned char>(i < b ? stored[i] : 0));
  return diff == 0;
}

std::string hash_with(const std::string& password, const char *setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof *data);
  const char *out = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  std::string result = out && out[0] != '*' ? out : "";
  explicit_bzero(data.get(), sizeof *data);
  return result;
}

void say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::string formatted(int message, const char *arg, int number = 0) {
  char text[512];
  std::snprintf(text, sizeof text, get_msg(message), arg, number);
  return text;
}

// One line of standard input without its end; false at the end of input.
bool read_line(std::string& out) {
  out.clear();
  char c;
  ssize_t n;
  while ((n = read(STDIN_FILENO, &c, 1)) == 1 && c != '\n') out.push_back(c);
  if (n < 0) return false;
  out = cut_cr(std::move(out));
  return n == 1 || !out.empty();
}

// One line from the terminal with its echo off (before the prompt shows,
// so that nothing typed after it is echoed).
bool read_hidden(const std::string& prompt, std::string& out) {
  termios saved;
  bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  bool got = read_line(out);
  if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fputs("\n", stderr);
  return got;
}

// The new password: 0, or -1 after the reason.
int read_new_password(const std::string& login, std::string& password) {
  if (!isatty(STDIN_FILENO)) {
    if (!read_line(password)) return say(get_msg(MSG_NO_PASSWORD_READ)), -1;
    return 0;
  }
  std::string again;
  if (!read_hidden(formatted(MSG_PASSWORD_PROMPT, login.c_str()), password) ||
      !read_hidden(get_msg(MSG_PASSWORD_AGAIN), again))
    return say(get_msg(MSG_NO_PASSWORD_READ)), -1;
  bool same = password == again;
  wipe(again);
  if (!same) return say(get_msg(MSG_PASSWORDS_DIFFER)), -1;
  return 0;
}

// Writes the lines through a temporary file in lib/ renamed over the
// file; 0, or the error number.
int write_lines(const std::vector<std::string>& lines) {
  std::string path = password_file();
  std::string dir = path.substr(0, path.rfind('/'));
  std::string temp;
  int fd = temp_file_open(dir, ".kordbc", ".tmp", temp);
  if (fd < 0) return errno ? errno : EACCES;
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  const char *p = text.data();
  size_t left = text.size();
  int error = 0;
  while (left > 0 && error == 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) error = errno;
    else p += n, left -= size_t(n);
  }
  if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  explicit_bzero(text.data(), text.size());
  return error;
}

}  // namespace

std::string password_file() { return install_dirs().net_root + "lib/kordbc.passwd"; }

bool check_password(const std::string& login, const std::string& password) {
  std::string stored = stored_hash(login);
  bool usable = !stored.empty();
  std::string computed = hash_with(password, usable ? stored.c_str() : kDummyHash);
  bool same = same_text(computed.c_str(), usable ? stored.c_str() : kDummyHash);
  return usable && !computed.empty() && same;
}

int set_password(const char *login_arg) {
  std::string login = login_arg ? login_arg : "";
  lower_str(login);
  if (login.size() > kLoginMax) login.resize(kLoginMax);
  user_entry entry;
  if (login.empty() || login.find(':') != std::string::npos ||
      find_user_entry(login, entry) != 0) {
    say(std::string(get_msg(5022)) + " - " + login);
    return -1;
  }
  std::vector<std::string> lines;
  int error = 0;
  if (!read_lines(lines, false, error)) {
    say(formatted(MSG_PASSWORD_FILE_READ, password_file().c_str(), error));
    return -1;
  }
  std::string password;
  if (read_new_password(login, password) != 0) return -1;
  if (password.empty()) return say(get_msg(MSG_PASSWORD_EMPTY)), -1;
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  std::string hash;
  if (crypt_gensalt_rn(kMethod, 0, nullptr, 0, salt, sizeof salt))
    hash = hash_with(password, salt);
  wipe(password);
  if (hash.empty()) {
    say(formatted(MSG_PASSWORD_FILE_WRITE, password_file().c_str(), errno));
    return -1;
  }
  std::string line = login + ":" + hash;
  bool replaced = false;
  for (std::string& l : lines)
    if (login_of(l) == login) l = line, replaced = true;
  if (!replaced) lines.push_back(line);
  if ((error = write_lines(lines)) != 0) {
    say(formatted(MSG_PASSWORD_FILE_WRITE, password_file().c_str(), error));
    return -1;
  }
  return 0;
}

}  // namespace kor::odbc
