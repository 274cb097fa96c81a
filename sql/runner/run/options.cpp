// Reading korsql's option words.  Each word starting with '-' holds one
// or more letters; a letter that takes an argument takes the next word.
#include "sql/runner/run/options.h"

#include <cctype>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/sql_messages.h"

namespace kor::sql {

namespace {

bool digits_only(const std::string& w) {
  for (char c : w)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The walk over the words, one at a time.
struct Words {
  const std::vector<std::string>& w;
  std::size_t at = 0;
  bool more() const { return at < w.size(); }
  const std::string& peek() const { return w[at]; }
  bool take(std::string& out) {
    if (!more()) return false;
    out = w[at++];
    return true;
  }
};

// The HTML output file, and the html format file when "-f" follows it.
bool take_html(char letter, Words& words, SqlOptions& o) {
  o.html = letter;
  if (!words.take(o.html_file)) return false;
  if (words.more() && words.peek() == "-f") {
    words.at++;
    if (!words.take(o.html_format)) return false;
  }
  return true;
}

// One letter of an option word; false for a letter that is no option or
// an argument that is missing.
bool take_letter(char c, Words& words, SqlOptions& o) {
  if (c == 'h' || c == 'H') return take_html(c, words, o);
  if (c == 'e') return o.external = true;
  if (c == 'l') return o.lotus = true;
  switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'b':
      o.batch = true;
      if (words.more() && digits_only(words.peek())) words.at++;
      return true;
    case 'c': return o.check_only = true;
    case 'd': return o.verbose = true;
    case 'f': return words.take(o.report_name);
    case 'n': return o.no_submit = true;
    case 'p': return o.print = true;
    case 'r': return o.spool = true;
    case 's': return o.screen = true;
    case 'x': return o.keep_files = true;
    default: return false;
  }
}

}  // namespace

bool parse_sql_options(const std::vector<std::string>& list, SqlOptions& o) {
  Words words{list};
  while (words.more() && !words.peek().empty() && words.peek()[0] == '-') {
    std::string word = list[words.at++];
    for (std::size_t i = 1; i < word.size(); i++)
      if (!take_letter(word[i], words, o)) return false;
  }
  if (text_to_stdout(o)) o.verbose = false;
  if (!words.take(o.enquiry) || o.enquiry.empty()) return false;
  o.args.assign(list.begin() + static_cast<long>(words.at), list.end());
  return true;
}

std::vector<std::string> sql_usage_lines(const std::string& program) {
  const char *usage = get_msg(MSG_USAGE), *file = get_msg(MSG_USAGE_FILE);
  const char *forms[] = {
      " [-elsrdcb] ",
      " [-elsrdcb] [-[H|h] output-file-name] ",
      " [-elsrdcb] [-[H|h] output-file-name] [-f html_format_file] ",
  };
  std::vector<std::string> lines;
  for (const char *form : forms)
    lines.push_back(std::string(usage) + ": " + program + form + file + ".enq [args]");
  return lines;
}

}  // namespace kor::sql
