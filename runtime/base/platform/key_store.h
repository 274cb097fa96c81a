// The key store: the registry's keys and values kept in INI-style files.
// HKEY_LOCAL_MACHINE lives in the local installation's lib/registry.ini
// (mode 0644); every other hive in the user's file,
// $XDG_CONFIG_HOME/korvel/registry.ini (else ~/.config/korvel/).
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
  // Removes the key and every key below it; the number removed.
  int remove_tree(const std::string& path);
  // Has the key any subkey?
  bool has_subkeys(const std::string& path) const;
  const store_key *find_key(const std::string& path) const;
};

store_value *find_value(store_key& key, const std::string& name);
// Case-insensitive equality of key paths and value names.
bool same_name(const std::string& a, const std::string& b);

// The user's store file.
std::string key_store_file();
// The machine's store file: the local installation's lib/registry.ini.
std::string machine_store_file();
// The file that holds a key path ("HKEY_LOCAL_MACHINE\\..." the machine's).
std::string store_file_for(const std::string& key_path);
// The store as it is now (empty when there is no file); without a file
// named, the user's.
key_store read_key_store();
key_store read_key_store(const std::string& file);
// Runs the change on the store under the lock and writes it back when the
// change answers true.  False when the store could not be locked or written
// (an unwritable machine file fails; nothing falls back to the user's).
bool change_key_store(const std::function<bool(key_store&)>& change);
bool change_key_store(const std::string& file, const std::function<bool(key_store&)>& change);
// How many times a store file was replaced in this process.
int key_store_replacements();

// Operations on a key named by its full path ("HKEY_CURRENT_USER\\Software\\X").
// Value `index` of the key in stored order: false when there is none, or
// when its name (with a terminating zero) needs more than name_limit bytes
// or its data more than data_limit, which ends an enumeration.
bool enum_key_value(const key_store& store, const std::string& key_path, int index,
                    size_t name_limit, size_t data_limit, store_value& out);
// The names of the key's direct subkeys, ordered as the registry lists
// them (ignoring case).
std::vector<std::string> key_subkeys(const key_store& store, const std::string& key_path);
// Deletes the key with every key below it: false when it does not exist.
bool delete_key_tree(const std::string& key_path);
// A string value of a key as stored now ("" when the key or value is missing).
std::string key_text_value(const std::string& key_path, const std::string& name);
// Sets string values of one key (made when missing) in one locked write.
bool set_key_values(const std::string& key_path,
                    const std::vector<std::pair<std::string, std::string>>& values);

// The text form, one definition for reading and writing.
key_store parse_key_store(const std::string& text);
std::string format_key_store(const key_store& store);

}  // namespace kor
