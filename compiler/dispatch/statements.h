// Clause compilers and per-body state that many statement compilers
// share: coordinates and colours, the record-lock tracking blocks
// (lock_blocks.h) and the pending REFRESH references.
#pragma once
#include <cstdint>

#include "compiler/flow/lock_blocks.h"

namespace kor {

// "row , column" (the @ already read) into the 6-byte coordinate pair at
// dest: two numeric operands.  A literal row must be 1..255, a literal
// column 1..255 (error 3).  With screen_check a literal that is no whole
// number stays an expression (feature level 7), and literals outside the
// current unit's literal window give warning 3; without it such a literal
// is error 10.  0, or -1 after an error.
int put_coordinate(unsigned char *dest, bool screen_check);

// COLOUR [IS] fore [ON back] (the COLOUR word already read) into the
// numeric operands at fg and bg (bg null: no background allowed).  A
// literal colour must be 0 or carry 0x8000.  same_ok lets both colours be
// the same; with key_flag an ON followed by a key word ends the clause and
// 1 is returned with the key word held.  0, 1, or -1 after an error.
int parse_colors(unsigned char *fg, unsigned char *bg, bool same_ok, bool key_flag);

// REFRESH references whose field was not yet entered: bound at the end of
// every screen body; dropped unbound at the start of a program.
void resolve_refresh();
void free_refresh();

}  // namespace kor
