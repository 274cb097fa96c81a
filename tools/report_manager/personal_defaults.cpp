// Loading the user's preferences at start-up and the personal default
// form list kept as two separated lists, Form Id and Form Name.
#include "tools/report_manager/personal_defaults.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/settings.h"

namespace kor::report_manager {

namespace {

// Reads the user's preferences through ini_get into one shared settings object and the current
// print values, and turns the personal form list into text and back. Loading splits the two stored
// lists by position, so the n-th id belongs to the n-th name; saving joins them again under the
// same keys. The forms are heap objects held by pointer in a dyn_array that this code owns. The
// printer list has to be loaded first, since its first entry is the default for the default
// printer.
constexpr size_t kJoinedLimit = kListValueSize - 1;
const char kIdKey[] = "Form Id", kNameKey[] = "Form Name";

std::string value_of(const char *section, const char *key, const std::string& dflt, int size) {
  std::string buf(static_cast<size_t>(size), '\0');
  int n = ini_get(section, key, dflt.c_str(), buf.data(), size);
  // ini_get's result is used as the text's length, which drops the zero padding of the buffer.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// Y or N from KORPRINT_CONFIRM_REPRINT, else N.
std::string confirm_default() {
  // Only the first character is tested, and in upper case: "y" gives N.
  const char *v = std::getenv("KORPRINT_CONFIRM_REPRINT");
  return v && (v[0] == 'Y' || v[0] == 'N') ? v : "N";
}

// Text that is empty or holds anything but digits gives 80, and so does a number outside 50 to
// 100: "75" gives 75, while "120" and "75%" give 80.
int scale_of(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 80;
  int v = std::atoi(text.c_str());
  return v >= 50 && v <= 100 ? v : 80;
}

void add_personal_form(int32_t number, const std::string& name) {
  manager_settings& s = settings();
  if (!s.personal_forms) s.personal_forms = array_new(10, sizeof(personal_form *), 3);
  // The array stores the pointer, so the form must be deleted here when the append fails and by
  // free_personal_forms otherwise.
  auto *f = new personal_form{number, name};
  if (array_append(s.personal_forms, &f) != 0) delete f;
}

}  // namespace

manager_settings& settings() {
  static manager_settings s;
  return s;
}

const char *program_section() { return manager().program_name.c_str(); }

const personal_form *personal_form_at(int index) {
  auto *p = static_cast<personal_form **>(array_item(settings().personal_forms, index));
  return p ? *p : nullptr;
}

// The forms go before the array that points to them. Resetting the pointer makes a second call
// harmless and lets add_personal_form create a new array.
void free_personal_forms() {
  manager_settings& s = settings();
  if (!s.personal_forms) return;
  for (int i = 0; i < s.personal_forms->count; ++i) delete personal_form_at(i);
  array_free(s.personal_forms);
  s.personal_forms = nullptr;
}

void load_personal_forms() {
  free_personal_forms();
  std::string ids = value_of(program_section(), kIdKey, "", kListValueSize);
  std::string names = value_of(program_section(), kNameKey, "", kListValueSize);
  char field[kListValueSize];
  for (int n = 0;; ++n) {
    // The ids alone decide the length of the list; names beyond the last id are not read.
    if (list_field(ids.c_str(), field, sizeof field, ',', n) == 0) break;
    int32_t number = 0;
    // Digits are taken only while the number is below 100000000, so it ends at 999999999 at most
    // and fits an int32_t: "1234567890" gives 123456789.
    for (const char *p = field; *p >= '0' && *p <= '9'; ++p)
      if (number < 100000000) number = number * 10 + (*p - '0');
    // The id is already converted, so the same buffer can take the name.
    list_field(names.c_str(), field, sizeof field, ',', n);
    add_personal_form(number, field);
  }
}

void load_personal_defaults() {
  manager_settings& s = settings();
  manager_state& m = manager();
  const std::string *first = string_item(m.printer_list, 0);
  const char *section = program_section();
  s.default_printer = value_of("Global", "Printer", first ? *first : "", kPrinterValueSize);
  s.list_sort = value_of(section, "List Sort", "U", kShortValueSize);
  s.list_filter = value_of(section, "List Filter", "Y", kShortValueSize);
  s.print_option_first = value_of(section, "Print Option First", "Y", kShortValueSize);
  s.confirm_reprint = value_of(section, "Confirm Reprint", confirm_default(), kShortValueSize);
  s.review_scale = scale_of(value_of(section, "Default Scale", "80", kShortValueSize));
  load_personal_forms();
  m.current.form = m.none_form;
  m.current.printer = s.default_printer;
  m.current.printcap.clear();
  m.current.preprinted.clear();
  m.current.description.clear();
  ini_get(nullptr, nullptr, nullptr, nullptr, 0);
}

// Forms 12 "Letter" and 7 "Label" give "12,7" and "Letter,Label". Both texts stop at the same
// entry, which keeps the positions that load_personal_forms pairs by.
void join_personal_forms(std::string& ids, std::string& names) {
  ids.clear();
  names.clear();
  for (int i = 0; personal_form_at(i); ++i) {
    const personal_form *f = personal_form_at(i);
    std::string id = std::to_string(f->number);
    // The separator is counted in the size test below; the first entry has none.
    std::string sep = i ? "," : "";
    // An entry that would not fit in either text ends both lists here.
    if (ids.size() + sep.size() + id.size() > kJoinedLimit ||
        names.size() + sep.size() + f->name.size() > kJoinedLimit)
      break;
    ids += sep + id;
    names += sep + f->name;
  }
  while (!ids.empty() && ids.back() == ',') ids.pop_back();
  while (!names.empty() && names.back() == ',') names.pop_back();
}

void put_personal_forms() {
  std::string ids, names;
  join_personal_forms(ids, names);
  // Emptiness is judged by the list and not by the joined texts, so both keys are written or
  // removed together.
  bool any = settings().personal_forms && settings().personal_forms->count > 0;
  ini_put(program_section(), kIdKey, any ? ids.c_str() : nullptr);
  ini_put(program_section(), kNameKey, any ? names.c_str() : nullptr);
}

}  // namespace kor::report_manager
