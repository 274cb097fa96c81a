// Registry paths over the key store: the five hives, keys opened element by
// element, the last element a value name (or the key's default value),
// keys made on writing, and a value else a subkey deleted.
#include "runtime/base/platform/registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/platform/key_store.h"

namespace kor {

// Splits a path into a hive and elements, then reads, writes or deletes a string value in the key
// store. Reading works on an unlocked snapshot, while set_value and registry_delete do their
// lookups inside the change_key_store callback, so what they find still holds when they edit. A
// path ending in a separator names a key's default value, the one with an empty name.
static constexpr size_t kHiveMax = 59, kElementMax = 255, kDeletePathMax = 255;

static const char *const kHives[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG",
                                     "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct reg_path {
  std::string hive;                   // as the store names it
  std::vector<std::string> elements;  // after the hive
  bool trailing = false;              // ends in a separator
};

static bool separator(char c) { return c == '/' || c == '\\'; }

// False for an unknown hive or an element too long.
static bool parse_path(const char *path, reg_path& out) {
  if (!path) return false;
  std::vector<std::string> parts;
  std::string part;
  for (const char *p = path; *p; ++p) {
    if (!separator(*p)) {
      part += *p;
      continue;
    }
    if (!part.empty()) parts.push_back(part);
    part.clear();
  }
  if (!part.empty()) parts.push_back(part);
  size_t n = std::strlen(path);
  out.trailing = n > 0 && separator(path[n - 1]);
  if (parts.empty() || parts[0].size() > kHiveMax) return false;
  for (const char *h : kHives)
    if (same_name(parts[0], h)) out.hive = h;
  if (out.hive.empty()) return false;
  out.elements.assign(parts.begin() + 1, parts.end());
  // An element can become a section name, which the store writes without escapes, so a line end in
  // it would split the section line in the file.
  for (const std::string& e : out.elements)
    if (e.size() > kElementMax || e.find_first_of("\r\n") != std::string::npos) return false;
  return true;
}

// %NAME% replaced by the variable's value; unknown names stay as written.
static std::string expand(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t end = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
    // An empty pair is not a name: for "%%A%" the first '%' is copied and the scan goes on at the
    // second, which then opens %A%.
    if (end == std::string::npos || end == i + 1) {
      out += s[i++];
      continue;
    }
    std::string name = s.substr(i + 1, end - i - 1);
    const char *value = std::getenv(name.c_str());
    out += value ? std::string(value) : s.substr(i, end - i + 1);
    i = end + 1;
  }
  return out;
}

int registry_get(const char *path, char *buffer, int size) {
  reg_path p;
  if (!buffer || size <= 0 || !parse_path(path, p)) return 0;
  key_store store = read_key_store(store_file_for(p.hive));
  std::string key = p.hive, name;
  for (size_t i = 0; i < p.elements.size(); ++i) {
    // An element that exists as a key is entered. Only the last may be missing, and then it is the
    // value name; when the last is a key, name stays empty and that key's default value is read.
    if (store_key *k = store.find_key(key + "\\" + p.elements[i])) {
      key = k->path;
      continue;
    }
    if (i + 1 < p.elements.size()) return 0;
    name = p.elements[i];
  }
  store_key *k = store.find_key(key);
  store_value *v = k ? find_value(*k, name) : nullptr;
  if (!v || v->type == value_type::other) return 0;
  if (static_cast<int>(v->data.size()) + 1 > kRegistryValueMax) return 0;
  std::string text = v->type == value_type::expandable ? expand(v->data) : v->data;
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n) + 1;
}

static int set_value(const char *path, const char *text, value_type type) {
  reg_path p;
  if (!parse_path(path, p)) return 0;
  // A bare hive names no value, and refusing it keeps size() - 1 below from wrapping around.
  if (p.elements.empty() && !p.trailing) return 0;
  // "HKEY_USERS/A/B" gives one key and the name "B"; with a final slash it gives two keys and the
  // empty name.
  size_t keys = p.trailing ? p.elements.size() : p.elements.size() - 1;
  std::string name = p.trailing ? "" : p.elements.back();
  std::string data = text ? text : "";
  bool ok = change_key_store(store_file_for(p.hive), [&](key_store& store) {
    std::string key = p.hive;
    for (size_t i = 0; i < keys; ++i) {
      std::string next = key + "\\" + p.elements[i];
      store_key *k = store.find_key(next);
      // The path is copied out because make_key may move the list. A missing level gets a section
      // of its own, which registry_get needs to walk down.
      key = k ? k->path : store.make_key(next).path;
    }
    store_key& k = store.make_key(key);
    store_value *v = find_value(k, name);
    if (!v) {
      k.values.push_back(store_value{name, type, "", ""});
      v = &k.values.back();
    }
    v->type = type;
    v->data = data;
    return true;
  });
  return ok ? 1 : 0;
}

int registry_set(const char *path, const char *text) {
  return set_value(path, text, value_type::string);
}

int registry_set_expandable(const char *path, const char *text) {
  return set_value(path, text, value_type::expandable);
}

int registry_delete(const char *path) {
  reg_path p;
  if (!parse_path(path, p)) return 0;
  std::string rest;
  for (size_t i = 0; i < p.elements.size(); ++i) rest += (i ? "\\" : "") + p.elements[i];
  if (p.trailing && !rest.empty()) rest += "\\";
  // For "HKEY_USERS/A/B" the cut is at 1: key "HKEY_USERS\A", name "B". A lone "A" has no
  // separator and is refused, but "A/" reaches the default value of A.
  size_t cut = rest.rfind('\\');
  if (rest.size() > kDeletePathMax || cut == std::string::npos) return 0;
  std::string key = p.hive + "\\" + rest.substr(0, cut), name = rest.substr(cut + 1);
  bool ok = change_key_store(store_file_for(p.hive), [&](key_store& store) {
    store_key *k = store.find_key(key);
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
      if (it->raw.empty() && same_name(it->name, name)) {
        k->values.erase(it);
        return true;
      }
    std::string sub = k->path + "\\" + name;
    // A subkey is deleted when it has a section of its own and nothing below it, so no deeper key
    // is left without its parent.
    if (name.empty() || !store.find_key(sub) || store.has_subkeys(sub)) return false;
    return store.remove_key(sub);
  });
  return ok ? 1 : 0;
}

}  // namespace kor
