// Checking XML reports with libxml2 and libxslt: well-formedness, the
// transformation by their style sheet, and the text of the HTML.
#pragma once
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <string>
#include <vector>

namespace xml_check {

inline void quiet(void *, const char *, ...) {}

// Whether the bytes parse as an XML document.
inline bool well_formed(const std::string& bytes) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlDocPtr d = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "r.xml", nullptr,
                              XML_PARSE_NONET);
  if (!d) return false;
  xmlFreeDoc(d);
  return true;
}

// The HTML the style sheet makes of the report, or "" when either fails.
inline std::string transform(const std::string& xsl, const std::string& xml) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xsltSetGenericErrorFunc(nullptr, quiet);
  xmlDocPtr sd = xmlReadMemory(xsl.data(), static_cast<int>(xsl.size()), "r.xsl", nullptr,
                               XML_PARSE_NONET);
  if (!sd) return "";
  xsltStylesheetPtr ss = xsltParseStylesheetDoc(sd);
  if (!ss) {
    xmlFreeDoc(sd);
    return "";
  }
  std::string html;
  xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "r.xml", nullptr,
                              XML_PARSE_NONET);
  if (d) {
    xmlDocPtr res = xsltApplyStylesheet(ss, d, nullptr);
    if (res) {
      xmlChar *out = nullptr;
      int len = 0;
      if (xsltSaveResultToString(&out, &len, res, ss) == 0 && out) {
        html.assign(reinterpret_cast<char *>(out), static_cast<size_t>(len));
        xmlFree(out);
      }
      if (html.empty()) html = " ";  // a transformation with no output at all
      xmlFreeDoc(res);
    }
    xmlFreeDoc(d);
  }
  xsltFreeStylesheet(ss);
  return html;
}

inline void collect_pre(xmlNodePtr n, std::vector<std::string>& blocks) {
  for (; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "pre")) {
      xmlChar *t = xmlNodeGetContent(n);
      blocks.push_back(t ? reinterpret_cast<char *>(t) : "");
      xmlFree(t);
    } else {
      collect_pre(n->children, blocks);
    }
  }
}

// The lines of text inside the <pre> elements of an HTML page, with
// no-break spaces as blanks and trailing blanks cut.
inline std::vector<std::string> pre_lines(const std::string& html) {
  std::vector<std::string> lines;
  htmlDocPtr d = htmlReadMemory(html.data(), static_cast<int>(html.size()), "r.html", "UTF-8",
                                HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!d) return lines;
  std::vector<std::string> blocks;
  collect_pre(xmlDocGetRootElement(d), blocks);
  xmlFreeDoc(d);
  for (std::string b : blocks) {
    for (size_t i; (i = b.find("\xC2\xA0")) != std::string::npos;) b.replace(i, 2, " ");
    if (!b.empty() && b[0] == '\n') b.erase(0, 1);
    size_t start = 0;
    while (start < b.size()) {
      size_t e = b.find('\n', start);
      if (e == std::string::npos) e = b.size();
      std::string l = b.substr(start, e - start);
      while (!l.empty() && l.back() == ' ') l.pop_back();
      lines.push_back(l);
      start = e + 1;
    }
  }
  return lines;
}

}  // namespace xml_check
