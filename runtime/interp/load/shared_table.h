// Files mapped into memory read-only and shared between processes
// (operations tables and NLS files): one process-wide list of entries,
// found by path, each counting the program frames that use it.
#pragma once
#include <cstddef>
#include <string>

namespace kor {

struct SharedTable {
  std::string path;
  const unsigned char *address = nullptr;  // the mapped view, none when not mapped
  size_t length = 0;                       // bytes mapped (the file's size)
  const void *previous = nullptr;          // where the last view lay
  bool mapped = false;
  int users = 0;
};

// Find the entry of a path or create it; its user count goes up by one.
SharedTable *get_shared_table(const std::string& path);
// One user fewer; at none the view is unmapped and the entry freed.
void release_shared_table(SharedTable *entry);
// Map the whole file read-only and shared (asking for the previous
// address).  0, or -1 with errno set.
int map_shared_table(SharedTable *entry);
// Unmap, but only when the sharing letter is M, keep is false and at
// most one user remains.
void unmap_shared_table(SharedTable *entry, bool keep);

// Whether tables are mapped (sharing letter M) or read privately.
bool sharing_maps();

// The number of entries in the list (tests).
size_t shared_table_count();

}  // namespace kor
