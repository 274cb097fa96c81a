// The key ring, its filtering and reading, and the translation of named
// keys into key codes; written once for every front end.
#include "runtime/screen/keys.h"

#include <cerrno>

#include "runtime/base/platform/settings.h"
#include "runtime/screen/bridge.h"
#include "runtime/screen/hotkeys/launch.h"
#include "runtime/screen/io.h"

namespace kor {

namespace {

int ring[kKeyRingSlots];
// Both indexes name the slot last used, so the oldest waiting code sits one past read_at, and
// equal indexes mean an empty ring.
int read_at = 0, write_at = 0;
input_state state;

int advance(int i) { return i + 1 == kKeyRingSlots ? 0 : i + 1; }

bool ring_write(int code) {
  // A write that would bring write_at onto read_at is refused, because a full ring would then look
  // empty; one slot therefore stays unused.
  int next = advance(write_at);
  if (next == read_at) return false;
  write_at = next;
  ring[write_at] = code;
  return true;
}

}  // namespace

input_state& input() { return state; }

void reset_keys() {
  read_at = write_at = 0;
  state = input_state{};
}

// Adding the ring size keeps the difference from going negative after a wrap: read_at 98 and
// write_at 2 give 4, the slots 99, 0, 1 and 2.
int keys_waiting() { return (write_at - read_at + kKeyRingSlots) % kKeyRingSlots; }

bool peek_key(int& code) {
  if (read_at == write_at) return false;
  code = ring[advance(read_at)];
  return true;
}

bool put_key_raw(int code) { return ring_write(code); }

bool take_key(int& code) {
  if (read_at == write_at) return false;
  read_at = advance(read_at);
  code = ring[read_at];
  return true;
}

// The code a wait takes, or 0x10000 when the wait refuses it.
static constexpr int kRefused = 0x10000;

// Rewrites shifted Tab, 10, 13 and 27 to their key codes and notes in input_events what arrived,
// which also ends the loop in get_key. A refusal returns before any event is noted, so the wait
// goes on.
static int filter_in_wait(int code) {
  uint32_t ev = 0;
  if (code == 8) {
    if (!(state.input_mode & MODE_CHARS)) return kRefused;
    ev = EV_CHAR;
  } else if (code == 9) {
    if (state.shift) code = KEY_BACK_TAB;
    ev = EV_SPECIAL;
  } else if (code == 10 || code == 13) {
    code = KEY_ENTER;
    ev = EV_SPECIAL;
  } else if (code == 27) {
    code = KEY_ESCAPE;
    ev = EV_SPECIAL;
  } else if (code > 0 && code < 0x8000) {
    // Passed function keys such as 0x8003 are not below 0x8000, so they reach the last branch with
    // the negative codes and are accepted without MODE_CHARS.
    if (!(state.input_mode & MODE_CHARS) || code < 32) return kRefused;
    ev = EV_CHAR;
  } else {
    ev = EV_SPECIAL;
  }
  state.input_events |= ev;
  return code;
}

int put_key(int code, int repeat) {
  if (state.input_mode != 0) {
    code = filter_in_wait(code);
    if (code == kRefused) {
      beep();
      return 0;
    }
  } else {
    if (repeat) return 0;
    if (code == 9 && state.shift) code = KEY_BACK_TAB;
    if (code == 27) code = KEY_ESCAPE;
  }
  if (code == KEY_ESCAPE_ALL) {
    code = hot_key_action(KEY_ESCAPE_ALL);
    if (code == 0) return 0;
  }
  if (macro_capturing()) record_macro_key(code);
  if (!ring_write(code)) {
    beep();
    return 0;
  }
  return 1;
}

int get_key() {
  // A get_key started inside pump_waiting takes a newer serial, so the outer wait finds its own
  // out of date and gives KEY_INTERRUPTED instead of reading the ring.
  uint32_t serial = ++state.input_serial;
  state.input_interrupted = false;
  state.input_events = 0;
  while (read_at == write_at && !state.input_interrupted && state.input_events == 0) {
    if (!bridge().pump_waiting()) return KEY_ESCAPE;
    if (state.input_serial != serial) break;  // a wait ran inside the pump
  }
  if (state.input_serial != serial || (state.input_events & EV_INTERRUPTED))
    return KEY_INTERRUPTED;
  int code = KEY_ESCAPE;
  // An event can end the loop while the ring is still empty; the wait then gives KEY_ESCAPE, with
  // errno set to EINTR only when input_interrupted was raised.
  if (!take_key(code)) {
    code = KEY_ESCAPE;
    if (state.input_interrupted) errno = EINTR;
    return code;
  }
  if (code == 9 || code == 10 || code == 13) {
    if (state.input_mode & MODE_FIELD) {
      state.input_events |= EV_FIELD_END;
      return code;
    }
    state.input_events |= EV_SPECIAL;
    return code == 9 ? 9 : KEY_ENTER;
  }
  if (code <= 0) state.input_events |= EV_SPECIAL;
  return code;
}

void interrupt_input() {
  // get_key clears the events and takes a new serial as it starts, so a call made while no wait
  // runs has no effect on the next one.
  state.input_events |= EV_INTERRUPTED;
  ++state.input_serial;
}

// The code of a named key by control kind; 0x10000 when it has none.
static constexpr int kNoCode = 0x10000;

static int key_code_for(key_name key, int kind) {
  bool k0 = kind == KIND_WINDOW, k3 = kind == KIND_MULTI_ROW;
  switch (key) {
    case KN_BREAK: case KN_HOME: return KEY_ESCAPE;
    case KN_CLEAR: return KEY_GO_START;
    case KN_GO_END: return KEY_GO_END;
    case KN_PAGE_UP: return k3 ? kNoCode : KEY_PAGE_UP;
    case KN_PAGE_DOWN: return k3 ? kNoCode : KEY_PAGE_DOWN;
    case KN_END: return k0 || kind == KIND_KEY_KIND2 ? KEY_END : kNoCode;
    case KN_LEFT:
      return k0 || (kind == KIND_KEY_KIND2 && !state.shift) ? KEY_LEFT : kNoCode;
    case KN_RIGHT:
      return k0 || (kind == KIND_KEY_KIND2 && !state.shift) ? KEY_RIGHT : kNoCode;
    case KN_UP: return k3 ? kNoCode : KEY_UP;
    case KN_DOWN: return k3 ? kNoCode : KEY_DOWN;
    case KN_INSERT: return k0 ? 3 : kNoCode;
    case KN_DELETE: return k0 ? (state.shift ? 5 : 4) : kNoCode;
    default: return kNoCode;
  }
}

// The hot key of a function key (first press only), or kNoCode.
static int function_key_code(key_name key, int repeat) {
  // Tested before the repeat check, so a held F4 goes on giving KEY_END.
  if (key == KN_F1 + 3) return KEY_END;  // F4: OK/Finish
  if (repeat) return kNoCode;
  int hot = 0;
  switch (static_cast<int>(key)) {
    case KN_PRINT: case KN_F1 + 4: hot = KEY_PRINT_REPORTS; break;
    case KN_EXECUTE: case KN_F1 + 2: hot = KEY_HOT_MENU; break;
    case KN_HELP: case KN_F1:
      hot = state.shift ? KEY_HELP : state.ctrl ? KEY_CTRL_HELP : KEY_F1_HELP;
      break;
    case KN_F1 + 1: hot = KEY_HELP; break;
    case KN_F1 + 5: run_f6_utility(); return kNoCode;  // a program of its own, no code
    case KN_F1 + 6: hot = KEY_CUSTOMISER; break;
    case KN_F1 + 7: hot = KEY_ESCAPE_ALL; break;
    case KN_F1 + 8: hot = KEY_PROGRAM_INFO; break;
    case KN_F1 + 9: hot = KEY_FAVOURITES; break;
    case KN_F1 + 10: hot = KEY_SHORTCUTS; break;
    case KN_F1 + 11: hot = KEY_MAIL; break;
    default: return kNoCode;
  }
  // Escape-all runs its action inside put_key, like the close key.
  if (hot == KEY_ESCAPE_ALL) return hot;
  int code = hot_key_action(hot);
  return code == 0 ? kNoCode : code;
}

int translate_key(key_name key, int kind, int repeat) {
  if (key >= KN_F1 && key < KN_F1 + 16 && !settings().key_macros.empty() && replay_key_macro(key))
    return 0;
  // Saved before a hot key action can run and put back before put_key, whose filter must see the
  // mode of the wait in which the key was pressed.
  uint32_t mode = state.input_mode, events = state.input_events;
  int code = kNoCode;
  bool passed_fkey = false;
  if (key >= KN_F1 && key <= KN_F24 && !state.shift && !state.ctrl) {
    model_window *w = model().current;
    int n = key - KN_F1;
    // Bit 0 stands for F1: F5 gives n = 4, tests bit 4 and becomes 0x8005. With Shift or Ctrl held
    // the mask is not consulted and the hot key applies.
    if (w && (w->fkey_mask >> n) & 1u) {
      code = KEY_FUNCTION | (n + 1);
      passed_fkey = true;
    }
  }
  if (!passed_fkey) {
    code = key_code_for(key, kind);
    if (code == kNoCode) code = function_key_code(key, repeat);
  }
  state.input_mode = mode;
  state.input_events = events;
  if (code == kNoCode) return 0;
  // A held key's repeats are queued as repeats; a passed function key's never.
  if (!repeat || !passed_fkey) {
    if (put_key(code, repeat)) state.input_events |= EV_SPECIAL;
  }
  // In a control the arrow's code is queued and the control still handles the key itself.
  // Otherwise the result is 1 even when put_key refused the code.
  if ((key == KN_UP || key == KN_DOWN) && kind != KIND_WINDOW) return 0;
  return 1;
}

}  // namespace kor
