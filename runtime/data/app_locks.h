// Application locks: locks on a record named by data area, table and row,
// held in a shared lock table.  No program of this system takes one and
// the table is never opened; the entry points that release them remain.
#pragma once

namespace kor {

struct ObjectInfo;

// Both return at once.
void release_app_locks(const char *file_name, const ObjectInfo *object);
void close_app_lock_table();

}  // namespace kor
