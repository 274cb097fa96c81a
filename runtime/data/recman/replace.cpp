// Replace: a file built complete beside another is put in its place in
// one rename, so that a reader sees either the old file whole or the new
// one whole.  The old file's lock file stays (its name is the target's),
// the new file's own lock file and what SQLite kept beside either go.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/data/recman/internal.h"

namespace kor::recman {

namespace {

// The real path of an existing regular file; 12 when there is none.
int existing(const char *name, std::string &path) {
  struct stat st;
  if (stat(name, &st) != 0) return status_from_errno(errno);
  if (S_ISDIR(st.st_mode)) return recman_directory_error;
  if (!S_ISREG(st.st_mode)) return recman_not_a_recman_file;
  char buf[PATH_MAX];
  if (!realpath(name, buf)) return status_from_errno(errno);
  path = buf;
  return recman_ok;
}

// Whether the file opens as one of ours.
int check_database(const std::string &path) {
  Db probe;
  int st = store_connect(path, probe);
  store_disconnect(probe);
  return st;
}

}  // namespace

int op_replace(const char *source, const char *target) {
  if (!source || !target || !*source || !*target) return recman_bad_file_name;
  if (strnlen(source, recman_key_max) == recman_key_max || strnlen(target, recman_key_max) == recman_key_max)
    return recman_bad_file_name;
  std::string from, to;
  if (int st = existing(source, from)) return st;
  int st = existing(target, to);
  if (st == recman_file_not_found) to = target;
  else if (st != recman_ok) return st;
  if (from == to) return recman_invalid_operation;
  if ((st = check_database(from))) return st;
  int source_lock = -1, target_lock = -1;
  if ((st = lock_open(from, true, source_lock))) return st;
  if ((st = lock_open(to, true, target_lock))) {
    lock_close(source_lock);
    return st;
  }
  remove_sidecars(from);
  if (rename(from.c_str(), to.c_str()) != 0) st = status_from_errno(errno);
  if (st == recman_ok) {
    remove_sidecars(to);
    unlink((from + "-lock").c_str());
    sync_directory_of(to);
  }
  lock_close(target_lock);
  lock_close(source_lock);
  return st;
}

}  // namespace kor::recman

namespace kor {

int recman_replace(const char *source, const char *target) { return recman::op_replace(source, target); }

}  // namespace kor
