// Values typed into a field: parsed by its type with the system's
// messages, checked against its ALLOWED and DISALLOWED lists and the
// customised lists, stored into its record buffer; its default text and
// the hint shown while it has the focus.
#include <algorithm>
#include <cctype>
#include <string>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

#include "runtime/screen/entry/entry_internal.h"

namespace kor {

namespace {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

// Turns typed text into a field's stored value, and produces the default text and hint offered for
// it. store_entered_value parses by the field's type, has validate_value judge the result and
// writes the field after that approval. The checks run from the program's lists through the
// customised list and the button values to the LOOK-UP, and work on the entered struct, which
// holds a number or a text. default_value uses the same button values and field_hint the same
// lists. Two pieces of state outlive a call: the hint buffer and the flag by which a refused
// look-up asks for help.
constexpr int kHintSize = 100;
constexpr int kListMessageSize = 1024;
constexpr int kListValueMax = 99;

// field_hint returns a pointer to this, so a hint lasts until the next one is built.
char hint_buffer[kHintSize];

// A value parsed for a field: a number or a text.
struct entered {
  // Tells which member counts: number when true, text when false.
  bool numeric = false;
  double number = 0;
  std::string text;
};


int compare_entered(const entered& a, const entered& b) {
  // One numeric side makes the comparison numeric and the other side's text is parsed, so the text
  // "12.0" equals the number 12.
  if (a.numeric || b.numeric) {
    double x = a.numeric ? a.number : 0, y = b.numeric ? b.number : 0;
    if (!a.numeric) { type_word t = 0; parse_number(a.text, &x, &t); }
    if (!b.numeric) { type_word t = 0; parse_number(b.text, &y, &t); }
    return val_cmp(&x, &y, TW_COMPUTED, TW_COMPUTED);
  }
  // For text the length itself serves as the type word.
  return val_cmp(a.text.data(), b.text.data(), static_cast<type_word>(a.text.size()),
                 static_cast<type_word>(b.text.size()));
}

entered value_of_chain(uint32_t chain) {
  entered e;
  shown_value v = evaluate_shown(chain);
  e.numeric = v.numeric;
  e.number = v.number;
  e.text = v.text;
  return e;
}

// A value as a list or a hint shows it.
std::string shown_entry(const accept_desc& d, const entered& v) {
  if (!v.numeric) {
    std::string t = v.text.substr(0, kListValueMax);
    // For a text of blanks find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased; it is then shown as ' ' in quotes.
    t.erase(t.find_last_not_of(' ') + 1);
    return "'" + (t.empty() ? std::string(" ") : t) + "'";
  }
  char out[64];
  std::size_t n = edit_value(out, sizeof out - 1, &v.number, static_cast<type_word>(d.type),
                             info_of(d).letter ? info_of(d).letter : TL_NUMBER, 0);
  std::string t(out, n);
  t.erase(0, t.find_first_not_of(' '));
  return t;
}

// "Allowed: " or "Disallowed: " and the entries of a list, within size.
std::string list_text(const accept_desc& d, uint32_t list, bool allowed, int size) {
  std::string text = allowed ? "Allowed: " : "Disallowed: ";
  bool first = true, cut = false;
  current_program()->table.walk(list, rc::allowed_value::size, rc::allowed_value::next,
                                [&](const ot::Rec& e) {
    // Once an entry did not fit the rest are passed over too, so a shorter later one cannot appear
    // out of place.
    if (cut) return;
    std::string item = shown_entry(d, value_of_chain(e.get(rc::allowed_value::value)));
    if (uint32_t high = e.get(rc::allowed_value::high))
      item += " -> " + shown_entry(d, value_of_chain(high));
    // Two characters are counted for the separator and ten kept in reserve, which leaves room for
    // " ...". With size 100 and "Allowed: " (9) so far, an item of up to 78 characters fits.
    if (static_cast<int>(item.size() + 2) >= size - static_cast<int>(text.size()) - 10) {
      cut = true;
      return;
    }
    text += (first ? "" : ", ") + item;
    first = false;
  });
  if (cut) text += " ...";
  return text;
}

// A customised list as it is shown: unquoted '#' as "->", cut with " ...".
std::string custom_list_text(const std::string& list, int size) {
  std::string out;
  char quote = 0;
  // Quotes are tracked so that a '#' inside them stays a character: 1#5,'#' is shown as 1->5,'#'.
  for (char c : list) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '#') {
      out += "->";
    } else {
      out += c;
    }
  }
  // At most 95 characters plus the four of " ..." make 99, which fits the hint buffer with its
  // closing zero; the cap of 95 also holds for larger sizes.
  std::size_t limit = static_cast<std::size_t>(std::min(95, size - 5));
  if (out.size() > limit) out = out.substr(0, limit) + " ...";
  return out;
}

bool in_list(const accept_desc& d, uint32_t list, const entered& v) {
  bool found = false;
  current_program()->table.walk(list, rc::allowed_value::size, rc::allowed_value::next,
                                [&](const ot::Rec& e) {
    // After a hit the remaining entries are skipped, so their chains are not evaluated.
    if (found) return;
    entered low = value_of_chain(e.get(rc::allowed_value::value));
    // An entry with a high value is a range that includes both ends.
    if (uint32_t high = e.get(rc::allowed_value::high))
      found = compare_entered(v, low) >= 0 && compare_entered(v, value_of_chain(high)) <= 0;
    else
      found = compare_entered(v, low) == 0;
  });
  (void)d;
  return found;
}

// One item of a customised list converted by the field's type.
entered custom_item(const accept_desc& d, const std::string& item) {
  entered e;
  FieldInfo info = info_of(d);
  if (!tw_numeric(info.type)) {
    e.text = item;
    return e;
  }
  e.numeric = true;
  // The parsers report failure as a negative number, which is raised to 0 here, so an unreadable
  // date or time item counts as 0.
  if (info.letter == TL_DATE) e.number = std::max(parse_date(item), 0);
  else if (info.letter == TL_TIME) e.number = std::max(parse_time(item), 0);
  else if (is_date_time(info.letter)) e.number = static_cast<double>(std::max<int64_t>(parse_date_time(item), 0));
  else { type_word t = 0; parse_number(item, &e.number, &t); }
  return e;
}

// The customised list's verdict on v: 1 in it, 0 not, -1 malformed.
int in_custom_list(const accept_desc& d, const std::string& list, const entered& v) {
  std::size_t i = 0, n = list.size();
  bool found = false;
  auto blanks = [&] { while (i < n && list[i] == ' ') ++i; };
  auto item = [&](std::string& out) {
    blanks();
    out.clear();
    if (i < n && (list[i] == '\'' || list[i] == '"')) {
      char q = list[i++];
      while (i < n) {
        if (list[i] == q) {
          // A doubled quote inside a quoted item stands for one: 'it''s' gives it's.
          if (i + 1 < n && list[i + 1] == q) { out += q; i += 2; continue; }
          ++i;
          break;
        }
        out += list[i++];
      }
    } else {
      while (i < n && list[i] != ',' && list[i] != '#') out += list[i++];
      // Blanks at the end of an unquoted item are dropped; quoted ones keep theirs.
      out.erase(out.find_last_not_of(' ') + 1);
    }
    if (out.size() > 511) out.resize(511);
    blanks();
  };
  // For the list 1#5,9 and the value 3, the first pass reads 1, sees '#', reads 5 and finds 3 in
  // the range; the second compares with 9. The loop still runs to the end after a hit, so a
  // malformed tail is noticed.
  while (i < n) {
    std::string low, high;
    item(low);
    bool range = i < n && list[i] == '#';
    if (range) {
      ++i;
      item(high);
    }
    // After an item or a range nothing but a comma may follow, so 1#2#3 is malformed.
    if (i < n && list[i] != ',') return -1;
    if (i < n) ++i;
    entered lo = custom_item(d, low);
    if (range) found = found || (compare_entered(v, lo) >= 0 && compare_entered(v, custom_item(d, high)) <= 0);
    else found = found || compare_entered(v, lo) == 0;
  }
  return found ? 1 : 0;
}

// The values a check box or a radio group can hold: the checked and
// unchecked values, or each button's value in group order.
std::vector<entered> button_values(const accept_desc& d) {
  std::vector<entered> values;
  FieldInfo info = info_of(d);
  // These stand in for a missing chain and have to agree with what enter_check_box stores then: 1
  // or "Y" checked, 0 or "N" unchecked.
  auto fallback = [&](double number, const char *text) {
    entered e;
    e.numeric = tw_numeric(info.type);
    e.number = number;
    if (!e.numeric) e.text = text;
    return e;
  };
  if (d.check_box) {
    namespace C = rc::check_box_record;
    ot::Rec c = table_rec(d.check_box, C::size);
    uint32_t on = c.get(C::checked), off = c.get(C::unchecked);
    // The order matters: default_value takes the unchecked value from index 1.
    values.push_back(on ? value_of_chain(on) : fallback(1, "Y"));
    values.push_back(off ? value_of_chain(off) : fallback(0, "N"));
  } else if (d.radio_group) {
    for_each_radio_item(d, [&](uint32_t item) {
      values.push_back(value_of_chain(table_rec(item, rc::radio_item_record::size)
                                          .get(rc::radio_item_record::value)));
    });
  }
  return values;
}

// The entered value compared with a button value (alpha both padded).
bool same_value(const entered& v, const entered& button) {
  if (v.numeric || button.numeric) return compare_entered(v, button) == 0;
  std::string a = v.text, b = button.text;
  // Trailing blanks are ignored, so "Y  " from a padded field equals the button value "Y".
  a.erase(a.find_last_not_of(' ') + 1);
  b.erase(b.find_last_not_of(' ') + 1);
  return a == b;
}

// The key value the look-up takes for a typed value: the text itself for
// an alpha field, the parsed number for a numeric one.
std::string key_text(const accept_desc& d, const entered& v) {
  if (!v.numeric) return v.text;
  char out[64];
  // The number is written with the field's own count of decimals: 12.5 in a field with two becomes
  // "12.50".
  std::snprintf(out, sizeof out, "%.*f", info_of(d).type & TW_DECIMALS, v.number);
  return out;
}

bool lookup_help_wanted = false;

// The LOOK-UP of the typed value: 1 passes, 0 refused (with the message
// when show).  A failing read other than "not found" is the statement's
// fatal I/O error.
int check_look_up(const accept_desc& d, uint32_t access, const entered& v, bool show) {
  namespace ad = ot::access_desc;
  Access a = read_access(access);
  // An access that names no index uses the first.
  if (!a.index) a.index = 1;
  // The key built with the typed value standing in for the field.
  auto build_key = [&] {
    // The typed value is not in the field yet, so it is lent to the key assembly through the
    // pending members. The old ones are put back afterwards, which keeps later key builds from
    // seeing this value.
    ScreenState& s = screen_state();
    const unsigned char *saved_field = s.pending_field;
    int saved_object = s.pending_object;
    std::string saved_text = s.pending_text;
    s.pending_field = current_program()->table.ops() + desc_get(d, A::field);
    s.pending_object = static_cast<int>(desc_get(d, A::object));
    s.pending_text = key_text(d, v);
    movekeys(a);
    s.pending_field = saved_field;
    s.pending_object = saved_object;
    s.pending_text = std::move(saved_text);
  };
  build_key();
  // Cleared so that the test below sees the error of this look-up and not an earlier one.
  iserrno = 0;
  int r = lookup_object(access);
  if (r < 0 && iserrno != st_not_found) io_error_report("LOOKUP", a.object, -1, 1);
  bool found = r == 0;
  // Passes when a plain LOOK-UP finds the record or a LOOK_UP_NOT does not; in the two other cases
  // the value is refused.
  if (found != static_cast<bool>(d.flags & A::LOOK_UP_NOT)) return 1;
  if (show) {
    std::string text = std::string(get_msg(found ? 10030 : 10031)) + " - " + object_name(a.object);
    show_message(text.c_str());
  }
  if (desc_get(d, A::help_screen) || has_on_key(d, -5)) {
    lookup_help_wanted = true;
    // The index of the look-up is made current and the key built again, because position_object
    // takes it from key_buffer().
    object_info(a.object).cur_index = a.index;
    build_key();
    // Whole records: the help screen reads them from here.
    position_object(a.object, a.mode & ~ad::LOOKUP, key_buffer(), 0);
  }
  return 0;
}

bool screen_has_modes() {
  ScreenFrame *f = output_frame();
  return f && f->has_modes();
}

}  // namespace

// For a numeric field value points at the bytes of a double and length is not used; for others it
// is the text of that length. Returns 1 to accept and 0 to refuse, with messages governed by show
// except for the malformed customised list.
int validate_value(const accept_desc& d, const char *value, int length, bool show) {
  entered v;
  FieldInfo info = info_of(d);
  if (tw_numeric(info.type)) {
    v.numeric = true;
    std::memcpy(&v.number, value, sizeof v.number);
  } else {
    v.text.assign(value, static_cast<std::size_t>(length));
  }
  // Without a screen that has modes no check is made and the value passes.
  if (!screen_has_modes()) return 1;
  custom_node& node = *d.custom;
  uint32_t allowed = desc_get(d, A::allowed), disallowed = desc_get(d, A::disallowed);
  auto refuse = [&](const std::string& text) {
    if (show) show_message(text.c_str());
    return 0;
  };
  if (allowed && !in_list(d, allowed, v)) {
    // The program's own list refused the value, but a customised ALLOWED list is the one shown
    // when there is one.
    if (node.flags & cf_allowed) return refuse(custom_list_text(node.run, kListMessageSize));
    return refuse(list_text(d, allowed, true, kListMessageSize));
  }
  if (disallowed && in_list(d, disallowed, v)) return refuse(list_text(d, disallowed, false, kListMessageSize));
  // This comes in addition to the program's lists, so a customised list can narrow them but not
  // admit a value they refuse.
  if (node.flags & (cf_allowed | cf_disallowed)) {
    int r = in_custom_list(d, node.run, v);
    if (r < 0) {
      show_message("Invalid custom allowed/disallowed list - ignoring");
      // The flags are cleared in the node itself, so later checks with it skip the list and do not
      // repeat the message.
      node.flags &= ~(cf_allowed | cf_disallowed);
    } else if ((node.flags & cf_allowed) ? r == 0 : r == 1) {
      std::string text = std::string((node.flags & cf_allowed) ? "Allowed: " : "Disallowed: ") +
                         custom_list_text(node.run, kListMessageSize);
      return refuse(text);
    }
  }
  if (d.check_box || d.radio_group) {
    std::vector<entered> values = button_values(d);
    if (std::none_of(values.begin(), values.end(), [&](const entered& b) { return same_value(v, b); })) {
      char text[160];
      std::snprintf(text, sizeof text, d.check_box ? "%s: Invalid Check Box value"
                                                   : "%s: Invalid Radio Button value",
                    name_of(d).c_str());
      return refuse(text);
    }
  }
  // Comes last because it reads a file; values refused by the checks above cost no read.
  if (uint32_t look = desc_get(d, A::look_up)) return check_look_up(d, look, v, show);
  return 1;
}

bool& lookup_help_request() { return lookup_help_wanted; }

const char *field_hint(const accept_desc& d) {
  const custom_node& node = *d.custom;
  std::string hint;
  uint32_t allowed = desc_get(d, A::allowed), disallowed = desc_get(d, A::disallowed);
  FieldInfo info = info_of(d);
  // A customised list takes precedence over ALLOWED, and that over DISALLOWED; the text about the
  // type is used when there is no list.
  if (node.flags & (cf_allowed | cf_disallowed)) {
    hint = custom_list_text(node.run, kHintSize);
  } else if (allowed) {
    hint = list_text(d, allowed, true, kHintSize);
  } else if (disallowed) {
    hint = list_text(d, disallowed, false, kHintSize);
  } else {
    hint = name_of(d) + " - ";
    char l = info.letter;
    char text[64] = "";
    if (!tw_numeric(info.type)) {
      std::snprintf(text, sizeof text, "%s %d", get_msg(10043), tw_alpha_len(info.type));
    } else if (l == 'B' || l == 'F' || l == 'N' || l == 'Z') {
      std::snprintf(text, sizeof text, "%s %d", get_msg(tw_signed(info.type) ? 10038 : 10037),
                    info.type & TW_DECIMALS);
    } else if (l == TL_DATE) {
      char order = regional().date_format;
      std::snprintf(text, sizeof text, "%s", get_msg(order == '2' ? 10039 : order == '3' ? 10040 : 10041));
      // Date and time messages stand alone, without the field name that numbers and texts keep in
      // front.
      hint.clear();
    } else if (is_date_time(l)) {
      std::snprintf(text, sizeof text, "%s", get_msg(10101));
      hint.clear();
    } else if (l == TL_TIME) {
      std::snprintf(text, sizeof text, "%s", get_msg(10042));
      hint.clear();
    }
    hint += text;
  }
  std::size_t n = std::min<std::size_t>(hint.size(), kHintSize - 1);
  std::memcpy(hint_buffer, hint.data(), n);
  hint_buffer[n] = 0;
  return hint_buffer;
}

// Returns 1 when stored. A refusal gives 0 after its message or, when silent, -1 without one; a
// descriptor without a field also gives 0.
int store_entered_value(const accept_desc& d, char *text, int length, bool silent) {
  FieldInfo info = info_of(d);
  uint32_t field = desc_get(d, A::field);
  if (!field) return 0;
  for (int i = 0; i < length; ++i) {
    // Converted in place, so on a retry the caller's buffer shows the converted text.
    if (d.flags & A::UPPER_CASE) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    else if (d.flags & A::LOWER_CASE) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  std::string typed(text, static_cast<std::size_t>(length));
  auto refuse = [&](const char *message) {
    if (!silent) show_message(message);
    return silent ? -1 : 0;
  };
  char message[160];
  double number = 0;
  bool numeric = tw_numeric(info.type);
  if (numeric) {
    if (info.letter == TL_DATE) {
      int day = parse_date(typed);
      if (day < 0) {
        char order = regional().date_format;
        // Bad day, bad month and out of range have messages of their own; other failures get the
        // one for the regional date order.
        int m = day == kDateBadDay ? 10018 : day == kDateBadMonth ? 10019 : day == kDateOutOfRange ? 10020
              : order == '1' ? 10021 : order == '2' ? 10022 : order == '3' ? 10023 : 10024;
        return refuse(get_msg(m));
      }
      number = day;
    } else if (info.letter == TL_TIME) {
      int t = parse_time(typed);
      if (t < 0) return refuse(get_msg(10025));
      number = t;
    } else if (is_date_time(info.letter)) {
      int64_t t = parse_date_time(typed);
      if (t < 0) {
        int m = t == kDateBadDay ? 10018 : t == kDateBadMonth ? 10019 : t == kDateOutOfRange ? 10020 : 10100;
        return refuse(get_msg(m));
      }
      // A typed moment is local time, and TL_DATETIME holds it without the local offset: at two
      // hours ahead, 12:00 is kept as 10:00. Zero is left alone, since a positive offset would
      // make it negative.
      if (t && info.letter == TL_DATETIME) t -= local_offset_at(t);
      number = static_cast<double>(t);
    } else {
      type_word parsed = 0;
      // Assigned for each number, not just raised, so the sign setting of an earlier field does
      // not carry over.
      edit_flags().debit = d.flags & A::DR_SIGN;
      if (parse_number(typed, &number, &parsed) != 0) return refuse(get_msg(10026));
      int decimals = info.type & TW_DECIMALS, digits = tw_int_digits(info.type);
      // Extra decimals are refused, not rounded: 1.234 in a field with two gives the message with
      // the number 2.
      if ((parsed & TW_DECIMALS) > decimals) {
        std::snprintf(message, sizeof message, "%s %d", get_msg(10027), decimals);
        return refuse(message);
      }
      if (tw_int_digits(parsed) > digits && digits > 0) {
        std::snprintf(message, sizeof message, "%s %d", get_msg(10028), digits);
        return refuse(message);
      }
      if (number < 0 && !tw_signed(info.type)) return refuse(get_msg(10029));
    }
  }
  int valid = numeric ? validate_value(d, reinterpret_cast<const char *>(&number), 0, !silent)
                      : validate_value(d, typed.data(), length, !silent);
  if (!valid) return silent ? -1 : 0;
  // Nothing has been written before this point, so a refused value leaves the field as it was.
  unsigned char *p = field_address(field, desc_get(d, A::subscript), desc_get(d, A::object));
  if (numeric) {
    push_number(number);
  } else {
    push_tmp(typed.data(), static_cast<type_word>(typed.size()));
  }
  pop_fld(p, info.type, info.letter);
  join_field(field, desc_get(d, A::object));
  return 1;
}

int default_value(const accept_desc& d, char *buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  // A customised default replaces the program's DEFAULT and is returned without the button check
  // below.
  if (!d.custom->default_value.empty()) return std::max(custom_default(*d.custom, buffer, size, d), 0);
  FieldInfo info = info_of(d);
  uint32_t chain = desc_get(d, A::default_value);
  std::string text;
  shown_value v;
  bool given = chain != 0;
  if (given) v = evaluate_shown(chain);
  if (d.check_box || d.radio_group) {
    // A DEFAULT that is none of the values gives the unchecked value, or
    // the first button's.
    std::vector<entered> values = button_values(d);
    entered e = given ? value_of_chain(chain) : entered{};
    // Without a DEFAULT this is false too, so a check box or radio group still starts with a value
    // it can hold.
    bool listed = given && std::any_of(values.begin(), values.end(),
                                       [&](const entered& b) { return same_value(e, b); });
    if (!listed && !values.empty()) {
      // Relies on the order of button_values: index 1 is the unchecked value of a check box, index
      // 0 the first button of a group.
      const entered& fallback = values[d.check_box ? 1 : 0];
      v = shown_value{};
      v.numeric = fallback.numeric;
      v.number = fallback.number;
      v.text = fallback.text;
      v.type = fallback.numeric ? TW_COMPUTED : static_cast<type_word>(fallback.text.size());
      given = true;
    }
  }
  if (given) {
    if (tw_numeric(info.type)) {
      double number = v.number;
      // A text given as the default of a numeric field is parsed, then edited in the field's own
      // format.
      if (!v.numeric) { type_word t = 0; parse_number(v.text, &number, &t); }
      char out[64];
      std::size_t n = edit_value(out, sizeof out, &number, info.type, info.letter, 0);
      text.assign(out, n);
      text.erase(0, text.find_first_not_of(' '));
    } else {
      // A numeric default of an alpha field is formatted by its own type and letter, then cut to
      // the field's length.
      text = v.numeric ? format_shown(v, v.type, v.letter, nullptr) : v.text;
      text = text.substr(0, tw_alpha_len(info.type));
      if (desc_get(d, A::fill)) text.erase(text.find_last_not_of(' ') + 1);
    }
  } else if (tw_numeric(info.type)) {
    // A numeric field without a default shows zero, written ".0" when its type has no integer
    // digits.
    text = tw_int_digits(info.type) ? "0" : ".0";
  }
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

FieldInfo info_of(const accept_desc& d) {
  uint32_t field = desc_get(d, A::field);
  return field ? field_info(field) : FieldInfo{};
}

std::string name_of(const accept_desc& d) {
  uint32_t field = desc_get(d, A::field);
  if (!field) return "";
  return current_program()->table.name(table_rec(field, ot::field::size).get(ot::field::name));
}

bool is_date_time(char letter) { return letter == TL_DATETIME || letter == TL_LOCALTIME; }

// The text goes in as an argument, so a '%' in a value or name is shown as it is.
void show_message(const char *text) { screen().display_message_fmt("%s", text); }

}  // namespace kor
