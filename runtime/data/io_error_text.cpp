// The texts of the file layer's status codes: the runtime's own ("KORVEL"),
// the file codes ("File"), the record manager's ("BTRIEVE") and the
// system's error numbers ("System").
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/data/file_driver.h"
#include "runtime/data/recman/recman.h"

namespace kor {

namespace {

// Turns a status code into one printable line of kind, number and text. The range the number falls
// in picks the source of the text: the two tables here, the C library's strerror or the record
// manager's own texts. A code of -1 stands for the last failure, so iserrno and then errno are
// looked at before the range is tested. The line is built in a single static buffer, so a caller
// that keeps a message past the next call must copy it.
const char *const korvel_texts[] = {
    "Change of index in sequential read",
    "Change of direction during sequential read",
    "Current record altered since last FETCH",
    "Record/File not locked",
    "At beginning of list",
    "Object is part of an active transaction set",
    "Transaction is in progress",
    "Field/s specified not in original list selected",
    "Server does not provide functionality required",
    "Too many servers active at once",
    "Network access is not allowed",
    "Record contents changed by another process",
};

const char *const file_texts[] = {
    "Record already exists",                    // 100
    "File not open",
    "Bad argument/operation",
    "Bad key description",
    "Too many files open",
    "File definition incorrect or corrupt",     // 105
    "Exclusive access required",
    "Record or file is locked",
    "Index already exists",
    "Can't delete primary key",
    "End/start of file",                        // 110
    "Record not found",
    "No current record",
    "File is exclusively locked",
    "Filename is too long",
    "Can't create lock file",                   // 115
    "Can't allocate adequate memory",
    "Bad custom collating",
    "Can't read log file record",
    "Bad transaction log file record",
    "Can't open transaction log file",          // 120
    "Can't write to transaction log file",
    "Not in transaction",
    "No shared memory",
    "Beggining of transaction not found",
    "Cannot use network file server",           // 125
    "Bad record number",
    "No primary key",
    "No logging",
    "Too many users",
    "Dbspace not found",                        // 130
    "No free disk space",
    "Record too long",
    "Audit trail exists",
    "No more locks",
    "tblspace does not exist",                  // 135
    "No more extents",
    "Chunk table overflow",
    "dbspace table overflow",
    "logfile table overflow",
    "",                                         // 140
    "tblspace table overflow",
    "Overflow of tblspace page",
    "Deadlock detected",
    "Key value locked",
    "System does not have disk mirroring",      // 145
    "The other copy of this disk is disabled",
    "Archive in progress",
    "dbspace is not empty",
    "Database daemon no longer running",
};

// The lookups below subtract the first code of a range and index the table directly, so an entry
// added or removed here needs the matching range test in io_error_text changed too.
static_assert(sizeof korvel_texts / sizeof *korvel_texts == 12);
static_assert(sizeof file_texts / sizeof *file_texts == 50);

char text_buffer[300];

}  // namespace

const char *io_error_text(int code) {
  // -1 with neither iserrno nor errno set is a status that never was.
  bool unset = code == -1 && iserrno == 0 && errno == 0;
  // iserrno goes before errno. With iserrno 107 and errno 2, a code of -1 prints as File error
  // 107; with iserrno 0 it becomes 2 and prints as a System error.
  if (code == -1) {
    if (iserrno != 0) code = iserrno;
    else if (errno != 0) code = errno;
  }
  const char *kind = nullptr, *text = nullptr;
  int shown = code;
  if (code >= 10000 && code <= 10011) {
    kind = "KORVEL";
    text = korvel_texts[code - 10000];
  } else if (code >= 100 && code <= 149) {
    kind = "File";
    text = file_texts[code - 100];
  } else if (code > 0) {
    kind = "System";
    text = std::strerror(code);
  } else if (code < 0 && code >= -132 && !unset) {
    kind = "BTRIEVE";
    // Record manager statuses arrive negated, so -4 is shown as BTRIEVE error 4. A -1 without a
    // cause is kept out by unset and ends in the bare form.
    shown = -code;
    text = recman_status_text(shown);
  }
  // kind is still null for 0 and for numbers outside the ranges, such as -133. snprintf cuts a
  // text that does not fit and still terminates it.
  if (kind) std::snprintf(text_buffer, sizeof text_buffer, "%s error %d - %s", kind, shown, text);
  else std::snprintf(text_buffer, sizeof text_buffer, "error = %d", code);
  return text_buffer;
}

}  // namespace kor
