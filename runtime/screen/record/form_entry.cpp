// Walks over a screen's body: FORM-ENTRY defaults given to every field,
// the check that sends entry back to the first field that does not pass,
// and the enabled state of fields and options with a WHEN.
#include "runtime/base/install/user.h"
#include "runtime/interp/builtins/tmp_area.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/entry/entry_internal.h"
#include "runtime/screen/model.h"
#include "runtime/screen/record/record_entry.h"
#include "runtime/screen/record/record_internal.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = oprec::accept_record;
namespace O = oprec::option_record;

namespace {

constexpr int kTextSize = 1025;

// Calls fn with each field-entry operation of the body's chain (not run;
// ON ERROR statements passed over) up to the CONFIRM, and on_option with
// each OPTION operation; the buttons of a radio group after its first are
// passed over.
template <typename Fn, typename OptionFn>
void for_each_entry(uint32_t proc, bool with_text, Fn fn, OptionFn on_option) {
  uint64_t limit = current_program()->table.ops_length();
  uint32_t group = 0;
  for (uint32_t op = screen_body(proc); op && limit--;) {
    int code = entry_opcode(op);
    if (code == rc::CONFIRM) return;
    if (!is_field_entry(code)) {
      if (code == rc::OPTION) on_option(op);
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
  }, [](uint32_t) {});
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
  // The object of an id made enabled or disabled; left alone when it is already so.
  auto apply = [&](uint32_t id, bool enabled) {
    display_object *o = find_display_object_at(w, OBJ_ANY, id, -1, -1, 0, 0, 0);
    if (!o || bool(o->flags & DF_DISABLED) == !enabled) return;
    change_display_object(o, enabled ? 2 : 0, DF_DISABLED, -1, -1, nullptr);
  };
  auto on_field = [&](uint32_t, const accept_desc& d) {
    if (d.flags & (A::SUPPRESS | A::READ_ONLY | A::DISPLAY_ONLY)) return;
    bool shows_value = (d.flags & A::SHOW_VALUE) || d.check_box || d.radio_item;
    uint32_t when = desc_get(d, A::when);
    if (!shows_value || !when) return;
    bool enabled = condition_true(when);
    apply(d.op_offset, enabled);
    if (d.radio_group) for_each_radio_item(d, [&](uint32_t item) { apply(item, enabled); });
  };
  // An option's button follows its WHEN, unless the user may not run the
  // option or the customisation hides it (its button stays as drawn).
  auto on_option = [&](uint32_t op) {
    uint32_t record = table_rec(op, 12).get(rc::op_option::record);
    ot::Rec r = table_rec(record, O::size);
    uint32_t when = r.get(O::when);
    if (!when || static_cast<int>(r.get(O::security)) > user_profile().security_level) return;
    custom_node *node = find_custom_option(output_custom_list(), op);
    if (node && (node->flags & cf_suppress)) return;
    apply(record, condition_true(when));
  };
  for_each_entry(proc, false, on_field, on_option);
}

}  // namespace kor
