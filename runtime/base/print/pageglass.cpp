// The report viewer: an XML report and its style sheet turned into HTML
// (a report still being written is read in recover mode, which closes
// what is open) and shown in the user's browser; and printing an XML
// report on a print queue as text.  Without a browser opener the viewer
// counts as missing: one warning, and every later view fails at once.
// The XML and XSLT libraries are opened at the first rendering, so that a
// program that shows no report does not pay for loading them at start.
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/base/install/tempfile.h"
#include "runtime/base/os/process.h"
#include "runtime/base/print/print_internal.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/screen.h"

namespace kor {

namespace {

struct viewer_state {
  int loaded = 0;  // 0 not yet, 1 loaded, -1 failed
  std::string opener;
  std::set<std::string> views;  // spool paths shown
};
viewer_state viewer;

// The library entries the rendering uses, found once in libxslt (whose
// own dependency brings libxml2).
#define KOR_XSLT_ENTRIES(X)                                                             \
  X(xmlReadFile) X(xmlFreeDoc) X(xsltParseStylesheetDoc) X(xsltFreeStylesheet)         \
  X(xsltNewTransformContext) X(xsltFreeTransformContext) X(xsltApplyStylesheetUser)    \
  X(xsltSaveResultToFd) X(xsltNewSecurityPrefs) X(xsltSetSecurityPrefs)                \
  X(xsltSetCtxtSecurityPrefs) X(xsltSecurityForbid)

struct xslt_library {
  int loaded = 0;  // 0 not yet, 1 loaded, -1 failed
#define KOR_XSLT_POINTER(name) decltype(&::name) name = nullptr;
  KOR_XSLT_ENTRIES(KOR_XSLT_POINTER)
#undef KOR_XSLT_POINTER
};
xslt_library xslt;

// Opens the libraries at the first call; false when they cannot be had.
bool load_xslt() {
  if (xslt.loaded == 0) {
    xslt.loaded = -1;
    void *lib = dlopen("libxslt.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define KOR_XSLT_FIND(name)                                                   \
    xslt.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));       \
    if (!xslt.name) return false;
    KOR_XSLT_ENTRIES(KOR_XSLT_FIND)
#undef KOR_XSLT_FIND
    xslt.loaded = 1;
  }
  return xslt.loaded > 0;
}

bool load_viewer() {
  if (viewer.loaded == 0) {
    const char *path = std::getenv("PATH");
    if (find_on_path("xdg-open", path ? path : "", viewer.opener) && load_xslt()) {
      viewer.loaded = 1;
    } else {
      viewer.loaded = -1;
      screen().message_box("KORVEL Error", "Can't find/load PAGEGLASS.DLL");
    }
  }
  return viewer.loaded > 0;
}

std::string with_ext(const std::string& spool, const char *ext) {
  size_t n = std::char_traits<char>::length(SPOOL_XML_EXT);
  bool xml = spool.size() >= n && spool.compare(spool.size() - n, n, SPOOL_XML_EXT) == 0;
  return (xml ? spool.substr(0, spool.size() - n) : spool) + ext;
}

std::string html_path(const std::string& spool) { return with_ext(spool, ".html"); }

// The style sheet may read files but never write them or reach the network.
xsltSecurityPrefsPtr safe_prefs() {
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSecurityPrefsPtr p = xslt.xsltNewSecurityPrefs();
    xslt.xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xslt.xsltSecurityForbid);
    xslt.xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xslt.xsltSecurityForbid);
    xslt.xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xslt.xsltSecurityForbid);
    xslt.xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xslt.xsltSecurityForbid);
    return p;
  }();
  return prefs;
}

// The directory part of a path ("." when it has none).
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the result document into a new file beside target and renames
// it over target; 0 or -1.
int save_result(xmlDocPtr out, xsltStylesheetPtr style, const std::string& target) {
  std::string tmp;
  int fd = temp_file_open(directory_of(target), ".render", "", tmp);
  if (fd < 0) return -1;
  bool saved = xslt.xsltSaveResultToFd(fd, out, style) >= 0;
  if (::close(fd) == 0 && saved && std::rename(tmp.c_str(), target.c_str()) == 0) return 0;
  unlink(tmp.c_str());
  return -1;
}

}  // namespace

int render_xml_report(const std::string& report, const std::string& style_sheet,
                      const std::string& out_path) {
  if (!load_xslt()) return -1;
  int opts = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr style_doc = xslt.xmlReadFile(style_sheet.c_str(), nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!style_doc) return -1;
  xsltStylesheetPtr style = xslt.xsltParseStylesheetDoc(style_doc);
  if (!style) {
    xslt.xmlFreeDoc(style_doc);
    return -1;
  }
  xmlDocPtr doc = xslt.xmlReadFile(report.c_str(), nullptr, opts);
  int rc = -1;
  if (doc) {
    xsltTransformContextPtr ctx = xslt.xsltNewTransformContext(style, doc);
    if (ctx && xslt.xsltSetCtxtSecurityPrefs(safe_prefs(), ctx) == 0) {
      xmlDocPtr out = xslt.xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctx);
      if (out) {
        rc = save_result(out, style, out_path);
        xslt.xmlFreeDoc(out);
      }
    }
    if (ctx) xslt.xsltFreeTransformContext(ctx);
    xslt.xmlFreeDoc(doc);
  }
  xslt.xsltFreeStylesheet(style);
  return rc;
}

namespace {

// Writes the HTML of the report next to it; 0 or -1.
int render(const std::string& spool) {
  return render_xml_report(spool, with_ext(spool, SPOOL_XSL_EXT), html_path(spool));
}

bool read_all(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Pages from..to (1-based, 0: no limit) of a text separated by form feeds.
std::string page_range(const std::string& text, int from, int to) {
  std::string out;
  int page = 1;
  for (char c : text) {
    bool keep = (from <= 0 || page >= from) && (to <= 0 || page <= to);
    if (keep) out += c;
    if (c == '\f') ++page;
  }
  return out;
}

}  // namespace

int pageglass_start(const std::string& spool_path, int) {
  if (!load_viewer() || render(spool_path) < 0) return -1;
  if (viewer.views.count(spool_path)) return 0;
  if (run_nowait({viewer.opener, html_path(spool_path)}) < 0) return -1;
  viewer.views.insert(spool_path);
  return 0;
}

int pageglass_set_pages(const std::string& spool_path, int, int) {
  if (!load_viewer()) return -1;
  return render(spool_path);
}

int pageglass_end(const std::string& spool_path) {
  if (!load_viewer()) return -1;
  viewer.views.erase(spool_path);
  return render(spool_path);
}

int pageglass_print(const std::string& spool_path, int from_page, int to_page,
                    const std::string& queue, int copies) {
  std::string text, job, all;
  if (temp_file_create("", "", true, text) < 0) return -1;
  int rc = report_to_text(spool_path, text);
  if (rc == 0 && read_all(text, all)) {
    int fd = temp_file_open("", "", "", job);
    std::string pages = page_range(all, from_page, to_page);
    rc = fd >= 0 && ::write(fd, pages.data(), pages.size()) == static_cast<ssize_t>(pages.size())
             ? 0 : -1;
    if (fd >= 0) ::close(fd);
    if (rc == 0)
      rc = run_print_command({"lp", "-d", queue, "-n", std::to_string(copies > 0 ? copies : 1),
                              job}, job, false);
    else if (!job.empty())
      unlink(job.c_str());
  }
  unlink(text.c_str());
  return rc < 0 ? -1 : 0;
}

void reset_pageglass() { viewer = viewer_state{}; }

}  // namespace kor
