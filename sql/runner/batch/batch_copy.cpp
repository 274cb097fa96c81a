// Writing the batch copy: the lexer reads the preprocessed enquiry again
// keeping every literal's quotes, with marks in place of the enquiry's
// arguments; tokens are written back a line of the copy per line of the
// text, each followed by one blank.
#include "sql/runner/batch/batch_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "compiler/lexer/lexer.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "sql/runner/batch/input_answers.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

// Control characters never reach a token from the text, so a mark made
// of them stands only for an argument.
constexpr char kArgumentMark = '\x01';

std::string argument_mark(std::size_t n) {
  return std::string(1, kArgumentMark) + std::to_string(n) + kArgumentMark;
}

[[noreturn]] void refuse(const std::string& what) {
  sql_message(what + " holds both quote characters");
  prog_exit(-1);
}

std::string literal_or_refuse(const std::string& value, const std::string& what) {
  std::string literal;
  if (!quote_value(value, literal)) refuse(what);
  return literal;
}

// A literal read with its quotes: the same quote at both ends and not
// inside.  Repeat literals (5'-') come without them.
bool quoted_literal(const std::string& t) {
  if (t.size() < 3 || (t[0] != '\'' && t[0] != '"') || t.back() != t[0]) return false;
  return t.find(t[0], 1) == t.size() - 1;
}

std::string argument_value(const std::string& mark, std::string& what) {
  std::size_t n = std::stoul(mark.substr(1));
  const SqlOptions& o = sql_run().options;
  what = "Value of argument $" + std::to_string(n);
  if (n == 0) return o.enquiry;
  return n <= o.args.size() ? o.args[n - 1] : std::string();
}

std::string token_text(std::uint32_t code) {
  if (code != TOK_ALPHA || quoted_literal(token.text)) return token.text;
  if (!token.text.empty() && token.text[0] == kArgumentMark) {
    std::string what;
    std::string value = argument_value(token.text, what);
    return literal_or_refuse(value, what);
  }
  return literal_or_refuse(token.text, "Repeated literal");
}

// An INPUT the copy cannot carry (never answered, or not met again in
// the text) would leave the batch run asking with nobody there.
[[noreturn]] void input_lost(std::size_t number) {
  sql_message("Internal error - INPUT " + std::to_string(number) + " not in the batch copy");
  prog_exit(-1);
}

std::string answer_text(const InputAnswer& a, std::size_t number) {
  if (!a.answered) input_lost(number);
  std::string what = "Value of INPUT " + std::to_string(number);
  if (a.bare) return a.text;
  return literal_or_refuse(a.text, what);
}

// One token and its blank onto the line being built; a line that would
// grow past what the lexer reads is broken before it.
void append(std::string& out, std::string& line, const std::string& piece) {
  if (!line.empty() && line.size() + piece.size() + 1 > kLineMax) {
    out += line + "\n";
    line.clear();
  }
  line += piece + " ";
}

// The copy's text from the lexer's tokens.
std::string copy_text() {
  const std::vector<InputAnswer>& answers = input_answers();
  // refused before anything is read or written
  for (std::size_t i = 0; i < answers.size(); ++i) answer_text(answers[i], i + 1);
  std::string out, line;
  int line_no = 0;
  std::size_t next = 0;
  long skip_to = -1;
  for (;;) {
    std::uint32_t code = get_token();
    consume_token();
    if (code == TOK_EOF) break;
    if (token.line != line_no) {
      if (line_no != 0) out += line + "\n";
      line.clear();
      line_no = token.line;
    }
    long word = token.words;
    if (skip_to >= 0) {
      if (word >= skip_to) skip_to = -1;
      continue;
    }
    if (next < answers.size() && word == answers[next].first_word) {
      append(out, line, answer_text(answers[next], next + 1));
      if (answers[next].last_word > word) skip_to = answers[next].last_word;
      ++next;
      continue;
    }
    append(out, line, token_text(code));
  }
  if (!line.empty()) out += line + "\n";
  if (next < answers.size()) input_lost(next + 1);
  return out;
}

// The lexer over the preprocessed text again, keeping every token's
// text; its earlier modes come back afterwards.
std::string read_copy_text() {
  SqlRun& r = sql_run();
  LexModes saved = lex_modes;
  lex_modes.keep_quotes = true;
  lex_modes.params.clear();
  for (std::size_t n = 1; n <= r.options.args.size(); ++n) lex_modes.params.push_back(argument_mark(n));
  lex_modes.param_zero = argument_mark(0);
  std::string text;
  if (lex_open(r.preprocessed) == 0) {
    text = copy_text();
    lex_close();
  }
  lex_modes = saved;
  return text;
}

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

bool quote_value(const std::string& value, std::string& literal) {
  bool double_quote = value.find('"') != std::string::npos;
  if (double_quote && value.find('\'') != std::string::npos) return false;
  char quote = double_quote ? '\'' : '"';
  literal = quote + value + quote;
  return true;
}

std::string write_batch_enquiry() {
  std::string text = read_copy_text();
  std::string name;
  int fd = temp_file_open("", "", ".enq", name);
  int err = errno;
  if (fd >= 0 && !write_all(fd, text)) {
    err = errno;
    close(fd);
    unlink(name.c_str());
    fd = -1;
  }
  if (fd < 0) {
    if (name.empty()) name = temp_dir() + "/XXXXXX.enq";
    sql_message(std::string(get_msg(MSG_CANT_CREATE)) + " '" + name + "' (" + get_msg(MSG_ERRNO) +
                "=" + std::to_string(err) + ")");
    prog_exit(-1);
  }
  close(fd);
  return name;
}

}  // namespace kor::sql
