// The destination of a copy, kept as it was until the copy is complete:
// a new or truncated destination is built under a name of its own beside
// the target and put in its place only when every record is in; a merge
// into a keyed file is one transaction; a merge onto a flat file is cut
// back to its old length when the copy fails.
#pragma once
#include <string>

namespace kor::datautil {

enum class DestinationMode { none, fresh, merge_keyed, merge_flat };

struct Destination {
  DestinationMode mode = DestinationMode::none;
  std::string target;      // the destination's file name (object_file_name)
  std::string shown;       // the same as messages show it
  std::string fresh;       // the new file's name beside it (fresh)
  long long old_length = 0;  // merge_flat: the file's length before the copy
  bool deferred = false;
  int version = -1;        // the object's version character while the fresh name stands in
};
Destination& destination();

// Opens the destination, asking Merge or Truncate for an existing one
// unless the run settles it: true when open.  Reported when not.
bool open_destination(bool deferred);
// The fresh file removed, and opened anew without deferred indices: the
// regeneration after an index failure.
void discard_fresh_destination();
bool reopen_fresh_destination();
// Puts a complete copy in place (the fresh file renamed over the target,
// the merge committed); false after a failure, reported, with the target
// left as it was.
bool place_destination();
// After a failure: the fresh file removed, the merge rolled back or cut
// back, and "Destination file '...' remains unchanged."
void undo_destination();

}  // namespace kor::datautil
