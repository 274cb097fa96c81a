// The painter's dialog field entry: the general field, the field of a
// one-shot question and the Y/N field, with the conventions that let a
// dialog run as a form (End accepts the rest, Up and Down move between
// fields, a single blank empties a field in a form).
#include "runtime/screen/io.h"
#include "tools/report_painter/main_screen/main_screen.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"

namespace kor::rpaint {

namespace {

// Reads one field at a time and turns the keys that end it into a length, a key code or a small
// negative move code for the dialog. enter() does the reading and puts the typed text in the
// shared FieldEntry; answered() then settles what it means, shows it and returns its length. The
// flags in that shared state carry over from field to field, so a dialog sets them before the call
// and reads the answer before the next one.
constexpr uint32_t kFieldShown = 0x40040;
constexpr int kAnswerMax = 511;

// A width of 0 or less means the rest of the line: column 20 gives 57, and a column past 76 still
// gives 1.
int field_width(int column, int width) { return width > 0 ? width : std::max(1, 77 - column); }

void show_value(model_window *w, int row, int column, int width, const std::string& text) {
  print_line_at(w, kFieldShown, row, column, text.c_str(), field_width(column, width));
}

// One entry of the field, preset with the text: the length, or a key code.
int enter(model_window *w, int row, int column, int width, const std::string& text) {
  int n = field_width(column, width);
  std::string buffer = text.substr(0, std::min<std::size_t>(text.size(), kAnswerMax));
  // One byte more than the longest answer, so a full field keeps its terminating zero.
  buffer.resize(kAnswerMax + 1, '\0');
  int r = input_at(w, 0, row, column, buffer.data(), std::min(n, kAnswerMax));
  // The answer is replaced on every call and is empty after a key code. A caller that accepts the
  // preset must therefore store it in the answer itself.
  field_entry().answer = r > 0 ? std::string(buffer.data(), static_cast<std::size_t>(r)) : "";
  return r;
}

bool only_blanks(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The answer shown in the field: a single blank empties a form field; a
// one-shot question's answer of blanks only counts as empty.
int answered(model_window *w, int row, int column, int width, bool form, bool plain = false) {
  FieldEntry& f = field_entry();
  if (form && f.answer == " ") f.answer.clear();
  // Shown before blanks are dropped, so a plain field still displays the blanks typed while its
  // answer is empty and the result 0.
  show_value(w, row, column, width, f.answer);
  if (plain && only_blanks(f.answer)) f.answer.clear();
  f.keep_typed = false;
  return static_cast<int>(f.answer.size());
}

}  // namespace

FieldEntry& field_entry() {
  static FieldEntry f;
  return f;
}

// Returns the answer's length, Escape, Page Up or Click as their key codes, -3 for End in a form,
// -7 for back and -8 for forward. The text must not be field_entry().answer itself, because
// enter() overwrites that before the preset is used.
int dialog_field_input(model_window *w, int row, int column, int width, const std::string& text) {
  FieldEntry& f = field_entry();
  bool form = f.dialog_as_form;
  // Accepting the rest stops at a field that has no preset or whose typed text is to be kept:
  // there the user has to answer.
  if (f.accept_rest && (text.empty() || f.keep_typed)) f.accept_rest = false;
  if (!f.keep_typed && !f.accept_rest) show_value(w, row, column, width, text);
  if (f.accept_rest) {
    f.answer = text;
    return answered(w, row, column, width, form);
  }
  for (;;) {
    int r = enter(w, row, column, width, text);
    if (r > 0) return answered(w, row, column, width, form);
    switch (r) {
      case KEY_ESCAPE: case KEY_PAGE_UP:
        return r;
      case KEY_END: case KEY_PAGE_DOWN:
        if (form) return -3;
        // Outside a form End answers this field with its preset and leaves accept_rest set, so the
        // following fields take theirs without asking. With an empty preset this field is asked
        // again.
        f.accept_rest = true;
        if (!text.empty()) {
          f.answer = text;
          return answered(w, row, column, width, form);
        }
        break;
      case KEY_UP: case KEY_LEFT:
        // Puts the preset back on the screen, dropping what was typed before the move.
        show_value(w, row, column, width, text);
        return -7;
      case KEY_DOWN: case KEY_RIGHT:
        if (!form) break;
        show_value(w, row, column, width, text);
        return -8;
      case KEY_ENTER:
        if (!text.empty()) {
          f.answer = text;
          return answered(w, row, column, width, form);
        }
        break;
      case KEY_CLICK:
        if (f.dialog_takes_clicks) return KEY_CLICK;
        break;
      default:
        break;
    }
  }
}

// Differs from dialog_field_input() in that Enter or End accepts an empty preset too, with length
// 0. It asks even when accept_rest is set.
int plain_field_input(model_window *w, int row, int column, int width, const std::string& text) {
  FieldEntry& f = field_entry();
  bool was_form = f.dialog_as_form;
  // Form rules are switched off for this question. Every way out breaks from the loop instead of
  // returning, so that the caller's setting is restored at the end.
  f.dialog_as_form = false;
  int r;
  for (;;) {
    r = enter(w, row, column, width, text);
    if (r > 0) break;
    if (r == KEY_ESCAPE || r == KEY_PAGE_UP) break;
    if (r == KEY_DOWN || r == KEY_RIGHT) {
      show_value(w, row, column, width, text);
      r = -8;
      break;
    }
    if (r == KEY_UP || r == KEY_LEFT) {
      r = -7;
      break;
    }
    if (r == KEY_END || r == KEY_PAGE_DOWN || r == KEY_ENTER) {
      if (r != KEY_ENTER) f.accept_rest = true;
      f.answer = text;
      // Just marks the preset as an answer; answered() below replaces the 1 with the real length.
      r = 1;
      break;
    }
    if (r == KEY_CLICK && f.dialog_takes_clicks) break;
  }
  if (r > 0) r = answered(w, row, column, width, false, true);
  f.dialog_as_form = was_form;
  return r;
}

// Gives 1 for yes, 0 for no, or a negative move code or the leaving key. Use the result and not
// the shared answer, which is empty when Enter or End took the preset.
int yes_no_field(model_window *w, int row, int column, bool yes) {
  FieldEntry& f = field_entry();
  bool form = f.dialog_as_form;
  for (;;) {
    int r = enter(w, row, column, 1, yes ? "Y" : "N");
    char c = f.answer.empty() ? 0 : f.answer[0];
    if (r > 0 && (c == 'y' || c == 'Y' || c == 'n' || c == 'N')) {
      bool answer = c == 'y' || c == 'Y';
      show_value(w, row, column, 1, answer ? "Y" : "N");
      return answer ? 1 : 0;
    }
    // Some other character was typed: say so and ask again with the same preset.
    if (r > 0) {
      show(msg(20175));
      continue;
    }
    switch (r) {
      case KEY_ESCAPE: case KEY_PAGE_UP:
        return r;
      case KEY_END: case KEY_PAGE_DOWN:
        if (form) return -3;
        f.accept_rest = true;
        return yes ? 1 : 0;
      case KEY_DOWN: case KEY_RIGHT:
        if (form) return -8;
        break;
      case KEY_UP: case KEY_LEFT:
        if (!form) show_value(w, row, column, 1, "");
        return -7;
      case KEY_ENTER:
        return yes ? 1 : 0;
      default:
        break;
    }
  }
}

}  // namespace kor::rpaint
