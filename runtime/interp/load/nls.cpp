// The program's NLS file: its translated text items, mapped (sharing
// letter M) or read whole, checked against the table, and the offer to
// make it again with korcmpnls.  NLS problems never stop the program: it
// runs with the texts of its table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/process.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/load/shared_table.h"

namespace kor {

namespace ot = optab;
using namespace loader;

// Brings a program's text file into the frame and keeps it only when its mark, stamp, item count
// and offsets agree with the table. load_nls takes a view from the shared table list or has
// read_nls fill own_nls; either way f.nls and f.nls_size then describe the bytes to check. When a
// check fails, forget_nls clears them again, so the frame does not go on pointing at a rejected
// file. offer_nls runs the NLS compiler on the table and then goes through load_nls again.
std::string nls_path(const std::string& table_path, const std::string& language) {
  return with_extension(table_path, "") + "_" + language + ".nls";
}

static void forget_nls(ProgFrame& f) {
  // A view still used by another frame survives this, because unmap_shared_table leaves an entry
  // with more than one user alone. The entry itself stays with the frame for a later load.
  if (f.nls_entry && f.nls == f.nls_entry->address) unmap_shared_table(f.nls_entry, false);
  f.nls = nullptr;
  f.nls_size = 0;
  f.own_nls.clear();
}

// Read the whole file privately.  false when it is not there or can't be read.
static bool read_nls(ProgFrame& f, const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    try {
      f.own_nls.assign(static_cast<size_t>(st.st_size), 0);
    } catch (const std::bad_alloc&) {
      close(fd);
      fatal("Can't malloc NLS file (errno=%d)", ENOMEM);
    }
    size_t done = 0;
    // One read may return fewer bytes than asked, so the loop goes on from done. An interrupted
    // read is repeated; an end of file before the size fstat gave counts as an error.
    while (ok && done < f.own_nls.size()) {
      ssize_t got = read(fd, f.own_nls.data() + done, f.own_nls.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) ok = false;
      else done += static_cast<size_t>(got);
    }
    if (!ok) {
      f.own_nls.clear();
      show("Error reading NLS file");
    }
  }
  close(fd);
  if (ok) {
    f.nls = f.own_nls.data();
    f.nls_size = f.own_nls.size();
  }
  return ok;
}

// Every offset of the text offset table lies inside the file and names a
// NUL-terminated text.
static bool offsets_sound(const unsigned char *p, size_t n, uint32_t count) {
  // Held in 64 bits so that adding count * offset_size cannot wrap before it is compared with n.
  uint64_t table = ot::get_raw(p, ot::nls::offsets);
  if (table < ot::nls::header_size || table + uint64_t(count) * ot::nls::offset_size > n) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = ot::get_raw(p + table + i * ot::nls::offset_size, ot::Field{0, 3});
    if (at == 0) continue;
    // The search is limited to the n - at bytes left, so a last text without its NUL is refused
    // instead of being read past the end.
    if (at >= n || !std::memchr(p + at, 0, n - at)) return false;
  }
  return true;
}

int load_nls() {
  ProgFrame& f = frame();
  bool reload = f.nls_entry && f.nls_entry->address;
  if (!reload && f.nls) return 0;
  std::string path = nls_path(f.path, run_settings().language);
  bool available;
  if (sharing_maps()) {
    if (!f.nls_entry) f.nls_entry = get_shared_table(path);
    available = map_shared_table(f.nls_entry) == 0;
    if (available) {
      f.nls = f.nls_entry->address;
      f.nls_size = f.nls_entry->length;
    }
  } else {
    available = read_nls(f, path);
  }
  if (!available) {
    forget_nls(f);
    if (reload) {
      screen().display_message_fmt("%s '%s'", get_msg(10090), path.c_str());
      screen().flush_message_line();
    }
    return -1;
  }
  // The size is tested first: an empty file read privately has size 0 and no bytes to index.
  if (f.nls_size < ot::nls::header_size || f.nls[0] != ot::nls::mark[0] || f.nls[1] != ot::nls::mark[1]) {
    forget_nls(f);
    show("Not the correct NLS file format - '%s'", path.c_str());
    screen().flush_message_line();
    return -1;
  }
  int problem = 0;
  uint32_t count = f.table.head(ot::header::text_item_count);
  if (ot::get_raw(f.nls, ot::nls::stamp) != f.stamp) problem = 10074;
  else if (ot::get_raw(f.nls, ot::nls::item_count) != count ||
           !offsets_sound(f.nls, f.nls_size, count))
    problem = 10075;
  if (problem) {
    forget_nls(f);
    show_now(get_msg(problem));
    return -1;
  }
  return 0;
}

int offer_nls() {
  ProgFrame& f = frame();
  uint32_t system_name = f.table.head(ot::header::system_name);
  const char *langdir = std::getenv("KORLANGDIR");
  // Without a system name in the table or a KORLANGDIR setting the user is not asked at all.
  if (system_name == 0 || f.table.text(system_name).empty() || !langdir || !*langdir) return 0;
  ScreenServices& s = screen();
  s.clear_default_window();
  if (s.confirm_box(get_msg(10002), 0, get_msg(10003), false, false) != 1) return 0;
  s.suspend_screen();
  std::string pass = install_dirs().bin + "korcmpnls";
  if (run_wait_report({pass, f.path}) != 0) return 0;
  load_nls();
  return 1;
}

}  // namespace kor
