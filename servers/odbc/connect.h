// The connection step of the ODBC server.
//
// Opening request (code 19): answered with status 0 and a 15-bit
// challenge.  Connection request (code 1): a connection string of
// KEY=value entries separated by ';' (DSN, UID and PWD required; DIR,
// HOST and DNO optional), answered with the connection status and 32:
//   0 connected, 1 the user lacks the ODBC right (bit 2), 2 DIR cannot be
//   made the working directory (or, with detail 0, the string is
//   incomplete), 13 unknown user or wrong password, 9997 no dictionary,
//   9998 a dictionary choice that cannot be had.
#pragma once

namespace kor::odbc {

// Runs the connection step; returns only when the connection was
// accepted, else ends the process through tidy_up.
void connect_client();

// Whether the connected user may read the table (its dictionary name) in
// the current database: the permission table's decision.
bool user_may_read(const char *table);

}  // namespace kor::odbc
