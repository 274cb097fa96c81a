// The recording double of the screen and main-window services.
#include "tests/support/recording_services.h"

#include <cstring>

namespace kor_test {

// Turns calls on the screen into lines of text that a test can compare, and plays the user's part
// from queues. Most overrides build their line through record, then either go on to PlainScreen or
// answer from confirms, keys or inputs, each used from the front. RecordingServices puts the
// screen, the main window and the end hook in place and restores the previous ones, so nested
// instances must end in reverse order.
void RecordingScreen::record(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "|") + f;
  calls.push_back(line);
}

// A null text is recorded as an empty field, since a std::string can't be built from a null
// pointer.
static std::string str(const char *s) { return s ? s : ""; }

// The name must match up to the separator or be the whole line: "message" doesn't find
// "message_line|Done", while "beep", recorded without fields, is found by equality.
std::vector<std::string> RecordingScreen::calls_of(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.compare(0, name.size() + 1, name + "|") == 0 || c == name) out.push_back(c);
  return out;
}

// Empty on purpose: text that the base class sends through say is dropped, and the recorded lines
// stand for it.
void RecordingScreen::say(const std::string&) {}

void RecordingScreen::message_line(const char *text) {
  record({"message_line", str(text)});
  PlainScreen::message_line(text);
}

void RecordingScreen::print_at(kor::screen_window *w, uint32_t flags, int row, int column,
                               const char *text) {
  if (!batch_mode()) return PlainScreen::print_at(w, flags, row, column, text);
  record({"print_at", str(text)});
}

void RecordingScreen::display_message(const char *text) {
  record({"display_message", str(text)});
  PlainScreen::display_message(text);
}

void RecordingScreen::message_box(const char *title, const char *text) {
  record({"message_box", str(title), str(text)});
}

int RecordingScreen::confirm_box(const char *title, int, const char *text, bool, bool) {
  record({"confirm_box", str(title), str(text)});
  if (confirms.empty()) return 0;
  int a = confirms.front();
  confirms.pop_front();
  return a;
}

// Takes its answer from the same keys queue as get_window_key, so a test queues acknowledgements
// and keys in one order.
int RecordingScreen::wait_acknowledge(kor::screen_window *) {
  record({"wait_acknowledge"});
  return get_window_key(nullptr);
}

int RecordingScreen::input_at(kor::screen_window *, uint32_t, int row, int column,
                              char *buffer, int length) {
  record({"input_at", std::to_string(row), std::to_string(column), str(buffer)});
  if (inputs.empty() || !buffer || length < 0) return kor::KEY_ESCAPE;
  // With length 3, a queued "abcd" gives "abc" and returns 3; the terminator goes to buffer[3], so
  // the buffer needs length + 1 bytes.
  std::string t = inputs.front().substr(0, length);
  inputs.pop_front();
  std::memcpy(buffer, t.data(), t.size());
  buffer[t.size()] = 0;
  return static_cast<int>(t.size());
}

int RecordingScreen::get_window_key(kor::screen_window *) {
  if (keys.empty()) return kor::KEY_ESCAPE;
  int k = keys.front();
  keys.pop_front();
  return k;
}

void RecordingScreen::gui_status_text(const char *text) { record({"status", str(text)}); }

void RecordingScreen::show_progress(int kind) {
  record({"show_progress", std::to_string(kind)});
  PlainScreen::show_progress(kind);
}

void RecordingScreen::beep() { record({"beep"}); }

[[noreturn]] static void throw_ended(int code) { throw ProgramEnded{code}; }

// screen and gui are declared before the saved pointers, so both are already constructed when
// their addresses are installed here.
RecordingServices::RecordingServices()
    : old_screen_(kor::set_screen(&screen)),
      old_gui_(kor::set_gui(&gui)),
      old_hook_(kor::set_end_program_hook(throw_ended)) {}

RecordingServices::~RecordingServices() {
  kor::set_screen(old_screen_);
  kor::set_gui(old_gui_);
  kor::set_end_program_hook(old_hook_);
}

}  // namespace kor_test
