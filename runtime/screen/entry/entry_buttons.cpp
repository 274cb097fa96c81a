// Check boxes and radio groups entered: keys and clicks toggle or
// select, a mnemonic letter moves to its button, and the checked or
// chosen value is stored into the field.
#include <algorithm>
#include <cctype>
#include <string>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/base/dates/clock.h"
#include "runtime/base/dates/dates.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/statements/display.h"

#include "runtime/screen/entry/entry_internal.h"

namespace kor {

namespace {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

// Runs the entry of check boxes and radio buttons as key loops that store into the field at the
// moment the checked state changes. Both entry functions find the button's display object by the
// descriptor's op_offset, act on the click that started the entry, then read keys through
// key_of_button. A change flips DF_CHECKED on the object and goes through store_chain_value. A key
// below 32 ends the loop, and the local changed flag then decides in ending() what the caller
// gets. The group walk serves the mnemonic search and the clearing of the previously chosen
// button.
bool enter_key(int k) { return k == 0 || k == '\r' || k == '\n'; }

// Stores the value of a chain (or the fallback) into the field silently.
void store_chain_value(const accept_desc& d, uint32_t chain, double number, const char *text) {
  FieldInfo info = info_of(d);
  uint32_t field = desc_get(d, A::field);
  if (!field) return;
  if (chain) {
    execute(chain);
    // A chain has to leave exactly one value. With another depth the stack is cleared and the
    // field keeps its old value.
    if (stack_depth() != 1) {
      stack_clear();
      return;
    }
  } else if (tw_numeric(info.type)) {
    push_number(number);
  } else {
    push_tmp(text, static_cast<type_word>(std::strlen(text)));
  }
  pop_fld(field_address(field, desc_get(d, A::subscript), desc_get(d, A::object)), info.type, info.letter);
  join_field(field, desc_get(d, A::object));
  // Fields and options with a WHEN follow the new value.
  if (ScreenFrame *f = output_frame()) update_field_states(f->proc);
}

// After a change Enter gives 1 and other keys go through navigation_key, which notes them as
// pending; without one Enter gives 0 and the key is returned raw. A click elsewhere (-20) thus
// gives 1 with PK_CLICK after a change, and -20 otherwise.
int ending(bool changed, int key) {
  if (changed) return enter_key(key) ? 1 : navigation_key(key);
  return enter_key(key) ? 0 : key;
}

int key_of_button(uint32_t id, uint8_t type) {
  ScreenState& s = screen_state();
  if (s.batch_mode && !s.forced_escape) misc_error("ACCEPT in batched program");
  int k = input_check_button(output_window(), id, type);
  // A click on the button being entered becomes a blank, so the loops toggle or select it. With
  // another click_id the negative code stays and ends the entry.
  if ((k == -26 || k == -20) && input().click_id == id) k = ' ';
  return k;
}

}  // namespace

void for_each_radio_item(const accept_desc& d, const std::function<void(uint32_t item)>& fn) {
  namespace G = rc::radio_group_record;
  if (!d.radio_group) return;
  uint32_t at = table_rec(d.radio_group, G::size).get(G::first_button);
  // The count bounds the walk by the table's length, so records linked in a circle cannot hold it
  // forever.
  for (uint64_t limit = current_program()->table.ops_length(); at && limit--;) {
    ot::Rec op = table_rec(at, ot::op::min_size);
    int code = op.bytes()[3];
    if (code == rc::RADIO_BUTTON) {
      ot::Rec btn = table_rec(at, 15);
      // Buttons of the next group may follow directly in the chain; the first one ends the walk.
      // Statement headers in between are stepped over.
      if (btn.get(rc::op_radio_button::group) != d.radio_group) return;
      fn(btn.get(rc::op_radio_button::item));
    } else if (code != rc::STMT_HEADER) {
      return;
    }
    at = op.get(ot::op::next);
  }
}

int enter_check_box(const accept_desc& d, int, bool clicked) {
  namespace C = rc::check_box_record;
  model_window *w = output_window();
  display_object *o = find_display_object_at(w, OBJ_CHECK, d.op_offset, -1, -1, 0, 0, 0);
  if (!o) return -1;
  ot::Rec c = table_rec(d.check_box, C::size);
  bool changed = false;
  auto set_state = [&](bool on) {
    // Setting the state the box already has stores nothing and does not count as a change, as with
    // 'Y' on a checked box.
    if (on == static_cast<bool>(o->flags & DF_CHECKED)) return;
    change_display_object(o, on ? 0 : 2, DF_CHECKED, -1, -1, nullptr);
    store_chain_value(d, on ? c.get(C::checked) : c.get(C::unchecked), on ? 1 : 0, on ? "Y" : "N");
    changed = true;
  };
  if (clicked) set_state(!(o->flags & DF_CHECKED));
  for (;;) {
    int k = key_of_button(d.op_offset, OBJ_CHECK);
    if (k == ' ') set_state(!(o->flags & DF_CHECKED));
    else if (k == 'Y' || k == 'y') set_state(true);
    else if (k == 'N' || k == 'n') set_state(false);
    else if (k < 32) return ending(changed, k);
  }
}

namespace {

// The mnemonic of a label: after the first '&' that is not "&&", else
// its first non-blank character; upper case.
int mnemonic(const char *label) {
  while (*label == ' ') ++label;
  // "A&&B&Copy" gives 'C', since both characters of "&&" are skipped; "Save" gives 'S'. A lone '&'
  // at the end marks nothing.
  for (const char *t = label; *t; ++t) {
    if (t[0] == '&' && t[1] == '&') {
      ++t;
      continue;
    }
    if (t[0] == '&' && t[1]) return std::toupper(static_cast<unsigned char>(t[1]));
  }
  return std::toupper(static_cast<unsigned char>(*label));
}

// Whether a radio item record is one of the descriptor's group.
bool in_group(const accept_desc& d, uint32_t item) {
  bool found = false;
  for_each_radio_item(d, [&](uint32_t at) { found = found || at == item; });
  return found;
}

}  // namespace

int enter_radio_group(const accept_desc& d, int, bool clicked) {
  namespace I = rc::radio_item_record;
  model_window *w = output_window();
  display_object *o = find_display_object_at(w, OBJ_RADIO, d.op_offset, -1, -1, 0, 0, 0);
  if (!o) return -1;
  if (o->flags & DF_DISABLED) display_radio_group(d);
  bool changed = false;
  auto select = [&] {
    if (o->flags & DF_CHECKED) return;
    // The window may hold radio buttons of other groups, so in_group compares the object's id with
    // the group's item records before clearing it.
    for (display_object *b = w->oldest; b; b = b->newer)
      if (b->type == OBJ_RADIO && b != o && (b->flags & DF_CHECKED) && in_group(d, b->id))
        change_display_object(b, 2, DF_CHECKED, -1, -1, nullptr);
    change_display_object(o, 0, DF_CHECKED, -1, -1, nullptr);
    store_chain_value(d, table_rec(d.radio_item, I::size).get(I::value), 0, "");
    changed = true;
  };
  if (clicked) select();
  for (;;) {
    int k = key_of_button(d.op_offset, OBJ_RADIO);
    if (k == ' ') {
      select();
      continue;
    }
    if (k > ' ' && k < 127) {
      int want = std::toupper(k);
      uint32_t match = 0;
      // The walk cannot be stopped early, so the test on match keeps the first button when two
      // share a letter.
      for_each_radio_item(d, [&](uint32_t item) {
        if (!match && mnemonic(eval_label(table_rec(item, I::size).get(I::title), 0)) == want)
          match = item;
      });
      if (!match) continue;
      if (match == d.radio_item) {
        select();
        continue;
      }
      // The move to another button is presented as a click on it: click_id names the matched item
      // and -20 is the click code.
      input_state& in = input();
      in.click_id = match;
      in.click_row = in.click_column = 0;
      return -20;
    }
    if (k < 32) return ending(changed, k);
  }
}

}  // namespace kor
