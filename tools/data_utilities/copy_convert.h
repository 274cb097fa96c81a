// The move of the joined fields of the source's record into the
// destination's, converting between numbers and texts.
#pragma once

namespace kor::datautil {

// For each destination field: the joined source field's elements (as
// many as both have), converted; an unjoined text field of an object
// copy is blanks.  Works on the current copy table's record buffers.
void convert_fields();

}  // namespace kor::datautil
