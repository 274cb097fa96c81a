// The values a CALLed program hands back, stored into the CALL's return
// fields element by element: texts from an in-process run, or the lines
// of the return-parameters file a child korspl wrote.  One line is one
// value; the part of a line past 1122 characters is dropped.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

constexpr size_t kLineMax = 1122;

// A line as it is stored: trailing characters of code 32 or below (NULs
// among them) removed.
void end_line(std::string& line, std::vector<std::string>& out) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
  out.push_back(line);
  line.clear();
}

// Every line of the file (without following a link), then the file
// removed.  An open that fails for want of descriptors frees one and
// tries again.
std::vector<std::string> read_returned_lines(const std::string& path) {
  int fd;
  while ((fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
    if ((errno == EMFILE || errno == ENFILE) && release_file_handle()) continue;
    int err = errno;
    unlink(path.c_str());
    misc_error("Can't open return parameters file (err=%d)", err);
  }
  std::vector<std::string> lines;
  std::string line;
  bool pending = false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        end_line(line, lines);
        pending = false;
        continue;
      }
      pending = true;
      if (line.size() < kLineMax) line += buf[i];
    }
  }
  if (pending) end_line(line, lines);
  close(fd);
  unlink(path.c_str());
  return lines;
}

// One element stored from a text: converted by the field's kind, stored,
// its joined copies kept in step.
void store_text(const std::string& text, uint32_t field, const FieldInfo& f, unsigned char *at) {
  stack_clear();
  push_text_value(text, f.type, f.letter);
  pop_fld(at, f.type, f.letter);
  stack_clear();
  join_field(field, 0);
}

}  // namespace

void load_return_values(uint32_t returns, const std::vector<std::string> *texts,
                        const std::string *file) {
  if (!texts && !file) misc_error("Return values expected from child program but not received");
  std::vector<std::string> from_file;
  if (!texts) {
    from_file = read_returned_lines(*file);
    texts = &from_file;
  }
  size_t next = 0;
  auto next_text = [&]() -> const std::string& {
    if (next >= texts->size())
      misc_error("Insufficient number of return values received from child program");
    return (*texts)[next++];
  };
  const ot::Table& t = current_program()->table;
  uint64_t guard = t.ops_length() / rc::ret_entry::size + 1;
  for (uint32_t node = returns; node;) {
    if (guard-- == 0) optab_error_abort();
    ot::Rec r = t.rec(node, rc::ret_entry::size);
    uint32_t field = r.get(rc::ret_entry::field), subscript = r.get(rc::ret_entry::subscript);
    FieldInfo f = field_info(field);
    if (subscript) {
      unsigned char *at = field_element(f, 0, subscript, 0);
      store_text(next_text(), field, f, at);
    } else {
      for (int i = 1; i <= f.occurs; ++i) {
        unsigned char *at = field_element(f, 0, 0, i);
        store_text(next_text(), field, f, at);
      }
    }
    node = r.get(rc::ret_entry::next);
  }
}

}  // namespace kor
