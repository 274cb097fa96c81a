// The data-grid export file: made exclusively in the temporary directory,
// the XML elements the display code writes into it while the screen
// exports, every write checked, and the texts escaped for XML.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/base/install/tempfile.h"
#include "runtime/screen/actions/export_file.h"

namespace kor {

namespace {

constexpr int kValueMax = 1023;
// The terminating zero is included, so at most 1123 escaped characters reach the file: a value of
// 1023 '&' would need 5115 and stops after 224 whole entities (1120).
constexpr int kEscapedMax = 1124;

export_file g_export;

// The attributes of a heading by its type letter.
const char *type_attribute(char letter, bool right) {
  switch (letter) {
    case 'A':
    case 'S':
      return right ? " justified=\"right\"" : "";
    case 'D':
      return " type=\"date\"";
    case 'J':
    case 'L':
      return " type=\"datetime\"";
    case 'T':
      return " type=\"time\"";
    default:
      return " type=\"numeric\"";
  }
}

export_column *column_entry(int column) {
  for (export_column& c : g_export.columns)
    if (c.column == column) return &c;
  return nullptr;
}

}  // namespace

export_file& current_export() { return g_export; }

int open_export_file() {
  export_file& x = g_export;
  // Everything the last export left, its errors and columns included, is dropped before the new
  // file is made.
  x = export_file{};
  int fd = temp_file_open("", kExportPrefix, "", x.path);
  if (fd < 0) {
    x.open_error = errno;
    // With the path empty, remove_export_file has nothing to delete after a failed open.
    x.path.clear();
    return -1;
  }
  x.fd = fd;
  return fd;
}

void export_write(const std::string& text) {
  export_file& x = g_export;
  // After the first failure later texts are dropped without a word; close_export_file hands the
  // error to finish_export, which then starts no consumer.
  if (x.fd < 0 || x.write_error) return;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(x.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of no bytes sets no errno, so it is recorded as a full disk; retrying it could
      // loop for ever.
      x.write_error = n < 0 ? errno : ENOSPC;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

int xml_escape(const char *text, char *buffer, int size) {
  if (size <= 0) return 0;
  int n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    char piece[8];
    unsigned char c = *p;
    if (c == '"') std::strcpy(piece, "&quot;");
    else if (c == '&') std::strcpy(piece, "&amp;");
    else if (c == '<') std::strcpy(piece, "&lt;");
    else if (c == '>') std::strcpy(piece, "&gt;");
    else if (c >= 128) std::snprintf(piece, sizeof piece, "&#%d;", c);
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;  // not allowed in XML
    else piece[0] = static_cast<char>(c), piece[1] = 0;
    int length = static_cast<int>(std::strlen(piece));
    // The text ends here, even if a shorter character would still fit: "ab&c" with size 7 gives
    // "ab" (2 + 5 > 6), with size 8 "ab&amp;".
    if (n + length > size - 1) break;  // an entity is written whole or not at all
    std::memcpy(buffer + n, piece, static_cast<std::size_t>(length));
    n += length;
  }
  buffer[n] = 0;
  return n;
}

// A heading registers its column, and a value is taken just for a registered column, once per row,
// so repeated display calls add no second element. Column 12 with letter 'D', name "due" and text
// "Due  " gives <col_12 type="date" name="due">Due</col_12>.
void write_export_column(int column, const char *text, char letter, bool right,
                         const char *name) {
  export_file& x = g_export;
  if (x.fd < 0) return;
  if (letter) {
    if (column_entry(column)) return;
    x.columns.push_back(export_column{column, false});
  } else {
    export_column *c = column_entry(column);
    if (!c || c->written) return;
    c->written = true;
  }
  std::string value(text ? text : "");
  // The cut comes before the blanks are trimmed, so blanks left at the end by the cut go too.
  if (value.size() > kValueMax) value.resize(kValueMax);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  char escaped[kEscapedMax];
  xml_escape(value.c_str(), escaped, sizeof escaped);

  std::string element = "col_" + std::to_string(column);
  std::string line = "<" + element;
  if (letter) {
    line += type_attribute(letter, right);
    if (name && *name) {
      char escaped_name[kEscapedMax];
      xml_escape(name, escaped_name, sizeof escaped_name);
      line += " name=\"" + std::string(escaped_name) + "\"";
    }
  }
  line += ">" + std::string(escaped) + "</" + element + ">\r\n";
  export_write(line);
}

void export_new_row() {
  for (export_column& c : g_export.columns) c.written = false;
}

int close_export_file() {
  export_file& x = g_export;
  if (x.fd < 0) return 0;
  if (close(x.fd) != 0 && !x.write_error) x.write_error = errno;
  // Cleared even when close failed, so remove_export_file does not close the descriptor again;
  // path and columns stay for the consumer.
  x.fd = -1;
  return x.write_error;
}

void remove_export_file() {
  export_file& x = g_export;
  if (x.fd >= 0) close(x.fd);
  x.fd = -1;
  if (!x.path.empty()) unlink(x.path.c_str());
  x.path.clear();
  x.columns.clear();
}

}  // namespace kor
