// The byte-file and directory drivers of report files, their local
// operations under held interrupts, and the remote selection.
#include "tools/report_manager/report_drivers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/dir_scan.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/os/signals.h"
#include "runtime/data/file_server.h"
#include "runtime/data/remote/wire.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// Between a hold and a release of interrupts.
struct held {
  held() { hold_signals(); }
  ~held() { release_signals(); }
  held(const held&) = delete;
  held& operator=(const held&) = delete;
};

// Whether the call goes to the file server.
bool remote_call(uint32_t flags) {
  if (flags & flag_local) return false;
  return manager().remote || (flags & flag_server_slot) != 0;
}

// Sets iserrno and returns -1 in one expression, so an operation can end with "return fail(...)".
// The callers test for a negative result and read the reason from iserrno.
int fail(int status) {
  iserrno = status;
  return -1;
}

// Turns the driver's flags into open(2) modes and returns the descriptor. Create alone truncates
// an existing file, while create with exclusive replaces the whole mode, readonly included, so an
// existing file makes the open fail. Exclusive without create has no effect here. The umask still
// applies to the 0666 permission.
int open_file(uint32_t flags, const char *path) {
  int mode = flags & rf_readonly ? O_RDONLY : O_RDWR;
  if (flags & rf_create) mode |= O_CREAT | O_TRUNC;
  if ((flags & rf_create) && (flags & rf_exclusive)) mode = O_RDWR | O_CREAT | O_EXCL;
  mode_t perm = flags & rf_private ? 0600 : 0666;
  int fd = ::open(path, mode | O_CLOEXEC, perm);
  return fd < 0 ? fail(errno) : fd;
}

// Returns 0 rather than the new offset. The -2 stands for "neither first nor last" and cannot be
// confused with the -1 of a failed lseek; mode_first wins when both flags are given.
int position(uint32_t flags, int fd) {
  off_t at = flags & mode_first ? lseek(fd, 0, SEEK_SET)
             : flags & mode_last ? lseek(fd, 0, SEEK_END)
                                 : static_cast<off_t>(-2);
  if (at == -2) return fail(st_bad_argument);
  return at < 0 ? fail(errno) : 0;
}

// The descriptor's offset is the only record of where the caller is, and it stands just behind the
// last block read. Going back one block therefore means seeking back two lengths: with 1024-byte
// blocks and the offset at 3072, the last block began at 2048 and the previous one is read from
// 1024. Rereading the current block seeks back one length.
int read_block(uint32_t flags, int fd, void *buffer, int length) {
  if (flags & mode_prev) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    // With fewer than two blocks behind the offset there is no previous one. The file is rewound
    // before failing, so a following mode_next read delivers the first block.
    if (at < 2 * static_cast<off_t>(length)) {
      lseek(fd, 0, SEEK_SET);
      return fail(st_end_of_file);
    }
    lseek(fd, at - 2 * static_cast<off_t>(length), SEEK_SET);
  } else if (flags & mode_current) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    lseek(fd, at < length ? 0 : at - length, SEEK_SET);
  } else if (!(flags & mode_next)) {
    return fail(st_end_of_file);
  }
  ssize_t n = ::read(fd, buffer, static_cast<size_t>(length));
  // Set before the result is known, so a return of 0 already carries the end-of-file status. It
  // also stays set after a successful read, so callers must go by the byte count; a read error
  // replaces it with errno.
  iserrno = st_end_of_file;
  return n < 0 ? fail(errno) : static_cast<int>(n);
}

// Repeats until everything is written, since write may take only part of the buffer. A result of 0
// is reported as EIO, because going on would loop forever. A length of 0 succeeds without a write.
int write_bytes(int fd, const void *buffer, int length) {
  const char *p = static_cast<const char *>(buffer);
  for (int done = 0; done < length;) {
    ssize_t n = ::write(fd, p + done, static_cast<size_t>(length - done));
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<int>(n);
  }
  return 0;
}

// Overwrites the bytes just before the offset, which are those of the last full read: after a
// 1024-byte read that ended at 3072, bytes 2048 to 3071 are replaced and the offset ends at 3072
// again. A failed lseek gives -1 and so falls under the first test too.
int rewrite(int fd, const void *buffer, int length) {
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < length) return fail(st_bad_argument);
  if (lseek(fd, at - length, SEEK_SET) < 0) return fail(errno);
  return write_bytes(fd, buffer, length);
}

// For index 0, length is the record length to count with, not the size of the buffer, and only
// whole records count: 2500 bytes at 1024 give 2. Any other index gives the full status. The
// buffer must have room for the whole structure in both cases, as length is not checked against
// it.
int file_status(int fd, void *buffer, int length, int index) {
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (index == 0) {
    report_record_count c;
    c.record_length = static_cast<int16_t>(length);
    c.records = ok && length > 0 ? static_cast<int32_t>(st.st_size / length) : -1;
    std::memcpy(buffer, &c, sizeof c);
    return ok ? 0 : fail(errno);
  }
  if (!ok) return fail(errno);
  report_file_status s;
  s.uid = st.st_uid;
  s.gid = st.st_gid;
  s.mode = st.st_mode;
  s.mtime = st.st_mtim.tv_sec;
  s.size = st.st_size;
  std::memcpy(buffer, &s, sizeof s);
  return 0;
}

// One position for the whole process, not one per handle: op_get_position stores it and
// op_get_direct seeks whatever descriptor it is given to it. A caller working with several files
// must keep its own copies through saved_position and set_saved_position.
uint32_t saved_offset = 0;

int temporary_name(char *buffer, int length) {
  std::string name;
  // The name must be shorter than length, because the copy below includes the terminating null.
  if (temp_name(name) < 0 || static_cast<int>(name.size()) >= length) return fail(EINVAL);
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

// The meaning of buffer depends on the operation: a path for open, remove and exists, file data
// for read, insert and update, and room for a result for stat and temp_name. report_file_driver
// calls this with interrupts held.
int local_file_op(int op, uint32_t flags, int fd, void *buffer, int length, int index) {
  switch (op) {
    case op_open: return open_file(flags, static_cast<const char *>(buffer));
    case op_close: return ::close(fd) == 0 ? 0 : fail(errno);
    case op_start: return position(flags, fd);
    case op_read: return read_block(flags, fd, buffer, length);
    case op_insert: return write_bytes(fd, buffer, length);
    case op_update: return rewrite(fd, buffer, length);
    // Accepted as a success with nothing to do, since open_file takes no lock.
    case op_unlock: return 0;
    case op_remove:
      return unlink(static_cast<const char *>(buffer)) == 0 ? 0 : fail(errno);
    case op_stat: return file_status(fd, buffer, length, index);
    case op_get_position: {
      off_t at = lseek(fd, 0, SEEK_CUR);
      // Only 32 bits are kept, so an offset of 4294967296 or more fails with EOVERFLOW. The saved
      // position becomes 0 on failure instead of keeping an older one.
      saved_offset = at < 0 || at > UINT32_MAX ? 0 : static_cast<uint32_t>(at);
      return at < 0 || at > UINT32_MAX ? fail(at < 0 ? errno : EOVERFLOW) : 0;
    }
    case op_get_direct:
    case op_get_direct_alt:
      return lseek(fd, saved_offset, SEEK_SET) < 0 ? fail(errno) : 0;
    case op_exists:
      return access(static_cast<const char *>(buffer), F_OK) == 0 ? 0 : fail(errno);
    case op_temp_name: return temporary_name(static_cast<char *>(buffer), length);
    default: return fail(st_bad_argument);
  }
}

// The directory scan's counterpart of saved_offset; -1 until op_get_position has stored a handle.
int scan_handle = -1;

// Splits at the last slash: "/spool/rep*" scans "/spool" for "rep*", "/rep*" scans the root, and
// "rep*" alone scans the current directory.
int open_scan(const char *buffer) {
  std::string path = buffer;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // ENOENT stands in when errno is 0, so that a failure never leaves a status of 0.
  return dir_open(dir.c_str(), pattern.c_str()) == 0 ? 0 : fail(errno ? errno : ENOENT);
}

int next_name(char *buffer, int length) {
  const char *name = dir_next();
  if (!name || length <= 0) return fail(st_end_of_file);
  // A name that does not fit is cut to length - 1 bytes, which leaves room for the null; the
  // caller is not told of the cut.
  size_t n = std::min(std::strlen(name), static_cast<size_t>(length - 1));
  std::memcpy(buffer, name, n);
  buffer[n] = 0;
  return 0;
}

// The server's handle of the directory scan it runs for this run.
int remote_scan = -1;

// The file status from the server's 14 bytes: owner, time, size, mode.
int remote_status(uint32_t flags, int handle, void *buffer, int length, int index) {
  // Only the status form is offered for remote files; asking for a record count (index 0) is
  // refused before anything is sent.
  if (index != -1) return fail(st_bad_argument);
  unsigned char raw[14] = {};
  int r = server_request('B', op_stat, flags, handle, raw, sizeof raw, nullptr, -1, nullptr, 0);
  if (r < 0) return r;
  // The 14 bytes hold no group, so gid keeps its initial 0.
  report_file_status st;
  st.uid = wire::get32(raw);
  st.mtime = wire::get32(raw + 4);
  st.size = wire::get32(raw + 8);
  st.mode = wire::get16(raw + 12);
  std::memcpy(buffer, &st, std::min(sizeof st, static_cast<size_t>(length)));
  return 0;
}

// A byte-file call on the server: reads send their length in the key word.
int remote_file(int op, uint32_t flags, int handle, void *buffer, int length, int index) {
  if (op == op_stat) return remote_status(flags, handle, buffer, length, index);
  int key = op == op_read ? length : index;
  return server_request('B', op, flags, handle, buffer, length, nullptr, key, nullptr, 0);
}

// The server's scan handle stays in remote_scan and callers see just 0, as with the local scan. A
// failed open stores its negative result there, so later calls are refused without asking the
// server.
int remote_dir(int op, uint32_t flags, void *buffer, int length) {
  if (op == op_open) {
    int r = server_request('X', op, flags, 0, buffer, length, nullptr, 0, nullptr, 0);
    remote_scan = r;
    return r < 0 ? r : 0;
  }
  if (remote_scan < 0) return fail(st_bad_argument);
  int r = server_request('X', op, flags | mode_next, remote_scan, buffer, length, nullptr, 0,
                         nullptr, 0);
  // The handle is forgotten even when the server reports an error on close.
  if (op == op_close) remote_scan = -1;
  return r < 0 ? r : 0;
}

}  // namespace

int report_file_driver(int op, uint32_t flags, int handle, void *buffer, int length,
                       const key_desc *, int index, const unsigned char *, uint32_t) {
  iserrno = 0;
  if (remote_call(flags)) return remote_file(op, flags, handle, buffer, length, index);
  // Interrupts are held for the local operation alone and released when h leaves scope, after the
  // result has been formed. A remote call has returned before this point.
  held h;
  return local_file_op(op, flags, handle, buffer, length, index);
}

int report_dir_driver(int op, uint32_t flags, int, void *buffer, int length, const key_desc *,
                      int, const unsigned char *, uint32_t) {
  iserrno = 0;
  if (remote_call(flags)) return remote_dir(op, flags, buffer, length);
  switch (op) {
    case op_open: return open_scan(static_cast<const char *>(buffer));
    case op_close: dir_close(); return 0;
    case op_read: return next_name(static_cast<char *>(buffer), length);
    case op_get_position: scan_handle = dir_handle(); return 0;
    case op_get_direct:
    case op_get_direct_alt:
      // Without a saved handle there is nothing to restore, and the call still counts as done.
      if (scan_handle >= 0) dir_restore(scan_handle, nullptr);
      return 0;
    default: return fail(st_bad_argument);
  }
}

int rfile(int op, uint32_t flags, int handle, void *buffer, int length, int index) {
  return report_file_driver(op, flags, handle, buffer, length, nullptr, index, nullptr, 0);
}

int rdir(int op, uint32_t flags, void *buffer, int length) {
  return report_dir_driver(op, flags, 0, buffer, length, nullptr, 0, nullptr, 0);
}

uint32_t saved_position() { return saved_offset; }
void set_saved_position(uint32_t offset) { saved_offset = offset; }

namespace {

// Copies a file of the server's report directory to a local path
// through the byte-file driver: true when it was copied whole.
bool copy_from_server(const std::string& name, const std::string& local) {
  // The driver takes a writable buffer, so the path goes in as a copy of the constant name.
  std::string path = name;
  int fd = rfile(op_open, rf_readonly, 0, path.data(), 0);
  if (fd < 0) return false;
  // O_EXCL and O_NOFOLLOW refuse a name that already exists, even as a link, so the copy goes into
  // a new file.
  int out = ::open(local.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = out >= 0;
  unsigned char block[kBlockSize];
  // Testing ok first means nothing is read when the local file could not be created. A short write
  // clears ok and ends the loop.
  for (int n; ok && (n = rfile(op_read, mode_next, fd, block, kBlockSize)) > 0;)
    ok = ::write(out, block, size_t(n)) == n;
  rfile(op_close, 0, fd, nullptr, 0);
  // A write error may surface only at close, so a failed close also spoils the copy.
  if (out >= 0 && ::close(out) != 0) ok = false;
  return ok;
}

}  // namespace

local_copies::local_copies(const std::string& name, const std::string& style_name) {
  // The copies stay inside the directory whatever the server calls them.
  if (name.find('/') != std::string::npos || style_name.find('/') != std::string::npos) return;
  std::string pattern = temp_dir() + "/korprintXXXXXX";
  // mkdtemp fills in the X's in place and creates the directory. dir is assigned only after it
  // succeeds, so the destructor, which goes by dir, removes nothing that was not created here.
  if (!mkdtemp(pattern.data())) return;
  dir = pattern;
  report = dir + "/" + name;
  style = dir + "/" + style_name;
  made = copy_from_server(name, report) && copy_from_server(style_name, style);
}

// Replaces the last extension, or appends SPOOL_XSL_EXT to a name without a dot.
std::string style_sheet_name(const std::string& report_name) {
  size_t dot = report_name.rfind('.');
  return (dot == std::string::npos ? report_name : report_name.substr(0, dot)) + SPOOL_XSL_EXT;
}

std::unique_ptr<local_copies> copy_xml_report(const std::string& report_name) {
  auto copies = std::make_unique<local_copies>(report_name, style_sheet_name(report_name));
  // Destroying the object runs its destructor, which removes the directory and a half-made copy
  // with it.
  if (!copies->made) copies.reset();
  return copies;
}

local_copies::~local_copies() {
  // Only what we made lives there: the copies and what was made of them.
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace kor::report_manager
