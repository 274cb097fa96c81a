// The ODBC passwords: lib/kordbc.passwd of the installation, one line
// "login:hash" per user, the hash a salted yescrypt one (libxcrypt).
// The file is readable by every account that runs the server; the
// server refuses every login while it is writable by group or others.
#pragma once
#include <string>

namespace kor::odbc {

std::string password_file();

// Whether the password is the login's.  An unknown login, a login
// without a line, a file that cannot be trusted and a wrong password all
// answer false after the same work: one hash (a fixed dummy one when
// there is nothing to check against) and a comparison in constant time.
bool check_password(const std::string& login, const std::string& password);

// kordbc -p LOGIN: asks for the login's new password (twice without echo
// on a terminal, else one line of standard input) and writes its line
// through a temporary file renamed over the old one.  0, or -1 after its
// reason on standard error.
int set_password(const char *login);

}  // namespace kor::odbc
