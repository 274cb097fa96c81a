// Report links: made from a field's link text, and their values.
#include "sql/reports/calc/report_links.h"

#include "compiler/driver/hooks.h"

namespace kor::reports {

namespace {

// Builds one link record for a report field and fills in the value it carries for a line.
// report_link returns the record already on the report's list or has make_link parse the link
// text. report_link_value later finds the field by its stored name and keeps its text; a zero kind
// ends the argument list.
constexpr int kLinkWords = 4;
constexpr std::size_t kLinkText = 79;

drill_template *make_link(report_desc &r, const void *field, const std::string &name,
                          const std::string &link_text, const link_field_named &named) {
  auto *d = new drill_template;
  d->field_name = name.substr(0, 39);
  std::string text = without_blanks(link_text);
  d->definition = text.substr(0, kLinkText);
  d->field = field;
  int n = 0;
  bool own = false;
  std::size_t at = 0;
  while (n < kLinkWords) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    std::size_t end = text.find(' ', at);
    std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    int16_t kind = DRILL_LITERAL;
    // A word needs at least one character between its two signs. One that matches no field stays a
    // literal, signs included.
    if (word.size() > 2 && word.front() == '%' && word.back() == '%') {
      std::string other = word.substr(1, word.size() - 2);
      if (names_match(other, name)) {
        kind = DRILL_OWN_TEXT;
        own = true;
      } else if (named(other)) {
        kind = DRILL_FIELD;
        word = other;
      }
    }
    d->args[n] = word;
    d->kinds[n++] = kind;
    if (at == std::string::npos) break;
  }
  // For a field amount, "run %cust%" gives a literal, the field cust and then the own text; four
  // words leave no room for it.
  if (!own && n < kLinkWords) d->kinds[n++] = DRILL_OWN_TEXT;
  d->next = r.drills;
  r.drills = d;
  return d;
}

}  // namespace

std::string without_blanks(const std::string &s) {
  std::size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  std::size_t to = s.find_last_not_of(' ');
  return s.substr(from, to - from + 1);
}

drill_template *report_link(report_desc &r, const void *field, const std::string &name,
                            const std::string &link_text, const link_field_named &named) {
  for (drill_template *d = r.drills; d; d = d->next)
    if (d->field == field) return d;
  return make_link(r, field, name, link_text, named);
}

void report_link_value(drill_template *d, const link_field_named &named,
                       const link_field_value &value) {
  // Without a field argument value_text stays as it was; a name that finds no field gives an empty
  // value.
  for (int k = 0; k < DRILL_ARGS && d->kinds[k]; ++k) {
    if (d->kinds[k] != DRILL_FIELD) continue;
    const void *ref = named(d->args[k]);
    std::string v = ref ? without_blanks(value(ref)) : "";
    d->value_text = v.substr(0, kLinkText);
    return;
  }
}

}  // namespace kor::reports
