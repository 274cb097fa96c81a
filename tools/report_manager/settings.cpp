// The manager settings file: its line cache, lookups, updates and the
// rewrite through a new file.
#include "tools/report_manager/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/os/fd_write.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

// Null means nothing is loaded, while an empty array means a load found no lines, so later lookups
// do not open the file again. One cache serves both settings files: while it is held, the path
// given to ini_lookup or ini_update is not read, so ini_drop or ini_save must come before a switch
// to another file.
dyn_array *cache = nullptr;   // std::string * lines, each with its line end

bool blank(char c) { return c == ' ' || c == '\t'; }
// A tab counts as control too, so a value or a list ends at a tab as well as at a line end. The
// cast keeps bytes above 127 from comparing as negative.
bool control(char c) { return static_cast<unsigned char>(c) < ' '; }
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

const char *skip_blanks(const char *p) {
  while (blank(*p)) ++p;
  return p;
}

// A line of nothing but blanks and tabs before its line end.
bool empty_line(const std::string& line) {
  const char *p = skip_blanks(line.c_str());
  return *p == '\n' || *p == '\r' || *p == '\0';
}

// At most size - 1 bytes are copied and then the end byte is set: 10 bytes into a size of 4 leave
// 3 and the zero. A size of zero or less leaves buf untouched.
void copy_cut(const char *from, size_t n, char *buf, int size) {
  if (size <= 0) return;
  size_t room = static_cast<size_t>(size - 1);
  if (n > room) n = room;
  std::memcpy(buf, from, n);
  buf[n] = '\0';
}

std::string key_line(const char *key, const char *value) {
  return std::string(key) + "=" + value + "\n";
}

int line_count() { return cache ? cache->count : 0; }
const std::string& line_at(int i) { return *string_item(cache, i); }

// The string is freed with its slot, so a reference taken from line_at(i) is dead afterwards. The
// later lines move down by one, and a loop must look at index i again.
void remove_line(int i) {
  delete string_item(cache, i);
  array_remove(cache, i);
}

// The array takes the pointer held in copy and owns the string from then on. If the insert fails,
// the string is freed here and the cache simply lacks the line.
void insert_line(int i, const std::string& text) {
  auto *copy = new std::string(text);
  if (array_insert(cache, &copy, i) != 0) delete copy;
}

void replace_line(int i, const std::string& text) {
  auto *p = static_cast<std::string **>(array_item(cache, i));
  if (p) **p = text;
}

std::string korvel_lib() {
  const char *k = std::getenv("KORVEL");
  return k && *k ? std::string(k) + "/lib/" : "";
}

// "a/b.ini" gives "a", "/b.ini" gives "/" and a bare "b.ini" gives ".", so the result can always
// be used as a directory.
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The walk of an update over the cached lines of one section.
struct update_walk {
  const char *section, *key, *value;
  // found records that the header was met, done that the change was made. ran_to_end is cleared
  // when the walk stops at a blank line or at the key, which tells ini_update whether the section
  // reached the end of the cache.
  bool in = false, found = false, done = false, ran_to_end = true;

  void run() {
    for (int i = 0; i < line_count();) {
      const std::string& line = line_at(i);
      if (!in) {
        if (ini_section_match(section, line.c_str())) {
          in = found = true;
          if (!key) {
            // The section goes header first. The next line now sits at i, so i is not advanced,
            // and the walk goes on removing as part of the section.
            remove_line(i);
            done = true;
            continue;
          }
        }
        ++i;
        continue;
      }
      // A blank line ends a section; a following header does not. With the lines [A], X=1, blank,
      // setting Y=2 in A inserts it at index 2 and moves the blank to 3. When the section itself
      // is being removed, its closing blank goes too.
      if (empty_line(line)) {
        if (key && !done && value) insert_line(i, key_line(key, value)), done = true;
        else if (!key) remove_line(i);
        ran_to_end = false;
        return;
      }
      if (!key) {
        remove_line(i);
        continue;
      }
      char scratch[2];
      int n = 0;
      // Only the match matters here, so the value may be cut to one character in scratch. The walk
      // stops at the first match, and a repeated key further down stays as it is.
      if (ini_key_match(key, scratch, sizeof scratch, line.c_str(), &n)) {
        if (value) replace_line(i, key_line(key, value));
        else remove_line(i);
        done = true;
        ran_to_end = false;
        return;
      }
      ++i;
    }
  }
};

}  // namespace

std::string personal_settings_path() {
  std::string lib = korvel_lib();
  return lib.empty() ? "" : lib + "korvel_" + login_name() + ".ini";
}

std::string global_settings_path() {
  std::string lib = korvel_lib();
  return lib.empty() ? "" : lib + "korvel.ini";
}

void ini_drop() { free_strings(cache); }

// Lines are cached whole: Form Id and Form Name lines run to 4105
// characters, and a line read in pieces would leave its tail behind as a
// line of its own when the key is replaced or removed.
void ini_load(const std::string& path) {
  ini_drop();
  cache = array_new(50, sizeof(std::string *), 15);
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    // Carriage returns are dropped, so a file with CR LF line ends is written back with plain
    // newlines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    append_string(cache, in.eof() ? line : line + "\n", 50, 15);
  }
}

int replace_file(const std::string& path, const std::string& text) {
  struct stat st;
  mode_t mode = 0666;
  if (stat(path.c_str(), &st) == 0) {
    // An existing file keeps its permission bits, which the renamed new file would otherwise lose.
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. It is applied by hand
    // because fchmod, unlike open, does not take it into account.
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  std::string temp;
  // The new file is made in the target's own directory because rename cannot move a file across
  // file systems.
  int fd = temp_file_open(directory_of(path), ".new", "", temp);
  if (fd < 0) return errno ? errno : EIO;
  int error = 0;
  // The data is forced to disk before the rename, so that a crash does not leave the name on a
  // file whose contents were never stored. EIO stands in when errno is 0, so a failure cannot be
  // returned as success.
  if (fchmod(fd, mode) != 0 || write_all(fd, text.data(), text.size()) != 0 || fsync(fd) != 0)
    error = errno ? errno : EIO;
  if (close(fd) != 0 && !error) error = errno ? errno : EIO;
  if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno ? errno : EIO;
  if (error) unlink(temp.c_str());
  return error;
}

int ini_save(const std::string& path) {
  if (!cache) return 0;
  std::string text;
  for (int i = 0; i < line_count(); ++i) text += line_at(i);
  // The text is already joined, so the lines can go. The cache is dropped before the write, and a
  // failed write therefore loses the pending changes.
  ini_drop();
  if (path.empty()) return 0;
  return replace_file(path, text) == 0 ? 1 : 0;
}

int ini_section_match(const char *name, const char *line) {
  if (!name || !line) return 0;
  const char *p = skip_blanks(line);
  if (*p != '[') return 0;
  size_t n = std::strlen(name);
  // The closing bracket must follow the name directly: "Pr" does not match "[Print]". The return
  // is the name's length, so an empty name gives 0 even against "[]".
  if (std::strncmp(p + 1, name, n) != 0 || p[1 + n] != ']') return 0;
  return static_cast<int>(n);
}

int ini_key_match(const char *key, char *buf, int size, const char *line, int *length) {
  const char *p = skip_blanks(line);
  if (!alnum(*p)) return 0;
  const char *eq = std::strchr(p, '=');
  if (!eq) return 0;
  size_t n = static_cast<size_t>(eq - p);
  // The key must fill everything up to the '=', case included: "Scale =2" does not match "Scale".
  // Lines whose first character is not a letter or digit were turned away above.
  if (n != std::strlen(key) || std::strncmp(p, key, n) != 0) return 0;
  const char *v = eq + 1, *end = v;
  while (*end && !control(*end)) ++end;
  copy_cut(v, static_cast<size_t>(end - v), buf, size);
  if (length) *length = static_cast<int>(std::strlen(buf));
  return 1;
}

int ini_lookup(const char *section, const char *key, const char *dflt, char *buf, int size,
               const std::string& path) {
  if (!cache) ini_load(path);
  const char *d = dflt ? dflt : "";
  // The default goes in first and stays there unless the key is found. A key with nothing after
  // its '=' does count as found: it empties buf and gives 0.
  copy_cut(d, std::strlen(d), buf, size);
  bool in = false;
  for (int i = 0; i < line_count(); ++i) {
    const char *line = line_at(i).c_str();
    if (!in) {
      in = ini_section_match(section, line) != 0;
      continue;
    }
    // The search ends with the first section of that name, even if another one follows later.
    if (empty_line(line)) break;
    int n = 0;
    if (ini_key_match(key, buf, size, line, &n)) return n;
  }
  return static_cast<int>(std::strlen(buf));
}

int ini_get(const char *section, const char *key, const char *dflt, char *buf, int size) {
  if (!section) {
    ini_drop();
    return 0;
  }
  std::string personal = personal_settings_path();
  bool have_personal = !personal.empty() && access(personal.c_str(), F_OK) == 0;
  return ini_lookup(section, key, dflt, buf, size,
                    have_personal ? personal : global_settings_path());
}

int ini_update(const char *section, const char *key, const char *value, const std::string& path) {
  if (!cache) ini_load(path);
  // With no lines there is nothing to walk. A removal changes nothing and still returns 1, while a
  // value starts the file with its header.
  if (line_count() == 0) {
    if (key && value) {
      append_string(cache, std::string("[") + section + "]\n", 50, 15);
      append_string(cache, key_line(key, value), 50, 15);
    }
    return 1;
  }
  update_walk walk{section, key, value};
  walk.run();
  if (!walk.found && key && value) {
    append_string(cache, "\n", 50, 15);
    append_string(cache, std::string("[") + section + "]\n", 50, 15);
    append_string(cache, key_line(key, value), 50, 15);
  } else if (walk.found && walk.ran_to_end && key && value && !walk.done) {
    append_string(cache, key_line(key, value), 50, 15);
  }
  while (line_count() > 0 && empty_line(line_at(line_count() - 1))) remove_line(line_count() - 1);
  return 1;
}

int ini_put(const char *section, const char *key, const char *value) {
  std::string personal = personal_settings_path();
  if (!section) return ini_save(personal);
  // The update goes to whatever lines are cached, including ones ini_get read from the global
  // file. ini_save then writes them to the personal path.
  return ini_update(section, key, value, personal);
}

// For the text "a,b",c with a comma as sep, field 0 is a,b without its quotes and field 1 is c. A
// field past the end comes back empty. Blanks are skipped only at the start of the text, so later
// fields keep theirs.
int list_field(const char *text, char *buf, int size, char sep, int n) {
  std::string field;
  const char *p = skip_blanks(text ? text : "");
  int at = 0;
  char quote = 0;
  for (; *p && !control(*p); ++p) {
    char c = *p;
    if (quote) {
      // Only the same quote character closes a run, so the other kind is kept as text inside it. A
      // run left open reaches to the end of the list.
      if (c == quote) quote = 0;
      else if (at == n) field += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == sep) {
      if (at == n) break;
      ++at;
    } else if (at == n) {
      field += c;
    }
  }
  if (size > 0) copy_cut(field.data(), field.size(), buf, size);
  return size > 0 ? static_cast<int>(std::strlen(buf)) : 0;
}

}  // namespace kor::report_manager
