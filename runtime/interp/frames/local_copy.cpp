// Local copies of programs that live on a network installation.  With a
// network installation in force (NETKORVEL names a directory other than
// the local installation), a program found under the network root is
// copied to the same place under the local root and run from there, and a
// local copy is brought up to date when its master copy changes.
//
// The remote application directory ($HVT) counts only when it lies in
// the network installation (its path starts with the NETKORVEL
// directory); its programs are kept under the local root's "hvt/".
// Copies replace the local file through a temporary file and a rename,
// so a copy that another process has mapped is never changed under it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/install/install.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/platform/settings.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/load/loader_internal.h"
#include "runtime/interp/run/run_options.h"

namespace kor {

using namespace loader;

namespace {

int copy_mode = -1;  // -1 not yet decided, then 0, 1 or 2
bool version_checked = false;

// The local executable may lag behind the network's by this much before
// the user is warned: 9 x 2^32 units of 100 ns.
constexpr int64_t kVersionSlackNs = 9LL * (1LL << 32) * 100;

bool starts_with(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string remote_app_dir() {
  const InstallDirs& d = install_dirs();
  const char *hvt = std::getenv("HVT");
  if (!d.network || !hvt || !*hvt) return "";
  std::string dir = with_slash(normalise_path(hvt));
  return starts_with(dir, d.net_root) ? dir : "";
}

int64_t mtime_ns(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool same_mtime(const struct stat& a, const struct stat& b) { return mtime_ns(a) == mtime_ns(b); }

// Copy src over dst through a temporary file beside dst; the copy gets
// the source's mode and times.  false when any step fails (dst untouched).
bool copy_replacing(const std::string& src, const std::string& dst) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  std::string tmp;
  size_t slash = dst.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : dst.substr(0, slash);
  int out = fstat(in, &st) == 0 ? temp_file_open(dir, ".cp", "", tmp) : -1;
  bool ok = out >= 0;
  char buf[65536];
  while (ok) {
    ssize_t got = read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(got - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  close(in);
  if (out >= 0) {
    ok = ok && fchmod(out, st.st_mode & 07777) == 0 && fsync(out) == 0;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && futimens(out, times) == 0;
    if (close(out) != 0) ok = false;
    if (ok && rename(tmp.c_str(), dst.c_str()) != 0) ok = false;
    if (!ok) unlink(tmp.c_str());
  }
  return ok;
}

// Once per run: a local engine much older than the network's is warned
// about, and anything but Yes ends the run.
void check_engine_version() {
  if (version_checked) return;
  version_checked = true;
  const InstallDirs& d = install_dirs();
  struct stat local, net;
  if (!stat_of(d.bin + "korspl", local) || !stat_of(d.net_root + "bin/korspl", net)) return;
  if (mtime_ns(local) + kVersionSlackNs >= mtime_ns(net)) return;
  char text[kFormatBufferSize];
  std::snprintf(text, sizeof text,
                "ATTENTION: The version of KORVEL-4GL on your server is newer than the version on "
                "your local PC!  You should update your local version before continuing.  To do "
                "this run:\n\n\t\t%s\n\nContinue anyway?",
                (d.net_root + "setup").c_str());
  if (screen().confirm_box("KORVEL", 1, text, false, false) != 1) end_program(-1);
}

// A program found under the local root: update it from its master copy.
void update_local(ProgFrame& f, const std::string& rel) {
  const InstallDirs& d = install_dirs();
  std::string remote = remote_app_dir();
  std::string master;
  if (rel.compare(0, 4, "hvt/") == 0 && !remote.empty()) master = remote + rel.substr(4);
  else if (copy_mode != 2) master = d.net_root + rel;
  struct stat m, l;
  if (master.empty() || access(master.c_str(), R_OK) != 0 || !stat_of(master, m)) return;
  if (!run_settings().language.empty()) sync_local_nls(f.path, master);
  if (stat_of(f.path, l) && same_mtime(l, m)) return;
  screen().gui_status_text(get_msg(10016));
  if (!copy_replacing(master, f.path)) show_now(get_msg(10013));
  screen().gui_status_text("");
}

// A program found under the network root or the remote directory: copy it
// to the local root and run it from there.
void copy_to_local(ProgFrame& f) {
  const InstallDirs& d = install_dirs();
  std::string remote = remote_app_dir();
  std::string local;
  if (starts_with(f.path, remote)) local = d.root + "hvt/" + f.path.substr(remote.size());
  else if (d.network && starts_with(f.path, d.net_root)) local = d.root + f.path.substr(d.net_root.size());
  else return;
  screen().gui_status_text(get_msg(10015));
  make_dirs(local);
  if (!copy_replacing(f.path, local)) {
    show_now(get_msg(10014));
    screen().gui_status_text("");
    return;
  }
  if (!run_settings().language.empty()) sync_local_nls(local, f.path);
  screen().gui_status_text("");
  f.path = local;
}

}  // namespace

void make_dirs(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0777);
}

void sync_local_nls(const std::string& local, const std::string& master) {
  const std::string& lang = run_settings().language;
  std::string from = nls_path(master, lang), to = nls_path(local, lang);
  struct stat m, l;
  if (access(from.c_str(), R_OK) != 0 || !stat_of(from, m)) return;
  if (stat_of(to, l) && same_mtime(l, m)) return;
  make_dirs(to);
  copy_replacing(from, to);
}

void sync_local_copy() {
  const InstallDirs& d = install_dirs();
  if (copy_mode < 0) {
    if (d.network && d.root != d.net_root) copy_mode = 1;
    else copy_mode = remote_app_dir().empty() ? 0 : 2;
  }
  if (copy_mode == 0) return;
  if (copy_mode == 1) check_engine_version();
  ProgFrame& f = frame();
  std::string remote = remote_app_dir();
  bool local = starts_with(f.path, d.root);
  bool net = d.network && starts_with(f.path, d.net_root);
  bool in_remote = starts_with(f.path, remote);
  // The longer root decides for a path under both.
  if (local && !in_remote && (!net || d.root.size() > d.net_root.size()))
    update_local(f, f.path.substr(d.root.size()));
  else if (settings().copy_progs)  // the workstation may run programs where they lie
    copy_to_local(f);
}

void reset_local_copy_state() {
  copy_mode = -1;
  version_checked = false;
}

}  // namespace kor
