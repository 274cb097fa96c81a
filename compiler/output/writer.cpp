// write_optab: the header completed (flags, format mark, identity and
// compile time, system name, text-item table, block lengths), the two
// blocks written to "<table>.tmp" beside the table and synced, the
// temporary file renamed over the table (a reader that has the old table
// mapped keeps its bytes), then the language pass.
#include "compiler/output/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "compiler/driver/recovery.h"
#include "compiler/objects/dictionaries.h"
#include "runtime/base/dates/clock.h"
#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/optab/layout.h"

namespace kor {

WriterState writer;

namespace {

namespace L = optab;
namespace H = optab::header;

constexpr std::size_t kBlockAlign = 8;
constexpr int kNoSpace = ENOSPC;  // a short write that reported no error

std::size_t round_up(std::size_t n) { return (n + kBlockAlign - 1) / kBlockAlign * kBlockAlign; }

[[noreturn]] void fail(const std::string& text) {
  plain_message(driver.program + ": " + text);
  compiler_exit(-1);
}

std::string errno_text(int e) { return " (errno=" + std::to_string(e) + ")"; }

// The temporary file while it is being written: closed and removed unless
// it has become the table.
class TempTable {
 public:
  TempTable(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TempTable() {
    close_file();
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempTable(const TempTable&) = delete;
  TempTable& operator=(const TempTable&) = delete;
  int fd() const { return fd_; }
  // 0, or the error number of a failed close.
  int close_file() {
    if (fd_ < 0) return 0;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
  int fd_;
};

// Write n bytes and then zeros up to `total`: 0, or the error number.
int write_block(int fd, const unsigned char *bytes, std::size_t n, std::size_t total) {
  static const unsigned char zeros[kBlockAlign] = {};
  std::size_t done = 0;
  while (done < total) {
    const unsigned char *p = done < n ? bytes + done : zeros;
    std::size_t chunk = done < n ? n - done : total - done;
    errno = 0;
    ssize_t w = ::write(fd, p, chunk);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return errno ? errno : kNoSpace;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

// The header fields that name the program: flags, mark, identity, time.
void complete_header() {
  unsigned char *h = op_start();
  std::uint32_t flags = H::flags_written | (compiler_options.debug ? H::flag_debug : 0);
  L::put(h, H::flags, flags);
  std::memcpy(h + H::mark_at, H::mark, sizeof H::mark);
  std::int64_t now = clock_now();
  std::string ident = "@(#) " + driver.source + " compiled on " + ctime_text(now);
  L::put(h, H::ident_text, op_offset(op_savetext(ident)));
  L::put(h, H::stamp, static_cast<std::uint32_t>(now));
  op_savetext("@(#) Operations table version " + std::to_string(L::get_raw(h, H::version)));
  L::put(h, H::system_name, op_offset(op_savetext(compiler_options.system_name)));
  store_dictionary_header();
}

// The text-item table: entry 0 (zeros) and one entry per item.
void store_text_items() {
  if (!writer.text_items_used && text_count() == 0) return;
  int count = text_count();
  std::vector<unsigned char> table(count ? static_cast<std::size_t>(count + 1) * 5 : 0, 0);
  for (int n = 1; n <= count; ++n) std::memcpy(table.data() + n * 5, text_item_entry(n), 5);
  unsigned char *h = op_start();
  L::put(h, H::text_item_count, static_cast<std::uint32_t>(count ? count + 1 : 0));
  unsigned char *at = table.empty() ? op_start() + op_break() : op_store(table.data(), table.size());
  L::put(h, H::text_items, static_cast<std::uint32_t>(at - op_start()));
}

int open_temp(const std::string& tmp) {
  if (unlink(tmp.c_str()) != 0 && errno != ENOENT)
    fail("can't remove '" + tmp + "'" + errno_text(errno));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) fail("can't create '" + tmp + "'" + errno_text(errno));
  return fd;
}

// A table without any write permission is read-only: it is not replaced.
bool read_only(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string ctime_text(std::int64_t seconds) {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "???\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[tm.tm_wday % 7],
                months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  return buf;
}

void note_text_items() {
  if (text_count() > 0) writer.text_items_used = true;
}

void write_optab() {
  writer.bytes_written = 0;
  const std::string& table = driver.op6_path;
  complete_header();
  std::string tmp = with_extension(table, ".tmp");
  TempTable temp(tmp, open_temp(tmp));
  store_text_items();

  unsigned char *h = op_start();
  std::size_t ops_len = round_up(op_break());
  std::size_t data_len = round_up(data_break());
  L::put(h, H::ops_length, static_cast<std::uint32_t>(ops_len));
  L::put(h, H::data_length, static_cast<std::uint32_t>(data_len));

  if (int e = write_block(temp.fd(), op_start(), op_break(), ops_len))
    fail("error writing out operations table" + errno_text(e));
  if (data_len) {
    if (int e = write_block(temp.fd(), data_start(), data_break(), data_len))
      fail("error writing data area to op. table" + errno_text(e));
  }
  if (fsync(temp.fd()) != 0) fail("error writing out operations table" + errno_text(errno));
  if (int e = temp.close_file()) fail("error writing out operations table" + errno_text(e));
  writer.bytes_written = static_cast<long>(ops_len + data_len);

  if (read_only(table)) fail("can't remove '" + table + "'" + errno_text(EACCES));
  if (rename(tmp.c_str(), table.c_str()) != 0) {
    int e = errno;
    if (exists(table)) fail("can't remove '" + table + "'" + errno_text(e));
    fail("can't link '" + tmp + "' to '" + table + "'" + errno_text(e));
  }
  temp.renamed();
  run_nls_pass(table);
}

int run_nls_pass(const std::string& op6_path) {
  const char *language = std::getenv("KORLANGUAGE");
  const char *dir = std::getenv("KORLANGDIR");
  if (!language || !*language || !dir || !*dir) return 0;
  std::string pass = install_dirs().bin + "korcmpnls";
  int status = run_and_wait(pass, {pass, op6_path});
  check_interrupt();
  if (status == 0) return 0;
  plain_message("Errors during NLS processing");
  return -1;
}

}  // namespace kor
