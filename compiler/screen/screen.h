// The smaller screen statements: BOX, BOX-CHARACTER, DISPLAY BITMAP,
// CLEAR, REFRESH, MESSAGE, ABORT and ACKNOWLEDGE.  DISPLAY hands its BOX
// and BITMAP forms here.
#pragma once

namespace kor {

// With the statement word (BOX, or BOX after DISPLAY) taken: 0, or -1
// after an error that skipped the statement.
int compile_box();
// DISPLAY BITMAP, the word BITMAP taken.
int compile_display_bitmap();

}  // namespace kor

namespace kor {

// Whether the next token is a statement word or the end (it stays held):
// after a failed clause, whether the statement was skipped.
bool at_statement_word();

}  // namespace kor
