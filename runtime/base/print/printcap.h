// Printer capability files: lib/printers and lib/printcap share one entry
// syntax (names separated by '|', then capabilities separated by ','
// over continuation lines), read through a table of capability names into
// the current printer entry; and the parameterised strings of printcap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/base/print/printer.h"

namespace kor {

// Kinds of a capability.
inline constexpr int CAP_CONTROL = 0;  // control string, escapes decoded
inline constexpr int CAP_NUMBER = 1;   // signed 16
inline constexpr int CAP_FLAG = 2;     // set to 1
inline constexpr int CAP_PLAIN = 4;    // string, backslashes kept

struct capability {
  const char *name;
  int kind;
  cap_string printer_entry::*text;  // kinds 0 and 4
  int16_t printer_entry::*value;    // kinds 1 and 2
  int font;                         // font0..font15: the index, else -1
};

extern const capability printcap_table[];
extern const int printcap_rows;
extern const capability printers_table[];
extern const int printers_rows;

// Reads the entry called name from the file (a path below the
// installation root, for example "lib/printers") into e; messages begin
// with prefix.  0, or -1 when the file cannot be opened or has no entry.
int read_capability_entry(printer_entry& e, const std::string& name, const std::string& file,
                          const capability *table, int rows, const char *prefix);
// Numbers and flags to 0, strings to none.
void clear_capabilities(printer_entry& e, const capability *table, int rows, bool free_them);

// Decodes the backslash escapes of a control string.
std::string decode_escapes(const std::string& raw);

// Expands a parameterised string with p[0..8] into buffer (size bytes,
// the result NUL-terminated, what does not fit dropped); returns buffer.
char *expand_capability(char *buffer, size_t size, const std::string& s, const int *p);
// The same into a string of at most PRINTER_BUFFER bytes.
std::string expand_capability(const std::string& s, const int *p = nullptr);

}  // namespace kor
