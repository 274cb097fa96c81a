// Walks over a screen's body: FORM-ENTRY defaults given to every field,
// the check that sends entry back to the first field that does not pass,
// and the enabled state of fields with a WHEN.
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/entry/entry_internal.h"
#include "runtime/screen/model.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/record/record_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace rc = oprec;
namespace A = oprec::accept_record;

namespace {

constexpr int kTextSize = 1025;

// Calls fn with each field-entry operation of the body's chain (not run;
// ON ERROR statements passed over) up to the CONFIRM; the buttons of a
// radio group after its first are passed over.
template <typename Fn>
void for_each_entry(uint32_t proc, bool with_text, Fn fn) {
  uint64_t limit = current_program()->table.ops_length();
  uint32_t group = 0;
  for (uint32_t op = screen_body(proc); op && limit--;) {
    int code = entry_opcode(op);
    if (code == rc::CONFIRM) return;
    if (!is_field_entry(code)) {
      op = entry_next(op);
      continue;
    }
    accept_desc d;
    get_acc(op, &d, with_text);
    bool later_button = d.radio_group && d.radio_group == group;
    group = d.radio_group;
    if (!later_button) fn(op, d);
    op = after_entry(op);
  }
}

bool needs_no_entry(const accept_desc& d) { return d.flags & (A::READ_ONLY | A::DISPLAY_ONLY); }

}  // namespace

void apply_form_defaults(uint32_t proc) {
  for_each_entry(proc, true, [&](uint32_t, const accept_desc& d) {
    if (needs_no_entry(d) || !condition_true(desc_get(d, A::when))) return;
    run_screen_block(proc, desc_get(d, A::before_accept), 0);
    char text[kTextSize];
    int n = default_value(d, text, sizeof text);
    if (desc_get(d, A::fill) >= ' ') n = fill_value(d, text, n, sizeof text);
    run_before_accept(d, text, sizeof text);
    store_entered_value(d, text, n, true);
  });
}

uint32_t restart_form_entry(uint32_t proc) {
  uint32_t group = 0;
  int32_t r = execute(screen_body(proc));
  for (;;) {
    tmp_str_reset();
    if (r <= 0) return 0;
    uint32_t op = static_cast<uint32_t>(r);
    int code = entry_opcode(op);
    if (code == rc::CONFIRM) return 0;  // everything passed
    if (code == rc::OPTION) {
      uint32_t next = entry_next(op);
      r = next ? execute(next) : 0;
      continue;
    }
    if (!is_field_entry(code)) return op;
    accept_desc d;
    get_acc(op, &d, true);
    bool later_button = d.radio_group && d.radio_group == group;
    group = d.radio_group;
    if (!later_button) {
      if (needs_no_entry(d)) {
        display_accept_value(d, true, kNoExtraAttributes);
      } else if (condition_true(desc_get(d, A::when))) {
        char text[kTextSize];
        int n = format_accept_value(d, text, sizeof text);
        if (store_entered_value(d, text, n, true) != 1) return op;
        display_accept_value(d, true, kNoExtraAttributes);
        if (uint32_t v = desc_get(d, A::validations)) {
          int32_t b = run_screen_block(proc, v, 0);
          if (b > 0) return static_cast<uint32_t>(b);
          if (b < 0) return op;
        }
      }
    }
    uint32_t next = after_entry(op);
    r = next ? execute(next) : 0;
  }
}

void update_field_states(uint32_t proc) {
  model_window *w = output_window();
  if (!w) return;
  for_each_entry(proc, false, [&](uint32_t, const accept_desc& d) {
    if (d.flags & (A::SUPPRESS | A::READ_ONLY | A::DISPLAY_ONLY)) return;
    bool shows_value = (d.flags & A::SHOW_VALUE) || d.check_box || d.radio_item;
    uint32_t when = desc_get(d, A::when);
    if (!shows_value || !when) return;
    bool enabled = condition_true(when);
    auto apply = [&](uint32_t id) {
      display_object *o = find_display_object_at(w, OBJ_ANY, id, -1, -1, 0, 0, 0);
      if (!o || bool(o->flags & DF_DISABLED) == !enabled) return;
      change_display_object(o, enabled ? 2 : 0, DF_DISABLED, -1, -1, nullptr);
    };
    apply(d.op_offset);
    if (d.radio_group) for_each_radio_item(d, [&](uint32_t item) { apply(item); });
  });
}

}  // namespace kor
