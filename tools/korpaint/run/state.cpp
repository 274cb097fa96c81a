// The painter's process-wide state: its files, the line store, the
// screen list and the hooks of its later members.
#include <sys/stat.h>

#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

// Keeps the process-wide state in function-local statics, each built at its first call and handed
// out by reference, so every caller works on the same object.
PaintFiles& files() {
  static PaintFiles f;
  return f;
}

LineStore& line_store() {
  static LineStore s;
  return s;
}

void free_lines_from(std::size_t n) {
  std::vector<std::string>& lines = line_store().lines;
  // The test matters: resize with a larger n would add empty lines.
  if (n < lines.size()) lines.resize(n);
}

void upper_case_text(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

PaintSession& session() {
  static PaintSession s;
  return s;
}

PainterHooks& painter_hooks() {
  static PainterHooks h;
  return h;
}

bool FileStamp::operator==(const FileStamp& o) const {
  return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

FileStamp stamp_of(const std::string& path) {
  FileStamp s;
  struct stat st;
  // lstat stamps a link itself, not its target. A failure returns the default stamp, so two
  // missing files compare equal.
  if (lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified = st.st_mtim;
  return s;
}

}  // namespace kor::korpaint
