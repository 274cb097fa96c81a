// The runtime engine's command-line options and the run settings that
// other parts of the engine read (statistics file and level, language).
#pragma once
#include <string>

namespace kor {

struct RunSettings {
  std::string program_name;     // argv[0], used in the usage text
  bool batch = false;           // -b
  bool no_index_check = false;  // -c: don't check indices on file open
  std::string data_area;        // -d, at most 59 characters
  char group = 0;               // -g, 0 when not given
  std::string image_file;       // -i: accepted and kept
  bool log_keys = false;        // -l
  std::string params_file;      // -p: RETURNING values at the top-level end
  std::string result_file;      // -r: written by prog_exit
  int lower_security = -1;      // -s, -1 when not given
  int timeout_minutes = -1;     // -t, -1 when not given
  int x_value = 0;              // -x: accepted; the integration server's close-hook switch
  bool verbose = false;         // -v: the integration server's start-up messages
  // The integration server's options: -a takes the next argument (when
  // there is one) as the data set name; set before parsing.
  bool service_options = false;
  std::string dataset;          // -a
  bool service_mode = false;    // the run serves requests (no screen, batch)
  // Read after the profile.
  std::string stats_file;       // KORRUNSTATS, else KORCPUSTATS
  int stats_level = 0;          // KORRUNSTATSLEVEL, or -1 for CPU statistics only
  std::string language;         // KORLANGUAGE
};

RunSettings& run_settings();

// Parse the options from argv[1] on.  Returns the index of the program
// argument (argc when none is left), or -1 when the usage text is due
// (an unknown letter, or an option without its argument).
int parse_run_options(int argc, char **argv, RunSettings& s);

// The statistics and language settings from the environment.
void read_run_environment(RunSettings& s);

// After the profile is loaded: -g (only for security level 9 or more),
// then -s (only lowering), then strict numbers for level 9 or more.
void apply_profile_options(const RunSettings& s);

}  // namespace kor
