// Mailing a job's log to the user: the job text, the start time, every
// line of the log and the end time.
#include <cstdlib>
#include <fstream>

#include "runtime/base/dates/clock.h"
#include "runtime/base/install/user.h"
#include "runtime/base/os/mail.h"
#include "tools/small/korbatch/korbatch.h"

namespace kor::korbatch {

namespace {

constexpr const char *kSubject = "Output of background job";
constexpr size_t kMaxRecipient = 200;
constexpr size_t kMaxLine = 1023;

// A line of the body; a longer one in pieces of kMaxLine characters.
void add_line(const std::string& text) {
  size_t at = 0;
  do {
    std::string piece = text.substr(at, kMaxLine);
    mail_add_line(piece.c_str(), static_cast<int>(piece.size()));
    at += kMaxLine;
  } while (at < text.size());
}

void add_log_lines(std::ifstream& log) {
  std::string line;
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    add_line(line);
  }
}

}  // namespace

std::string mail_recipient() {
  const char *v = std::getenv("KORBATCHMAIL");
  if (v && *v) return v;
  std::string login = login_name();
  return login == "unknown" ? "self" : login;
}

void mail_log(const std::string& log_path, const std::string& text, std::int64_t start,
              std::int64_t end) {
  std::ifstream log(log_path, std::ios::binary);
  if (!log) return;
  std::string recipient = mail_recipient();
  mail_start(kSubject, 0);
  add_line("Program:");
  add_line(text);
  add_line("Start time: " + time_24(start));
  add_line("");
  add_log_lines(log);
  add_line("");
  add_line("End time: " + time_24(end));
  // A longer recipient is refused rather than cut to another address.
  bool sent = recipient.size() <= kMaxRecipient &&
              mail_send(recipient.c_str(), static_cast<int>(recipient.size()), false, true) == 0;
  if (!sent) {
    mail_cancel();
    tell(unable_to_mail_text(recipient));
  }
}

}  // namespace kor::korbatch
