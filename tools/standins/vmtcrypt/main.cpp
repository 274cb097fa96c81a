// vmtcrypt: writes and reads enciphered screen customisation files and
// their directory index, for sites and tests.
//
//   vmtcrypt encipher TEXT OUT [ENTRY]   TEXT enciphered into OUT, with the
//                                        last line "# <name>,<entry>"
//   vmtcrypt index DIR NAME,ENTRY...     DIR/vmt.index
//   vmtcrypt decipher FILE               the text on standard output
//
// What it writes it deciphers again before the file takes its name; a byte
// the cipher cannot carry at its place, a NUL or a name too long for the
// key refuses the whole file and nothing is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/screen/custom/cipher.h"

namespace {

using kor::last_component;

int usage() {
  std::fprintf(stderr,
               "usage: vmtcrypt encipher TEXT OUT [ENTRY]\n"
               "       vmtcrypt index DIR NAME,ENTRY...\n"
               "       vmtcrypt decipher FILE\n");
  return 2;
}

bool read_whole(const std::string& path, std::string& out) {
  FILE *f = std::fopen(path.c_str(), "rbe");
  if (!f) {
    std::fprintf(stderr, "vmtcrypt: can't open %s (%s)\n", path.c_str(), std::strerror(errno));
    return false;
  }
  char buf[65536];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "vmtcrypt: can't read %s\n", path.c_str());
  return ok;
}

// Line and column (both from 1) of byte `at`.
void place_of(const std::string& text, size_t at, size_t& line, size_t& column) {
  line = 1;
  size_t start = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  column = at - start + 1;
}

std::string dir_of(const std::string& path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

bool write_replacing(const std::string& path, const std::string& bytes) {
  std::string tmp;
  int fd = kor::temp_file_open(dir_of(path), ".vmtcrypt", "", tmp);
  if (fd < 0) {
    std::fprintf(stderr, "vmtcrypt: can't create a file beside %s (%s)\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::fprintf(stderr, "vmtcrypt: can't write %s (%s)\n", path.c_str(), std::strerror(errno));
  ::unlink(tmp.c_str());
  return false;
}

// Enciphers text for the file at path, checks that it reads back, writes it.
int encipher_to(const std::string& text, const std::string& path) {
  std::string name = last_component(path);
  if (name.empty() || name.size() > kor::kCustomMaxName) {
    std::fprintf(stderr, "vmtcrypt: file name '%s' is longer than %zu characters\n", name.c_str(),
                 kor::kCustomMaxName);
    return 1;
  }
  std::string key = kor::custom_file_key(path), out;
  size_t bad = 0;
  if (kor::encipher_text(key, text.data(), text.size(), out, &bad) != 0) {
    size_t line, column;
    place_of(text, bad, line, column);
    unsigned char c = static_cast<unsigned char>(text[bad]);
    std::fprintf(stderr, "vmtcrypt: line %zu column %zu: %s 0x%02X cannot be enciphered there\n",
                 line, column, c == 0 ? "NUL" : "byte", c);
    return 1;
  }
  std::vector<char> back(out.size() + 1);
  kor::decipher_text(key.c_str(), out.c_str(), back.data());
  if (text != back.data()) {
    std::fprintf(stderr, "vmtcrypt: %s does not read back as written\n", path.c_str());
    return 1;
  }
  return write_replacing(path, out) ? 0 : 1;
}

std::string with_trailer(std::string text, const std::string& word) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text + "# " + word + "\n";
}

int encipher_command(const std::string& in, const std::string& out, const std::string& entry) {
  std::string text;
  if (!read_whole(in, text)) return 1;
  std::string name = last_component(out);
  return encipher_to(with_trailer(text, entry.empty() ? name : name + "," + entry), out);
}

int index_command(const std::string& dir, int count, char **entries) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (!std::strchr(entries[i], ',')) {
      std::fprintf(stderr, "vmtcrypt: index entry '%s' is not NAME,ENTRY\n", entries[i]);
      return 1;
    }
    text += std::string(entries[i]) + "\n";
  }
  std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "vmt.index";
  return encipher_to(with_trailer(text, "vmt.index,0"), path);
}

int decipher_command(const std::string& path) {
  std::string bytes;
  if (!read_whole(path, bytes)) return 1;
  std::string key = kor::custom_file_key(path);
  std::vector<char> text(bytes.size() + 1);
  if (!kor::decipher_text(key.c_str(), bytes.c_str(), text.data())) {
    std::fprintf(stderr, "vmtcrypt: file name of %s is too long\n", path.c_str());
    return 1;
  }
  std::fputs(text.data(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "encipher" && (argc == 4 || argc == 5))
    return encipher_command(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (cmd == "index" && argc >= 3) return index_command(argv[2], argc - 3, argv + 3);
  if (cmd == "decipher" && argc == 3) return decipher_command(argv[2]);
  return usage();
}
