// Finding and reading customisation files: the source a program's
// customisation comes from, the index of an enciphered directory, and
// reading, deciphering and validating a ".vmt" file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/screen/custom/cipher.h"
#include "runtime/screen/custom/custom_files.h"

namespace kor {

namespace {

// Finds a customisation file by walking a directory list, reads it whole, deciphers it with a key
// made from its own name, and accepts it when its last word repeats that name and its index entry.
// The index goes through the same reader, and its lines supply the entry a listed file is then
// checked against. The hook set here and the cached index are process-wide state shared by every
// load.
custom_fatal_fn fatal_hook = nullptr;

// The index of the enciphered directory, loaded once per process.
struct loaded_index {
  bool loaded = false;
  std::string dir;
  std::string text;
};
loaded_index index_cache;

// stat follows symbolic links, so a link to a regular file counts; access tests the real user, not
// the effective one.
bool readable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The last word of a text: after its last blank, tab or ':', trailing
// characters up to blank cut.
std::string last_word(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  // A line feed does not stop this scan: in "a b\nc" the word is "b\nc". The closing name
  // therefore needs a blank, tab or ':' right before it.
  size_t begin = end;
  while (begin > 0 && s[begin - 1] != ' ' && s[begin - 1] != '\t' && s[begin - 1] != ':') --begin;
  return s.substr(begin, end - begin);
}

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

custom_fatal_fn set_custom_fatal(custom_fatal_fn fn) {
  custom_fatal_fn old = fatal_hook;
  fatal_hook = fn;
  return old;
}

void custom_fatal(const char *format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The hook sees the formatted text first and may leave by its own means; if it returns,
  // fatal_error still follows, so ending the run does not rest on the hook. Texts over 1023
  // characters are cut.
  if (fatal_hook) fatal_hook(text);
  fatal_error(text);
}

std::vector<std::string> custom_search_dirs(const std::string& list) {
  std::vector<std::string> dirs;
  size_t start = 0;
  // With "/a:/b" start goes 0, 3, 6 and the loop ends past size 5. An empty piece, as from a
  // trailing ':', is dropped by the test below.
  while (start <= list.size()) {
    size_t end = list.find_first_of(":;", start);
    if (end == std::string::npos) end = list.size();
    std::string d = list.substr(start, end - start);
    if (!d.empty() && d[0] == '/') dirs.push_back(d);
    start = end + 1;
  }
  const InstallDirs& inst = install_dirs();
  dirs.push_back(inst.bin);
  dirs.push_back(inst.root + "lbin/");
  if (inst.network) dirs.push_back(inst.net_root + "lbin/");
  for (const char *v : {"CUS", "HVT"}) {
    std::string d = env(v);
    if (!d.empty() && d[0] == '/') dirs.push_back(d);
  }
  return dirs;
}

bool find_custom_file(const std::string& name, const std::string& list, std::string& out) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  for (const std::string& d : custom_search_dirs(list)) {
    std::string p = d + (d.back() == '/' ? "" : "/") + name;
    if (readable_file(p)) {
      out = p;
      return true;
    }
  }
  return false;
}

std::string custom_file_name(const std::string& optab_path, const std::string& ident,
                             bool enciphered) {
  std::string name = last_component(optab_path);
  if (enciphered && ident.rfind("@(#) ", 0) == 0) {
    // For "@(#) src/order.spl 1.2" the name starts at 5 and ".spl" at 14, so 13 characters are
    // taken and the result is "order.vmt".
    size_t spl = ident.find(".spl", 5);
    if (spl != std::string::npos && spl + 4 - 5 <= kCustomLineMax)
      name = last_component(ident.substr(5, spl + 4 - 5));
  }
  size_t dot = name.rfind('.');
  // A dot in first place is part of the name, not an extension: ".prog" becomes ".prog.qvd".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name + (enciphered ? ".vmt" : ".qvd");
}

std::string read_custom_file(const std::string& path, const std::string& entry, bool fatal,
                             bool *ok) {
  if (ok) *ok = false;
  auto fail = [&](const char *format, const std::string& what, int number) -> std::string {
    if (fatal) custom_fatal(format, what.c_str(), number);
    return "";
  };
  std::string name = last_component(path);
  // The name is part of the key, so a renamed file no longer deciphers to a text that passes the
  // check below.
  std::string key = name + custom_key_text();
  if (key.size() > kCipherMaxKey) {
    if (fatal) custom_fatal("VMT: invalid VMT file (%s) - aborting", path.c_str());
    return "";
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("VMT: can't open %s (errno=%d) - aborting", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may change it.
    int e = errno;
    ::close(fd);
    return fail("VMT: can't fstat %s (errno=%d)\n", path, e);
  }
  // The spare byte is for the closing NUL. The size from fstat bounds the read: later growth is
  // ignored, and a file that shrank ends the loop at n == 0.
  std::vector<char> raw(static_cast<size_t>(st.st_size) + 1, 0);
  size_t got = 0;
  while (got < raw.size() - 1) {
    ssize_t n = ::read(fd, raw.data() + got, raw.size() - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      return fail("VMT: can't read %s (errno=%d)\n", path, e);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  raw[got] = 0;
  std::vector<char> text(got + 1);
  decipher_text(key.c_str(), raw.data(), text.data());
  std::string out = text.data();
  std::string last = last_word(out);
  // File "order.vmt" with entry "17" must end in "order.vmt,17"; the index itself, read with entry
  // "0", in "vmt.index,0".
  std::string want = entry.empty() ? name : name + "," + entry;
  if (last != want) {
    if (fatal) custom_fatal("VMT: invalid VMT file (%s) - aborting", path.c_str());
    return "";
  }
  if (ok) *ok = true;
  return out;
}

std::string vmt_index_entry(const std::string& dir, const std::string& name, bool *found) {
  if (found) *found = false;
  // One directory is cached at a time; another one replaces it. The cache is filled after the read
  // succeeds, so a hook that throws leaves the earlier contents intact.
  if (!index_cache.loaded || index_cache.dir != dir) {
    std::string path = dir + (!dir.empty() && dir.back() == '/' ? "" : "/") + "vmt.index";
    if (!readable_file(path)) custom_fatal("VMT: Required VMT index file missing (%s)", path.c_str());
    index_cache.text = read_custom_file(path, "0", true);
    index_cache.dir = dir;
    index_cache.loaded = true;
  }
  std::string want = lower(name);
  const std::string& t = index_cache.text;
  size_t start = 0;
  while (start < t.size()) {
    size_t eol = t.find('\n', start);
    if (eol == std::string::npos) eol = t.size();
    std::string line = t.substr(start, std::min<size_t>(eol - start, 259));
    start = eol + 1;
    while (!line.empty() && static_cast<unsigned char>(line.back()) < '!') line.pop_back();
    line = lower(line);
    size_t comma = line.find(',');
    if (comma == std::string::npos || line.substr(0, comma) != want) continue;
    if (found) *found = true;
    // The entry is returned lower-cased and cut to 29 characters. read_custom_file compares it
    // exactly, so a file's last word must carry it in that form.
    return line.substr(comma + 1, 29);
  }
  return "";
}

void reset_vmt_index() { index_cache = loaded_index{}; }

}  // namespace kor
