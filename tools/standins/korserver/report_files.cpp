// The report manager's files on the stand-in: byte files (letter "B")
// and directory scans (letter "X"), carried out by korprint's own local
// drivers on paths under the root.
#include <cstring>
#include <string>

#include "runtime/data/remote/wire.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/standins/korserver/standin.h"

namespace korserver {

namespace rm = kor::report_manager;
namespace w = kor::wire;
using namespace kor;

namespace {

// Or-ed into the flags of every rfile and rdir call here, and kept set even where the client's own
// flags are passed along.
constexpr uint32_t kLocal = flag_local;
constexpr int kBlockMax = 4096;
constexpr int kNameMax = 512;

// A result of 0 or more goes out with error 0, whatever iserrno still holds from an earlier
// failure.
ReportReply from_driver(int r) { return {r, r < 0 ? int(iserrno) : 0, {}}; }
ReportReply failure(int error) { return {-1, error, {}}; }

void add(std::vector<unsigned char>& out, const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  out.insert(out.end(), b, b + n);
}

// The reply of a read: the position bytes (unused), then the bytes read.
ReportReply with_bytes(int r, const unsigned char *data, size_t n) {
  ReportReply out{r, 0, {}};
  out.payload.assign(w::position_bytes, 0);
  add(out.payload, data, n);
  return out;
}

// The file status as 14 bytes: owner, time, size (32 bits each), mode (16).
ReportReply status_of(int fd) {
  rm::report_file_status st;
  int r = rm::rfile(op_stat, kLocal, fd, &st, sizeof st, -1);
  if (r < 0) return from_driver(r);
  // Packed field by field because the struct's own widths and padding need not match the wire. The
  // casts keep the low 32 bits of time and size and the low 16 of the mode: 4 + 4 + 4 + 2 = 14
  // bytes.
  unsigned char b[14];
  w::put32(b, st.uid);
  w::put32(b + 4, uint32_t(st.mtime));
  w::put32(b + 8, uint32_t(st.size));
  w::put16(b + 12, uint16_t(st.mode));
  ReportReply out{0, 0, {}};
  add(out.payload, b, sizeof b);
  return out;
}

}  // namespace

// An open is recognised by the letter word at the head of its payload, a remove or exists by the
// letter in its flags, since neither has a handle yet. Everything else goes by handle, from 20000
// to 30000 inclusive.
bool is_report_request(const w::request_head& h, const unsigned char *p, size_t n) {
  if (h.type == op_open) return n >= 2 && (w::get16(p) == 'B' || w::get16(p) == 'X');
  if (h.type == op_remove || h.type == op_exists) return h.flags == 'B';
  return h.handle >= kReportFileBase && h.handle <= kReportScanHandle;
}

ReportReply serve_report(const w::request_head& h, const unsigned char *p, size_t n,
                         const std::function<bool(const std::string&, std::string&)>& under_root) {
  if (h.type == op_open) {
    size_t key_bytes = w::get16(p + 4), name_bytes = w::get16(p + 6);
    if (n < 8 || 8 + key_bytes + name_bytes != n) return failure(st_bad_argument);
    std::string given(reinterpret_cast<const char *>(p + 8 + key_bytes), name_bytes), path;
    char letter = char(w::get16(p));
    if (letter == 'X') {
      // A directory and a pattern: only the directory is a path.
      size_t slash = given.rfind('/');
      std::string dir = slash == std::string::npos ? "." : given.substr(0, slash);
      if (!under_root(dir, path)) return failure(ENOENT);
      path += "/" + (slash == std::string::npos ? given : given.substr(slash + 1));
    } else if (!under_root(given, path)) {
      return failure(ENOENT);
    }
    // The opening flags are the client's.
    std::string q = path;
    int r = letter == 'X' ? rm::rdir(op_open, kLocal, q.data(), 0)
                          : rm::rfile(op_open, kLocal | (h.flags & ~kLocal), 0, q.data(), 0);
    if (r < 0) return from_driver(r);
    // A file descriptor of 5 is answered as handle 20005, and line by line the later requests
    // subtract the base again. A scan has one fixed handle, so nothing in it tells two scans
    // apart.
    return {letter == 'X' ? kReportScanHandle : kReportFileBase + r, 0, {}};
  }
  if (h.type == op_remove || h.type == op_exists) {
    // The name is read as a C string below, so its last byte must be zero.
    if (n == 0 || p[n - 1] != 0) return failure(st_bad_argument);
    std::string path;
    if (!under_root(reinterpret_cast<const char *>(p), path)) return failure(ENOENT);
    return from_driver(rm::rfile(h.type, kLocal, 0, path.data(), 0));
  }
  if (h.handle == kReportScanHandle) {
    if (h.type == op_read) {
      char name[kNameMax] = {};
      int r = rm::rdir(op_read, kLocal, name, sizeof name);
      if (r < 0) return from_driver(r);
      // The name goes out with its terminating zero, hence the + 1, while the result stays the
      // driver's own.
      return with_bytes(r, reinterpret_cast<unsigned char *>(name), std::strlen(name) + 1);
    }
    return from_driver(rm::rdir(h.type, kLocal, nullptr, 0));
  }
  int fd = h.handle - kReportFileBase;
  switch (h.type) {
    case op_read: {
      // A requested length of 512 reads 512 bytes; 0, a negative one or 5000 falls back to 4096,
      // so the driver cannot be asked for more than the block holds.
      unsigned char block[kBlockMax];
      // The client sends the length it reads in the key word.
      int want = h.key > 0 && h.key <= kBlockMax ? h.key : kBlockMax;
      int r = rm::rfile(op_read, kLocal | (h.flags & ~kLocal), fd, block, want);
      if (r < 0) return from_driver(r);
      return with_bytes(r, block, size_t(r));
    }
    case op_insert:
      return from_driver(rm::rfile(op_insert, kLocal, fd, const_cast<unsigned char *>(p), int(n)));
    case op_update: {
      std::vector<w::span> spans;
      // The field block is parsed only to learn its length. The spans are not used, and the bytes
      // after the block are what is written.
      long used = w::parse_field_block(p, n, spans);
      if (used < 0) return failure(st_bad_argument);
      return from_driver(rm::rfile(op_update, kLocal, fd, const_cast<unsigned char *>(p + used),
                                   int(n - size_t(used))));
    }
    case op_stat: return status_of(fd);
    case op_get_position: {
      int r = rm::rfile(op_get_position, kLocal, fd, nullptr, 0);
      if (r < 0) return from_driver(r);
      ReportReply out{0, 0, {}};
      out.payload.assign(w::position_bytes, 0);
      return out;
    }
    default:
      return from_driver(rm::rfile(h.type, kLocal | (h.flags & ~kLocal), fd, nullptr, 0));
  }
}

}  // namespace korserver
