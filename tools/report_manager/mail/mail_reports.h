// Mailing reports through the runtime's mail service: Mail Reports from
// the screens, -b -m and a report with -m.
#pragma once

namespace kor::report_manager {

// The Xtra menu's Mail Reports: the dialog, then the tagged reports (else
// the current one) in one mail.  1 sent, -1 left or failed.
int mail_reports();
// The open report into the current mail: 0, or -1 after the message.
int mail_report_body();
// The current mail to the typed addresses and the ticked users: 0, or -1
// when a send failed.
int send_to_recipients();
// Each report of the list neither printed nor still being spooled (with
// batched_only only the batched ones) in a mail of its own; says how many.
void mail_reports_batch(bool batched_only);

// Takes the recipient words of a command line from first on: addresses
// and unknown names into the recipients text, known users ticked.
void collect_recipients(int argc, char **argv, int first);

// -b -m USERS.  Does not return.
[[noreturn]] void mail_batch(int argc, char **argv);
// A report argument, -m and users.  Does not return.
[[noreturn]] void mail_named_report(int argc, char **argv, int report_index);

}  // namespace kor::report_manager
