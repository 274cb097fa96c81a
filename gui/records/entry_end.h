// How a field entry ends, the same on every front end: the events of its
// wait and the key that ended it decide whether the typed text is kept,
// the starting text goes back into the edit, or a key code is the answer;
// the key that ended a kept text waits in the pending-key word.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/screen/model.h"

namespace kor::frontend {

struct field_entry_end {
  display_object *field = nullptr;     // the field entered
  display_object *moved_to = nullptr;  // the window's current object when the wait ended
  uint32_t events = 0;                 // of the wait
  bool one_row = true;
  int flags = 0;                       // the accept flags
  int length = 0;                      // the caller's buffer
};

// Accept's answer after the wait: a length (the characters are in buffer,
// no terminator) or a key code.  text is the edit's text and goes back to
// start where the entry restores it.  The click record names the object
// the focus moved to; a key that ended the wait is taken from the ring.
int end_field_entry(const field_entry_end& a, const std::string& start, std::string& text,
                    char *buffer);

}  // namespace kor::frontend
