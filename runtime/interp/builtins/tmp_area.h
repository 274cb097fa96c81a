// The temporary string area: where the built-ins build their text
// results.  A request is a pointer bump in an 8000-byte area; when the
// rest of the area is too short the fill pointer starts again at the
// beginning, but never over bytes that an entry of the evaluation stack
// still points into: such a request moves on to a further area, made
// once and kept, so results stay right and a long loop allocates nothing
// once it has warmed up.  tmp_str_reset starts over in the first area;
// the block loops call it each time control comes back to them.
#pragma once

namespace kor {

inline constexpr int kTmpAreaSize = 8000;

// n bytes (0..8000) for a text; a larger request ends the run with an
// internal error.
unsigned char *tmp_str_alloc(int n);

// The next request starts at the beginning of the first area.
void tmp_str_reset();

// The number of areas made so far (one at the start).
int tmp_area_count();

}  // namespace kor
