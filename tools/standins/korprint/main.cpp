// korprint-standin: the report manager's conversion to text, for tests,
// until the report manager itself exists.
//
//   korprint-standin -t [-h] [-q] REPORT OUT
//
// REPORT is a text spool ("#P" file: a header, then a body of attribute,
// font, escape and run codes) or an XML report (its line elements).  OUT
// gets the report as plain text, or with -h as escaped HTML in a <pre>.
// Exit code 0, or 255 when the report cannot be read or is not a report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/base/report/report_records.h"

namespace {

using kor::SPOOL_ATTR;
using kor::SPOOL_FONT;
using kor::SPOOL_LF;
using kor::SPOOL_FF;
using kor::SPOOL_LITERAL;
using kor::SPOOL_RUN;

bool read_all(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = s.str();
  return true;
}

// A line-drawing or other control code as the text a terminal shows.
char printable(unsigned char c) {
  if (c >= 0x20) return static_cast<char>(c);
  if (c == 28) return '-';
  if (c == 25) return '|';
  if (c == 27) return '*';
  if (c == 0) return ' ';
  return '+';
}

// The body of a text spool starts after the line of 80 blanks and the
// form feed that end its header.
bool spool_body(const std::string& file, size_t& start) {
  if (file.size() < 2) return false;
  std::string mark = "\n" + std::string(kor::SPOOL_RULE_BLANKS, ' ') + "\n\f";
  size_t at = file.find(mark);
  if (at == std::string::npos) return false;
  start = at + mark.size();
  return true;
}

bool spool_to_text(const std::string& file, std::string& text) {
  size_t i;
  if (!spool_body(file, i)) return false;
  while (i < file.size()) {
    unsigned char c = static_cast<unsigned char>(file[i++]);
    if (c == SPOOL_ATTR || c == SPOOL_FONT) {
      ++i;
    } else if (c == SPOOL_LITERAL) {
      if (i < file.size()) text += printable(static_cast<unsigned char>(file[i++]));
    } else if (c > SPOOL_RUN) {
      if (i >= file.size()) return false;
      text.append(c - SPOOL_RUN, printable(static_cast<unsigned char>(file[i++])));
    } else if (c == SPOOL_LF || c == SPOOL_FF) {
      text += static_cast<char>(c);
    } else {
      text += printable(c);
    }
  }
  return true;
}

// One character reference or entity of XML text, as bytes.
std::string entity(const std::string& name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name.size() > 1 && name[0] == '#') {
    unsigned long n = name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                     : std::strtoul(name.c_str() + 1, nullptr, 10);
    if (n == 160) return " ";
    if (n < 0x80) return std::string(1, static_cast<char>(n));
    std::string u;
    if (n < 0x800) {
      u += static_cast<char>(0xC0 | (n >> 6));
    } else {
      u += static_cast<char>(0xE0 | ((n >> 12) & 0x0F));
      u += static_cast<char>(0x80 | ((n >> 6) & 0x3F));
    }
    u += static_cast<char>(0x80 | (n & 0x3F));
    return u;
  }
  return "";
}

// The character data of an XML fragment: tags dropped, references decoded.
std::string xml_text(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') {
      size_t e = s.find('>', i);
      if (e == std::string::npos) break;
      i = e;
    } else if (s[i] == '&') {
      size_t e = s.find(';', i);
      if (e == std::string::npos) break;
      out += entity(s.substr(i + 1, e - i - 1));
      i = e;
    } else if (s[i] != '\r' && s[i] != '\n') {
      out += s[i];
    }
  }
  return out;
}

// An XML report: the text of each line element and a form feed per page
// element.  A full report (no line elements) gives the text of each body
// line of the document that holds some.
bool xml_to_text(const std::string& file, std::string& text) {
  size_t body = file.find("</report_info>");
  if (file.find("<report>") == std::string::npos || body == std::string::npos) return false;
  bool lines = file.find("<line>", body) != std::string::npos;
  for (size_t i = body; i < file.size();) {
    size_t eol = file.find('\n', i);
    if (eol == std::string::npos) eol = file.size();
    std::string row = file.substr(i, eol - i);
    i = eol + 1;
    if (row.find("<page/>") != std::string::npos || row.find("<soft_page/>") != std::string::npos)
      text += '\f';
    if (lines && row.compare(0, 6, "<line>") != 0) continue;
    std::string t = xml_text(row);
    if (lines || !t.empty()) text += t + "\n";
  }
  return true;
}

std::string html_page(const std::string& text) {
  std::string out = "<html><body><pre>";
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out + "</pre></body></html>\n";
}

bool write_all(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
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
  bool to_text = false, html = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "-t") == 0) to_text = true;
    else if (std::strcmp(argv[i], "-h") == 0) html = true;
    else if (std::strcmp(argv[i], "-q") != 0) return 255;
  }
  if (!to_text || argc - i != 2) {
    std::fprintf(stderr, "usage: korprint-standin -t [-h] [-q] REPORT OUT\n");
    return 255;
  }
  std::string file, text;
  if (!read_all(argv[i], file)) return 255;
  bool ok = file.compare(0, 5, "<?xml") == 0 ? xml_to_text(file, text) : spool_to_text(file, text);
  if (!ok) return 255;
  return write_all(argv[i + 1], html ? html_page(text) : text) ? 0 : 255;
}
