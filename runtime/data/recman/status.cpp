// The record manager's statuses: their texts, and the statuses that SQLite
// results and system errors become.
#include <sqlite3.h>

#include <cerrno>

#include "runtime/data/recman/internal.h"

namespace kor {

namespace {

// The texts are string literals, so a pointer handed out from this table stays valid for the life
// of the process and nobody frees it.
struct StatusText {
  int status;
  const char *text;
};

// The numbering has gaps (70, 75, 79, 108 and others), so a row's place in the table is not its
// status: the row at index 69 holds status 71. Status 0 has no row. Keep looking rows up by value.
const StatusText status_texts[] = {
    {1, "Invalid operation"},
    {2, "I/O Error"},
    {3, "File not open"},
    {4, "Key not found"},
    {5, "Record already exists"},
    {6, "Invalid index number"},
    {7, "Different key number"},
    {8, "Invalid positioning"},
    {9, "End of file"},
    {10, "Non-modifiable key changed"},
    {11, "Invalid file name"},
    {12, "File not found"},
    {13, "Extension error"},
    {14, "PRE-open error"},
    {15, "PRE-image error"},
    {16, "Expansion error"},
    {17, "Close error"},
    {18, "Disk full"},
    {19, "Unrecoverable error"},
    {20, "Record manager inactive"},
    {21, "Key buffer error"},
    {22, "Record buffer error"},
    {23, "Position block error"},
    {24, "Page size error"},
    {25, "Create I/O error"},
    {26, "Number of keys"},
    {27, "Invalid key field position"},
    {28, "Invalid record length"},
    {29, "Invalid key length"},
    {30, "Invalid Btrieve file name"},
    {31, "Extend error"},
    {32, "Extend I/O error"},
    {33, "Microkernel cannot unload"},
    {34, "Invalid extend name"},
    {35, "Directory error"},
    {36, "Transaction error"},
    {37, "Begin trancation error"},
    {38, "Transaction control file error"},
    {39, "End/abort transaction error"},
    {40, "Too many transaction files"},
    {41, "Operation invalid during a transaction"},
    {42, "Incomplete accelerated access"},
    {43, "Invalid data record address"},
    {44, "Null key path"},
    {45, "Inconsistent key flags"},
    {46, "Access denied"},
    {47, "Maximum open files"},
    {48, "Invalid alternate sequence definition"},
    {49, "Key type error"},
    {50, "Owner already set"},
    {51, "Invalid owner"},
    {52, "Error writing cache"},
    {53, "Invalid interface"},
    {54, "Variable page error"},
    {55, "Invalid attribute for autoincrement key"},
    {56, "Incomplete index"},
    {57, "Expanded memory error"},
    {58, "Compression buffer too short"},
    {59, "File already exists"},
    {60, "Specified reject count has been reached"},
    {61, "Work space is too small"},
    {62, "Descriptor is incorrect"},
    {63, "Data buffer parameter is invalid"},
    {64, "Filter limit reached"},
    {65, "Field offset is incorrect"},
    {66, "Max. open databases has been esceeded"},
    {67, "Microkernel cannot open the SQL data dictionary"},
    {68, "Microkernel cannot perform the RI delete cascade op."},
    {69, "Delete operation specified a damaged file"},
    {71, "Violation of RI definitions"},
    {72, "Microkernel cannot open RI-reference file"},
    {73, "RI definition is out of sync"},
    {74, "Microkernel aborted the transaction"},
    {76, "Conflict on the referenced file"},
    {77, "Application encountered a wait error"},
    {78, "Microkernel detected a deadlock condition"},
    {80, "Record conflict"},
    {81, "Lock error"},
    {82, "Lost position"},
    {83, "Read outside transaction"},
    {84, "Record or page is locked"},
    {85, "File is locked"},
    {86, "File table full"},
    {87, "Handle table full"},
    {88, "Mode error"},
    {89, "Name error"},
    {90, "Device table full"},
    {91, "Server error"},
    {92, "Transaction table is full"},
    {93, "Incompatible lock type"},
    {94, "Permission error"},
    {95, "Session no longer valid"},
    {96, "Communications environment error"},
    {97, "Data message too small"},
    {98, "Internal transaction error"},
    {99, "Btrieve requester unable to access NetWare runtime server"},
    {100, "No cache buffers are available"},
    {101, "Insufficient operating system memory is available"},
    {102, "Insufficient stack space available"},
    {103, "Chunk offset is too big"},
    {104, "Microkernel does not recognise locale"},
    {105, "File cannot be created with VATs"},
    {106, "Cannot perform Get Next Chunk operation"},
    {107, "Chunk operation of pre-v6.0 file"},
    {109, "Unknown error creating/accessing semaphore"},
    {130, "No more system locks"},
    {132, "File full"},
};

}  // namespace

// Walks the table until the number matches. A number without a row, such as 0 or 70, gives an
// empty string and not null, so the result can be printed unchecked.
const char *recman_status_text(int status) {
  for (const StatusText &t : status_texts)
    if (t.status == status) return t.text;
  return "";
}

namespace recman {

// Only the low byte is looked at, because connections here are opened with extended result codes:
// SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT. Without the mask
// such codes would fall through to the default.
int status_from_sqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return recman_ok;
    // The extended code is already masked off, so a NOT NULL or primary key failure comes out the
    // same as a clash in a UNIQUE key index.
    case SQLITE_CONSTRAINT: return recman_duplicate_key;
    case SQLITE_FULL: return recman_disk_full;
    // BUSY means that another connection holds the lock, LOCKED that the conflict lies within this
    // connection or a shared cache; callers see one status for both.
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return recman_file_locked;
    case SQLITE_READONLY: return recman_access_denied;
    case SQLITE_PERM:
    case SQLITE_AUTH: return recman_permission_error;
    case SQLITE_NOMEM: return recman_out_of_memory;
    case SQLITE_NOTADB: return recman_not_a_recman_file;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:  // out of descriptors: the caller may free one and retry
      // The result code does not tell why the open or the I/O failed, so errno decides here. The
      // answer therefore depends on the current errno as well as on rc.
      return errno == EMFILE || errno == ENFILE ? recman_too_many_files : recman_io_error;
    // SQLITE_CORRUPT lands here too. While connecting, store_connect catches it beforehand and
    // reports a file that is not ours; later on, damage shows as an I/O error.
    default: return recman_io_error;
  }
}

// For use after a failure only: no branch returns recman_ok, and even an err of 0 becomes
// recman_io_error. Pass errno before another call can overwrite it.
int status_from_errno(int err) {
  switch (err) {
    // op_replace tells this status from the others: a missing target is allowed there, while any
    // other failure ends the operation.
    case ENOENT: return recman_file_not_found;
    case ENOTDIR:
    case EISDIR: return recman_directory_error;
    case ENAMETOOLONG:
    case ELOOP: return recman_bad_file_name;
    case EACCES:
    case EPERM: return recman_permission_error;
    // A read-only file system gets the status of SQLITE_READONLY, while EACCES and EPERM get that
    // of SQLITE_PERM, so both translations agree on the two cases.
    case EROFS: return recman_access_denied;
    case ENOSPC:
    case EDQUOT: return recman_disk_full;
    case EMFILE:
    case ENFILE: return recman_too_many_files;
    case ENOMEM: return recman_out_of_memory;
    default: return recman_io_error;
  }
}

}  // namespace recman
}  // namespace kor
