// The records of a full XML report: sections found or created with their
// parents, line records in line order and the fields of a line with their
// element names.
#include <cstdio>
#include <new>

#include "runtime/base/report/report_internal.h"
#include "runtime/base/report/xml_report.h"

namespace kor {

// Keeps the records behind a full XML report: sections, their numbered lines and the fields on
// those lines. xml_find_section turns a path into a key and creates the section together with its
// parents; xml_line_record and xml_field_record then find or create records below it. Sections sit
// in one list at r->sections and are also linked as a tree through parent, first_child and
// next_sibling. A newly created record sets RF_XSL_STALE, because the style sheet is generated
// from these records and has to be written again. The report owns the records until
// xml_free_sections; drill templates have their own list and their own release.
static bool is_separator(char c) { return c == '/' || c == '\\'; }

// "\" separators, runs of separators made one, no trailing separator;
// 199 characters.
static std::string section_key(const std::string& path) {
  // "/detail//item/" becomes "\detail\item". Lookups compare keys as whole strings, so two
  // spellings of a path meet in one section only through this step.
  std::string p;
  for (char c : path) {
    if (!is_separator(c))
      p += c;
    else if (p.empty() || p.back() != '\\')
      p += '\\';
  }
  if (p.size() > 1 && p.back() == '\\') p.pop_back();
  if (p.empty() || p == "\\") p = "\\_";  // a path without a name: as an empty name
  if (p.size() > REPORT_PATH_MAX) p.resize(REPORT_PATH_MAX);
  return p;
}

static void unlink_section(report_desc *r, xml_section *s) {
  // pp points at the link rather than the section, so removing the head needs no special case.
  for (xml_section **pp = &r->sections; *pp; pp = &(*pp)->next)
    if (*pp == s) {
      *pp = s->next;
      return;
    }
}

static void insert_section(report_desc *r, xml_section *s, bool to_front) {
  if (to_front || !r->sections) {
    s->next = r->sections;
    r->sections = s;
  } else {
    // Goes in second place, so that the section at the head keeps its position.
    s->next = r->sections->next;
    r->sections->next = s;
  }
}

xml_section *xml_find_section(report_desc *r, const std::string& path, bool to_front) {
  std::string key = section_key(path);
  for (xml_section *s = r->sections; s; s = s->next) {
    if (s->path != key) continue;
    if (to_front && s != r->sections) {
      unlink_section(r, s);
      insert_section(r, s, true);
    }
    return s;
  }
  xml_section *parent = nullptr;
  auto cut = key.rfind('\\');
  // "\detail" has its last separator at 0 and gets no parent; "\detail\item" gets "\detail",
  // created by the recursion if needed.
  if (cut != std::string::npos && cut > 0) {
    parent = xml_find_section(r, key.substr(0, cut), false);
    if (!parent) return nullptr;
  }
  xml_section *s = new (std::nothrow) xml_section;
  if (!s) return nullptr;
  s->path = key;
  s->parent = parent;
  if (parent) {
    // Being inside a hidden section passes down through the levels, but just at creation: hiding
    // the parent later does not reach this child from here.
    if (parent->flags & (XS_HIDDEN | XS_IN_HIDDEN)) s->flags |= XS_IN_HIDDEN;
    // Remembers the parent's line after which the child appears. With current_line 1 this is 0,
    // which the style sheet places ahead of the parent's first line.
    s->parent_line = static_cast<int16_t>(parent->current_line - 1);
    // Pushed in front, so siblings run from newest to oldest; children_at reverses them.
    s->next_sibling = parent->first_child;
    parent->first_child = s;
  }
  insert_section(r, s, to_front);
  r->flags |= RF_XSL_STALE;
  return s;
}

xml_line *xml_line_record(report_desc *r, xml_section *s, int number, int kind) {
  // The list stays in ascending line order, which the style sheet relies on when it walks it. For
  // a number already present the old record is returned and kind is ignored.
  xml_line **pp = &s->lines;
  while (*pp && (*pp)->number < number) pp = &(*pp)->next;
  if (*pp && (*pp)->number == number) return *pp;
  xml_line *l = new (std::nothrow) xml_line;
  if (!l) return nullptr;
  l->number = number;
  l->kind = static_cast<int16_t>(kind);
  l->next = *pp;
  *pp = l;
  if (number > s->highest_line) s->highest_line = static_cast<int16_t>(number);
  r->flags |= RF_XSL_STALE;
  return l;
}

// Counts over the whole section, since fields of different lines become sibling elements and need
// different names.
static int fields_named(const xml_section *s, const std::string& name) {
  int n = 0;
  for (const xml_line *l = s->lines; l; l = l->next)
    for (const xml_field *f = l->fields; f; f = f->next)
      if (f->name == name) n++;
  return n;
}

static std::string element_name(const xml_section *s, const xml_line *l,
                                const std::string& name) {
  std::string e;
  if (name.rfind("expr_", 0) == 0 || name.rfind("text_", 0) == 0) {
    e = "ln" + std::to_string(l->number) + "_" + name;
  } else {
    int n = fields_named(s, name);
    e = n == 0 ? name : name + "_" + std::to_string(n);
  }
  // xml_name lets '-' through, so it is replaced here first.
  for (char& c : e)
    if (c == '-') c = '_';
  return xml_name(e);
}

xml_field *xml_field_record(report_desc *r, xml_section *s, xml_line *l, const std::string& name,
                            int column, bool create, const char *literal) {
  std::string key = name.substr(0, REPORT_NAME_MAX);
  // A name is unique within its line; a second request returns the existing field and leaves its
  // column and literal alone.
  for (xml_field *f = l->fields; f; f = f->next)
    if (f->name == key) return f;
  if (!create) return nullptr;
  xml_field *f = new (std::nothrow) xml_field;
  if (!f) return nullptr;
  f->name = key;
  f->element = element_name(s, l, key);
  f->column = f->placed_column = static_cast<int16_t>(column);
  if (literal) f->literal = literal;
  xml_field **pp = &l->fields;
  xml_field **after = nullptr;
  // Places the field behind the last one with a smaller column. With fields at 1, 20 and 40, a new
  // one at 20 lands between 1 and the older 20.
  for (xml_field **q = &l->fields; *q; q = &(*q)->next)
    if ((*q)->column < column) after = &(*q)->next;
  if (after) pp = after;
  f->next = *pp;
  *pp = f;
  r->flags |= RF_XSL_STALE;
  return f;
}

int xml_define_section(report_desc *r, const std::string& path, int flags, uint32_t fg,
                       uint32_t bg, uint32_t third, const std::string& label) {
  std::string key = section_key(path);
  r->section_path = key;
  xml_section *s = xml_find_section(r, key, true);
  if (!s) return -1;
  // The hidden and open bits are added to those already set; a later definition without them does
  // not clear them.
  s->flags |= static_cast<int16_t>(flags & (XS_HIDDEN | XS_OPEN));
  if (fg) s->foreground = fg;
  if (bg) s->background = bg;
  if (third) s->third = third;
  // The first label that is not empty stays, whereas a later nonzero colour replaces the earlier
  // one.
  if (s->label.empty()) s->label = label.substr(0, REPORT_LABEL_MAX);
  // Enters a section defined after something below it was opened. With open_path "\a\b" the key
  // "\a" qualifies; "\a" against "\ab" does not, because the byte after the prefix must be a
  // separator.
  if (s->state == 0 && !(r->flags & RF_SUB_SECTION) && r->open_path.size() > key.size() &&
      r->open_path.compare(0, key.size(), key) == 0 && r->open_path[key.size()] == '\\')
    xml_enter_section(r, key, false);
  // -1 stands for a hidden section as well as for a failed allocation.
  return (s->flags & XS_HIDDEN) ? -1 : s->highest_line;
}

void xml_free_sections(report_desc *r) {
  while (xml_section *s = r->sections) {
    r->sections = s->next;
    while (xml_line *l = s->lines) {
      s->lines = l->next;
      while (xml_field *f = l->fields) {
        l->fields = f->next;
        delete f;
      }
      delete l;
    }
    delete s;
  }
}

void free_drill_templates(report_desc *r) {
  while (drill_template *d = r->drills) {
    r->drills = d->next;
    delete d;
  }
}

}  // namespace kor
