// The current service instances, the formatting front ends of the screen
// services, and the main window's timer handler.
#include <cstdio>

#include "runtime/base/services/plain.h"

namespace kor {

// Hands out the screen, statement and GUI services the rest of the program calls. Each accessor
// returns the installed object or, while its pointer is null, a plain instance built on first use.
// The setters swap a pointer and return the old one. The formatting front ends turn their
// arguments into text and pass it to virtual routines, so an installed screen receives finished
// strings.
static PlainScreen& plain_screen() {
  static PlainScreen s;
  return s;
}
static PlainStatements& plain_statements() {
  static PlainStatements s;
  return s;
}
static PlainGui& plain_gui() {
  static PlainGui g;
  return g;
}

static ScreenServices *current_screen = nullptr;
static ScreenStatements *current_statements = nullptr;
static GuiServices *current_gui = nullptr;
static alarm_procedure current_alarm = nullptr;

ScreenServices& screen() { return current_screen ? *current_screen : plain_screen(); }

// Ownership stays with the caller: nothing here deletes a service. The result is null if the plain
// screen was in use, and passing that null back restores it.
ScreenServices *set_screen(ScreenServices *s) {
  ScreenServices *old = current_screen;
  current_screen = s;
  return old;
}

ScreenStatements& screen_statements() {
  return current_statements ? *current_statements : plain_statements();
}

ScreenStatements *set_screen_statements(ScreenStatements *s) {
  ScreenStatements *old = current_statements;
  current_statements = s;
  return old;
}

static ScreenCustomHooks custom_hooks;

const ScreenCustomHooks& screen_custom_hooks() { return custom_hooks; }

// Returns the previous hooks by value, so a caller can put the whole set back later.
ScreenCustomHooks set_screen_custom_hooks(const ScreenCustomHooks& hooks) {
  ScreenCustomHooks old = custom_hooks;
  custom_hooks = hooks;
  return old;
}

GuiServices& gui() { return current_gui ? *current_gui : plain_gui(); }

GuiServices *set_gui(GuiServices *g) {
  GuiServices *old = current_gui;
  current_gui = g;
  return old;
}

void set_alarm_procedure(alarm_procedure p) { current_alarm = p; }
alarm_procedure current_alarm_procedure() { return current_alarm; }

void main_timer_handler(int id) {
  if (id == 0 && current_alarm) current_alarm();
}

// Each formatting front end formats into a buffer of kFormatBufferSize
// bytes (longer texts are cut) and hands the text to its plain routine.
#define FORMAT_INTO(buf, format)                 \
  char buf[kFormatBufferSize];                   \
  do {                                           \
    va_list ap;                                  \
    va_start(ap, format);                        \
    std::vsnprintf(buf, sizeof buf, format, ap); \
    va_end(ap);                                  \
  } while (0)

void ScreenServices::print_at_fmt(screen_window *w, uint32_t display_flags, int row,
                                  int column, const char *format, ...) {
  // A macro because va_start must run in the function that has the "..."; it leaves buf in scope
  // for the call below.
  FORMAT_INTO(buf, format);
  print_at(w, display_flags, row, column, buf);
}

// Row and column -1 leave the cursor where it is in PlainScreen, so successive calls continue the
// same line.
void ScreenServices::print_default_fmt(uint32_t display_flags, const char *format, ...) {
  FORMAT_INTO(buf, format);
  print_at(state_.default_window, display_flags, -1, -1, buf);
}

void ScreenServices::message_line_fmt(const char *format, ...) {
  FORMAT_INTO(buf, format);
  message_line(buf);
}

void ScreenServices::display_message_fmt(const char *format, ...) {
  FORMAT_INTO(buf, format);
  display_message(buf);
}

void ScreenServices::display_message_now_fmt(const char *format, ...) {
  FORMAT_INTO(buf, format);
  display_message(buf);
  flush_message_line();
}

}  // namespace kor
