// What the permission module's files share.
#pragma once

namespace kor::odbc {

// The current database is worked out again at its next use.
void forget_current_database();

}  // namespace kor::odbc
