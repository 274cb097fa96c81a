// Choosing the current mode: by its flags, the arrow keys, its mnemonic
// letter or a click on its button.
#include <cctype>

#include "runtime/interp/exec/execute.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/menu/menu.h"
#include "runtime/screen/modes/modes.h"

namespace kor {

namespace {

// Every routine here finds an entry in the list of the screen on top and hands its index to
// set_current_mode. The search by flags takes the first match even if it is disabled, while the
// arrow keys, letters and clicks choose only usable entries. Running the mode is left to the
// caller, which learns from the result whether a letter had a single match or a click reached an
// option instead.
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// The mode's letter: the one marked by '&', else the label's first non-blank.
int mode_letter(const mode_entry& e) {
  std::string label = mode_label(e);
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    unsigned char next = static_cast<unsigned char>(label[i + 1]);
    // A doubled "&&" is a plain ampersand, so both are passed over: "Cut && &Paste" gives P.
    if (next == '&') {
      ++i;
      continue;
    }
    if (next > ' ') return next;
  }
  for (char c : label)
    if (c != ' ') return static_cast<unsigned char>(c);
  return 0;
}

// Whether the click lies on the entry's button: by the clicked object's
// id (by_id), else by its row and column.
bool clicked_on(const mode_entry& e, const input_state& in, bool by_id) {
  if (e.row == 0) return false;
  // A click id of 0 names no object and must not match an entry whose button id is 0.
  if (by_id) return in.click_id && in.click_id == e.button_id;
  int width = mode_label_width(mode_label(e).c_str());
  return static_cast<int>(e.row) == in.click_row + 1 && in.click_column + 1 >= e.column &&
         in.click_column + 1 < e.column + width;
}

}  // namespace

bool mode_usable(const mode_entry& e) { return !mode_disabled(e); }

int select_mode_by_flags(uint32_t bits, bool quiet) {
  ScreenFrame *f = screen_top();
  if (f)
    for (size_t i = 0; i < f->modes.size(); ++i)
      if ((f->modes[i].flags & bits) == bits) {
        set_current_mode(*f, static_cast<int>(i));
        return 0;
      }
  if (!quiet) beep();
  return -1;
}

void next_mode() {
  ScreenFrame *f = screen_top();
  if (!f || f->modes.empty()) return;
  // With no current entry the search starts from the last one, so that the first step reaches
  // entry 0.
  int n = static_cast<int>(f->modes.size()), at = f->current_entry < 0 ? n - 1 : f->current_entry;
  for (int step = 1; step < n; ++step) {
    int i = (at + step) % n;
    if (mode_usable(f->modes[static_cast<size_t>(i)])) return set_current_mode(*f, i);
  }
}

void previous_mode() {
  ScreenFrame *f = screen_top();
  if (!f || f->modes.empty()) return;
  int n = static_cast<int>(f->modes.size());
  // Goes back to the front first, then wraps round from the end of the list.
  for (int i = f->current_entry - 1; i >= 0; --i)
    if (mode_usable(f->modes[static_cast<size_t>(i)])) return set_current_mode(*f, i);
  for (int i = n - 1; i >= 0; --i)
    if (mode_usable(f->modes[static_cast<size_t>(i)])) return set_current_mode(*f, i);
}

int select_mode_by_letter(int character) {
  ScreenFrame *f = screen_top();
  int found = -1;
  if (f && !f->modes.empty()) {
    int n = static_cast<int>(f->modes.size()), at = f->current_entry < 0 ? n - 1 : f->current_entry;
    // Runs to n, so the current entry is tried last and its own letter can still run it.
    for (int step = 1; step <= n; ++step) {
      int i = (at + step) % n;
      const mode_entry& e = f->modes[static_cast<size_t>(i)];
      if (!mode_usable(e) || lower(mode_letter(e)) != lower(character)) continue;
      // A second match means the letter is shared: the nearest match after the current entry is
      // chosen but not run. With entries 0 and 2 sharing it, repeated presses alternate between
      // them.
      if (found >= 0) {
        set_current_mode(*f, found);
        return 0;
      }
      found = i;
    }
  }
  if (found < 0) {
    beep();
    return 0;
  }
  set_current_mode(*f, found);
  return 1;
}

int select_mode_by_click(int key, bool *option_ran) {
  if (option_ran) *option_ran = false;
  ScreenFrame *f = screen_top();
  if (!f) return 0;
  const input_state& in = input();
  // All entries are tried by id before any is tried by position, so an id match wins.
  for (bool by_id : {true, false})
    for (size_t i = 0; key == 0 && i < f->modes.size(); ++i) {
      const mode_entry& e = f->modes[i];
      if (!clicked_on(e, in, by_id)) continue;
      // A disabled button still takes the click: nothing is chosen, and no option behind it runs.
      if (mode_usable(e)) set_current_mode(*f, static_cast<int>(i));
      return 0;
    }
  // A click elsewhere, or a function key: the screen's option there.
  bool ran = false;
  int32_t r = run_option_at(key, true, &ran);
  if (option_ran) *option_ran = ran;
  // Only a positive answer is used as the place of an operation whose code can be looked up.
  int code = r > 0 ? opcode_at(static_cast<uint32_t>(r)) : 0;
  return code == 61 || code == 20 ? code : 0;
}

}  // namespace kor
