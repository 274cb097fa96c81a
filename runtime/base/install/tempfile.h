// Temporary names and files.  Names are not predictable (random letters,
// not a counter), and files are created exclusively, owner-only.
#pragma once
#include <string>

namespace kor {

// The temporary directory: TMPDIR, else TEMP, else "/tmp" (first non-empty).
std::string temp_dir();

// A temporary name of a kind:
//   'M'  "/mem/tmp<n>_", n a per-process counter (in-memory files)
//   0    <temp_dir>/<8 characters>, a name that does not exist yet
//   else <temp_dir>/<8 characters>, unchecked
// 0 and the name in out, or -1 (out left alone) after 1000 clashes.
int temp_name(std::string& out, int kind = 0);

// Makes a name <dir>/<prefix><8 characters><suffix> that does not exist
// (dir empty: temp_dir()); with create, also creates the file exclusively
// (O_EXCL|O_NOFOLLOW, mode 0600) and closes it.  Tries at most 1000 names.
// 0 and the name in out, or -1.
int temp_file_create(const std::string& dir, const std::string& suffix, bool create,
                     std::string& out, const std::string& prefix = "");

// As temp_file_create with create, but returns the open descriptor
// (read-write, close-on-exec), or -1.
int temp_file_open(const std::string& dir, const std::string& prefix, const std::string& suffix,
                   std::string& out);

// Called when creating a file fails for want of descriptors: releases one
// descriptor the caller can spare (the data layer installs one that closes
// a lookup file); returns true when it did.
using release_handle_fn = bool (*)();
void set_release_handle_hook(release_handle_fn fn);
// Runs the hook; true when a descriptor was released.
bool release_file_handle();

}  // namespace kor
