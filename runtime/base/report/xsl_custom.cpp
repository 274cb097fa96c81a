// Custom style sheets and CSS files a site puts beside its reports, looked
// up by form type or title in custom_xsl/ and custom_css/ of the working
// directory, the spool file's directory, the installation and HVT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/base/install/install.h"
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xsl_internal.h"

namespace kor {

// The first existing "<dir>/<name><ext>" of the four places, or "".
static std::string find_custom(const char *dir, const std::string& name, const char *ext,
                               const std::string& spool_path) {
  // A name that is not allowed is treated like a file that does not exist.
  if (!custom_name_allowed(name)) return "";
  std::string rel = std::string(dir) + "/" + name + ext;
  // The order of this list is the order of preference, beginning with the path relative to the
  // working directory.
  std::vector<std::string> places{rel};
  auto slash = spool_path.rfind('/');
  if (slash != std::string::npos) places.push_back(spool_path.substr(0, slash + 1) + rel);
  places.push_back(install_dirs().net_root + rel);
  if (const char *hvt = std::getenv("HVT"); hvt && *hvt) places.push_back(with_slash(hvt) + rel);
  for (const auto& p : places) {
    struct stat st;
    // A directory or device of that name is passed over and the search goes on.
    if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
  }
  return "";
}

static void say_errno(const char *format, const std::string& path) {
  char msg[600];
  // format must take the path as %s and then errno as %d; call this before anything else can
  // change errno.
  std::snprintf(msg, sizeof msg, format, path.c_str(), errno);
  report_message(msg);
}

int find_custom_xsl(report_desc *r, const std::string& xsl_path, const std::string& name) {
  std::string source = find_custom("custom_xsl", name, ".xsl", r->spool_name);
  // 0 means that no custom sheet exists. Once one is found the result is 1, even if copying it
  // fails, and the failure shows only as a message.
  if (source.empty()) return 0;
  // Set before the copy starts; write_full_xsl sees it and leaves the style sheet alone.
  r->flags |= RF_CUSTOM_XSL;
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    say_errno("Can't open '%s' (errno=%d)", source);
    return 1;
  }
  unlink(xsl_path.c_str());
  int out = open_report_file(xsl_path, O_WRONLY | O_CREAT | O_TRUNC);
  if (out < 0) {
    say_errno("Can't create '%s' (errno=%d)", xsl_path);
    close(in);
    return 1;
  }
  char block[2048];
  ssize_t n;
  while ((n = read(in, block, sizeof block)) > 0)
    if (write(out, block, static_cast<size_t>(n)) != n) {
      // A short write ends the copy as an error does.
      say_errno("Can't create '%s' (errno=%d)", xsl_path);
      break;
    }
  close(in);
  close(out);
  return 1;
}

int include_custom_css(std::string& out, const std::string& name, const std::string& spool_path) {
  std::string path = find_custom("custom_css", name, ".css", spool_path);
  if (path.empty()) return 0;
  std::ifstream in(path, std::ios::binary);
  // Returning 0 lets custom_css go on to its next name.
  if (!in) return 0;
  std::string shown = path;
  // An XML comment may not contain "--": "my--css" is shown as "my-_css". The search resumes at
  // the same place, so longer runs are broken up too.
  for (size_t i = 0; (i = shown.find("--", i)) != std::string::npos;) shown[i + 1] = '_';
  out += " <style>\n  <!-- Custom CSS file : " + xsl_text(shown) + " -->\n";
  std::string line;
  while (std::getline(in, line)) {
    // xsl_write_file puts a carriage return before each line feed, so one from the source would be
    // doubled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2047) line.resize(2047);
    // Escaped because the CSS becomes part of an XML document; the XSLT parser turns it back into
    // the original characters.
    out += xsl_text(line) + "\n";
  }
  out += " </style>\n";
  return 1;
}

}  // namespace kor
