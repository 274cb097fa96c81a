// The manager settings file: section header lines and key lines, read
// and rewritten through a cache of its lines; the personal file
// lib/korvel_<login>.ini and the global lib/korvel.ini under KORVEL.
// Also the separated-list reader the settings and the forms file share.
#pragma once
#include <string>

namespace kor::report_manager {

inline constexpr int kListValueSize = 4096;     // Form Id, Form Name
inline constexpr int kShortValueSize = 10;      // the list keys and the scale
inline constexpr int kPrinterValueSize = 16;

// The two files ("" when KORVEL is not set).
std::string personal_settings_path();
std::string global_settings_path();

// A value of the personal file when it exists, else of the global file;
// the length of the value (or of the default).  A null section drops the
// cache and gives 0.
int ini_get(const char *section, const char *key, const char *dflt, char *buf, int size);
// The same in one given file.
int ini_lookup(const char *section, const char *key, const char *dflt, char *buf, int size,
               const std::string& path);
// Changes the cache of the personal file (a null value removes the key, a
// null key the section); a null section writes it and drops it: 1 written,
// 0 not.
int ini_put(const char *section, const char *key, const char *value);
int ini_update(const char *section, const char *key, const char *value, const std::string& path);
void ini_load(const std::string& path);
// Writes the cache through a new file renamed over the file, and drops it:
// 1, or 0 when there is no cache or the file could not be written (the old
// file stays whole).
int ini_save(const std::string& path);
void ini_drop();
int ini_section_match(const char *name, const char *line);
int ini_key_match(const char *key, char *buf, int size, const char *line, int *length);

// Field n (from 0) of a list separated by sep; quoted runs keep their
// separators.  The length copied (at most size - 1).
int list_field(const char *text, char *buf, int size, char sep, int n);

// Writes text into a new file beside path and renames it over path (the
// old file's mode, or 0666 through the umask for a new one): 0, or the
// error number with path unchanged.
int replace_file(const std::string& path, const std::string& text);

}  // namespace kor::report_manager
