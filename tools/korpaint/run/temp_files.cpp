// The temporary files P1 to P5: names made once (P3 and P4 from P1's by
// its prefix digit), each file created exclusively and owner-only after
// this run's own earlier file of the name is removed.
#include <fcntl.h>
#include <unistd.h>

#include "runtime/base/install/tempfile.h"
#include "tools/korpaint/run/file_copy.h"
#include "tools/korpaint/run/painter.h"

namespace kor::korpaint {

namespace {

int index_of(Temp t) { return static_cast<int>(t); }

// P1's name with the digit of its prefix replaced.
std::string sibling_of_p1(char digit) {
  std::string name = files().temp_names[index_of(Temp::p1)];
  std::size_t slash = name.rfind('/');
  std::size_t at = slash == std::string::npos ? 1 : slash + 2;
  if (at < name.size()) name[at] = digit;
  return name;
}

}  // namespace

void make_temp_names() {
  PaintFiles& f = files();
  const struct { Temp t; const char *prefix; } made[] = {
      {Temp::p1, "P1"}, {Temp::p2, "P2"}, {Temp::p5, "P5"}};
  for (const auto& m : made) {
    std::string name;
    if (temp_file_create("", "", false, name, m.prefix) == 0) f.temp_names[index_of(m.t)] = name;
  }
  if (!f.temp_names[index_of(Temp::p1)].empty()) {
    f.temp_names[index_of(Temp::p3)] = sibling_of_p1('3');
    f.temp_names[index_of(Temp::p4)] = sibling_of_p1('4');
  }
}

const std::string& temp_path(Temp t) { return files().temp_names[index_of(t)]; }

int create_temp(Temp t) {
  PaintFiles& f = files();
  int i = index_of(t);
  if (f.temp_names[i].empty()) return -1;
  close_temp(t);
  if (f.temp_made[i]) unlink(f.temp_names[i].c_str());
  f.temp_made[i] = false;
  int fd = open(f.temp_names[i].c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  f.temp_made[i] = true;
  f.temp_fd[i] = fd;
  return fd;
}

void close_temp(Temp t) {
  int& fd = files().temp_fd[index_of(t)];
  if (fd >= 0) close(fd);
  fd = -1;
}

void remove_temp(Temp t) {
  PaintFiles& f = files();
  int i = index_of(t);
  close_temp(t);
  if (f.temp_made[i] && f.kept_file != f.temp_names[i]) remove_file(f.temp_names[i]);
  f.temp_made[i] = false;
}

}  // namespace kor::korpaint
