// Application locks: nothing takes them, so releasing them does nothing.
#include "runtime/data/app_locks.h"

namespace kor {

void release_app_locks(const char *, const ObjectInfo *) {}

void close_app_lock_table() {}

}  // namespace kor
