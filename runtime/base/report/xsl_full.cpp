// The full style sheet: one template per section, fields placed at their
// columns, child sections selected at the lines where they were declared,
// hidden and open children behind a toggle.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/style_sheet.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/report/xsl_internal.h"

namespace kor {

// Turns the section records of a full XML report into a style sheet that rebuilds the page as HTML
// blocks placed by column. write_full_xsl sorts the sections, writes the CSS, the toggle script
// and the body, then one template per section. A section template walks its lines in order, places
// their fields, and calls the child sections at the line stored in their parent_line. Hidden or
// open children go into a block that an image shows or hides. Writing has effects on the report:
// the section list is reordered and widest_line may grow.
void write_full_css(std::string& out, report_desc *r) {
  if (custom_css(out, r, "full-xml")) return;
  std::string p = print_size(r);
  std::string d = xsl_setting("KORXMLDISPLAYSIZE", "10pt");
  out += " <style>\n  @media print {\n";
  // A print size other than 10pt scales the images down; 0.67 fits the 6.7pt that print_size uses
  // for wide reports.
  if (p != "10pt") out += "   IMG {zoom: 0.67}\n";
  out += "   STRONG {display: none}\n   CENTER {page-break-before: always}\n"
         "   HR {display: none}\n   BODY {font-family: \"Courier New\";\n";
  out += "         font-size: " + xsl_text(p) + "; font-weight: 400;\n";
  out += "         line-height: 1.8em; white-space: nowrap";
  report_colours(out, r);
  out += "}\n   A {color: black; text-decoration: none}\n  }\n";
  out += "  @media screen {\n   BODY {font-family: \"Courier New\";\n";
  out += "         font-size: " + xsl_text(d) + "; font-weight: 400;\n";
  out += "         line-height: 1.2em; white-space: nowrap";
  report_colours(out, r);
  std::string fg = xsl_setting("KORXMLDETAILFG", ""), bg = xsl_setting("KORXMLDETAILBG", "");
  // These follow the report's own colours in the same CSS rule, so a detail setting wins over
  // them. The basic sheet does it the other way round.
  if (!fg.empty()) out += "; color: " + xsl_text(fg);
  if (!bg.empty()) out += "; background: " + xsl_text(bg);
  out += "}\n  }\n </style>\n";
}

static void toggle_script(std::string& out) {
  std::string images = xsl_text(xml_images_address());
  out += " <!-- Script to open/close drill down blocks -->\n <script>\n"
         "  function ToggleView (row_id, image_id)\n   {\n"
         "   if (row_id.style.display == \"block\")\n";
  out += "    { row_id.style.display = \"none\"; image_id.src = \"" + images + "open.gif\" }\n";
  out += "   else\n";
  out += "    { row_id.style.display = \"block\"; image_id.src = \"" + images + "close.gif\" }\n";
  out += "   }\n </script>\n";
}

// The XPath of a section: "/" and each component as an element name.
static std::string section_xpath(const std::string& key) {
  std::string out;
  size_t i = 0;
  while (i < key.size()) {
    size_t j = key.find('\\', i);
    if (j == std::string::npos) j = key.size();
    // The leading separator yields an empty component, which is skipped: "\detail\item" becomes
    // "/detail/item".
    if (j > i) out += "/" + xml_name(key.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// A child's name relative to its parent, as an element name.
static std::string child_step(const xml_section *c) {
  auto cut = c->path.rfind('\\');
  return xml_name(cut == std::string::npos ? c->path : c->path.substr(cut + 1));
}

static std::vector<const xml_section *> children_at(const xml_section *s, int line, bool toggled) {
  std::vector<const xml_section *> out;
  // toggled chooses between children marked hidden or open and plain ones, so a child falls into
  // exactly one of the two lists for its line.
  for (const xml_section *c = s->first_child; c; c = c->next_sibling)
    if (c->parent_line == line && ((c->flags & (XS_HIDDEN | XS_OPEN)) != 0) == toggled)
      out.push_back(c);
  // Siblings are linked newest first; this restores the order in which they were created.
  std::reverse(out.begin(), out.end());
  return out;
}

static std::string select_list(const std::vector<const xml_section *>& list) {
  std::string out;
  // Builds an XPath union such as "./a|./b". The matching elements are processed in the order of
  // the report data, not of this list.
  for (size_t i = 0; i < list.size(); i++) out += (i ? "|./" : "./") + child_step(list[i]);
  return out;
}

static bool write_toggle(std::string& out, const xml_section *s, int line) {
  auto list = children_at(s, line, true);
  if (list.empty()) return false;
  std::string images = xsl_attr(xml_images_address());
  // The first child decides the starting image for the whole group. write_child_selects looks at
  // the same child for the block, so image and block start in agreement.
  bool hidden = list[0]->flags & XS_HIDDEN;
  // The image appears just where the data really holds one of these children.
  out += " <xsl:if test=\"" + select_list(list) + "\">\n";
  out += " <div style=\"left: 0; position: absolute\">\n";
  out += "  <strong><img src=\"" + images + (hidden ? "open.gif" : "close.gif") + "\">\n";
  out += "   <xsl:attribute name=\"id\">I<xsl:value-of select=\"@tag\"/></xsl:attribute>\n";
  out += "   <xsl:attribute name=\"onclick\">ToggleView(S<xsl:value-of select=\"@tag\"/>,"
         "I<xsl:value-of select=\"@tag\"/>)</xsl:attribute>\n";
  out += "  </img></strong>\n </div>\n </xsl:if>\n";
  return true;
}

// Plain children come first, outside the block, and stay visible; the toggled ones share one block
// whose id matches the image from write_toggle.
static void write_child_selects(std::string& out, const xml_section *s, int line) {
  auto plain = children_at(s, line, false);
  if (!plain.empty()) out += " <xsl:apply-templates select=\"" + select_list(plain) + "\"/>\n";
  auto toggled = children_at(s, line, true);
  if (toggled.empty()) return;
  out += (toggled[0]->flags & XS_HIDDEN) ? " <div style=\"DISPLAY: none\">"
                                         : " <div style=\"DISPLAY: block\">";
  out += "<xsl:attribute name=\"id\">S<xsl:value-of select=\"@tag\"/></xsl:attribute>\n";
  out += " <xsl:apply-templates select=\"" + select_list(toggled) + "\"/>\n </div>\n";
}

static void write_field(std::string& out, report_desc *r, const xml_field *f, bool toggled,
                        const std::string& wrapper_colour) {
  // A field at column 10 with width 5 ends at 14. The maximum feeds real_width in the report head,
  // so this has to run before the head is patched for the value to count there.
  int right_edge = f->column + f->width - 1;
  if (right_edge > r->widest_line) r->widest_line = static_cast<int16_t>(right_edge);
  out += ' ';
  for (const auto& t : kAttributeTags)
    if (f->flags & t.bit) out += std::string("<") + t.name + ">";
  int column = f->column;
  // Leaves room for the toggle image at the left edge: a field at column 1 moves to column 3 and
  // is placed at 2.4ex.
  if (toggled && column < 3) column = 3;
  out += "<div style=\"left: " + ex_units(column - 1) + "; position: absolute";
  if (f->flags & XF_RIGHT) out += "; text-align:right; width: " + ex_units(f->width);
  if (f->foreground) {
    out += ";color:" + css_hex(f->foreground);
    if (f->background) out += ";background:" + css_hex(f->background);
  }
  out += "\">";
  if (f->flags & XF_LITERAL) {
    // The literal belongs to the sheet itself, so nothing is selected from the data; it is
    // appended as it stands, without escaping here.
    out += f->literal;
  } else {
    if (f->drill) {
      out += "<a href=\"#" + f->element + "\"";
      // Browsers give links a colour of their own, so the wrapper's colour is repeated on the
      // link.
      if (!wrapper_colour.empty()) out += " style=\"color:" + wrapper_colour + "\"";
      out += "><xsl:attribute name=\"href\">korvel:";
      drill_arguments(out, f->drill, "./" + f->element, true);
      out += "</xsl:attribute>\n";
    }
    out += "<xsl:value-of select=\"./" + f->element + "\"/>";
    if (f->drill) out += "</a>";
  }
  out += "</div>";
  // Closes in reverse order so that the tags nest properly. The loop counts on kAttributeTags
  // having five entries, with 4 as the last index.
  for (int i = 4; i >= 0; i--)
    if (f->flags & kAttributeTags[i].bit) out += std::string("</") + kAttributeTags[i].name + ">";
  out += '\n';
}

// The wrapper element; its colour (foreground or header colour) in colour.
static bool write_wrapper(std::string& out, const report_desc *r, const xml_section *s,
                          std::string& colour) {
  // A label takes precedence over the section's colours and leaves colour empty, as the look then
  // comes from a CSS class.
  if (!s->label.empty()) {
    out += " <div class=\"" + xsl_attr(s->label) + "\">\n";
    return true;
  }
  if (s->foreground) {
    colour = css_hex(s->foreground);
    out += " <div style=\"color:" + colour;
    if (s->background) out += ";background:" + css_hex(s->background);
    out += "\">\n";
    return true;
  }
  // Applies to the top-level page header without label or colour of its own; a section of that
  // name below another one has a different path.
  if (s->path == "\\page_header") {
    colour = xsl_attr(xsl_setting("KORXMLHEADERFG", "white"));
    out += " <div style=\"color:" + colour;
    const char *bg = std::getenv("KORXMLHEADERBG");
    if (bg && *bg)
      out += "; background-color: " + xsl_attr(bg);
    else
      out += "; background-color:#003399";
    // Spans the full report width so the background forms a bar: 80 columns give 96.0ex.
    out += ";width:" + ex_units(r->width) + "\">\n";
    return true;
  }
  return false;
}

static void write_section_template(std::string& out, report_desc *r, const xml_section *s) {
  std::string path = section_xpath(s->path);
  std::string comment = path;
  std::replace(comment.begin(), comment.end(), '-', '_');  // "--" may not stand in a comment
  out += "<!-- Section: /report" + comment + " -->\n";
  out += "<xsl:template match=\"/report" + path + "\">\n";
  std::string colour;
  bool wrapped = write_wrapper(out, r, s, colour);
  write_toggle(out, s, 0);
  write_child_selects(out, s, 0);
  for (const xml_line *l = s->lines; l; l = l->next) {
    bool toggled = write_toggle(out, s, l->number);
    // The result of write_toggle is passed on so that fields sharing the line with an image make
    // room for it.
    for (const xml_field *f = l->fields; f; f = f->next) write_field(out, r, f, toggled, colour);
    out += " <br/>\n";
    // Comes after the line break, so the children appear below the line they belong to.
    write_child_selects(out, s, l->number);
  }
  if (wrapped) out += " </div>\n";
  out += "</xsl:template>\n";
}

static void sort_sections(report_desc *r) {
  bool swapped = true;
  // Repeats passes until one makes no swap. Only the next links change, while parent and sibling
  // links stay as they are. A parent ends up before its children, because its path is a prefix of
  // theirs.
  while (swapped) {
    swapped = false;
    for (xml_section **pp = &r->sections; *pp && (*pp)->next; pp = &(*pp)->next) {
      xml_section *a = *pp, *b = a->next;
      if (a->path > b->path) {
        a->next = b->next;
        b->next = a;
        *pp = b;
        swapped = true;
      }
    }
  }
}

int write_full_xsl(report_desc *r) {
  // A custom sheet has taken the place of the generated one and must not be overwritten;
  // RF_XSL_STALE is left as it was.
  if (r->flags & RF_CUSTOM_XSL) return 0;
  sort_sections(r);
  std::string out;
  xsl_head(out);
  write_full_css(out, r);
  toggle_script(out);
  out += " <body topmargin=\"0\" leftmargin=\"0\" alink=\"blue\" vlink=\"blue\">\n"
         "  <xsl:apply-templates/>\n </body>\n</xsl:template>\n"
         "<!-- Suppress all undefined sections -->\n"
         "<xsl:template match=\"/report/*\">\n</xsl:template>\n"
         "<!-- Process a page break -->\n"
         "<xsl:template match=\"/report/page\">\n <CENTER><HR/></CENTER>\n</xsl:template>\n"
         "<!-- Process a soft (auto generated) page break -->\n"
         "<xsl:template match=\"/report/soft_page\">\n <CENTER><HR/></CENTER>\n</xsl:template>\n"
         "<!-- Process a soft line break (skip to) -->\n"
         "<xsl:template match=\"/report/br\">\n <br/>\n</xsl:template>\n";
  for (const xml_section *s = r->sections; s; s = s->next) write_section_template(out, r, s);
  xsl_tail(out);
  int rc = xsl_write_file(style_sheet_path(r->spool_name), out);
  // Cleared only after a successful write; otherwise the sheet still counts as out of date.
  if (rc == 0) r->flags &= ~RF_XSL_STALE;
  return rc;
}

}  // namespace kor
