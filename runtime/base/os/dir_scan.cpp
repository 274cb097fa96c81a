// The directory scan: a listing read at once with opendir and sorted, so
// that a scan repeats; scans set aside are kept by handle.
#include "runtime/base/os/dir_scan.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/base/text/wildcard.h"

namespace kor {

namespace {

// Reads a whole directory into memory, sorts it and hands the names out one by one. The scans live
// in a map by handle, and current picks the one that dir_next advances. dir_handle clears current
// but leaves the map entry, with its position, for dir_restore to pick up. Handles start at 1, so
// a current of -1 finds no scan.
constexpr size_t kMaxName = 259;
constexpr size_t kMaxPattern = 259;

struct Scan {
  std::vector<std::string> names;
  size_t next = 0;
  std::string pattern;
};

std::map<int, Scan> scans;  // every open scan by handle
int current = -1;
int last_handle = 0;
char name_buffer[kMaxName + 1];

bool hidden(const std::string& name) {
  return name[0] == '.' && name != "." && name != "..";
}

}  // namespace

int dir_open(const char *directory, const char *pattern) {
  dir_close();
  std::string dir = directory && *directory ? directory : ".";
  DIR *d = opendir(dir.c_str());
  if (!d) return -1;
  Scan s;
  while (dirent *e = readdir(d)) s.names.push_back(e->d_name);
  closedir(d);
  std::sort(s.names.begin(), s.names.end());
  s.pattern = std::string(pattern ? pattern : "").substr(0, kMaxPattern);
  current = ++last_handle;
  scans[current] = std::move(s);
  return 0;
}

const char *dir_next() {
  auto it = scans.find(current);
  if (it == scans.end()) return nullptr;
  Scan& s = it->second;
  while (s.next < s.names.size()) {
    // The position moves on before the tests, so a name that is skipped is not looked at again.
    const std::string& name = s.names[s.next++];
    if (name.empty() || hidden(name)) continue;
    if (!s.pattern.empty() && pattern_match(name, s.pattern) == 0) continue;
    size_t n = std::min(name.size(), kMaxName);
    std::memcpy(name_buffer, name.data(), n);
    name_buffer[n] = 0;
    return name_buffer;
  }
  dir_close();
  return nullptr;
}

void dir_close() {
  // With no current scan the key is -1 and nothing is erased, so closing twice does no harm.
  scans.erase(current);
  current = -1;
}

int dir_handle() {
  int h = scans.count(current) ? current : -1;
  current = -1;
  return h;
}

void dir_restore(int handle, const char *pattern) {
  dir_close();
  auto it = scans.find(handle);
  if (it == scans.end()) return;
  if (pattern) it->second.pattern = std::string(pattern).substr(0, kMaxPattern);
  current = handle;
}

}  // namespace kor
