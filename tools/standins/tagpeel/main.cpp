// tagpeel-standin: an HTML page as plain text, for the report manager's
// conversion of XML reports (linked as bin/tagpeel in test installations).
//
//   tagpeel-standin -t IN OUT
//
// Tags are dropped, and <head>, <script> and <style> with their text;
// &amp; &lt; &gt; &quot; &nbsp; and &#N; become single bytes.  Text in
// <pre> is kept as written; elsewhere runs of white space are one blank.
// <br>, </p>, </div>, </tr> and </hN> end a line; <hr> starts the next
// line with a form feed.  A line end right after <pre> is dropped.  Exit code 0, 1 for a wrong command line, 2 when
// IN cannot be read or OUT written.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct peeler {
  const std::string& in;
  std::string out;
  size_t i = 0;
  int pre = 0;              // depth of <pre>
  bool line_has_text = false;
  bool space_pending = false;
  bool ff_pending = false;

  void put(char c) {
    if (ff_pending) {
      out += '\f';
      ff_pending = false;
    }
    out += c;
    line_has_text = c != '\n';
  }
  // A byte that is never white space to be folded.
  void solid(char c) {
    if (space_pending) put(' ');
    space_pending = false;
    put(c);
  }
  void text_byte(char c) {
    if (pre == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      space_pending = space_pending || line_has_text;
      return;
    }
    solid(c);
  }
  void end_line() {
    space_pending = false;
    put('\n');
  }

  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  }

  // The tag at in[i] ('<'): its lower-case name with a leading '/' for an
  // end tag; i moves past the '>'.
  std::string read_tag() {
    size_t j = i + 1;
    std::string name;
    if (j < in.size() && in[j] == '/') name += in[j++];
    while (j < in.size() && (std::isalnum(static_cast<unsigned char>(in[j])) || in[j] == '!'))
      name += in[j++];
    char quote = 0;
    for (; j < in.size(); ++j) {
      if (quote) {
        if (in[j] == quote) quote = 0;
      } else if (in[j] == '"' || in[j] == '\'') {
        quote = in[j];
      } else if (in[j] == '>') {
        break;
      }
    }
    i = j < in.size() ? j + 1 : in.size();
    return lower(name);
  }

  // Skips to the end tag of the element (head, script, style).
  void skip_element(const std::string& name) {
    std::string end = "</" + name;
    while (i < in.size()) {
      size_t at = lower(in.substr(i, end.size())) == end ? i : std::string::npos;
      if (at != std::string::npos) {
        read_tag();
        return;
      }
      ++i;
    }
  }

  void tag() {
    if (in.compare(i, 4, "<!--") == 0) {
      size_t e = in.find("-->", i + 4);
      i = e == std::string::npos ? in.size() : e + 3;
      return;
    }
    std::string name = read_tag();
    if (name == "head" || name == "script" || name == "style") return skip_element(name);
    if (name == "pre") {
      // As a browser does, a line end right after <pre> is not text.
      ++pre;
      if (i < in.size() && in[i] == '\r') ++i;
      if (i < in.size() && in[i] == '\n') ++i;
    }
    else if (name == "/pre" && pre > 0) --pre;
    else if (name == "br" || name == "/p" || name == "/div" || name == "/tr" ||
             (name.size() == 3 && name[0] == '/' && name[1] == 'h' && name[2] >= '1' &&
              name[2] <= '6'))
      end_line();
    else if (name == "hr") {
      if (line_has_text) end_line();
      space_pending = false;
      ff_pending = true;
    }
  }

  // A character reference at in[i] ('&'): its byte, or the '&' itself.
  void reference() {
    static const struct { const char *name; char byte; } named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"nbsp", ' '}};
    size_t semi = in.find(';', i);
    if (semi != std::string::npos && semi - i <= 8) {
      std::string ref = in.substr(i + 1, semi - i - 1);
      for (auto& n : named)
        if (ref == n.name) {
          i = semi + 1;
          return solid(n.byte);
        }
      if (ref.size() > 1 && ref[0] == '#' &&
          ref.find_first_not_of("0123456789", 1) == std::string::npos) {
        long n = std::strtol(ref.c_str() + 1, nullptr, 10);
        i = semi + 1;
        return solid(n > 0 && n < 256 ? static_cast<char>(n) : '?');
      }
    }
    text_byte(in[i++]);
  }

  void run() {
    while (i < in.size()) {
      if (in[i] == '<') tag();
      else if (in[i] == '&') reference();
      else text_byte(in[i++]);
    }
    if (line_has_text) end_line();
  }
};

bool read_all(const char *path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

bool write_all(const char *path, const std::string& data) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 || std::strcmp(argv[1], "-t") != 0) {
    std::fprintf(stderr, "usage: tagpeel-standin -t IN OUT\n");
    return 1;
  }
  std::string html;
  if (!read_all(argv[2], html)) return 2;
  peeler p{html, {}};
  p.run();
  return write_all(argv[3], p.out) ? 0 : 2;
}
