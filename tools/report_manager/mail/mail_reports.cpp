// Mailing reports: the mail dialog, the report's text into the body (an
// XML report rendered to text first), the sends to the typed addresses
// and the ticked users, and the batch mail actions.
#include "tools/report_manager/mail/mail_reports.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/os/mail.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "tools/report_manager/convert.h"
#include "tools/report_manager/line_decode.h"
#include "tools/report_manager/list_screens.h"
#include "tools/report_manager/mail/recipients.h"
#include "tools/report_manager/manager.h"
#include "tools/report_manager/printing/print_reports.h"
#include "tools/report_manager/report_file.h"
#include "tools/report_manager/report_list.h"

namespace kor::report_manager {

namespace {

// Builds mails from reports and sends them through the runtime's mail service. A mail is started
// with its subject, takes its body line by line from the report that report() holds open, and is
// then sent once per recipient before mail_cancel ends it. The dialog path puts all chosen reports
// into one mail, while the batch path makes one mail per report. Both finish in
// send_to_recipients, which reads the typed text in manager() and the ticks in the recipient list,
// so that list must stay loaded until the sends are done.
constexpr size_t kSubjectLength = 260, kBatchSubjectLength = 512;
constexpr int kTextLines = 5;
constexpr size_t kTextLength = 50;
const char kMailProgram[] = "bin/kormail";
const char kMore[] = "...";

// A failure of the mail: "Error writing to 'bin/kormail' (errno=N)".
int mail_failed() {
  report_message_fmt("%s '%s' (%s=%d)", get_msg(11285), kMailProgram, get_msg(11210), errno);
  return -1;
}

int add_line(const std::string& text) {
  return mail_add_line(text.c_str(), static_cast<int>(text.size()));
}

// A longer subject is cut to limit without a message: 260 characters from the dialog or for a
// named report, 512 in a batch.
int start_mail(const std::string& subject, size_t limit) {
  std::string s = subject.substr(0, limit);
  return mail_start(s.c_str(), static_cast<int>(s.size())) == 0 ? 0 : mail_failed();
}

// Every line of the open text report from the current one, decoded; a
// line stored in pieces goes into the mail whole.
int text_body() {
  // The open report already holds its current line, so the loop uses that one before it reads on;
  // if it is empty, nothing is added.
  current_report& r = report();
  std::string line;
  for (bool more = !r.line.empty(); more; more = read_spool_line() > 0) {
    line += r.line;
    // Decoding waits for the last piece: "abc" marked as cut and then "def" are decoded and added
    // once, as "abcdef".
    if (r.line_cut) continue;
    if (add_line(decode_line(line)) != 0) return mail_failed();
    line.clear();
  }
  // Reading can end while the last piece is still marked as cut; what was gathered by then is
  // added here and not lost.
  if (!line.empty() && add_line(decode_line(line)) != 0) return mail_failed();
  return 0;
}

int xml_body() {
  std::string result;
  // The renderer hands back the name of a file with the text, which is read here and deleted below
  // whether or not the adding worked.
  if (render_xml_text(false, result) < 0) return mail_failed();
  std::ifstream in(result, std::ios::binary);
  int rc = in ? 0 : -1;
  for (std::string line; rc == 0 && std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // At most 500 characters a line, as the converter reads it.
    for (size_t at = 0; rc == 0 && (at == 0 || at < line.size()); at += 500)
      rc = add_line(line.substr(at, 500));
  }
  in.close();
  unlink(result.c_str());
  return rc == 0 ? 0 : mail_failed();
}

void now_mailing() {
  const current_report& r = report();
  progress_message(std::string(get_msg(11125)) + " " + r.file_name + " - " + r.title);
}

int send_to(const std::string& address, const std::string& shown) {
  progress_message(std::string(get_msg(11286)) + " " + shown);
  // Never with a receipt asked.
  if (mail_send(address.c_str(), static_cast<int>(address.size()), false, false) == 0) return 0;
  return mail_failed();
}

// The five free text lines and the subject of the mail dialog.
struct mail_values {
  std::string subject;
  std::string lines[kTextLines];
};

int mail_text_lines(const mail_values& v) {
  if (start_mail(v.subject, kSubjectLength) < 0) return -1;
  bool any = false;
  for (const std::string& l : v.lines) any = any || !l.empty();
  // With no free text the body starts straight with the report. Otherwise all five lines go in,
  // the empty ones too, which keeps the typed spacing.
  if (!any) return 0;
  if (add_line("") != 0) return mail_failed();
  for (const std::string& l : v.lines)
    if (add_line(l) != 0) return mail_failed();
  return 0;
}

// The subject and the free text may be anything, also empty.
int accept_any(char *) { return 0; }

void copy_text(char *to, size_t size, const std::string& from) {
  std::snprintf(to, size, "%s", from.c_str());
}

// "Send a report(s) to a user(s)": -1 on Escape or no recipients.
int mail_dialog(mail_values& v) {
  manager_state& m = manager();
  char users[kRecipientField + 1], subject[kSubjectLength + 1];
  char lines[kTextLines][kTextLength + 1];
  copy_text(users, sizeof users, m.mail_recipients);
  copy_text(subject, sizeof subject, v.subject);
  for (int i = 0; i < kTextLines; ++i) copy_text(lines[i], sizeof lines[i], v.lines[i]);
  dialog_text texts[3];
  const int prompts[3] = {11060, 11061, 11062}, rows[3] = {1, 3, 5};
  for (int i = 0; i < 3; ++i) {
    texts[i].row = uint32_t(rows[i]);
    texts[i].message = uint32_t(prompts[i]);
  }
  dialog_field fields[2 + kTextLines] = {
      entry_field(1, 14, users, int(kRecipientField) - 1, 11064,
                  [](char *x) { return check_mail_recipients(x); }),
      entry_field(3, 14, subject, int(kTextLength), 11065, accept_any)};
  // The chooser writes its result into the same buffer the field edits, so users must live until
  // the form box returns.
  fields[0].help_key = [&users](int) { return choose_recipients(users); };
  // The field is set up with 50 columns but accepts 260 characters, as many as its buffer holds.
  fields[1].input_length = int(kSubjectLength);
  for (int i = 0; i < kTextLines; ++i)
    fields[2 + i] = entry_field(5 + i, 14, lines[i], int(kTextLength), 11059, accept_any);
  menu_item buttons[2];
  accept_correct_buttons(buttons, 11);
  int rc = dialog_form_box(12, 70, -1, -1, get_msg(11058), texts, 3, fields, 2 + kTextLines,
                           buttons, 2, 0, correct_form_callback, 1);
  // Only 0 or Page Down accepts. Any other way out returns before the copies below, so the values
  // from the last accepted dialog stay.
  if (rc != 0 && rc != KEY_PAGE_DOWN) return -1;
  m.mail_recipients = users;
  v.subject = subject;
  for (int i = 0; i < kTextLines; ++i) v.lines[i] = lines[i];
  return words_of(m.mail_recipients).empty() ? -1 : 0;
}

// The mail of the current report (or the tagged ones): 0 when sent.
int mail_chosen_reports() {
  report_list *l = reports();
  int rc = 0;
  if (l && l->tagged_count > 0) {
    for (report_entry_rec *e = l->first_tagged; e && rc == 0; e = e->next_tagged) {
      // A tagged report that cannot be opened or is still being spooled is passed over and the
      // next one tried; a failure while adding a body ends the loop.
      if (open_report(e->file_name, false) < 0 || report().status == kStatusSpooling) continue;
      now_mailing();
      rc = mail_report_body();
    }
  } else {
    report_entry_rec *e = l ? report_entry(l->current) : nullptr;
    if (!e || open_report(e->file_name, true) < 0) return -1;
    // A single report that is still being spooled can be mailed once the user agrees to the
    // warning; a batch run is not asked.
    if (!manager().batch && report().status == kStatusSpooling && warning_box(2) != 1) return -1;
    now_mailing();
    rc = mail_report_body();
  }
  if (rc == 0) rc = send_to_recipients();
  return rc;
}

}  // namespace

int mail_report_body() {
  // The text rendered from XML follows directly on what the mail already holds, while a plain
  // report is set off by an empty line.
  if (report().xml) return xml_body();
  if (add_line("") != 0) return mail_failed();
  return text_body();
}

int send_to_recipients() {
  std::string text = manager().mail_recipients;
  // The field's "..." only says that more users are ticked than it shows.
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, kMore) == 0) text.resize(text.size() - 3);
  int rc = 0;
  for (const std::string& w : words_of(text)) {
    user_entry registered;
    // Registered users get theirs through the list of ticked users.
    if (!is_mail_address(w) && find_user_entry(w, registered) == 0) continue;
    // A failed send is remembered in the result, but the remaining recipients still get their
    // mail.
    if (send_to(w, w) != 0) rc = -1;
  }
  if (const recipient_list *list = recipients()) {
    for (const recipient& r : list->entries) {
      if (!r.selected || r.kind != 0) continue;
      if (send_to(recipient_address(r), r.name + " - " + r.description) != 0) rc = -1;
    }
  }
  return rc;
}

int mail_reports() {
  load_recipients();
  mail_values v;
  report_list *l = reports();
  report_entry_rec *e = l ? report_entry(l->current) : nullptr;
  // The title is offered as the subject only for a single report; with tagged reports the subject
  // starts empty.
  if (!(l && l->tagged_count > 0) && e && open_report(e->file_name, false) >= 0)
    v.subject = report().title;
  int rc = -1;
  if (manager().batch || mail_dialog(v) == 0) {
    if (mail_text_lines(v) == 0) rc = mail_chosen_reports() == 0 ? 1 : -1;
    mail_cancel();
  }
  if (!manager().batch) screen().clear_message_line();
  drop_recipients();
  return rc;
}

void mail_reports_batch(bool batched_only) {
  int mailed = 0;
  int not_owned = each_unprinted_report(batched_only, [&mailed](report_entry_rec *) {
    const current_report& r = report();
    if (start_mail(r.file_name + " - " + r.title, kBatchSubjectLength) < 0) return;
    now_mailing();
    // A report counts only when its body and every send worked. A failure ends this report's turn
    // alone, as the callback returns nothing to its caller.
    if (mail_report_body() == 0 && send_to_recipients() == 0) ++mailed;
    mail_cancel();
  });
  report_message_fmt("%d %s %s", mailed, get_msg(mailed == 1 ? 11212 : 11289), get_msg(11291));
  if (not_owned > 0) report_message_fmt("%d %s", not_owned, get_msg(11292));
}

void collect_recipients(int argc, char **argv, int first) {
  std::string& text = manager().mail_recipients;
  recipient_list *list = recipients();
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    if (word.empty()) continue;
    // The 1 is for the joining blank: after 40 characters a word of 8 gives 49 and fits, while one
    // of 9 gives 50 and ends the collecting.
    if (text.size() + word.size() + 1 >= kRecipientField) break;
    // A known user is ticked and kept out of the text. With no list loaded find_recipient gives
    // -1, so names go into the text like addresses.
    int found = is_mail_address(word) ? -1 : find_recipient(list, word);
    if (found >= 0) {
      select_recipient(list, found, true);
      continue;
    }
    if (!text.empty()) text += ' ';
    text += word;
  }
}

void mail_batch(int argc, char **argv) {
  manager_state& m = manager();
  load_manager_data(argc, argv);
  m.name_pattern = "?*";
  m.user_filter = login_name();
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  load_recipients();
  if (argc < 4) prog_exit(kExitUsage);
  collect_recipients(argc, argv, 3);
  scan_reports();
  if (report_count() <= 0) report_message(get_msg(11122));
  else mail_reports_batch(true);
  drop_recipients();
  prog_exit(kExitOk);
}

void mail_named_report(int argc, char **argv, int report_index) {
  manager_state& m = manager();
  load_recipients();
  load_manager_data(argc, argv);
  // The argument after the report is -m, so for a report at index 1 the users start at index 3.
  collect_recipients(argc, argv, report_index + 2);
  if (enter_report_dir(false) != 1) prog_exit(kExitFailed);
  std::string file = argv[report_index];
  // The directory has to be entered before the open, because this call also shortens file to the
  // bare name.
  if (!enter_argument_dir(file) || open_report(file, true) < 0) prog_exit(kExitFailed);
  const current_report& r = report();
  int rc = start_mail(r.title, kSubjectLength);
  if (rc == 0) {
    report_message_fmt("%s %s-%s", get_msg(11125), r.file_name.c_str(), r.title.c_str());
    if (!m.mail_recipients.empty()) report_message(m.mail_recipients);
    rc = mail_report_body();
    if (rc == 0) rc = send_to_recipients();
  }
  mail_cancel();
  drop_recipients();
  prog_exit(rc == 0 ? kExitOk : kExitFailed);
}

}  // namespace kor::report_manager
