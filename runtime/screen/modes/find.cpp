// The built-in find by key: the key fields of the screen's DETAIL are
// entered with no mode line shown and the query is put on the record
// with those values (or the next one); help on a key field; the order of
// a field in the screen's query.
#include <string>
#include <utility>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/data/file_driver.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/io.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/modes/modes.h"
#include "runtime/screen/services.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace pr = optab::proc;
namespace rc = oprec;
namespace A = rc::accept_record;

namespace {

constexpr uint32_t kHiddenOrder = 0x0200;
constexpr uint32_t kDescending = 0x0020;

// The mode list set aside while the key is entered, and back on demand.
struct list_aside {
  ScreenFrame& f;
  std::vector<mode_entry> modes;
  uint32_t current_mode;
  int current_entry;
  bool aside = false;
  explicit list_aside(ScreenFrame& frame)
      : f(frame), current_mode(frame.current_mode), current_entry(frame.current_entry) {
    take();
  }
  ~list_aside() { give_back(); }
  void take() {
    if (aside) return;
    std::swap(modes, f.modes);
    aside = true;
  }
  void give_back() {
    if (!aside) return;
    std::swap(modes, f.modes);
    f.current_mode = current_mode;
    f.current_entry = current_entry;
    aside = false;
  }
};

// A key field of the find: its operation, and whether it is entered.
struct key_field {
  uint32_t op;
  accept_desc d;
};

bool has_default(const accept_desc& d) {
  return !d.custom->default_value.empty() || desc_get(d, A::default_value) != 0;
}

// The DETAIL's fields that take part, the SUPPRESS and READ-ONLY ones
// with a default given it on the way.
std::vector<key_field> key_fields(uint32_t proc) {
  std::vector<key_field> fields;
  uint64_t limit = current_program()->table.ops_length();
  for (uint32_t op = proc_rec(proc).get(pr::detail); op && limit--;) {
    ot::Rec r = table_rec(op, ot::op::min_size);
    uint32_t next = r.get(ot::op::next);
    if (!is_field_entry(r.bytes()[3])) {
      op = next;
      continue;
    }
    key_field k{op, {}};
    get_acc(op, &k.d, true);
    op = next;
    if (sort_direction_of(proc, k.d) == 0) continue;
    bool fixed = k.d.flags & (A::SUPPRESS | A::READ_ONLY);
    if (fixed && has_default(k.d)) {
      char text[kFormatBufferSize] = {};
      int n = default_value(k.d, text, sizeof text);
      store_entered_value(k.d, text, n, true);
      display_accept_value(k.d, true, kNoExtraAttributes);
      continue;
    }
    if (k.d.flags & A::SUPPRESS) continue;
    fields.push_back(k);
  }
  return fields;
}

void show_key_field(const accept_desc& d) {
  if (desc_get(d, A::default_value) && d.custom->one_shot.empty())
    display_accept_default(d);
  else
    display_accept_field(d, true, kNoExtraAttributes, AV_ONE_SHOT, false);
}

bool click_on_field(const accept_desc& d) {
  const input_state& in = input();
  if (in.click_id && in.click_id == d.op_offset) return true;
  return static_cast<int>(d.row) == in.click_row + 1 && in.click_column + 1 >= d.column &&
         in.click_column + 1 < d.column + d.width;
}

// How a field entry that stored its value was left: the navigation keys
// it left pending are taken.
int16_t take_pending_moves() {
  input_state& in = input();
  constexpr int16_t kTaken = PK_END | PK_OK | PK_DOWN | PK_UP | PK_LEFT | PK_RIGHT | PK_BACK_TAB;
  int16_t moves = in.pending_flags & kTaken;
  in.pending_flags = static_cast<int16_t>(in.pending_flags & ~kTaken);
  return moves;
}

bool ok_pressed(int key) { return key == KEY_BUTTON && input().click_id == kOkButtonId; }

// The end of an abandoned find: the row that was current shown again, or
// the fields cleared.
int abandoned(uint32_t proc, SelQuery *q, bool was_on_row) {
  if (was_on_row) {
    sel_unload_row(q);
    return 1;
  }
  clear_screen_data(proc, 1);
  return -1;
}

// After the last key field: the query put on the key, or the next record.
int position_on_key(uint32_t proc, SelQuery *q, bool left_forward) {
  int found = sel_restart_at_current(q, false, 0, true);
  q->flags |= qf_log_restarted;
  set_review_scroll(proc, 50);
  if (found == 0) return 1;
  if (left_forward && sel_get(q, sel_next) == 0) {
    sel_unload_row(q);
    return 1;
  }
  // A read that failed is no missing key: its own status is shown.
  display_message(read_fault(iserrno) ? io_error_text(iserrno) : get_msg(10007));
  clear_screen_data(proc, 1);
  return 0;
}

}  // namespace

bool& choosing_mode() {
  static bool choosing = false;
  return choosing;
}

int find_by_key(uint32_t proc) {
  ScreenFrame *f = screen_top();
  if (!f) return -1;
  bool choosing = choosing_mode();
  list_aside aside(*f);
  ot::Rec p = proc_rec(proc);
  bool review = p.get(pr::review_flags) & pr::review;
  if (review) {
    f->review_entry = 0;
    clear_review_rows(*f, 0, static_cast<int>(p.get(pr::review_rows)) - 1);
    unmark_current_row(*f);
  }
  SelQuery *q = static_cast<SelQuery *>(f->query);
  if (!q) return -1;
  bool was_on_row = sel_status(q) == 0 && !(p.get(pr::proc_flags) & pf::find_for_currency);
  set_window_flags(as_model(f->window), 2, WIN_CAN_QUICK_LINKS | WIN_HAS_QUICK_LINKS);
  std::vector<key_field> fields = key_fields(proc);
  int16_t left = 0;
  for (size_t i = 0; i < fields.size();) {
    const accept_desc& d = fields[i].d;
    show_key_field(d);
    choosing_mode() = true;
    int r = enter_field(d, 0, false, false, false);
    choosing_mode() = choosing;
    if (r == KEY_DOUBLE_CLICK && click_on_field(d)) r = KEY_HELP;
    if (r >= 0 || r == KEY_END || ok_pressed(r)) {
      left = r >= 0 ? take_pending_moves() : int16_t{PK_END};
      display_accept_value(d, true, kNoExtraAttributes);
      if (r < 0) break;  // End or OK: the key is complete
      ++i;
      continue;
    }
    switch (r) {
      case KEY_ESCAPE:
        aside.give_back();
        return abandoned(proc, q, was_on_row);
      case KEY_GO_START: case KEY_GO_END:
        sel_restart(q, false, r == KEY_GO_END, false);
        r = r == KEY_GO_START ? KEY_PAGE_DOWN : KEY_PAGE_UP;
        [[fallthrough]];
      case KEY_DOWN: case KEY_PAGE_DOWN: case KEY_UP: case KEY_PAGE_UP: {
        bool forward = r == KEY_DOWN || r == KEY_PAGE_DOWN;
        if (review) clear_review_rows(*f, 0, 0);
        if (review && forward) f->review_entry = -1;
        aside.give_back();
        return forward ? review_next(proc) : review_previous(proc);
      }
      case KEY_HELP:
        if (key_field_help(proc, d, aside.modes) == 0) {
          display_accept_value(d, true, kNoExtraAttributes);
          ++i;
        }
        continue;
      case KEY_CLICK: case KEY_FOCUS_MOVED: case KEY_GRID_ROW: case KEY_GRID_DOUBLE:
        continue;
      default:
        if (i == 0) {
          aside.give_back();
          return abandoned(proc, q, was_on_row);
        }
        --i;
        continue;
    }
  }
  aside.give_back();
  return position_on_key(proc, q, (left & (PK_END | PK_OK | PK_DOWN)) != 0);
}

int key_field_help(uint32_t proc, const accept_desc& d, std::vector<mode_entry>& saved) {
  ScreenFrame *f = screen_top();
  if (!f) return 0;
  ScreenState& s = screen_state();
  std::swap(saved, f->modes);
  s.reentry_request = 0;
  bool helped = false;
  custom_list *custom = output_custom_list();
  if (trigger_for_field(custom, d, tp_on_help)) {
    run_field_trigger(custom, d, tp_on_help, nullptr, 0);
    s.reentry_request = -1;
    helped = true;
  } else if (uint32_t help = desc_get(d, A::help_screen)) {
    do_procedure(help, 0, 0, 0, 0, 0, nullptr);
    helped = true;
  } else if (uint32_t block = on_key_block(d, KEY_HELP)) {
    run_screen_block(proc, block, 0);
    helped = true;
  }
  std::swap(saved, f->modes);
  if (s.reentry_request) {
    s.reentry_request = 0;
    return -1;
  }
  if (!helped) {
    std::string name = current_program() ? current_program()->path : std::string();
    show_manual_topic(name.empty() ? "korvel" : name.c_str(), 0);
  }
  return 0;
}

int sort_direction_of(uint32_t proc, const accept_desc& d) {
  ScreenFrame *f = screen_top();
  const SelQuery *q = f ? static_cast<const SelQuery *>(f->query) : nullptr;
  if (!q) return 0;
  uint32_t field = desc_get(d, A::field);
  auto decide = [&](uint32_t flags, uint32_t descending) {
    if ((flags & kHiddenOrder) || !condition_true_saved(desc_get(d, A::when))) return 0;
    return (flags & descending) ? -1 : 1;
  };
  if (q->order) {
    for (const OrderItem *o = q->order; o; o = o->next)
      if (o->field && o->field->field == field) return decide(o->field->flags, kDescending);
    return 0;
  }
  for (const FieldNode *n = q->fields; n; n = n->next)
    if (n->field == field && (n->flags & ff_ordered))
      return decide(n->flags, kDescending | ff_desc_segment);
  (void)proc;
  return 0;
}

}  // namespace kor
