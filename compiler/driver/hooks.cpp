// The compiler build's own versions of the routines the runtime library
// calls (fatal reports and messages end in compiler_exit, so that a fatal
// condition fails only the current source file), and the small utility
// routines of the declaration and statement compilers.
#include "compiler/driver/hooks.h"

#include <cstdarg>
#include <cstdio>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/recovery.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/services/plain.h"
#include "runtime/base/verbs.h"

namespace kor {

namespace {

// The screen of the compiler: whatever the runtime library shows becomes
// a message line of the compiler.
class CompilerScreen : public PlainScreen {
 protected:
  void say(const std::string& text) override { plain_message(text); }
};

// The end of the program asked for from outside (the main window closed):
// a run that has not compiled all its files does not end as a success.
void end_program_request(int code) {
  if (code == 0 && driver.in_file_loop) code = 15;
  compiler_exit(code);
}

}  // namespace

void install_compiler_hooks() {
  static CompilerScreen compiler_screen;
  set_screen(&compiler_screen);
  set_end_program_hook(end_program_request);
}

std::string privileged_development_user() { return ""; }

void compiler_io_error_exit(const std::string& text, int code) {
  plain_message("I/O error - " + text + " (error=" +
                std::to_string(static_cast<int16_t>(code)) + ")");
  compiler_exit(-1);
}

void compiler_exec_error(const char *format, ...) {
  char buf[kMessageMax];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  plain_message(buf);
  compiler_exit(-1);
}

int display_width(type_word t, char letter, char display_letter) {
  switch (letter) {
    case 'D': return 11;
    case 'T': return 8;
    case 'J': case 'L': return 20;
    default: break;
  }
  if (!tw_numeric(t)) return tw_alpha_len(t);
  int width = tw_int_digits(t) + tw_decimals(t);
  if (tw_decimals(t)) width++;
  if (tw_signed(t)) width++;
  if (letter == '1' || display_letter == '1') width++;
  return width;
}

int check_name(std::string& name) {
  if (name.empty()) return 1;
  bool letter = false, bad = false;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') letter = true;
    else if (!((c >= '0' && c <= '9') || c == '_' || c == '-' || c == '$' || c == '%')) bad = true;
  }
  if (bad) return 2;
  if (!letter) return 3;
  if (find_verb(name) || parse_date(name) >= 0) return 4;
  return 0;
}

bool names_match(const std::string& a, const std::string& b) {
  return a.compare(0, kNameSignificant, b, 0, kNameSignificant) == 0;
}

bool type_matches(char letter, type_word t) {
  switch (letter) {
    case 'A': case 'S': return (t & TW_KIND) == 0;
    case 'B': return t == TW_ONE_DIGIT;
    case 'D': return t == TW_DATE;
    case 'F': return (t & TW_FLOAT) != 0;
    case 'J': case 'L': case 'T': return t == TW_SECONDS;
    case 'N': return (t & TW_BINARY) != 0;
    case 'P': return (t & TW_SORTABLE) != 0;
    case 'X': return t == TW_ONE_CHAR;
    case 'Z': return (t & TW_ZONED) != 0;
    default: return false;
  }
}

}  // namespace kor
