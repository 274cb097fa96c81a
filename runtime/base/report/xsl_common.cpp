// What both style sheets share: settings, colours and lengths, the head
// and tail, drill-down arguments and writing the file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/base/install/install.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/report/xsl_internal.h"

namespace kor {

// Supplies the pieces both style sheets are made of and writes the finished text to disk. The
// emitting functions append to a string owned by the caller, which starts with xsl_head, ends with
// xsl_tail and passes the result to xsl_write_file. Settings come from the environment, where a
// variable set to nothing counts as unset, and need xsl_text or xsl_attr before they go into the
// sheet.
std::string xsl_setting(const char *name, const char *def) {
  const char *v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(def);
}

std::string xsl_text(const std::string& s) {
  std::string out;
  xml_escape_append(out, s.data(), s.size());
  return out;
}

std::string xsl_attr(const std::string& s) {
  std::string out;
  // In attributes of output elements XSLT reads braces as the start and end of an expression;
  // doubled they stand for themselves, so "a{b" becomes "a{{b".
  for (char c : xsl_text(s)) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
  return out;
}

uint32_t css_colour(uint32_t rgb15) {
  // Five bits times 8 reach only 248, so 31 is mapped to 255 to make white full white. 0x4210
  // holds 16 in its three parts and becomes #808080.
  auto part = [](uint32_t c) { return c == 31 ? 255u : c * 8; };
  return part((rgb15 >> 10) & 31) << 16 | part((rgb15 >> 5) & 31) << 8 | part(rgb15 & 31);
}

std::string css_hex(uint32_t rgb15) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", css_colour(rgb15));
  return buf;
}

std::string ex_units(int n) {
  // One column is 1.2ex, computed in whole tenths: 7 columns give 84 and "8.4ex". For negative
  // values abs keeps a second minus sign out of the fraction.
  int tenths = n * 12;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%dex", tenths / 10, std::abs(tenths % 10));
  return buf;
}

std::string print_size(const report_desc *r) {
  // A width of 0 or one above 80 takes the smaller print size.
  const char *def = (r->width >= 1 && r->width <= 80) ? "10pt" : "6.7pt";
  return xsl_setting("KORXMLPRINTSIZE", def);
}

std::string xml_images_address() {
  std::string a = xsl_setting("KORXMLIMAGES", "");
  if (a.empty()) a = "file://" + install_dirs().root + "images/";
  if (a.back() != '/') a += '/';
  return a;
}

bool custom_name_allowed(const std::string& name) {
  // Keeps the name a single path component, as it is joined to directory names in the lookup.
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

void report_colours(std::string& out, const report_desc *r) {
  if (!r->foreground) return;
  out += ";\n         color: " + css_hex(r->foreground);
  if (r->background) out += "; background: " + css_hex(r->background);
}

bool custom_css(std::string& out, report_desc *r, const char *fallback) {
  // Tries the form type, then the title, then the general name; the first file that can be
  // included ends the search.
  if (has_form_type(r) &&
      include_custom_css(out, r->form_type, r->spool_name))
    return true;
  if (!r->title.empty() && include_custom_css(out, r->title, r->spool_name)) return true;
  return include_custom_css(out, fallback, r->spool_name) != 0;
}

void xsl_head(std::string& out) {
  out += "<?xml version=\"1.0\"?>\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
         "<xsl:output method=\"html\"/>\n"
         "<xsl:template match=\"/\">\n";
}

void xsl_tail(std::string& out) { out += "</xsl:stylesheet>\n"; }

void drill_arguments(std::string& out, const drill_template *d, const std::string& own_text,
                     bool full) {
  // Read from report_info when the sheet is applied, so the sheet itself does not contain the
  // directory.
  out += "\"<xsl:value-of select=\"/report/report_info/data_dir\"/>\" ";
  int written = 0;
  for (int k = 0; k < DRILL_ARGS && d->kinds[k] != DRILL_END; k++) {
    if (written) out += ' ';
    switch (d->kinds[k]) {
      case DRILL_LITERAL: out += "\"" + xsl_text(d->args[k]) + "\""; break;
      case DRILL_OWN_TEXT: out += "\"<xsl:value-of select=\"" + own_text + "\"/>\""; break;
      default: {
        std::string sel;
        if (full) {
          char n[32];
          // Drill number 7 gives "xtra_drill_07"; the remainder keeps the number to two digits.
          std::snprintf(n, sizeof n, "xtra_drill_%02d", d->drill_number % 100);
          sel = n;
        } else {
          sel = xml_name(d->args[k]);
        }
        out += "\"<xsl:value-of select=\"" + sel + "\"/>\"";
      }
    }
    written++;
  }
  // Pads with empty arguments up to four: after one real argument, three follow.
  for (; written < 4; written++) out += " \"\"";
}

int xsl_write_file(const std::string& path, const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Callers must use bare line feeds, since a "\r\n" in the text would come out with two
    // carriage returns.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Makes a new file instead of rewriting the old one, so a reader that has the old sheet open
  // keeps its contents.
  unlink(path.c_str());
  int fd = open_report_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  bool ok = fd >= 0 && write(fd, crlf.data(), crlf.size()) == static_cast<ssize_t>(crlf.size());
  // Saved before close can change it. A failing close counts as an error too, but does not hide an
  // earlier one.
  int err = errno;
  if (fd >= 0 && close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return 0;
  char msg[600];
  std::snprintf(msg, sizeof msg, "Could not create XSL file '%s' (errno=%d)", path.c_str(), err);
  report_message(msg);
  // Restored for the caller, as reporting the message may have changed it.
  errno = err;
  return -1;
}

}  // namespace kor
