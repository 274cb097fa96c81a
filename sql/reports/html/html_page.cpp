// The html format file and the page operations.
#include "sql/reports/html/html_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "runtime/base/messages/messages.h"
#include "sql/runner/run/runner_end.h"

namespace kor::reports {

namespace {

// Writes an HTML page piece by piece and reads the settings that shape it. html_defaults fills the
// settings, read_html_format overrides single ones through store, and html_begin creates the file
// that the later operations append to. The open flags in html_format tell html_end which elements
// it still has to close, so font, pre and table must be written through their own operations.
constexpr const char *kFonts = "Verdana[,Helvetica[,Arial]]";
constexpr std::size_t kKeyMax = 80, kValueMax = 80;
constexpr int kPieceMax = 78;
constexpr int kUnsupportedAttribute = 23036;

// One append to the output file; nothing when it cannot be opened.
void append(const html_format &f, const std::string &text) {
  // There is no O_CREAT here: the file has to exist from html_begin, and a later tag does not
  // bring back a deleted one.
  int fd = ::open(f.output_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t done = 0;
  // write may take only part of the text, so the rest is offered again from done; an error or a
  // zero count ends the append.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

int heading_level(int size) {
  if (size < 0) return size;
  // Larger sizes give lower heading levels: 0 becomes H6, 2 becomes H4, 5 and above become H1.
  return size <= 5 ? 6 - size : 1;
}

// The leading digits of a value as a number.
int leading_number(const std::string &v) { return std::atoi(v.c_str()); }

// Stores a value under its key: false for a key the format has not.
bool store(html_format &f, const std::string &key, const std::string &value) {
  // Pairs a key with the member it sets, so a new setting needs only a table row here and a
  // default in html_defaults.
  struct Text {
    const char *key;
    std::string html_format::*member;
  };
  static const Text texts[] = {
      {"page_color", &html_format::page_color},
      {"heading_font", &html_format::heading_font},
      {"heading_color", &html_format::heading_color},
      {"table_font", &html_format::table_font},
      {"table_color", &html_format::table_color},
      {"table_text_color", &html_format::table_text_color},
      {"footer_font", &html_format::footer_font},
      {"footer_color", &html_format::footer_color},
  };
  struct Number {
    const char *key;
    int html_format::*member;
  };
  static const Number numbers[] = {
      {"heading_size", &html_format::heading_size},
      {"table_border", &html_format::table_border},
      {"table_size", &html_format::table_size},
      {"footer_size", &html_format::footer_size},
  };
  // Keys are compared exactly; the caller has put them in lower case. Blanks around a key are not
  // cut, so they keep it from matching.
  for (const Text &t : texts)
    if (key == t.key) return f.*t.member = value, true;
  for (const Number &n : numbers)
    if (key == n.key) return f.*n.member = leading_number(value), true;
  return false;
}

// A value that starts with a double quote loses it and is cut at its
// last one.
std::string unquoted(std::string v) {
  // The quote must be the very first character. For "Arial" bold, with the quotes, the result is
  // Arial; with no closing quote the whole rest is kept.
  if (v.empty() || v[0] != '"') return v;
  v.erase(0, 1);
  std::size_t last = v.rfind('"');
  if (last != std::string::npos) v.erase(last);
  return v;
}

std::string until_line_end(const std::string &s, std::size_t from, std::size_t max) {
  std::string out;
  for (std::size_t i = from; i < s.size() && out.size() < max; ++i) {
    // Stopping at a carriage return too lets files with CR LF line ends be read like the others.
    if (s[i] == '\r' || s[i] == '\n') break;
    out += s[i];
  }
  return out;
}

}  // namespace

void html_defaults(html_format &f) {
  f.output_file.clear();
  f.format_file.clear();
  f.page_color = "#FFFFFF";
  f.heading_color = "#000000";
  f.heading_font = kFonts;
  f.heading_size = 2;
  f.table_border = 0;
  f.table_color = "#00FFFF";
  f.table_font = kFonts;
  f.table_size = 0;
  f.table_text_color = "#000000";
  f.footer_color = "#000000";
  f.footer_font = kFonts;
  f.footer_size = 0;
}

int read_html_format(html_format &f, const std::string &path) {
  std::FILE *in = std::fopen(path.c_str(), "r");
  if (!in) return -1;
  f.format_file = path;
  // Room for kPieceMax characters and the final zero that fgets writes.
  char buf[kPieceMax + 1];
  while (std::fgets(buf, sizeof buf, in)) {
    std::string piece(buf);
    std::size_t eq = piece.find('=');
    std::string key = until_line_end(piece.substr(0, eq), 0, kKeyMax);
    // The value starts after the first '=', so further ones belong to the value.
    std::string value = eq == std::string::npos ? "" : until_line_end(piece, eq + 1, kValueMax);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A piece without '=' fails before store is asked, and a blank line is such a piece. The file
    // is closed first because runner_fail ends the program.
    if (eq == std::string::npos || !store(f, key, unquoted(value))) {
      std::fclose(in);
      sql::runner_fail(std::string(get_msg(kUnsupportedAttribute)) + "--" +
                       until_line_end(piece, 0, piece.size()));
    }
  }
  std::fclose(in);
  return 0;
}

std::string html_escape(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  // Each character of the input is looked at once, so the '&' of an entity just written is not
  // escaped again: a<b becomes a&lt;b.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

int html_begin(html_format &f, const std::string &title) {
  // O_TRUNC empties a file left from an earlier run; the descriptor is closed at once because
  // append opens the file for itself.
  int fd = ::open(f.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return -1;  // the caller names the file in its message
  ::close(fd);
  append(f, "<HTML>\n<HEAD>\n<TITLE>" + html_escape(title) + "</TITLE>\n");
  html_body(f);
  f.font_open = f.pre_open = f.table_open = false;
  // A negative width counts as zero and gives an empty buffer.
  f.line.assign(static_cast<std::size_t>(std::max(f.line_width, 0)), ' ');
  return 0;
}

// Closes the HEAD that html_begin opened, so it belongs right after the title.
void html_body(html_format &f) { append(f, "</HEAD>\n<BODY BGCOLOR=" + f.page_color + ">\n"); }

void html_heading(html_format &f, int size) {
  append(f, "<H" + std::to_string(heading_level(size)) + ">\n");
}
// Needs the size given to html_heading, otherwise the two tags name different levels.
void html_heading_end(html_format &f, int size) {
  append(f, "</H" + std::to_string(heading_level(size)) + ">\n");
}
void html_break(html_format &f) { append(f, "<BR>"); }
void html_center(html_format &f) { append(f, "<CENTER>\n"); }
void html_center_end(html_format &f) { append(f, "</CENTER>\n"); }

void html_font(html_format &f, const std::string &colour, const std::string &face, int size) {
  append(f, "<FONT COLOR=" + colour + " FACE=" + face + " SIZE=" + std::to_string(size) + " >\n");
  f.font_open = true;
}
void html_font_end(html_format &f) {
  append(f, "</FONT>\n");
  f.font_open = false;
}
void html_pre(html_format &f) {
  append(f, "<PRE>\n");
  f.pre_open = true;
}
void html_pre_end(html_format &f) {
  append(f, "</PRE>\n");
  f.pre_open = false;
}
// The background colour comes from the format, while border and spacing are the caller's.
void html_table(html_format &f, int border, int spacing) {
  append(f, "<TABLE BORDER= " + std::to_string(border) +
                " CELLSPACING= " + std::to_string(spacing) + " BGCOLOR= " + f.table_color + " >\n");
  f.table_open = true;
}
void html_table_end(html_format &f) {
  append(f, "</TABLE>\n");
  f.table_open = false;
}
void html_row(html_format &f) { append(f, "<TR>\n"); }
void html_row_end(html_format &f) { append(f, "</TR>\n"); }

void html_line(html_format &f, const std::string &markup) {
  // The limit counts the markup without the newline, and characters past it are dropped, even
  // inside a tag or an entity.
  append(f, markup.substr(0, kHtmlLineMax) + "\n");
  html_clear_line(f);
}

// Blanks the buffer in place and keeps its length, which html_begin took from line_width.
void html_clear_line(html_format &f) { std::fill(f.line.begin(), f.line.end(), ' '); }

void html_end(html_format &f) {
  // The end of an open table also ends the centring, so the table is expected to stand inside
  // html_center. Each flag is cleared once its end tag is written.
  if (f.table_open) {
    append(f, "</TABLE>\n</CENTER>\n");
    f.table_open = false;
  }
  if (f.pre_open) {
    append(f, "</PRE>\n");
    f.pre_open = false;
  }
  append(f, "</BODY>\n</HTML>\n");
}

}  // namespace kor::reports
