// Parsing the runtime engine's options: letters in any case, several behind one '-',
// each option with an argument taking the next whole argument.
#include "runtime/interp/run/run_options.h"

#include <cctype>
#include <cstdlib>

#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"

namespace kor {

RunSettings& run_settings() {
  static RunSettings s;
  return s;
}

// An empty string passes as well, since the loop finds no character to reject.
static bool all_digits(const char *s) {
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

// Keep this list in step with the second switch in parse_run_options: a letter missing here ends
// the parse with -1, and one without a case there would swallow its argument unused.
static bool takes_argument(char c) {
  switch (c) {
    case 'd': case 'g': case 'i': case 'p': case 'r': case 's': case 't': case 'x':
      return true;
    default:
      return false;
  }
}

// Arguments are taken in the order of their letters. With "-bd 12 /data prog", b skips "12", d
// takes "/data", and the result is 4, the index of "prog".
int parse_run_options(int argc, char **argv, RunSettings& s) {
  if (argc > 0 && argv[0]) s.program_name = argv[0];
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    const char *letters = argv[i++] + 1;
    for (; *letters; ++letters) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*letters)));
      if (c == 'b') {
        s.batch = true;
        // Only an argument made up of digits is skipped, so a program name that follows -b
        // directly stays in place unless it is all digits.
        if (i < argc && all_digits(argv[i])) ++i;  // the tty, not used
        continue;
      }
      if (c == 'c') { s.no_index_check = true; continue; }
      if (c == 'l') { s.log_keys = true; continue; }
      if (c == 'v') { s.verbose = true; continue; }
      if (c == 'a' && s.service_options) {
        if (i < argc) s.dataset = std::string(argv[i++]).substr(0, 259);
        continue;
      }
      // Settings stored before the failing letter stay in s. Without service_options, -a ends up
      // here too and is refused.
      if (!takes_argument(c) || i >= argc) return -1;
      const char *arg = argv[i++];
      switch (c) {
        case 'd': s.data_area = std::string(arg).substr(0, 59); break;
        case 'g': s.group = arg[0]; break;
        case 'i': s.image_file = arg; break;
        case 'p': s.params_file = arg; break;
        case 'r': s.result_file = arg; break;
        case 's': s.lower_security = std::atoi(arg); break;
        case 't': s.timeout_minutes = std::atoi(arg); break;
        case 'x': s.x_value = std::atoi(arg); break;
      }
    }
  }
  return i;
}

static std::string env_value(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

void read_run_environment(RunSettings& s) {
  std::string stats = env_value("KORRUNSTATS");
  if (!stats.empty()) {
    s.stats_file = stats;
    std::string level = env_value("KORRUNSTATSLEVEL");
    s.stats_level = level.empty() ? 0 : std::atoi(level.c_str());
  } else {
    s.stats_file = env_value("KORCPUSTATS");
    // The level becomes -1 even when KORCPUSTATS is unset; an empty stats_file is then what tells
    // that no statistics are wanted.
    s.stats_level = -1;
  }
  s.language = env_value("KORLANGUAGE");
}

// The group is tested against the level before -s lowers it: at level 9, -g with -s 5 still
// changes the letter, but strict numbers are not switched on.
void apply_profile_options(const RunSettings& s) {
  UserProfile& u = user_profile();
  if (s.group && u.security_level >= 9) u.user_letter = s.group;
  if (s.lower_security >= 0 && s.lower_security < u.security_level) u.security_level = s.lower_security;
  if (u.security_level >= 9) regional().strict_numbers = true;
}

}  // namespace kor
