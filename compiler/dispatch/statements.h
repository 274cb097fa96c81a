// Clause compilers and per-body state that many statement compilers
// share: coordinates and colours, the record-lock tracking blocks
// (lock_blocks.h) and the pending REFRESH references.
#pragma once
#include <cstddef>
#include <cstdint>

#include "compiler/flow/lock_blocks.h"

namespace kor {

// "row , column" (the @ already read) into the 6-byte coordinate pair at
// dest: two numeric operands.  A literal row or column must be 1..255
// (error 3; a column above the 300 the source may write is error 10).
// With screen_check a literal that is no whole number stays an expression
// (feature level 7), and literals outside the current unit's literal
// window give warning 3 (columns not in the DETAIL of a DATA-GRID screen);
// without it such a literal is error 10.  0, or -1 after an error.
int put_coordinate(unsigned char *dest, bool screen_check);

// The review-area check of a screen item at its coordinate pair, in the
// DETAIL of a REVIEW or DATA-GRID screen: the first row starts the review
// area, a row of a later entry is error 67, a row given as an expression
// error 111; strict (RADIO-BUTTON values) refuses rows elsewhere with
// 142.  Outside DATA-GRID a literal column 1 or the window's left column
// warns that the currency indicator will be overwritten.
void check_review_area(const unsigned char *coords, bool strict);

// COLOUR [IS] fore [ON back] (the COLOUR word already read) into the
// numeric operands at fg and bg (bg null: no background allowed).  A
// literal colour must be 0 or carry 0x8000.  same_ok lets both colours be
// the same; with key_flag an ON followed by a key word ends the clause and
// 1 is returned with the key word held.  0, 1, or -1 after an error.
int parse_colors(unsigned char *fg, unsigned char *bg, bool same_ok, bool key_flag);

// REFRESH references whose field was not yet entered: bound at the end of
// every screen body; dropped unbound at the start of a program.  A body
// compiled inside another's binds only the references made from the
// count refresh_pending gave when it began, and leaves the others.
void resolve_refresh(std::size_t from = 0);
std::size_t refresh_pending();
void free_refresh();

}  // namespace kor
