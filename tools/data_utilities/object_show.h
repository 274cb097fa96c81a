// What korobject shows of one object (its description, file name and
// record count) and what it does to the file after the user's Yes.
#pragma once
#include <string>

#include "runtime/base/services/screen.h"
#include "tools/data_utilities/object_file.h"

namespace kor::datautil {

// A path as it fits into width columns: whole, or "..." and its end.
std::string fitted_path(const std::string& path, size_t width);

// Shows the object: false after a message when it cannot be handled (not
// in the dictionary, no definition, or the user's level below the
// object's).  exists: the file could be opened and its statistics read.
bool show_object(screen_window *w, const std::string& name, ObjectFile& file, bool& exists);

// Asks, then creates the file empty (replacing it when it existed) or
// removes it, and says how that went.
void create_or_reset(ObjectFile& file, bool existed);
void delete_file(ObjectFile& file);

}  // namespace kor::datautil
