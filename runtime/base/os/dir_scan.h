// The directory scan: one current listing of a directory, handed out name
// by name in byte order, filtered by a pattern.  A scan can be set aside
// under its handle (while a called program runs) and made current again.
#pragma once
#include <string>

namespace kor {

// Lists the directory (none or empty: ".") for names that match the
// pattern (pattern_match; empty: every name).  The current scan is closed
// first.  0, or -1 when the directory cannot be listed.
int dir_open(const char *directory, const char *pattern);

// The next matching name (at most 259 characters, in a buffer shared by
// every call), or none at the end, which also closes the scan.  Hidden
// names (a leading '.') are skipped, but "." and ".." are returned.
const char *dir_next();

// Closes the current scan.
void dir_close();

// The handle of the current scan, or -1.  The scan stays open under its
// handle but is no longer current, so a called program starts without
// one and cannot close it; dir_restore makes it current again.
int dir_handle();

// Makes a scan set aside by dir_handle current again, with its pattern;
// the scan current meanwhile is closed.
void dir_restore(int handle, const char *pattern);

}  // namespace kor
