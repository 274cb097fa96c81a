// The database statements: OPEN, CLOSE, POSITION, GET, INSERT, UPDATE,
// DELETE, UNLOCK and the transaction statements, each registered with the
// dispatcher from its own file; the clause readers they share are in
// access.h.
#pragma once

namespace kor {

// Marks of the compile state that the database statements read.
struct DatabaseMarks {
  // Inside the ON LEFT-ARROW or ON UP-ARROW body of an ACCEPT: GET ...
  // PREVIOUS gives no warning there.
  bool arrow_handler = false;
};
extern DatabaseMarks database_marks;

}  // namespace kor
