// Regional settings: currency, decimal point, date format, month names and
// the other process-wide conventions every value passes through.
#pragma once
#include <array>
#include <string>

namespace kor {

struct RegionalSettings {
  char currency = '$';
  char decimal_point = '.';
  char thousands_sep = ',';
  char date_format = '1';        // '1' day first, '2'/'3' month first
  char fill_char = '~';
  char date_sep = '-';
  int year_offset = 0;
  std::array<std::string, 12> month_names{"January", "February", "March",     "April",
                                          "May",     "June",     "July",      "August",
                                          "September", "October", "November", "December"};
  std::array<std::string, 7> weekday_names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  int timeout_minutes = 0;       // 0: no inactivity time-out
  char char_mode = 'S';          // 'S' single-byte, 'D' double-byte, 'M' UTF-8 in XML reports
  char table_sharing = 'M';      // 'M' map and share, 'N'/'S' private copy
  bool strict_numbers = false;
  bool reread_without_lock = false;  // CORRECT on an ISAM file re-reads without a lock
};

// The process-wide settings (defaults until the environment is read).
RegionalSettings& regional();

}  // namespace kor
