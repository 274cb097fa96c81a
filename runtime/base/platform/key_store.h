// The key store: the registry's keys and values kept in one INI-style
// file, $XDG_CONFIG_HOME/korvel/registry.ini (else ~/.config/korvel/).
// Each section is a key, named by its full path from the hive with '\'
// between the elements; each line under it a value, "name=type:data",
// with "@" naming the key's default value.  Key and value names compare
// without regard to case.  A change is made under an exclusive lock held
// across reading, changing and renaming a new file over the store, so
// programs writing at once lose nothing (runtime/base/platform/key_store.cpp).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kor {

enum class value_type { string, expandable, other };

struct store_value {
  std::string name;   // "" is the default value
  value_type type = value_type::string;
  std::string data;
  std::string raw;    // a line of another kind, kept as it was read
};

struct store_key {
  std::string path;   // "HKEY_CURRENT_USER\Software\KORVEL"
  std::vector<store_value> values;
};

struct key_store {
  std::vector<store_key> keys;
  store_key *find_key(const std::string& path);
  // Made when missing (its name as given).
  store_key& make_key(const std::string& path);
  bool remove_key(const std::string& path);
  // Has the key any subkey?
  bool has_subkeys(const std::string& path) const;
};

store_value *find_value(store_key& key, const std::string& name);
// Case-insensitive equality of key paths and value names.
bool same_name(const std::string& a, const std::string& b);

// The store's file.
std::string key_store_file();
// The store as it is now (empty when there is no file).
key_store read_key_store();
// Runs the change on the store under the lock and writes it back when the
// change answers true.  False when the store could not be locked or written.
bool change_key_store(const std::function<bool(key_store&)>& change);

// The text form, one definition for reading and writing.
key_store parse_key_store(const std::string& text);
std::string format_key_store(const key_store& store);

}  // namespace kor
