// korpp: preprocesses a 4GL source for the compiler.
//   korpp [-DNAME[=value]]... [-Idir]... [-l] [-o<messages file>] source output
// Directives: #include "file" (the including file's directory first, then
// each -I directory), #define NAME [value], #undef NAME, #ifdef, #ifndef,
// #if, #elif, #else, #endif.  Macros are not substituted in the 4GL text.
// The output marks every change of file or line with "# <line> <file>".
// Messages "<file>, line <n>: <text>" are appended to the -o file (and
// shown on standard output with -l); any message makes the exit code 1.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "korpp.h"

namespace korpp {

namespace {

// Copies a source to the output line by line, acting on directives and dropping the lines of
// branches not chosen. Each file is read by process_file, which hands lines starting with # to
// directive and the others to emit; an #include leads back into process_file one level deeper.
// Macros and the output position are shared by all files of a run, while the stack of open
// conditionals belongs to one file. Any message makes the run fail, but reading goes on so that
// later errors are reported too.
constexpr int kMaxIncludeDepth = 32;

struct Options {
  // Starts with the -D macros and is changed in place by #define and #undef, so a definition made
  // in an included file stays in force after it.
  Macros macros;
  std::vector<std::string> include_dirs;
  bool echo = false;
  std::string messages;
  std::string source, output;
};

struct Conditional {
  bool active;       // lines are kept
  bool taken;        // a branch of this #if was kept already
  bool seen_else;
  // Whether the text around the #if was kept. Without it, an #else inside a skipped part would
  // switch output back on.
  bool parent_active;
  // Where the #if stands, for the message about a missing #endif.
  int line;
  std::string file;
};

class Preprocessor {
 public:
  explicit Preprocessor(Options& o) : o_(o) {}
  bool run(std::FILE *out);

 private:
  void process_file(const std::string& path, int depth);
  void directive(const std::string& path, int line, const std::string& text, int depth,
                 std::vector<Conditional>& conds);
  void include(const std::string& path, int line, const std::string& arg, int depth);
  void emit(const std::string& path, int line, const std::string& text);
  void message(const std::string& path, int line, const std::string& text);
  // The top entry is enough, because an entry can be active only if its parent was.
  bool active(const std::vector<Conditional>& conds) const {
    return conds.empty() || conds.back().active;
  }

  Options& o_;
  std::FILE *out_ = nullptr;
  std::string out_file_;
  int out_line_ = 0;  // the line the next output line has in out_file_
  bool failed_ = false;
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

void Preprocessor::message(const std::string& path, int line, const std::string& text) {
  failed_ = true;
  // The newline comes first, so a message starts on a fresh line whatever the file already ends
  // with.
  std::string m = "\n" + path + ", line " + std::to_string(line) + ": " + text;
  if (o_.echo) {
    std::fputs(m.c_str(), stdout);
    std::fflush(stdout);
  }
  if (o_.messages.empty()) return;
  int fd = open(o_.messages.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  // A messages file that cannot be opened is passed over; failed_ is already set, so the exit code
  // still tells.
  if (fd < 0) return;
  ssize_t w = write(fd, m.data(), m.size());
  (void)w;
  close(fd);
}

void Preprocessor::emit(const std::string& path, int line, const std::string& text) {
  if (path != out_file_ || line != out_line_) {
    std::fprintf(out_, "# %d %s\n", line, path.c_str());
    out_file_ = path;
  }
  std::fwrite(text.data(), 1, text.size(), out_);  // NUL bytes included
  std::fputc('\n', out_);
  out_line_ = line + 1;
}

void Preprocessor::include(const std::string& path, int line, const std::string& arg, int depth) {
  std::string a = trim(arg);
  // The length test rejects a lone quote, which would otherwise match as both first and last
  // character.
  if (a.size() < 2 || !((a.front() == '"' && a.back() == '"') || (a.front() == '<' && a.back() == '>'))) {
    message(path, line, "Bad #include: " + a);
    return;
  }
  std::string name = a.substr(1, a.size() - 2);
  std::vector<std::string> tries;
  if (!name.empty() && name[0] == '/') {
    tries.push_back(name);
  } else {
    tries.push_back(directory_of(path) + name);
    for (const std::string& d : o_.include_dirs)
      tries.push_back(d.empty() || d.back() == '/' ? d + name : d + "/" + name);
  }
  // The first readable candidate wins. Quotes and angle brackets are searched alike.
  for (const std::string& t : tries) {
    if (!readable(t)) continue;
    // The source has depth 0, so the deepest file has depth 31 and at most 32 files are nested.
    // This also ends a file that includes itself.
    if (depth + 1 >= kMaxIncludeDepth) {
      message(path, line, "Includes nested too deeply: " + name);
      return;
    }
    process_file(t, depth + 1);
    return;
  }
  message(path, line, "Can't find include file \"" + name + "\"");
}

void Preprocessor::directive(const std::string& path, int line, const std::string& text,
                             int depth, std::vector<Conditional>& conds) {
  std::string body = trim(text.substr(text.find('#') + 1));
  // The parenthesis ends the word too, so "#if(A)" splits into "if" and "(A)".
  std::size_t end = body.find_first_of(" \t(");
  std::string word = body.substr(0, end);
  std::string rest = end == std::string::npos ? "" : trim(body.substr(end));
  bool on = active(conds);
  long value = 0;
  if (word == "ifdef" || word == "ifndef" || word == "if") {
    bool cond;
    if (word == "if") {
      // Inside a skipped part the condition is not evaluated, and value stays 0.
      if (on && !eval_condition(rest, o_.macros, value)) message(path, line, "Bad condition: " + rest);
      cond = value != 0;
    } else {
      cond = o_.macros.count(trim(rest)) != 0;
      if (word == "ifndef") cond = !cond;
    }
    // Pushed even inside a skipped part, so that its #endif closes this entry and not an outer
    // one.
    conds.push_back({on && cond, cond, false, on, line, path});
  } else if (word == "elif" || word == "else") {
    if (conds.empty()) {
      message(path, line, "#" + word + " without #if");
      return;
    }
    Conditional& c = conds.back();
    if (c.seen_else) {
      message(path, line, "#" + word + " after #else");
      return;
    }
    bool cond = true;
    if (word == "elif") {
      // Evaluated only if this branch could still be chosen; after a kept branch, a malformed
      // #elif gives no message.
      if (c.parent_active && !c.taken && !eval_condition(rest, o_.macros, value))
        message(path, line, "Bad condition: " + rest);
      cond = value != 0;
    } else {
      c.seen_else = true;
    }
    // At most one branch is kept. For #if 0, #elif 1, #else, the #elif becomes active and sets
    // taken, so the #else stays off.
    c.active = c.parent_active && !c.taken && cond;
    if (c.active) c.taken = true;
  } else if (word == "endif") {
    if (conds.empty()) message(path, line, "#endif without #if");
    else conds.pop_back();
  } else if (!on) {
    // other directives inside a skipped part are not looked at
  } else if (word == "include") {
    include(path, line, rest, depth);
  } else if (word == "define" || word == "undef") {
    // A name without a value is stored as empty text: it counts as defined but is 0 in #if, unlike
    // -DNAME, which stores "1".
    std::size_t sp = rest.find_first_of(" \t");
    std::string name = rest.substr(0, sp);
    if (name.empty()) message(path, line, "#" + word + " without a name");
    else if (word == "undef") o_.macros.erase(name);
    else o_.macros[name] = sp == std::string::npos ? "" : trim(rest.substr(sp));
  } else if (!word.empty()) {
    message(path, line, "Unknown directive #" + word);
  }
}

void Preprocessor::process_file(const std::string& path, int depth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message(path, 0, "Can't open source file");
    return;
  }
  // Local to this call, so an #endif in an included file cannot close an #if of the file including
  // it.
  std::vector<Conditional> conds;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    line++;
    // Drops the carriage return of a CRLF line ending, which the binary mode leaves in place.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos && text[first] == '#')
      directive(path, line, text, depth, conds);
    else if (active(conds))
      emit(path, line, text);
  }
  for (const Conditional& c : conds) message(c.file, c.line, "#if without #endif");
  out_file_.clear();  // the including file's lines are marked again
}

bool Preprocessor::run(std::FILE *out) {
  out_ = out;
  std::fprintf(out_, "# 1 %s\n", o_.source.c_str());
  out_file_ = o_.source;
  out_line_ = 1;
  process_file(o_.source, 0);
  return !failed_;
}

// Reads the options; false on a bad command line.
bool parse(int argc, char **argv, Options& o) {
  int i = 1;
  // A lone "-" is not an option and ends the loop as a file name would.
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
    std::string a = argv[i];
    // Takes the value attached to the option, as in -Idir, or else the next argument, moving i
    // past it. With neither, the value is empty.
    auto value = [&](std::size_t skip) -> std::string {
      if (a.size() > skip) return a.substr(skip);
      return i + 1 < argc ? argv[++i] : "";
    };
    if (a.compare(0, 2, "-D") == 0) {
      std::string d = value(2);
      // Splits at the first =, so -DA=b=c gives A the value "b=c".
      std::size_t eq = d.find('=');
      o.macros[d.substr(0, eq)] = eq == std::string::npos ? "1" : d.substr(eq + 1);
    } else if (a.compare(0, 2, "-I") == 0) {
      o.include_dirs.push_back(value(2));
    } else if (a == "-l") {
      o.echo = true;
    } else if (a.compare(0, 2, "-o") == 0) {
      o.messages = value(2);
    } else {
      return false;
    }
  }
  if (argc - i != 2) return false;
  o.source = argv[i];
  o.output = argv[i + 1];
  return true;
}

}  // namespace

}  // namespace korpp

int main(int argc, char **argv) {
  korpp::Options o;
  if (!korpp::parse(argc, argv, o)) {
    std::fputs("usage: korpp [-DNAME[=value]] [-Idir] [-l] [-ofile] source output\n", stderr);
    return 2;
  }
  // O_NOFOLLOW makes the open fail if the output path is a symbolic link.
  int fd = open(o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::FILE *out = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!out) {
    std::fprintf(stderr, "korpp: can't write '%s'\n", o.output.c_str());
    return 2;
  }
  korpp::Preprocessor p(o);
  bool ok = p.run(out);
  // Buffered text may be written only now, so a full disk can first show up here and must count as
  // failure.
  if (std::fclose(out) != 0) ok = false;
  return ok ? 0 : 1;
}
