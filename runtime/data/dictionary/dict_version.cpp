// A dictionary's version text: the first line of its "-dict.ver" file.
// Read here with the system's own calls, the way the text-file driver
// reads a T file: carriage returns dropped, a line only counts when a
// newline ends it, the record blank-padded and its trailing blanks cut.
#include <fcntl.h>
#include <unistd.h>

#include "runtime/data/dictionary/dict_state.h"

namespace kor::dict {

std::string read_version_text(const std::string& file, uint32_t) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string line;
  bool ended = false;
  char chunk[64];
  ssize_t n;
  while (!ended && (n = ::read(fd, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < n && !ended; i++) {
      if (chunk[i] == '\n') ended = true;
      else if (chunk[i] != '\r' && line.size() < size_t(dict_version_max)) line += chunk[i];
    }
  }
  ::close(fd);
  if (!ended) return "";
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace kor::dict
