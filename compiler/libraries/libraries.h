// Component libraries at compile time: the routines a program calls but
// does not define are bound to the LINKed library that exports them, the
// parameter lists recorded by its DO statements are checked against the
// library's, and a program of a library's own name may override the
// library's exported routines.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kor {

// Bind the program's routines to its LINKed libraries, in LINK-list order
// (the library named last first).  Every fault is a diagnostic of the
// program; binding goes on with the next routine or library.
void bind_libraries();

// One parameter of an exported routine, as read from the library.
struct LibParam {
  std::string name;
  bool numeric = false;
  int occurs = 1;
};

// One exported routine of a library image.
struct LibRoutine {
  std::string name;
  std::uint16_t entry_flags = 0;
  std::vector<LibParam> params, returning;
};

// A library's image read from its file: its exported routines.  nullopt
// after the diagnostic that says why (shown with the library's name);
// `skip` is set instead when the library is the program itself.
struct LibraryImage {
  std::vector<LibRoutine> routines;
};
std::optional<LibraryImage> read_library(const std::string& name, bool *override_file, bool *skip);

// The exported routines of block 1 of a library's table (the bytes read
// from its file); nullopt when a record, a name or a list is broken.
std::optional<LibraryImage> library_routines(const unsigned char *ops, std::uint32_t length);

}  // namespace kor
