// korprobe commands for the installation environment, the user profile,
// the message catalogue, the verb table and the text helpers.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/install/environs.h"
#include "runtime/base/install/install.h"
#include "runtime/base/values/letter_case.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/install/user.h"
#include "runtime/base/verbs.h"
#include "runtime/base/text/wildcard.h"
#include "tools/probe/probe.h"

namespace {

// Takes any indexable container of std::string. The comma goes before each name but the first, so
// there is none at the end, and an empty container gives an empty string.
std::string joined(const auto& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? "," : "") + names[i];
  return s;
}

// Keeps a variable that is not set apart from one set to nothing, which prints as an empty value.
const char *env_or_unset(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "(unset)";
}

// Zero is the token of a word that is not in the verb table, so it is shown plain and not split
// into its parts.
void print_token(const std::string& word, std::uint32_t t) {
  if (t == 0)
    std::printf("%s: 0\n", word.c_str());
  else
    std::printf("%s: %02X/%02X/%04X\n", word.c_str(), kor::verb_class(t), kor::verb_attr(t),
                kor::verb_code(t));
}

}  // namespace

PROBE_COMMAND(cmd_env, "env", "print the installation directories and regional settings") {
  (void)args;
  // The directories and settings printed below are filled in by this call, so it comes before they
  // are read.
  kor::init_environment();
  const kor::InstallDirs& d = kor::install_dirs();
  const kor::RegionalSettings& r = kor::regional();
  std::printf("installation: %s\nbin: %s\nlib: %s\n", d.root.c_str(), d.bin.c_str(), d.lib.c_str());
  std::printf("network installation: %s%s\nnetwork lib: %s\n", d.net_root.c_str(),
              d.network ? "" : " (local)", d.net_lib.c_str());
  std::printf("currency: %c\ndecimal point: %c\nthousands separator: %c\n", r.currency,
              r.decimal_point, r.thousands_sep);
  std::printf("date format: %c\nfill character: %c\ndate separator: %c\nyear offset: %d\n",
              r.date_format, r.fill_char, r.date_sep, r.year_offset);
  std::printf("months: %s\nweekdays: %s\n", joined(r.month_names).c_str(),
              joined(r.weekday_names).c_str());
  std::printf("time-out: %d\ncharacter mode: %c\ntable sharing: %c\nstrict numbers: %s\n",
              r.timeout_minutes, r.char_mode, r.table_sharing, r.strict_numbers ? "on" : "off");
  // These are the raw variables of the process, shown beside the settings for comparison.
  for (const char *n : {"EDIT", "REPORTDIR", "TEMP", "TMPDIR", "HVT", "NETKORVEL"})
    std::printf("%s=%s\n", n, env_or_unset(n));
  return 0;
}

PROBE_COMMAND(cmd_verb, "verb", "WORD... : the token of each word (class/attributes/code)") {
  for (const auto& w : args) print_token(w, kor::find_verb(w));
  return 0;
}

PROBE_COMMAND(cmd_verb_name, "verb-name", "CODE... : the word of each token (hexadecimal)") {
  for (const auto& a : args) {
    // Base 16 takes the code with or without 0x. Text that is not hexadecimal becomes 0 and is
    // looked up as that.
    const char *w = kor::verb_name(static_cast<std::uint32_t>(std::strtoul(a.c_str(), nullptr, 16)));
    std::printf("%s: %s\n", a.c_str(), w ? w : "(none)");
  }
  return 0;
}

PROBE_COMMAND(cmd_check_verbs, "check-verbs", "the first word out of order, or none") {
  (void)args;
  const char *w = kor::check_verbs();
  std::printf("%s\n", w ? w : "none");
  // The exit status follows the answer, 1 when a word is out of order, so a script can test it
  // without reading the output.
  return w ? 1 : 0;
}

PROBE_COMMAND(cmd_msg, "msg", "N [LANGUAGE] : message N (in that language)") {
  if (args.empty()) return 255;
  // The language is passed through the process's own environment, so it must be set before get_msg
  // is called. The final 1 replaces a language the shell has already set.
  if (args.size() > 1) setenv("KORLANGUAGE", args[1].c_str(), 1);
  std::printf("%s\n", kor::get_msg(std::atoi(args[0].c_str())));
  return 0;
}

PROBE_COMMAND(cmd_user, "user", "[-b] : load the login user's profile and print it") {
  kor::init_environment();
  // The flag counts only as the first argument; the test for an empty list must come first, as it
  // guards args[0].
  kor::load_user_profile(!args.empty() && args[0] == "-b");
  const kor::UserProfile& p = kor::user_profile();
  std::printf("login: %s\nlevel: %d\nentry mode: %s\nsecond mode: %s\nfull name: %s\n",
              p.login.c_str(), p.security_level, p.entry_mode ? "yes" : "no",
              p.second_mode ? "yes" : "no", p.full_name.c_str());
  std::printf("start program: %s\nletter: %c\nrights: %u\n", p.start_program.c_str(),
              p.user_letter, p.rights);
  return 0;
}

PROBE_COMMAND(cmd_expand, "expand", "PATH... : each path with its variables expanded") {
  for (const auto& a : args) std::printf("%s\n", kor::expand_path(a).c_str());
  return 0;
}

PROBE_COMMAND(cmd_normalise, "normalise", "PATH... : each path normalised") {
  for (const auto& a : args) std::printf("%s\n", kor::normalise_path(a).c_str());
  return 0;
}

PROBE_COMMAND(cmd_tempname, "tempname", "[N] : N new temporary names (default 1)") {
  // A count that is zero, negative or not a number gives no names and still ends with status 0.
  int n = args.empty() ? 1 : std::atoi(args[0].c_str());
  for (int i = 0; i < n; ++i) {
    std::string name;
    // The first failure ends the command with status 1; names already printed stay on the output.
    if (kor::temp_name(name) != 0) return 1;
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

PROBE_COMMAND(cmd_match, "match", "SUBJECT PATTERN : where the wildcard pattern matches (0: nowhere)") {
  if (args.size() != 2) return 255;
  // The position is the output, not the exit status: a pattern that matches nowhere prints 0 and
  // still returns 0.
  std::printf("%d\n", kor::pattern_match(args[0], args[1]));
  return 0;
}

PROBE_COMMAND(cmd_case, "case", "upper|lower TEXT : the text in that case") {
  if (args.size() != 2) return 255;
  std::string t = args[1];
  // The conversion works in place, hence the copy above. Any first argument other than "upper"
  // means lower case. The function's result is printed in brackets after the text.
  int changed = args[0] == "upper" ? kor::upper_str(t) : kor::lower_str(t);
  std::printf("%s (%d)\n", t.c_str(), changed);
  return 0;
}

PROBE_COMMAND(cmd_has_mail, "has-mail", "1 when the login user has waiting mail") {
  (void)args;
  // The answer is only in the output; the exit status is 0 with or without mail.
  std::printf("%d\n", kor::has_mail());
  return 0;
}

PROBE_COMMAND(cmd_demo_env, "demo-env", "installation, messages, verbs, paths and wildcards") {
  (void)args;
  // PROBE_COMMAND makes each command an ordinary static function, so the demonstration can call it
  // directly, provided it is defined earlier in the file. The empty braces are an empty argument
  // list.
  cmd_env({});
  std::printf("\n");
  cmd_verb({"display", "end-if", "endif", "add_months", "check_auth", "no_such_word"});
  std::printf("\nmessage 3: %s\nmessage 10011: %s\nmessage 99999: %s\n", kor::get_msg(3),
              kor::get_msg(10011), kor::get_msg(99999));
  std::printf("\nexpand a/./b/../c: %s\nexpand $KORVEL/lib: %s\n",
              kor::expand_path("a/./b/../c").c_str(), kor::expand_path("$KORVEL/lib").c_str());
  std::printf("match report.spl ?*\\.spl$: %d\nmatch report.spl *.spl: %d\n",
              kor::pattern_match("report.spl", "?*\\.spl$"), kor::pattern_match("report.spl", "*.spl"));
  return 0;
}
