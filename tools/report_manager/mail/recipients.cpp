// The mail recipient list read from the user profile file, the mail
// address of each user, finding and ticking users, and the recipient
// field's text and check.
#include "tools/report_manager/mail/recipients.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

// Reads the user profile file into one sorted list of possible recipients and keeps it for the
// run. Callers reach it through recipients(), tick entries in it and ask recipient_address where a
// user's mail goes. The recipient field mirrors the list as text: rebuild_recipient_text writes
// ticks out as names, and check_mail_recipients turns names back into ticks. That text holds at
// most 49 characters, so a closing "..." stands for ticked users that did not fit, and both
// functions treat it specially.
constexpr size_t kDescriptionField = 4, kHostField = 7;
const char kMore[] = "...";

// Loading or dropping frees the old list, so a pointer from recipients() must not be kept across
// either call.
std::unique_ptr<recipient_list> the_list;

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string without_leading_blanks(const std::string& s) {
  size_t at = s.find_first_not_of(' ');
  return at == std::string::npos ? "" : s.substr(at);
}

// One profile line: field 1 the name, 5 the description, 8 the host.
recipient recipient_of(const std::string& line) {
  user_entry e = split_user_line(line);
  recipient r;
  r.name = without_leading_blanks(e.fields[0]);
  r.description = without_leading_blanks(e.fields[kDescriptionField]);
  r.host = without_leading_blanks(e.fields[kHostField]);
  r.pager = r.description == "pager" ? 1 : 0;
  return r;
}

void read_users(recipient_list& list) {
  std::string path = koruser_path();
  std::ifstream in(path);
  if (!in) {
    std::string text = std::string(get_msg(6000)) + " " + path;
    if (manager().batch) report_message(text);
    else screen().message_line(text.c_str());
    // The list is left empty and the caller is not told of a failure; typed addresses do not
    // depend on it.
    return;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    recipient r = recipient_of(line);
    if (!r.name.empty()) list.entries.push_back(std::move(r));
  }
  // The stable sort keeps names that differ only in case in their order in the file.
  std::stable_sort(list.entries.begin(), list.entries.end(),
                   [](const recipient& a, const recipient& b) {
                     return lowered(a.name) < lowered(b.name);
                   });
}

void copy_field(char *field, const std::string& text) {
  std::snprintf(field, kRecipientField, "%s", text.c_str());
}

}  // namespace

recipient_list *new_recipient_list(int flags) {
  auto *list = new recipient_list;
  if (flags & 1) read_users(*list);
  return list;
}

void free_recipient_list(recipient_list *list) { delete list; }

recipient_list *recipients() { return the_list.get(); }

void load_recipients() { the_list.reset(new_recipient_list(1)); }

void drop_recipients() { the_list.reset(); }

bool is_mail_address(const std::string& word) {
  // One such character anywhere is enough, so a login name with a dot in it is also taken as an
  // address.
  return word.find_first_of("@!.") != std::string::npos;
}

std::string recipient_address(const recipient& r) {
  std::string address = r.name;
  // For the name "anna", the host "@hub" gives "anna@hub", a host that itself reads as an address
  // replaces the name, and a plain "hub" leaves just "anna".
  if (!r.host.empty() && r.host[0] == '@') address = r.name + r.host;
  else if (is_mail_address(r.host)) address = r.host;
  if (address.size() > kAddressLength) address.resize(kAddressLength);
  return address;
}

int find_recipient(const recipient_list *list, const std::string& text) {
  if (!list || text.empty()) return -1;
  bool address = is_mail_address(text);
  for (size_t i = 0; i < list->entries.size(); ++i) {
    const recipient& r = list->entries[i];
    // The login name too: a user whose mail goes to another host is
    // still found by the name typed.
    if (recipient_address(r) == text || r.name == text) return static_cast<int>(i);
    // For a plain host "hub" recipient_address gives only "anna", so a typed "anna@hub" has to be
    // matched here.
    if (address && !r.host.empty() && r.name + "@" + r.host == text) return static_cast<int>(i);
  }
  return -1;
}

void select_recipient(recipient_list *list, int index, bool value) {
  // An index of -1 does nothing, so the result of find_recipient can be passed straight in.
  if (!list || index < 0 || index >= static_cast<int>(list->entries.size())) return;
  list->entries[size_t(index)].selected = value ? 1 : 0;
}

void clear_recipients(recipient_list *list) {
  if (!list) return;
  for (recipient& r : list->entries) r.selected = 0;
}

int count_selected(const recipient_list *list) {
  if (!list) return 0;
  return static_cast<int>(std::count_if(list->entries.begin(), list->entries.end(),
                                        [](const recipient& r) { return r.selected != 0; }));
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    at = end;
  }
  return out;
}

std::string rebuild_recipient_text(const std::string& text, const recipient_list *list) {
  std::string out;
  auto add = [&out](const std::string& word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  // The marker's dots make "anna..." read as an address, so words ending in it are left out; the
  // ticks below supply such a name again.
  for (const std::string& w : words_of(text))
    if (is_mail_address(w) && !(w.size() >= 3 && w.compare(w.size() - 3, 3, kMore) == 0)) add(w);
  if (list) {
    for (const recipient& r : list->entries) {
      if (!r.selected) continue;
      // The joining blank counts too: 40 characters and a name of 8 give 49 and fit, while a name
      // of 9 gives 50 and the marker closes the text.
      size_t after = out.size() + (out.empty() ? 0 : 1) + r.name.size();
      if (after >= kRecipientField) {
        // The marker stays within the field, whatever the names before.
        if (out.size() + 3 >= kRecipientField) out.resize(kRecipientField - 4);
        out += kMore;
        break;
      }
      add(r.name);
    }
  }
  // Needed for long typed addresses, whose total length is not limited above.
  if (out.size() >= kRecipientField) out.resize(kRecipientField - 1);
  return out;
}

int check_mail_recipients(char *field) {
  std::string text = field;
  // A text ending in the marker may not name every ticked user, so the ticks are left as they are.
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, kMore) == 0) return 0;
  recipient_list *list = recipients();
  // The ticks are rebuilt from the words, so a name deleted from the field loses its tick. An
  // unknown name ticks nobody but stays in the text.
  clear_recipients(list);
  std::string joined;
  for (const std::string& w : words_of(text)) {
    if (!is_mail_address(w)) select_recipient(list, find_recipient(list, w), true);
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  copy_field(field, joined);
  if (joined.empty()) {
    report_message(get_msg(11423));
    return -1;
  }
  return 0;
}

}  // namespace kor::report_manager
