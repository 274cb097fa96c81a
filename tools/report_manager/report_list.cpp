// The report list: building it from a scan (only the reports of the user
// the filter names), the tag chain, the filter index, and the selections
// by file name and by user.
#include "tools/report_manager/report_list.h"

#include <pwd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_file.h"

namespace kor::report_manager {

namespace {

// Owned here, and null before the first scan, after free_report_list and when a scan runs out of
// memory. The functions below test it first, so they can be called without a list.
report_list *the_list = nullptr;
// When set, it replaces the plain selection in select_current_report.
select_current_fn select_current;

// Takes an index into all the entries, not a visible one. The array's elements are pointers, so
// array_item yields the address of a pointer.
report_entry_rec *entry_at(int index) {
  auto *p = the_list ? static_cast<report_entry_rec **>(array_item(the_list->entries, index))
                     : nullptr;
  return p ? *p : nullptr;
}

// The account the user filter names; false when it names none.
bool filter_account(const std::string& user, uid_t& uid) {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  if (getpwnam_r(user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
  uid = found->pw_uid;
  return true;
}

// Copies from the shared report(), so it has to run before another report is opened. Texts are cut
// to the entry's field lengths. The caller owns the result until it is in the list.
report_entry_rec *entry_from_header(const std::string& name) {
  const current_report& r = report();
  auto *e = new (std::nothrow) report_entry_rec;
  if (!e) return nullptr;
  e->file_name = name;
  e->owner = r.owner.substr(0, kEntryOwnerLength);
  e->title = r.title.substr(0, kEntryTitleLength);
  e->form_type = r.form_type.substr(0, kEntryFormLength);
  e->created = static_cast<int32_t>(r.time);
  e->pages = r.page_count;
  e->status = static_cast<int16_t>(r.status);
  e->xml = is_xml_name(name) ? 1 : 0;
  return e;
}

// A question mark or a space makes the name a selection of many; a star alone does not, so "abc*"
// counts as single.
bool is_single_name(const std::string& n) {
  return !n.empty() && n.find('?') == std::string::npos && n.find(' ') == std::string::npos;
}

}  // namespace

report_list *reports() { return the_list; }

list_screen_state& list_screen() {
  static list_screen_state s;
  return s;
}

void set_select_current(select_current_fn fn) { select_current = std::move(fn); }

int select_current_report(int visible_index) {
  if (select_current) return select_current(visible_index);
  report_entry_rec *e = report_entry(visible_index);
  if (!e) return -1;
  // The current index moves before the open, and it stays moved when the open fails.
  the_list->current = visible_index;
  return open_report(e->file_name, true) < 0 ? -1 : 0;
}

// The tests run in order. An empty name gives "?*", and one ending in "$" or "*" is kept. "#P"
// becomes "#P*" while "#P12" becomes "#P12$". "sales.txt" becomes "sales.txt$", and plain "sales"
// is taken for an XML report: "sales.xml$".
std::string match_pattern(const std::string& p) {
  if (p.empty()) return "?*";
  if (p.back() == '$' || p.back() == '*') return p;
  if (p == "#P") return p + "*";
  if (p[0] == '#' || p.find('.') != std::string::npos) return p + "$";
  return p + ".xml$";
}

// Anchors both ends and puts a backslash before each pattern character, so "a*b" becomes "^a\*b$"
// and the star matches only itself.
std::string exact_pattern(const std::string& name) {
  std::string out = "^";
  for (char c : name) {
    if (std::strchr("\\?*[]^~$", c)) out += '\\';
    out += c;
  }
  return out + "$";
}

void scan_reports() {
  manager_state& m = manager();
  std::string pattern = match_pattern(m.name_pattern);
  // The same pattern and user keep the present list with its tags and filter. To see changes in
  // the directory, call free_report_list first.
  if (the_list && the_list->pattern == pattern && the_list->user == m.user_filter) return;
  list_screen().return_flag = false;
  free_report_list();
  the_list = new (std::nothrow) report_list;
  if (!the_list) return;
  the_list->entries = array_new(100, sizeof(report_entry_rec *), 30);
  // A list without its entries array is not kept, which lets the other functions use entries
  // whenever the_list is set.
  if (!the_list->entries) {
    delete the_list;
    the_list = nullptr;
    return;
  }
  the_list->pattern = pattern;
  the_list->user = m.user_filter;
  uid_t owner = 0;
  bool by_owner = !m.user_filter.empty();
  // A user filter that names no account leaves has_account false, so the loop rejects every report
  // and the list stays empty.
  bool has_account = by_owner && filter_account(m.user_filter, owner);
  if (scan_dir_open(m.report_dir, pattern) < 0) return;
  std::string name;
  while (scan_dir_next(name)) {
    const current_report& r = report();
    // open_report resets the uid to 0 before it tries the file, so a report that did not open
    // would otherwise match a filter for the account with uid 0. Without a user filter such
    // reports are listed as well.
    bool opened = r.handle >= 0 && r.file_name == name;
    if (by_owner && !(has_account && opened && r.uid == owner)) continue;
    report_entry_rec *e = entry_from_header(name);
    if (!e) break;
    // An entry that could not be appended belongs to nobody and is deleted here; those already in
    // the list are kept.
    if (array_append(the_list->entries, &e) != 0) {
      delete e;
      break;
    }
  }
  scan_dir_close();
}

void free_report_list() {
  if (!the_list) return;
  // Must come before the entries are deleted, because it untags them by walking the links stored
  // inside them.
  clear_filter();
  if (the_list->entries)
    for (int i = 0; i < the_list->entries->count; ++i) delete entry_at(i);
  array_free(the_list->entries);
  delete the_list;
  the_list = nullptr;
}

// Counts the visible entries. -1 means there is no list at all, 0 that it is empty.
int report_count() {
  if (!the_list) return -1;
  return the_list->filter ? the_list->filter->count : the_list->entries->count;
}

// With a filter the index is translated twice: for a filter of 2, 5, 7, visible index 1 gives
// entry 5.
report_entry_rec *report_entry(int visible_index) {
  if (!the_list) return nullptr;
  if (!the_list->filter) return entry_at(visible_index);
  auto *index = static_cast<int32_t *>(array_item(the_list->filter, visible_index));
  return index ? entry_at(*index) : nullptr;
}

// The index counts all entries, not the visible ones. The entry leaves the tag chain before it is
// deleted, or its neighbours would point at freed memory.
void remove_report_entry(int index) {
  report_entry_rec *e = entry_at(index);
  if (!e) return;
  untag_report(e);
  delete e;
  array_remove(the_list->entries, index);
  // The filter's indexes follow the entries down.
  dyn_array *f = the_list->filter;
  for (int32_t i = 0; f && i < f->count;) {
    auto *at = static_cast<int32_t *>(array_item(f, i));
    // Removing entry 5 turns a filter of 2, 5, 7 into 2, 6. After a removal i stays, since the
    // next element has moved into its place.
    if (*at == index) {
      array_remove(f, i);
      continue;
    }
    if (*at > index) --*at;
    ++i;
  }
}

// Appends at the end of the chain, so walking from first_tagged gives the tagging order. An entry
// already tagged keeps its place.
void tag_report(report_entry_rec *e) {
  if (!the_list || !e || e->tag_order != 0) return;
  e->prev_tagged = the_list->last_tagged;
  e->next_tagged = nullptr;
  if (the_list->last_tagged) the_list->last_tagged->next_tagged = e;
  else the_list->first_tagged = e;
  the_list->last_tagged = e;
  ++the_list->tagged_count;
  // Numbers are not reused while tags remain: after tagging three and untagging the second, the
  // next gets 4. The order is kept but gaps appear, and untag_report starts again from 0 once the
  // last tag is gone.
  e->tag_order = static_cast<int16_t>(++the_list->tag_sequence);
  e->tagged = 1;
}

void untag_report(report_entry_rec *e) {
  if (!the_list || !e || !e->tagged) return;
  if (e->prev_tagged) e->prev_tagged->next_tagged = e->next_tagged;
  else the_list->first_tagged = e->next_tagged;
  if (e->next_tagged) e->next_tagged->prev_tagged = e->prev_tagged;
  else the_list->last_tagged = e->prev_tagged;
  e->prev_tagged = e->next_tagged = nullptr;
  e->tag_order = 0;
  e->tagged = 0;
  if (--the_list->tagged_count == 0) the_list->tag_sequence = 0;
}

int toggle_tag(int visible_index) {
  report_entry_rec *e = report_entry(visible_index);
  if (!e) return 0;
  if (e->tagged) {
    untag_report(e);
    return 0;
  }
  tag_report(e);
  return 1;
}

void untag_all() {
  if (!the_list) return;
  for (report_entry_rec *e = the_list->first_tagged; e;) {
    // Read before the links are cleared, or the walk would end at the first entry.
    report_entry_rec *next = e->next_tagged;
    e->prev_tagged = e->next_tagged = nullptr;
    e->tag_order = 0;
    e->tagged = 0;
    e = next;
  }
  the_list->first_tagged = the_list->last_tagged = nullptr;
  the_list->tagged_count = the_list->tag_sequence = 0;
}

// The condition is tried on all entries, not on those of an earlier filter. Tags are lost because
// clear_filter drops them, and current returns to 0 since visible indexes have a new meaning. If
// the index array cannot be made, the list stays unfiltered.
void filter_reports(const std::function<bool(const report_entry_rec&)>& accept) {
  if (!the_list) return;
  clear_filter();
  the_list->filter = array_new(20, sizeof(int32_t), 15);
  for (int32_t i = 0; the_list->filter && i < the_list->entries->count; ++i)
    if (accept(*entry_at(i))) array_append(the_list->filter, &i);
  the_list->current = 0;
}

void clear_filter() {
  if (!the_list) return;
  untag_all();
  array_free(the_list->filter);
  the_list->filter = nullptr;
}

// Reports still spooling or batched count as unprinted too.
bool is_unprinted(const report_entry_rec& e) { return e.status != kStatusPrinted; }

// Normalizes the caller's string in place: "#p12" becomes "#P12" and "*.xml" becomes "?*.xml".
// Returns -1 when nothing is found or the report does not open, 0 for several matches, and for a
// single one 2 if a printer is set and return_flag is clear, else 0. Names selecting many return
// what select_user_reports does.
int select_reports_by_name(std::string& n) {
  if (n.size() > 1 && n[0] == '#' && n[1] == 'p') n[1] = 'P';
  if (n == "*.xml" || n == "*.XML") n = "?*" + n.substr(1);
  else if (n == "*") n = "?*";
  manager().user_filter.clear();
  manager().name_pattern = n;
  if (!is_single_name(n)) return select_user_reports("");
  scan_reports();
  list_screen_state& s = list_screen();
  s.from_page = "1";
  int count = report_count();
  if (count <= 0) {
    s.to_page = "1";
    report_message_fmt("'%s' %s", n.c_str(), get_msg(11387));
    return -1;
  }
  if (count > 1) return 0;
  if (select_current_report(0) < 0) return -1;
  s.single_report = true;
  return !s.return_flag && !manager().current.printer.empty() ? 2 : 0;
}

// An empty name, or one starting with a space or "?", means all users. Returns -1 when refused, 0
// when the only report does not open or return_flag is set, and otherwise 2, also when no report
// was found.
int select_user_reports(const std::string& user) {
  std::string u = user;
  if (u.empty() || u[0] == ' ' || u[0] == '?') u.clear();
  const UserProfile& me = user_profile();
  user_entry other;
  if (!u.empty() && me.security_level < 9 && find_user_entry(u, other) == 0) {
    int level = std::min(9, std::atoi(other.fields[1].c_str()));
    // Comparing at least 8 characters takes in the end of a short login: for "anna", the name
    // "annabel" differs at the fifth character and is not taken as the user's own.
    size_t over = std::max(me.login.size(), size_t{8});
    bool own = std::strncmp(u.c_str(), me.login.c_str(), over) == 0;
    if (level > me.security_level && !own) {
      report_message_fmt("%s, %s %s", get_msg(11388), u.c_str(), get_msg(11389));
      return -1;
    }
  }
  list_screen_state& s = list_screen();
  if (!s.single_report && !manager().batch) screen().message_line(get_msg(11117));
  // Set before the scan, which reads the filter from the manager.
  manager().user_filter = u;
  scan_reports();
  s.from_page = "1";
  s.to_page = "9999";
  if (report_count() != 1) return 2;
  if (select_current_report(0) < 0) return 0;
  s.single_report = true;
  return !s.return_flag ? 2 : 0;
}

}  // namespace kor::report_manager
