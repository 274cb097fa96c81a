// The user profile: finding the login in koruser and applying its entry.
#include "runtime/base/install/user.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "runtime/base/install/env_alerts.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"

namespace kor {

// This length both cuts the process's login and bounds the comparison with koruser, so a
// registered name longer than 63 characters still matches on its first 63.
static constexpr size_t kLoginLength = 63;
static constexpr size_t kFullNameLength = 40;

UserProfile& user_profile() {
  static UserProfile profile;
  return profile;
}

std::string login_name() {
  std::string name;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit; 16384 bytes then serve as the buffer.
  std::string buf(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd pw, *found = nullptr;
  // getpwuid_r also returns 0 when the account has no entry and reports that only by a null found,
  // so both are tested.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    name = found->pw_name;
  else
    return "unknown";
  if (name.size() > kLoginLength) name.resize(kLoginLength);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::string koruser_path() { return install_dirs().net_root + "lib/koruser"; }

// Fields past the end of the line stay empty and text after the eleventh field is dropped:
// "ann:9::Ann" fills fields 0, 1 and 3 and leaves the rest empty.
user_entry split_user_line(const std::string& line) {
  user_entry e;
  size_t start = 0;
  for (size_t i = 0; i < e.fields.size(); ++i) {
    size_t colon = line.find(':', start);
    e.fields[i] = line.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return e;
}

// The terminating NUL takes part in the comparison, so "ann" does not match "anna". Case counts:
// an entry written with capitals never matches the lowered login.
static bool login_matches(const std::string& field, const std::string& login) {
  return std::strncmp(field.c_str(), login.c_str(), kLoginLength) == 0;
}

// The first matching line wins, and out is left alone when -1 is returned.
int find_user_entry(const std::string& path, const std::string& login, user_entry& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    env_show_message("Can't access user registration file: " + path);
    return -1;
  }
  std::string line;
  while (std::getline(in, line)) {
    // With CR LF line ends the '\r' would otherwise stay on the last field, or on the login of a
    // line without colons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string first = line.substr(0, line.find(':'));
    if (login_matches(first, login)) {
      out = split_user_line(line);
      return 0;
    }
  }
  return -1;
}

int find_user_entry(const std::string& login, user_entry& out) {
  return find_user_entry(koruser_path(), login, out);
}

// A small decimal number as atoi reads it: blanks, a sign, digits; -1
// when it has no digits or more than 9 of them.
static long small_number(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long v = 0;
  size_t digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    // Nine digits keep the value within a 32-bit int. Leading zeros count too, so "0000000001"
    // gives -1.
    if (digits == 9) return -1;
    v = v * 10 + (s[i] - '0');
  }
  if (digits == 0) return -1;
  return negative ? -v : v;
}

// The level must be set before the rights, whose default depends on it. The two mode flags are
// only ever switched on here and an empty full name keeps the old one, while the start program is
// replaced even by an empty field.
void apply_user_profile(const user_entry& e, UserProfile& p, bool batch_mode) {
  const auto& f = e.fields;
  long level = small_number(f[1]);
  p.security_level = (level >= 0 && level <= 9) ? static_cast<int>(level) : 0;

  char letter = f[6].empty() ? ' ' : f[6][0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  p.user_letter = (letter >= 'A' && letter <= 'Z') ? letter : ' ';

  char mode = f[2].empty() ? '\0' : f[2][0];
  if (mode == 'E' && !batch_mode) p.entry_mode = true;
  if (mode == 'T') p.second_mode = true;

  if (!f[3].empty()) p.full_name = f[3].substr(0, kFullNameLength);

  long rights = small_number(f[9]);
  // Only an empty field takes the default of the level; a field without a number, such as "x",
  // gives no rights at all.
  if (f[9].empty())
    p.rights = p.security_level == 9 ? 7 : p.security_level == 8 ? 3 : 0;
  else
    p.rights = rights > 0 ? static_cast<unsigned>(rights) : 0;
  // Bit 8 restricts the user: level 9 with rights 15 ends as level 6 with rights 10. The defaults
  // 7 and 3 lack this bit, so only an explicit field brings it in.
  if (p.rights & 8) {
    if (p.security_level > 6) p.security_level = 6;
    p.rights &= 2 | 8;
  }

  p.start_program = f[4];
}

void apply_user_profile(const user_entry& e) { apply_user_profile(e, user_profile()); }

void load_user_profile(bool batch_mode) {
  UserProfile& p = user_profile();
  p.login = login_name();
  user_entry e;
  if (find_user_entry(p.login, e) != 0)
    env_fatal(std::string(get_msg(5022)) + " - " + p.login);
  apply_user_profile(e, p, batch_mode);
}

static bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The trailing slash is needed because has_mail_in appends the login directly. The last directory
// is returned without a test.
std::string mail_spool_dir() {
  if (is_dir("/usr/mail")) return "/usr/mail/";
  if (is_dir("/usr/spool/mail")) return "/usr/spool/mail/";
  return "/var/spool/mail/";
}

int has_mail_in(const std::string& spool_dir, const std::string& login) {
  // The login becomes a file name in the spool directory, so it must not be empty or contain a
  // path separator.
  if (login.empty() || login.find('/') != std::string::npos) return 0;
  struct stat st;
  std::string path = spool_dir + login;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? 1 : 0;
}

int has_mail() { return has_mail_in(mail_spool_dir(), login_name()); }

}  // namespace kor
