// A check of a record-manager file: SQLite's own check, every stored key
// against its record, the record count and last position, and a commit
// still pending on it.  Opening the file first finishes a commit whose
// writer is gone.
#pragma once
#include <string>

namespace kor {

// The record manager's status when the file cannot be opened; else 0,
// with fault empty when the file is sound or naming the first fault.
int recman_check(const char *name, std::string &fault);

}  // namespace kor
