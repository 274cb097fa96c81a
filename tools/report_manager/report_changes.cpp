// What the report manager changes in report files: the printed status,
// rewritten in place, and removal with the companion files.
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/base/messages/messages.h"
#include "runtime/base/report/report_records.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/field_checks.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/report_drivers.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

namespace {

// The tag is looked for only in this many bytes from the start of the file.
constexpr int kXmlHeadBytes = 1000;
constexpr int kPrintedTagRoom = 11;  // "<printed>", its letter and one more

int mark_xml(bool printed) {
  // A copy of the name, because the report is closed before the file is opened for writing and the
  // name is needed again to reopen it.
  std::string name = report().file_name;
  close_report();
  int fd = rfile(op_open, 0, 0, name.data(), 0);
  if (fd < 0) return 0;
  char head[kXmlHeadBytes];
  int n = rfile(op_read, mode_next, fd, head, kXmlHeadBytes);
  if (n > 0) {
    static const char kTag[] = "<printed>";
    size_t tag = sizeof kTag - 1;
    // The bound keeps the letter after the tag inside what was read: with 1000 bytes the last
    // start tried is 989, and its letter is at 998.
    for (int at = 0; at + kPrintedTagRoom <= n; ++at)
      if (std::memcmp(head + at, kTag, tag) == 0) head[at + tag] = printed ? 'Y' : 'N';
    // Goes back to the start and writes exactly the bytes that were read. Only a letter has
    // changed, so the length stays the same and the rest of the file keeps its place.
    if (rfile(op_start, mode_first, fd, nullptr, 0) < 0 || rfile(op_insert, 0, fd, head, n) < 0)
      n = -1;
  }
  rfile(op_close, 0, fd, nullptr, 0);
  open_report(name, false);
  // An empty file has nothing to write and counts as done; a failed read, reposition or write
  // gives 0.
  return n < 0 ? 0 : 1;
}

// A text report has its status in its very first byte, P for printed or a space, so one byte
// written over it is enough. The report is opened again only after a successful write.
int mark_text(bool printed) {
  std::string name = report().file_name;
  close_report();
  int fd = rfile(op_open, 0, 0, name.data(), 0);
  if (fd < 0) {
    report_message_fmt("%s '%s'", get_msg(11300), name.c_str());
    return 0;
  }
  char letter = printed ? 'P' : ' ';
  bool ok = rfile(op_start, mode_first, fd, nullptr, 0) == 0 &&
            rfile(op_insert, 0, fd, &letter, 1) == 0;
  rfile(op_close, 0, fd, nullptr, 0);
  if (!ok) {
    report_message_fmt("%s '%s'", get_msg(11299), name.c_str());
    return 0;
  }
  open_report(name, false);
  return 1;
}

// The name with its last extension replaced.
std::string companion(const std::string& name, const char *ext) {
  // "a.xml" becomes "a" plus the extension; a name without a dot just gets the extension added.
  size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

void lower_counters(int64_t size) {
  scan_counters& c = scan_counts();
  // Rounded up to whole kilobytes: 1 byte counts as 1 and 1025 bytes as 2.
  int64_t kb = (size + 1023) / 1024;
  // A count that would drop below zero clears the totals instead; only the number of inaccessible
  // reports is kept.
  if (c.seen - 1 < 0) {
    c = scan_counters{0, 0, c.inaccessible, 0, 0};
    return;
  }
  c.seen -= 1;
  c.seen_kb -= kb;
  if (c.selected - 1 < 0) {
    c.selected = 0;
    c.selected_kb = 0;
    return;
  }
  c.selected -= 1;
  c.selected_kb -= kb;
}

}  // namespace


// Gives 1 when the file was marked, 0 when that failed and -1 when the user declined at the
// spooling question. Callers test for 1 before they change the list entry.
int set_printed_flag(bool printed) {
  current_report& r = report();
  if (r.status == kStatusSpooling && warning_box(1) != 1) return -1;
  return r.xml ? mark_xml(printed) : mark_text(printed);
}

// Removes the files and corrects the scan counters but leaves the list alone; the caller takes the
// entry out afterwards.
int delete_report() {
  current_report& r = report();
  // Name, kind and size are copied first, as they are needed after the report has been closed.
  std::string name = r.file_name;
  bool xml = r.xml;
  int64_t size = r.size;
  close_report();
  int rc = rfile(op_remove, 0, 0, name.data(), 0);
  if (rc < 0) return rc;
  if (xml)
    for (const char *ext : {SPOOL_XSL_EXT, SPOOL_ACL_EXT}) {
      // Companions go only once the report itself is gone, and a companion that cannot be removed
      // does not change the result.
      std::string other = companion(name, ext);
      rfile(op_remove, 0, 0, other.data(), 0);
    }
  lower_counters(size);
  return rc;
}

namespace {

bool confirmed(int question) {
  return screen().confirm_box(get_msg(11116), 1, get_msg(question), false, false) == 1;
}

// The tagged entries, in list order.
int remove_tagged(bool ask) {
  report_list *l = reports();
  if (ask && !confirmed(11206)) return -1;
  int removed = 0, highest = 0;
  // The index moves on only past entries that stay. After a removal the next entry has slid into
  // the same place.
  for (int i = 0; i < l->entries->count;) {
    auto *e = *static_cast<report_entry_rec **>(array_item(l->entries, i));
    if (!e->tagged) {
      ++i;
      continue;
    }
    // The position the entry had before anything was removed. With tags at 2 and 5, the second is
    // met at 4 with one removed, which gives 5.
    highest = i + removed;
    if (open_report(e->file_name, false) < 0) {
      ++i;
      continue;
    }
    // A failed removal ends the whole run, unlike a report that does not open, which is passed
    // over.
    if (delete_report() < 0) break;
    remove_report_entry(i);
    ++removed;
  }
  // Moves to the entry after the last tagged one. For tags at 2 and 5 that is 5 - 2 + 1 = 4, where
  // old entry 6 now stands. The clamp keeps it within the list, and at 0 when the list is empty.
  l->current = std::clamp(highest - removed + 1, 0, std::max(0, report_count() - 1));
  report_message_fmt("%s = %d", get_msg(11207), removed);
  return removed;
}

}  // namespace

// Tagged reports take precedence over the current one. Gives the number removed, 0 when the
// manager is restricted, and -1 when the user declines or the current report cannot be opened or
// removed.
int remove_reports(bool ask) {
  if (manager().restricted) return 0;
  report_list *l = reports();
  if (l && l->tagged_count > 0) return remove_tagged(ask);
  report_entry_rec *e = l ? report_entry(l->current) : nullptr;
  if (!e || open_report(e->file_name, true) < 0) return -1;
  if (ask && !confirmed(11208)) return -1;
  std::string name = e->file_name;
  if (delete_report() < 0) {
    report_message_fmt("%s %s (%s=%d)", get_msg(11209), name.c_str(), get_msg(11210), iserrno);
    return -1;
  }
  int index = l->current;
  if (l->filter) {
    // With a filter on, current counts the filtered rows, and the filter holds the position of
    // each in the full list, which is what remove_report_entry needs.
    auto *at = static_cast<int32_t *>(array_item(l->filter, l->current));
    index = at ? *at : -1;
  }
  remove_report_entry(index);
  return 1;
}

namespace {

// The two questions of a removal from the screens: all or only printed
// reports, and their age.  False on Escape.
bool ask_what_to_remove() {
  manager_state& m = manager();
  dialog_text text;
  text.row = 1;
  text.column = 1;
  text.message = 11091;
  menu_item choice[2] = {command_button(nullptr, 11092, 11093, 1),
                         command_button(nullptr, 11094, 11095, 2)};
  choice[0].row = choice[1].row = 3;
  int which = button_box(4, 56, -1, -1, get_msg(11090), &text, 1, choice, 2, 0, nullptr, 0);
  if (which < 0) return false;
  // The second button means all reports, the first only printed ones.
  m.remove_all = which == 1;
  char days[11];
  // Proposes an age of 7 days when unprinted reports would go too, and no age limit for printed
  // ones only.
  std::snprintf(days, sizeof days, "%d", m.remove_all ? 7 : 0);
  dialog_text prompt;
  prompt.row = 1;
  prompt.message = 11000;
  dialog_field field = entry_field(1, 17, days, 10, 11001, check_days);
  menu_item buttons[2];
  accept_correct_buttons(buttons, 3);
  int rc = dialog_form_box(4, 46, -1, -1, get_msg(11006), &prompt, 1, &field, 1, buttons, 2, 0,
                           correct_form_callback, 1);
  if (rc != 0 && rc != KEY_PAGE_DOWN) return false;
  m.remove_days = std::max(0, std::atoi(days));
  screen().message_line(get_msg(11117));
  return true;
}

}  // namespace

int remove_multiple() {
  manager_state& m = manager();
  // A batch run asks nothing and uses the choice and the age already in the manager.
  if (!m.batch && !ask_what_to_remove()) return -1;
  // For 7 days the cutoff is 604800 seconds before now. Without an age the cutoff is not looked
  // at.
  time_t cutoff = m.remove_days > 0 ? std::time(nullptr) - m.remove_days * 86400L : 0;
  int removed = 0, not_owned = 0;
  for (int i = 0; reports() && i < reports()->entries->count;) {
    auto **slot = static_cast<report_entry_rec **>(array_item(reports()->entries, i));
    report_entry_rec *e = slot ? *slot : nullptr;
    if (!e || open_report(e->file_name, false) < 0) {
      ++not_owned;
      ++i;
      continue;
    }
    const current_report& r = report();
    // Both conditions must hold: the report is printed unless all were chosen, and its time lies
    // before the cutoff if an age was given.
    bool qualifies = (m.remove_all || r.status == kStatusPrinted) &&
                     (m.remove_days <= 0 || r.time < cutoff);
    if (qualifies && delete_report() == 0) {
      // The index stays, because the next entry has moved into this place; a report that is kept
      // or could not be removed is stepped over instead.
      remove_report_entry(i);
      ++removed;
    } else {
      ++i;
    }
  }
  report_message_fmt("%d %s %s", removed, get_msg(removed == 1 ? 11212 : 11289), get_msg(11213));
  if (not_owned > 0) report_message_fmt("%d %s", not_owned, get_msg(11214));
  return removed;
}

}  // namespace kor::report_manager
