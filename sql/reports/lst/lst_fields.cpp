// Report fields: from the descriptors, by name, by subscript, and the
// work fields' place in the record.
#include "sql/reports/lst/lst_fields.h"

#include <cstring>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/expressions/expr.h"
#include "compiler/lexer/lexer.h"
#include "runtime/base/verbs.h"

namespace kor::reports {

namespace {

// Builds and looks up the report fields in lst_layout(). Extracted fields are added from the
// descriptors, work fields when an unknown name is assigned to, and place_work_fields then gives
// the work fields their offsets behind the extracted record. Lookups report through error_num and
// return null, so callers must test the pointer.
constexpr int kErrFieldName = 13, kErrNotDefined = 16, kErrBadSubscript = 74,
              kErrNeedsSubscript = 75, kErrNoSubscript = 76, kErrSubscriptRange = 77;

report_field &new_field() {
  LstLayout &l = lst_layout();
  report_field &f = l.fields.emplace_back();
  // rf_index is the field's position in the list; check_report_subscript counts from it.
  f.rf_index = static_cast<int>(l.fields.size()) - 1;
  return f;
}

// Line 1 of a field's titles: its name as the descriptor carries it.
std::string first_title(const sql::extracted_field &e) { return e.name2.substr(0, kTitleChars); }

}  // namespace

void add_extracted_fields(const std::vector<sql::extracted_field> &fields, int reclen) {
  LstLayout &l = lst_layout();
  for (const sql::extracted_field &e : fields) {
    report_field &f = new_field();
    f.rf_name = e.name.substr(0, kNameChars);
    f.rf_offset = e.offset;
    f.rf_occurs = e.occurs;
    f.rf_type = f.rf_disp_type = e.type;
    f.rf_letter = e.letter;
    f.rf_size = e.size;
    f.rf_flags = RF_EXTRACTED;
    f.rf_titles[0] = first_title(e);
    f.rf_link_text = e.title.substr(0, 79);
  }
  // Both lengths start equal; place_work_fields later extends full_length only.
  l.record_length = l.full_length = reclen;
}

// The first match in list order wins. Only with set_target does an unknown name create a numeric
// work field instead of an error.
report_field *find_report_field(const std::string &name, bool set_target) {
  LstLayout &l = lst_layout();
  for (report_field &f : l.fields) {
    if (!names_match(f.rf_name, name)) continue;
    if (f.rf_type) fold_type(f.rf_type, f.rf_letter);
    return &f;
  }
  if (!set_target) {
    diag.lookup_name = name;
    error_num(kErrNotDefined);
    return nullptr;
  }
  report_field &f = new_field();
  f.rf_name = name.substr(0, kNameChars);
  f.rf_letter = TL_NUMBER;
  f.rf_flags = RF_WORK;
  f.rf_titles[0] = name.substr(0, kTitleChars);
  return &f;
}

report_field *check_report_subscript(report_field *f) {
  bool bracket = get_token() == VERB_OP_LBRACKET;
  if (!bracket) {
    // The token read belongs to what follows, so it is held for the next get_token.
    hold_token();
    if (f->rf_occurs > 1) {
      error_num(kErrNeedsSubscript);
      return nullptr;
    }
    return f;
  }
  if (f->rf_occurs <= 1) {
    error_num(kErrNoSubscript);
    return nullptr;
  }
  // The cast comparison rejects fractions such as 2.5.
  if (get_token() != TOK_NUMBER || token.value != static_cast<long>(token.value)) {
    error_num(kErrBadSubscript);
    return nullptr;
  }
  long n = static_cast<long>(token.value);
  if (n < 1 || n > f->rf_occurs) {
    error_num(kErrSubscriptRange);
    return nullptr;
  }
  if (get_token() != VERB_OP_RBRACKET) {
    error_num(kErrBadSubscript);
    return nullptr;
  }
  LstLayout &l = lst_layout();
  // Elements of an array are taken to lie next to each other in the list, with f as the first:
  // index 4 with subscript 3 gives entry 6.
  std::size_t at = static_cast<std::size_t>(f->rf_index) + static_cast<std::size_t>(n - 1);
  return at < l.fields.size() ? &l.fields[at] : nullptr;
}

report_field *read_report_field() {
  if (get_token() != TOK_NAME) {
    error_num(kErrFieldName);
    return nullptr;
  }
  report_field *f = find_report_field(token.text, false);
  return f ? check_report_subscript(f) : nullptr;
}

void place_work_fields() {
  LstLayout &l = lst_layout();
  // Starting from record_length, not full_length, gives the same offsets if this runs again. Sizes
  // must be set beforehand.
  int at = l.record_length;
  for (report_field &f : l.fields) {
    if (!(f.rf_flags & RF_WORK)) continue;
    f.rf_offset = at;
    // Rounds the next offset up to an even number: offset 100 with size 5 gives 106.
    at = (at + f.rf_size + 1) & ~1;
  }
  l.full_length = at;
}

}  // namespace kor::reports
