// The server's trace file: KORDBC_TRACE_DIR/kordbc<pid>.log, made only
// when that variable is set and not empty.  Every line is written only
// while the file is open.
#pragma once

namespace kor::odbc {

// Creates the trace file when KORDBC_TRACE_DIR asks for one (owner-only,
// truncating an old one).  0, or -1 when it cannot be created.
int open_trace();
void close_trace();
bool trace_open();

// A trace line, flushed at once.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A trace line left in the stream's buffer.
void trace_unflushed(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kor::odbc
