// The key store's file: where it is, its text form, and changes made under
// an exclusive lock on a companion lock file, written to a new file that
// is renamed over the store.
#include "runtime/base/platform/key_store.h"

#include "runtime/base/install/install.h"
#include "runtime/base/os/fd_write.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kor {

// Parses INI-style text into a list of keys holding values, searches and edits that list in
// memory, and formats it back to text. Plain reads take no lock: because a change is renamed over
// the store, a reader opens either the old file or the new one, whole. Writers go through
// change_key_store, which locks, reads, parses, runs a callback, formats and replaces. Pointers
// into the lists stay good until the next insertion or removal.
bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

store_key *key_store::find_key(const std::string& path) {
  for (store_key& k : keys)
    if (same_name(k.path, path)) return &k;
  return nullptr;
}

const store_key *key_store::find_key(const std::string& path) const {
  return const_cast<key_store *>(this)->find_key(path);
}

// Is `path` the key `top` or a key below it?
static bool at_or_below(const std::string& path, const std::string& top) {
  if (same_name(path, top)) return true;
  // The character after the prefix must be a backslash, so a sibling with a longer name stays out:
  // for top "A\B", the path "A\BCD" has 'C' at index 3 and is not below it.
  return path.size() > top.size() + 1 && path[top.size()] == '\\' &&
         same_name(path.substr(0, top.size()), top);
}

int key_store::remove_tree(const std::string& path) {
  auto gone = std::remove_if(keys.begin(), keys.end(),
                             [&](const store_key& k) { return at_or_below(k.path, path); });
  int n = static_cast<int>(keys.end() - gone);
  keys.erase(gone, keys.end());
  return n;
}

// Returns the existing key under its stored spelling, or appends one. Appending can move the whole
// list, so key pointers and references taken before the call must be looked up again.
store_key& key_store::make_key(const std::string& path) {
  if (store_key *k = find_key(path)) return *k;
  keys.push_back(store_key{path, {}});
  return keys.back();
}

bool key_store::remove_key(const std::string& path) {
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (same_name(it->path, path)) {
      keys.erase(it);
      return true;
    }
  return false;
}

bool key_store::has_subkeys(const std::string& path) const {
  std::string prefix = path + "\\";
  for (const store_key& k : keys)
    if (k.path.size() > prefix.size() && same_name(k.path.substr(0, prefix.size()), prefix))
      return true;
  return false;
}

store_value *find_value(store_key& key, const std::string& name) {
  // Lines kept raw have an empty name too, so without this test a search for the default value ""
  // could return one of them.
  for (store_value& v : key.values)
    if (v.raw.empty() && same_name(v.name, name)) return &v;
  return nullptr;
}

// Escapes: "\\" a backslash, "\n" and "\r" line ends, "\=" an equals sign
// (in names), "\@" a value named "@".
static std::string escape(const std::string& s, bool name) {
  std::string out;
  if (name && s == "@") return "\\@";
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '=' && name) out += "\\=";
    else out += c;
  }
  return out;
}

static std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

static const char *type_word(value_type t) {
  return t == value_type::expandable ? "expand" : "sz";
}

// "name=type:data": the first '=' not escaped ends the name.
static store_value parse_value(const std::string& line) {
  store_value v;
  size_t eq = std::string::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    // Skipping the character after a backslash passes over an escaped '='. In "a\=b=sz:x" the
    // index jumps from 1 to 3 and the name ends at 4, giving name "a=b", type "sz" and data "x".
    if (line[i] == '\\') ++i;
    else if (line[i] == '=') {
      eq = i;
      break;
    }
  }
  size_t colon = eq == std::string::npos ? eq : line.find(':', eq);
  std::string type = colon == std::string::npos ? "" : line.substr(eq + 1, colon - eq - 1);
  if (type != "sz" && type != "expand") {
    // The whole line is kept so that formatting writes it back unchanged. It is not empty, since
    // the parser skips blank lines, and a non-empty raw is what marks such a value elsewhere.
    v.raw = line;
    v.type = value_type::other;
    return v;
  }
  std::string name = line.substr(0, eq);
  // The comparison comes before unescaping: "@" is the default value, while "\@" unescapes to a
  // name that really is "@".
  v.name = name == "@" ? "" : unescape(name);
  v.type = type == "sz" ? value_type::string : value_type::expandable;
  v.data = unescape(line.substr(colon + 1));
  return v;
}

key_store parse_key_store(const std::string& text) {
  key_store store;
  store_key *key = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      // A section that appears twice is merged: make_key returns the first one and later lines
      // append to it. The pointer is taken afresh here because adding a key can move the others.
      key = &store.make_key(line.substr(1, line.size() - 2));
      continue;
    }
    if (!key) key = &store.make_key("");  // lines before any key are kept under none
    key->values.push_back(parse_value(line));
  }
  return store;
}

std::string format_key_store(const key_store& store) {
  std::string out = "; KORVEL key store\n";
  for (const store_key& k : store.keys) {
    out += "\n[" + k.path + "]\n";
    for (const store_value& v : k.values) {
      if (!v.raw.empty()) out += v.raw;
      else out += (v.name.empty() ? "@" : escape(v.name, true)) + "=" + type_word(v.type) +
                  ":" + escape(v.data, false);
      out += '\n';
    }
  }
  return out;
}

static std::string config_home() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char *home = std::getenv("HOME");
  if (!home || !*home) {
    struct passwd *pw = getpwuid(getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config";
}

static std::string store_dir() { return config_home() + "/korvel"; }

std::string key_store_file() { return store_dir() + "/registry.ini"; }

std::string machine_store_file() { return install_dirs().lib + "registry.ini"; }

static constexpr const char *kMachineHive = "HKEY_LOCAL_MACHINE";

std::string store_file_for(const std::string& key_path) {
  std::string hive = key_path.substr(0, key_path.find('\\'));
  return same_name(hive, kMachineHive) ? machine_store_file() : key_store_file();
}

static int replacements = 0;
int key_store_replacements() { return replacements; }

// Makes the directory and its parents (0700 for the ones made here).
static bool make_dirs(const std::string& dir) {
  // Each prefix that ends before a slash is made in turn, then the full path: "/a/b" gives "/a" at
  // index 2 and "/a/b" at 4. Starting at 1 avoids an empty path for the leading slash.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

static bool read_whole(int fd, std::string& out) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

static bool read_store_text(const std::string& file, std::string& text) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file is an empty store, which lets the first change create it. Any other open
  // failure is reported, so change_key_store does not replace a store it could not read.
  if (fd < 0) return errno == ENOENT;
  bool ok = read_whole(fd, text);
  close(fd);
  return ok;
}

key_store read_key_store(const std::string& file) {
  std::string text;
  read_store_text(file, text);
  return parse_key_store(text);
}

key_store read_key_store() { return read_key_store(key_store_file()); }

// Writes the text to a new file beside the store (with the store's mode)
// and renames it over.
static bool replace_store(const std::string& file, const std::string& text, mode_t mode) {
  std::string tmp = file + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file private to its owner, so the mode is set explicitly. The flush comes
  // before the rename, so that after a crash the store's name does not point at data that was
  // still unwritten.
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, text.data(), text.size()) == 0 &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), file.c_str()) == 0) {
    ++replacements;
    return true;
  }
  unlink(tmp.c_str());
  return false;
}

bool change_key_store(const std::function<bool(key_store&)>& change) {
  return change_key_store(key_store_file(), change);
}

// The callback runs with the lock held and must not change the same store through this function:
// the second open would wait for a lock that the first call still holds.
bool change_key_store(const std::string& file, const std::function<bool(key_store&)>& change) {
  // The user's store is private; the machine's is read by every user of
  // the installation and lives in a directory that must already exist.
  bool user = file == key_store_file();
  if (user && !make_dirs(store_dir())) return false;
  mode_t mode = user ? 0600 : 0644;
  // The lock is on a separate file because the store itself is replaced by rename; a lock on the
  // old file would not hold back a program that opens the new one.
  std::string lock = file + ".lock";
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(fd);
      return false;
    }
  std::string text;
  bool ok = read_store_text(file, text);
  if (ok) {
    key_store store = parse_key_store(text);
    // A change that leaves the text as it was (the bar state saved at
    // every exit, say) writes nothing: no new file, no disk flush.
    ok = change(store);
    // The comparison is with the file's exact text, so a store laid out by hand is rewritten even
    // by a change that alters no value. When the callback answers false its edits are dropped and
    // the call returns false.
    std::string changed = ok ? format_key_store(store) : std::string();
    ok = ok && (changed == text || replace_store(file, changed, mode));
  }
  flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

bool enum_key_value(const key_store& store, const std::string& key_path, int index,
                    size_t name_limit, size_t data_limit, store_value& out) {
  const store_key *k = store.find_key(key_path);
  if (!k || index < 0) return false;
  int at = 0;
  for (const store_value& v : k->values) {
    if (!v.raw.empty()) continue;
    // Raw lines take no index. With a raw line, then A, then B, index 1 is B: A is passed while at
    // is 0.
    if (at++ != index) continue;
    if (v.name.size() + 1 > name_limit || v.data.size() + 1 > data_limit) return false;
    out = v;
    return true;
  }
  return false;
}

std::vector<std::string> key_subkeys(const key_store& store, const std::string& key_path) {
  std::vector<std::string> out;
  std::string prefix = key_path + "\\";
  for (const store_key& k : store.keys) {
    if (k.path.size() <= prefix.size() || !same_name(k.path.substr(0, prefix.size()), prefix))
      continue;
    std::string rest = k.path.substr(prefix.size());
    // A deeper key names its direct subkey too, even when that has no section.
    std::string name = rest.substr(0, rest.find('\\'));
    bool known = false;
    for (const std::string& n : out) known = known || same_name(n, name);
    if (!known) out.push_back(name);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  return out;
}

bool delete_key_tree(const std::string& key_path) {
  return change_key_store(store_file_for(key_path),
                          [&](key_store& store) { return store.remove_tree(key_path) > 0; });
}

bool set_key_values(const std::string& key_path,
                    const std::vector<std::pair<std::string, std::string>>& values) {
  return change_key_store(store_file_for(key_path), [&](key_store& store) {
    store_key& k = store.make_key(key_path);
    // An existing value keeps its place and its spelling, but an expandable one becomes a plain
    // string. If a name comes twice in the list, the later data stays.
    for (const auto& [name, data] : values) {
      store_value *v = find_value(k, name);
      if (!v) {
        k.values.push_back(store_value{name, value_type::string, "", ""});
        v = &k.values.back();
      }
      v->type = value_type::string;
      v->data = data;
    }
    return true;
  });
}

// An expandable value is returned as stored, with its %NAME% parts left in place.
std::string key_text_value(const std::string& key_path, const std::string& name) {
  key_store store = read_key_store(store_file_for(key_path));
  const store_key *k = store.find_key(key_path);
  if (!k) return "";
  for (const store_value& v : k->values)
    if (v.raw.empty() && same_name(v.name, name)) return v.data;
  return "";
}

}  // namespace kor
