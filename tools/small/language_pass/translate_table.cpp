// One table through the language files: each text item looked up, the
// translations put into the NLS image, the listing lines, and the NLS file
// written beside the table.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "compiler/language/language.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/fd_write.h"
#include "runtime/interp/load/loader.h"
#include "runtime/optab/layout.h"
#include "tools/small/language_pass/language_pass.h"

namespace kor::language_pass {

namespace ot = optab;

namespace {

// The text of an item as it is looked up: its length byte says how many
// characters (0 or above 80: 80), and the text's own end may come first.
std::string item_text(const ot::Table& t, const ot::Rec& item) {
  uint32_t length = item.get(ot::text_item::length);
  if (length == 0 || length > kLangTextMax) length = kLangTextMax;
  return std::string(t.text(item.get(ot::text_item::text)).substr(0, length));
}

void list_item(Listing listing, uint32_t n, char kind, const std::string& text,
               const std::string *translation) {
  if (listing == Listing::all || (listing == Listing::translated && translation))
    std::printf("%5d:%c '%s'\n", static_cast<int>(n), kind, text.c_str());
  if (translation && listing != Listing::none) std::printf("        '%s'\n", translation->c_str());
}

// Looks every item up, from the highest down (item 0 is never translated).
void translate_items(const ot::Table& t, const std::string& path, Listing listing,
                     NlsImage& image) {
  uint32_t system = t.head(ot::header::system_name);
  lang_set_program(std::string(t.text(system)), path);
  uint32_t count = t.head(ot::header::text_item_count);
  for (uint32_t n = count > 0 ? count - 1 : 0; n >= 1; --n) {
    ot::Rec item = t.text_item(static_cast<int>(n));
    char kind = static_cast<char>(item.get(ot::text_item::kind));
    std::string text = item_text(t, item);
    std::string translation = lang_translate(text, kind);
    bool translated = lang_translated();
    if (translated) image.add_translation(n, translation);
    list_item(listing, n, kind, text, translated ? &translation : nullptr);
  }
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole image into a new file beside the old one, renamed over it: a
// running program that has the old file mapped keeps its copy, and a
// failure leaves the old file as it was.
bool write_nls(const std::string& name, const NlsImage& image) {
  std::string temp;
  int fd = temp_file_open(directory_of(name), ".nls", "", temp);
  if (fd < 0) {
    std::printf("Can't create '%s' (errno=%d)\n", name.c_str(), errno);
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, image.data(), image.size()) == 0 &&
            fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    std::printf("Error writing to '%s' (errno=%d)\n", name.c_str(), error);
    return false;
  }
  if (rename(temp.c_str(), name.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    std::printf("Can't create '%s' (errno=%d)\n", name.c_str(), error);
    return false;
  }
  return true;
}

}  // namespace

bool translate_table(const std::string& path, Listing listing) {
  TableImage table;
  if (!read_table(path, table)) return true;
  const unsigned char *p = table.bytes.data();
  ot::Table t(p, ot::get_raw(p, ot::header::ops_length), 0);
  NlsImage image(t.head(ot::header::stamp), t.head(ot::header::text_item_count));
  try {
    translate_items(t, path, listing, image);
  } catch (const ot::Error&) {
    std::printf("Not the correct operation table format - '%s'\n", path.c_str());
    return true;
  }
  table.bytes.clear();
  const char *language = std::getenv("KORLANGUAGE");
  return write_nls(nls_path(path, language ? language : ""), image);
}

}  // namespace kor::language_pass
