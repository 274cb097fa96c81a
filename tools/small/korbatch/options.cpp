// Reading korbatch's options: each one "-" and a letter, -q (the mode)
// first, the first argument without a leading "-" (or the one after -z)
// starting the job.
#include <cctype>

#include "tools/small/korbatch/korbatch.h"

namespace kor::korbatch {

namespace {

// The state of one pass over the options.
struct option_reader {
  const arg_list& args;
  batch_settings& s;
  // Index of the argument being read. take_value leaves it on the value just taken, so the loop's
  // own step then reaches the next option.
  size_t at = 0;
  bool first = true;
  bool have_dir = false;

  // The value after the option, or false when there is none.
  bool take_value(std::string& value) {
    if (at + 1 >= args.size()) return false;
    value = args[++at];
    return true;
  }

  bool read_mode() {
    std::string value;
    // -q counts only as the very first argument; a later one is refused, so the mode cannot change
    // once set. Only the value's first letter matters, in either case: "Print" gives 'p', which
    // becomes 's'.
    if (!first || !take_value(value) || value.empty()) return false;
    char m = static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
    if (m == 'p') m = 's';
    if (m != 's' && m != 'q' && m != 'c') return false;
    s.mode = m;
    return true;
  }

  // One option; outcome run means go on.
  options_outcome read_one(char letter) {
    std::string value;
    switch (letter) {
      case 'q':
        return read_mode() ? options_outcome::run : options_outcome::refused;
      case 'b': case 'p': case 't':
        if (!take_value(value)) return options_outcome::refused;
        // The value is dropped. As the first option, these end the run with success and no job;
        // later they are passed over, but only if -q has set the mode.
        if (first) return options_outcome::done;
        return s.mode ? options_outcome::run : options_outcome::refused;
      case 'c': case 'd': case 'l': case 'r': case 's':
        return options_outcome::done;
      case 'h':
        // An empty directory is accepted, so have_dir rather than start_dir is what detects a
        // second -h.
        if (!s.mode || have_dir || !take_value(s.start_dir)) return options_outcome::refused;
        have_dir = true;
        return options_outcome::run;
      case 'm':
        // The log is mailed only after the job has ended, so asking for it forces the wait.
        s.make_log = s.wait = true;
        s.log = log_setting::temp_file;
        return options_outcome::run;
      case 'n':
        return !first && take_value(value) ? options_outcome::run : options_outcome::refused;
      case 'o':
        if (first || !take_value(s.log_file) || s.log_file.empty()) return options_outcome::refused;
        s.log = log_setting::named_file;
        return options_outcome::run;
      case 'w':
        s.wait = true;
        return options_outcome::run;
      default:
        return options_outcome::refused;
    }
  }

  options_outcome read_all() {
    for (; at < args.size(); ++at, first = false) {
      const std::string& a = args[at];
      if (a.empty() || a[0] != '-') break;
      if (a.size() != 2 || !std::isalpha(static_cast<unsigned char>(a[1])))
        return options_outcome::refused;
      char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(a[1])));
      if (letter == 'z') {
        // Steps past -z, so the job may itself begin with "-".
        ++at;
        break;
      }
      options_outcome o = read_one(letter);
      if (o != options_outcome::run) return o;
    }
    // With "-q s -z", at ends at 3, the argument count, and the options are refused for want of a
    // job.
    if (!s.mode || at >= args.size()) return options_outcome::refused;
    s.job.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
    return options_outcome::run;
  }
};

}  // namespace

options_outcome read_options(const arg_list& args, batch_settings& out) {
  out = batch_settings{};
  option_reader reader{args, out};
  return reader.read_all();
}

}  // namespace kor::korbatch
