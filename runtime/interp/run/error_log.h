// The installation's error log, lib/error.log: always appended, never
// truncated.  It lies in the network installation's lib/ when NETKORVEL
// names one, else (or when that cannot be opened) in the local one.
// Every line is one write on an O_APPEND descriptor, so that lines of
// several processes never mix.  The emergency writer serves the signal
// handlers: async-signal-safe, over paths worked out beforehand.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// Opens the log for the report; "Can't open error log file '%s'
// (errno=%d)" on the message line when the first directory fails.
bool open_error_log();
bool error_log_is_open();
// One line (or several) in one write; nothing when the log is closed.
void error_log_write(const std::string& text);
void close_error_log();

// The local time as the 24 characters "Mon Jan  5 10:00:00 2026" (C locale).
std::string time_text(int64_t utc_seconds);

// Works out the paths, the login and the time zone for the emergency
// writer (at the installation of the signal handlers).
void prepare_emergency_log();
// Appends the header lines and the text to the log (as open_error_log
// would find it) and writes the text to standard error.  Async-signal-safe.
void emergency_report(const char *text);

}  // namespace kor
