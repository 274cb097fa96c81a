// korbatch's message texts and how it tells the user: a box on a
// display, else a line on standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "tools/small/korbatch/korbatch.h"

namespace kor::korbatch {

namespace {

constexpr const char *kTitle = "KORBATCH";

enum : int { kIncorrect = 19201, kCantRun = 19202, kUnableToMail = 19203 };

const msg_default batch_messages[] = {
    {kIncorrect, "Incorrect KORBATCH parameters passed"},
    {kCantRun, "Can't run program (error=%d)\nProgram : %s"},
    {kUnableToMail, "Unable to send mail to '%s'"},
};

// The message's text with its "%d" and "%s" filled in order from values
// ("%%" is one '%'); a translation's other '%' signs stay as they are.
std::string fill(int n, std::initializer_list<std::string> values) {
  const char *text = get_msg(n);
  auto next = values.begin();
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && (p[1] == 'd' || p[1] == 's') && next != values.end()) {
      out += *next++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

void install_messages() {
  set_program_messages(batch_messages, sizeof batch_messages / sizeof batch_messages[0]);
}

std::string incorrect_parameters_text() { return fill(kIncorrect, {}); }

std::string cant_run_text(int error, const std::string& program) {
  return fill(kCantRun, {std::to_string(error), program});
}

std::string unable_to_mail_text(const std::string& recipient) {
  return fill(kUnableToMail, {recipient});
}

static bool boxes_on_display = false;

void show_boxes(bool on) { boxes_on_display = on; }

void tell(const std::string& text) {
  if (boxes_on_display) {
    static bool opened = false;
    if (!opened) screen().init_root_window();
    opened = true;
    screen().message_box(kTitle, text.c_str());
    return;
  }
  std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str());
  std::fflush(stderr);
}

}  // namespace kor::korbatch
