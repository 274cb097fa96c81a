// The installation's settings: the environs file that seeds the
// environment, the installation's own regional defaults, and the regional
// overrides taken from the environment.
#pragma once
#include <string>
#include <string_view>

#include "runtime/base/install/regional.h"

namespace kor {

// Whether environs may set this variable: the KOR... names and EDIT,
// REPORTDIR, TEMP, TMPDIR and HVT.  Loader and other variables may not.
bool environs_name_allowed(std::string_view name);

// One line of environs: "[set ]NAME = value".  Sets NAME when it is allowed,
// not already set (to a non-empty value) and the value is not empty.
// Returns 1 when the variable was set, else 0 (comments, lines without
// '=', refused or already set names).
int apply_environs_line(std::string_view line);

// Applies every line of an environs file; a missing file does nothing.
void read_environs_file(const std::string& path);

// The installation's regional defaults, from a file of "name = value"
// lines (currency, decimal_point, date_format, fill_char, date_separator,
// char_mode, table_sharing, strict_numbers); a missing file does nothing.
void read_installation_settings(const std::string& path, RegionalSettings& r);

// KORDECPT, KORCURRENCY, KORDATEFMT, KORYEAROFFSET, KORMONTHS,
// KORWEEKDAYS and KORTIMEOUT, in this order.
void apply_regional_environment(RegionalSettings& r);

// environs of the network lib directory, then the environment overrides
// into the process-wide settings.
void read_regional_settings();

// The installation directories, the installation's regional defaults
// (lib/regional), then read_regional_settings(); done once per process.
void init_environment();

}  // namespace kor
