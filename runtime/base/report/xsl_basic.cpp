// The basic style sheet and its CSS block: page sections as preformatted
// text, attribute tags as HTML tags, drill-down fields as links.
#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/report/xsl_internal.h"

namespace kor {

// Generates the style sheet for the basic body of an XML report and writes it to the path derived
// from the spool name. write_basic_xsl gathers the whole sheet in one string: the head, which
// leaves the root template open, the CSS, the HTML body that closes that template, the templates
// for page sections, lines and attribute tags, and one template for each drill-down field. The CSS
// depends on the report's colours and on KORXML settings, unless a site's own CSS file takes its
// place.
void write_basic_css(std::string& out, report_desc *r) {
  // A custom file replaces the whole generated block, not parts of it.
  if (custom_css(out, r, "basic-xml")) return;
  std::string p = xsl_text(print_size(r));
  std::string d = xsl_text(xsl_setting("KORXMLDISPLAYSIZE", "10pt"));
  out += " <style>\n  @media print {\n   CENTER {page-break-before: always}\n"
         "   HR {display: none}\n   BODY {font-family: \"Courier New\";\n";
  out += "         font-size: " + p + "; font-weight: 400;\n";
  out += "         line-height: 1.8em; white-space: nowrap";
  // Adds its own leading semicolon, or nothing at all without a foreground, which is why the line
  // before ends without one.
  report_colours(out, r);
  out += "}\n   H1 PRE {margin-bottom: -1.2em}\n   H1 {font-family: \"Courier New\";\n";
  out += "         font-size: " + p + "; font-weight: 400;\n";
  out += "       line-height: 1.8em; white-space: nowrap;\n";
  if (r->foreground) {
    out += "       color: " + css_hex(r->foreground);
    // A background counts only together with a foreground; alone it is ignored in favour of the
    // defaults.
    if (r->background) out += "; background: " + css_hex(r->background);
  } else {
    out += "       color: black; background: white";
  }
  out += "; text-decoration: none}\n";
  out += "   A {color: black; text-decoration: none}\n"
         "   SPAN {color: black; text-decoration: none}\n   }\n";
  out += "  @media screen {\n   BODY {font-family: \"Courier New\";\n";
  out += "       font-size: " + d + "; font-weight: 400;\n";
  out += "         line-height: 1.2em; white-space: nowrap";
  // The report's own colours come first; the detail settings apply on screen just when it has
  // none.
  if (r->foreground) {
    report_colours(out, r);
  } else {
    std::string fg = xsl_setting("KORXMLDETAILFG", ""), bg = xsl_setting("KORXMLDETAILBG", "");
    if (!fg.empty()) out += "; color: " + xsl_text(fg);
    if (!bg.empty()) out += "; background: " + xsl_text(bg);
  }
  out += "}\n   H1 PRE {margin-bottom: -1.2em}\n   H1 {font-family: \"Courier New\";\n";
  out += "       font-size: " + d + "; font-weight: 400;\n";
  out += "       line-height: 1.2em; white-space: nowrap;\n";
  // Kept for the SPAN rule at the end, so that spans on screen share the colour of the page
  // header.
  std::string header;
  if (r->foreground) {
    header = css_hex(r->foreground);
    out += "      color: " + header;
    if (r->background) out += "; background: " + css_hex(r->background);
  } else {
    header = xsl_text(xsl_setting("KORXMLHEADERFG", "white"));
    out += "       color:" + header + ";";
    out += " background-color: " + xsl_text(xsl_setting("KORXMLHEADERBG", "#003399"));
  }
  out += "; text-decoration: none}\n";
  out += "   H1 A {color:white; font-weight:bold}\n"
         "   H1 A:Visited {color:white; font-weight:bold}\n";
  out += "   SPAN {color: " + header + "; text-decoration: none}\n   }\n </style>\n";
}

static void template_lines(std::string& out, const char *match, const char *body) {
  out += "<xsl:template match=\"";
  out += match;
  out += "\">\n";
  out += body;
  out += "</xsl:template>\n";
}

static void drill_template_lines(std::string& out, const drill_template *d) {
  // The element name has to be made by xml_name as well, or the match would miss fields whose
  // names were altered.
  std::string name = xml_name(d->field_name);
  out += "<xsl:template match=\"" + name + "\">\n";
  // The literal href is a stand-by: when the sheet is applied, xsl:attribute replaces it with the
  // full korvel: command built from the data.
  out += "\t<a href=\"#" + name + "\"><xsl:attribute name=\"href\">korvel:";
  drill_arguments(out, d, "text", false);
  out += "</xsl:attribute>\n\t\t<xsl:apply-templates select=\"text\"/>\n\t</a>\n";
  out += "</xsl:template>\n";
}

int write_basic_xsl(report_desc *r) {
  std::string out;
  xsl_head(out);
  write_basic_css(out, r);
  // Ends the root template that xsl_head left open; templates may not nest, so this has to precede
  // the ones below.
  out += " <body topmargin=\"0\" leftmargin=\"0\" alink=\"blue\" vlink=\"blue\">\n"
         "  <xsl:apply-templates/>\n </body>\n</xsl:template>\n";
  // Has to come before the named sections. Its pattern has the same default priority as
  // "/report/detail" and the like, and a processor that settles such a tie takes the template
  // written last. It also keeps the text of report_info out of the page.
  template_lines(out, "/report/*", " <!-- Suppress all undefined sections -->\n");
  template_lines(out, "/report/page_header", " <h1><pre><xsl:apply-templates/></pre></h1>\n");
  template_lines(out, "/report/detail", " <pre><xsl:apply-templates/></pre>\n");
  template_lines(out, "/report/page_detail", " <pre><xsl:apply-templates/></pre>\n");
  template_lines(out, "/report/page", " <center><hr/></center>\n");
  template_lines(out, "line", " <xsl:apply-templates/>\n");
  // The tags map to HTML elements of the same name, and apply-templates inside them lets them
  // nest.
  for (const char *tag : {"i", "sub", "sup", "u", "b"}) {
    std::string body = std::string("\t<") + tag + "><xsl:apply-templates/></" + tag + ">\n";
    template_lines(out, tag, body.c_str());
  }
  template_lines(out, "text", "\t<xsl:apply-templates/>\n");
  for (const drill_template *d = r->drills; d; d = d->next) drill_template_lines(out, d);
  xsl_tail(out);
  int rc = xsl_write_file(style_sheet_path(r->spool_name), out);
  // Stays set after a failed write, so the sheet still counts as out of date.
  if (rc == 0) r->flags &= ~RF_XSL_STALE;
  return rc;
}

}  // namespace kor
