// Mail: one outgoing message at a time (subject, a body of CR LF lines,
// text files merged into the body and attachments), sent through the
// system's sendmail or queued in the installation's outbox, and reading
// the user's inbox under the installation.
//
// Texts come as pointer and length; a length of 0 takes the text up to its
// NUL.  Results are 0 for success and -1 for failure.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace kor {

// A file that goes with the message.
struct mail_file {
  std::string path;
  std::string display_name;  // the path when none was given
  bool remove_after = false;  // the file is removed once it has been used
};

// A message owns its files: those marked remove_after go with it.
struct MailMessage {
  MailMessage() = default;
  MailMessage(const MailMessage&) = delete;
  MailMessage& operator=(const MailMessage&) = delete;
  ~MailMessage();

  std::string subject;
  std::string body;         // lines each ended by CR LF
  size_t body_capacity = 0; // 300 at the start, then grown in steps of 200 or more
  bool sent = false;        // sent and kept: later sends go as copies
  std::vector<mail_file> text_files;
  std::vector<mail_file> attachments;
};

// A new current message (an unsent current one is discarded first).  A
// subject with a control character is refused.
int mail_start(const char *subject, int length);

// Appends the text without its trailing characters of value 32 or less,
// and CR LF.
int mail_add_line(const char *text, int length);

// Adds a file: to the text merged into the body (as_text) or as an
// attachment.  Report spool files are converted first (conversion 1 HTML,
// 2 text; 0 none) by the report manager.  With remove_after the file (or
// the report) is removed once used.  Nothing is added when it fails.
int mail_attach(const char *path, int path_length, const char *display_name,
                int display_length, bool as_text, int conversion, bool remove_after);

// Sends the current message to the recipient (empty: the user), asking
// for a receipt when told; with discard the message is discarded after.
int mail_send(const char *recipient, int length, bool receipt, bool discard);

// Discards the current message.
void mail_cancel();

// Makes the message current (may be none) and hands back the previous one.
std::unique_ptr<MailMessage> mail_swap(std::unique_ptr<MailMessage> message);

// The current message, or none.
MailMessage *mail_current();

// Reading: logon with the user's own profile (or none); the password is
// not used.
int mail_logon(const char *profile, int profile_length, const char *password,
               int password_length);
int mail_logoff();
// Reads the oldest message of the inbox and removes it from there.
int mail_read();
// The subject of the message read last, or none.
const char *mail_subject();
// The text of the message read last, once; afterwards an empty text.
const char *mail_read_line();
// 1 when the text has been handed out (or there is none), else 0.
int mail_at_end();

// The user's inbox and the outbox of unsent mail, under the installation.
std::string mail_inbox_dir();
std::string mail_outbox_dir();

}  // namespace kor
