// The shared-table list and read-only shared mappings.
#include "runtime/interp/load/shared_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <memory>

#include "runtime/base/install/regional.h"

namespace kor {

namespace {

// Keeps one list of file mappings for the process, so that frames using the same path share one
// entry and one view. get_shared_table counts a user in, map_shared_table makes the view when
// there is none, and release_shared_table drops the entry with its last user. The list owns each
// entry through its own pointer, so an entry's address holds while others come and go.
std::list<std::unique_ptr<SharedTable>>& entries() {
  static std::list<std::unique_ptr<SharedTable>> list;
  return list;
}

void unmap(SharedTable *e) {
  if (e->address) munmap(const_cast<unsigned char *>(e->address), e->length);
  // Remembers where the view lay for the next mmap; unmapping an entry twice does not lose it.
  e->previous = e->address ? e->address : e->previous;
  e->address = nullptr;
  e->length = 0;
  e->mapped = false;
}

}  // namespace

bool sharing_maps() { return regional().table_sharing == 'M'; }

SharedTable *get_shared_table(const std::string& path) {
  for (auto& e : entries())
    if (e->path == path) {
      ++e->users;
      return e.get();
    }
  auto e = std::make_unique<SharedTable>();
  e->path = path;
  e->users = 1;
  entries().push_back(std::move(e));
  return entries().back().get();
}

void release_shared_table(SharedTable *entry) {
  if (!entry || --entry->users > 0) return;
  unmap(entry);
  entries().remove_if([entry](const std::unique_ptr<SharedTable>& e) { return e.get() == entry; });
}

int map_shared_table(SharedTable *entry) {
  if (entry->mapped && entry->address) return 0;
  int fd = open(entry->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // Without MAP_FIXED the old address is only a wish, so the view may land elsewhere and pointers
  // into an earlier view must not be reused.
  void *view = mmap(const_cast<void *>(entry->previous), static_cast<size_t>(st.st_size), PROT_READ,
                    MAP_SHARED, fd, 0);
  // close may change errno, so mmap's value is kept for the caller.
  int saved = errno;
  close(fd);
  if (view == MAP_FAILED) {
    errno = saved;
    return -1;
  }
  entry->address = static_cast<const unsigned char *>(view);
  entry->length = static_cast<size_t>(st.st_size);
  entry->mapped = true;
  return 0;
}

void unmap_shared_table(SharedTable *entry, bool keep) {
  if (!entry || keep || !sharing_maps() || entry->users > 1) return;
  unmap(entry);
}

size_t shared_table_count() { return entries().size(); }

}  // namespace kor
