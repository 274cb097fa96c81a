// load_screen_custom and free_screen_custom: where a program's
// customisation comes from (an enciphered directory with its index, or a
// search path of plain files), reading it, and freeing it again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/screen/custom/cipher.h"
#include "runtime/screen/custom/custom_files.h"

namespace kor {

namespace {

// Replaces a program's customisation: the old lists are freed, then at most one source is read.
// KORVMTDIR, when set, selects enciphered files and KORQVDPATH is not consulted, even for a
// program the index does not list; otherwise KORQVDPATH names the directories of plain files.
// Having no customisation is normal and leaves the lists empty, but an indexed file that cannot be
// found is fatal.
std::string setting(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

bool same_folded(const std::string& a, const char *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

void load_enciphered(custom_home home, const std::string& dir, const std::string& name) {
  // Tested before the index is touched, so this program starts even where the index is missing.
  if (same_folded(name, "korinst.vmt")) return;
  bool listed = false;
  std::string entry = vmt_index_entry(dir, name, &listed);
  if (!listed) return;
  std::string path;
  if (!find_custom_file(name, dir, path))
    custom_fatal("VMT: Required file not present (%s) - aborting", name.c_str());
  std::string text = read_custom_file(path, entry, true);
  home.path = path;
  parse_custom_text(home, path, text.c_str());
}

void load_plain(custom_home home, const std::string& list, const std::string& name) {
  std::string path;
  // A plain file that is absent or cannot be opened counts as no customisation, without a message.
  if (!find_custom_file(name, list, path)) return;
  std::FILE *f = std::fopen(path.c_str(), "re");
  if (!f) return;
  home.path = path;
  parse_custom_file(home, path, f);
  std::fclose(f);
}

}  // namespace

void load_screen_custom(custom_home home, const std::string& optab_path, const std::string& ident) {
  free_screen_custom(home);
  std::string dir = setting("KORVMTDIR");
  if (!dir.empty()) {
    load_enciphered(home, dir, custom_file_name(optab_path, ident, true));
    return;
  }
  std::string list = setting("KORQVDPATH");
  if (!list.empty()) load_plain(home, list, custom_file_name(optab_path, ident, false));
}

void free_screen_custom(custom_home home) {
  // home is a copy, but its members are references, so the program's own list pointer ends up null
  // and a second call finds nothing to free. Each link is moved on before its object is deleted.
  while (custom_list *l = home.lists) {
    home.lists = l->next;
    while (custom_node *n = l->first) {
      l->first = n->next;
      delete n;
    }
    delete l;
  }
  home.path.clear();
}

}  // namespace kor
