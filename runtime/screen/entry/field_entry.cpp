// Field entry: the WHEN condition of a field, the options its input
// takes, FILL, customised defaults, the screen's reference date, and the
// entry of one character field with its hint, default and retries.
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
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/review/review.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/statements/display.h"

#include "runtime/screen/entry/entry_internal.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

namespace {

// Takes one field from its first display to an accepted value. enter_field hands check boxes and
// radio items to their own routines; for other fields it prepares hint, options and starting text,
// then loops: read the input, replace a blank answer by a default, fill, store. A refused value
// normally starts another pass, while a key, a time-out or a silent refusal leaves the loop. The
// state shared with other code is the reference day kept here, the help state set for the length
// of an entry, and the pending flags in which navigation_key notes the key that ended it.
int32_t reference_day = 0;

// Input option bits beyond the display flags' own names.
constexpr uint32_t kUpperCase = 0x8000, kLowerCase = 0x10000;

}  // namespace

int32_t& screen_reference_date() { return reference_day; }

bool condition_true(uint32_t operand) {
  // No condition at all counts as true.
  if (!operand) return true;
  return exec::condition_true(operand, "Internal error in WHEN condition");
}

// Puts the current program back after the evaluation, so the caller goes on in its own program
// even if the condition's execution switched it.
bool condition_true_saved(uint32_t operand) {
  ProgFrame *saved = current_program();
  bool truth = condition_true(operand);
  current_program() = saved;
  return truth;
}

uint32_t input_options(const accept_desc& d) {
  uint32_t o = 0;
  int fill = static_cast<int>(desc_get(d, A::fill));
  // Leading blanks as the fill amount to right alignment, so the display does it.
  if ((d.flags & A::FILL_LEADING) && fill == ' ') o |= DF_RIGHT;
  if (d.flags & A::BLANK) o |= DF_PASSWORD;
  // With both flags set upper case wins, the same precedence store_entered_value uses when it
  // converts the text.
  if (d.flags & A::UPPER_CASE) o |= kUpperCase;
  else if (d.flags & A::LOWER_CASE) o |= kLowerCase;
  type_word type = static_cast<type_word>(d.type);
  if (tw_numeric(type)) {
    // Without a field the letter is 0, and a numeric descriptor falls through to right alignment.
    char letter = desc_get(d, A::field) ? field_info(desc_get(d, A::field)).letter : 0;
    if (letter == TL_DATE) o |= DF_DATE_BUTTON | DF_CENTRED;
    else if (letter == TL_TIME || letter == TL_DATETIME || letter == TL_LOCALTIME) o |= DF_CENTRED;
    else o |= DF_RIGHT;
  }
  if (d.flags & A::READ_ONLY) o |= DF_DISABLED;
  if (desc_get(d, A::help_screen) || has_on_key(d, -5)) o |= DF_LOOKUP;
  if (has_on_key(d, -10) || has_on_key(d, -9)) o |= DF_KEY_KIND2;
  uint32_t word = d.attributes & 0x0A1Eu;
  if (d.flags & A::DETAIL) word |= 0x4000;
  ScreenFrame *f = output_frame();
  uint32_t screen_flags = f && f->proc ? proc_rec(f->proc).get(ot::proc::review_flags) : 0;
  return o | map_display_attributes(word, screen_flags, 1, in_review_area(static_cast<int>(d.row)));
}

int fill_value(const accept_desc& d, char *text, int length, int size) {
  int fill = static_cast<int>(desc_get(d, A::fill));
  uint32_t field = desc_get(d, A::field);
  int want = d.width;
  // An alpha field is filled to its own length, which may differ from the shown width; other
  // fields are filled to the width.
  if (field && !tw_numeric(field_info(field).type)) want = tw_alpha_len(field_info(field).type);
  // One byte of the buffer stays free for the closing zero.
  want = std::clamp(want, 0, size - 1);
  int start = 0, end = std::min(length, want);
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  int n = end - start;
  std::memmove(text, text + start, static_cast<std::size_t>(n));
  char c = static_cast<char>(fill);
  // With a leading fill of '0' and a width of 6, "  42" is first trimmed to "42", then moved to
  // offset 4 and preceded by four zeros: "000042".
  if (d.flags & A::FILL_LEADING) {
    std::memmove(text + (want - n), text, static_cast<std::size_t>(n));
    std::memset(text, c, static_cast<std::size_t>(want - n));
  } else {
    // A trailing '~' is replaced by the regional fill character when that is printable and not
    // blank; a leading '~' stays as it is.
    char regional_fill = regional().fill_char;
    if (c == '~' && regional_fill > ' ' && regional_fill < 0x7f && regional_fill != '~')
      c = regional_fill;
    std::memset(text + n, c, static_cast<std::size_t>(want - n));
  }
  text[want] = 0;
  return want;
}

namespace {

// A field of the program, or of the running unit, by its name.
uint32_t field_named(const char *name, std::size_t length) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  // Both names are cut to max_name before the comparison, so a longer name matches by its first
  // max_name characters.
  std::size_t want = std::min<std::size_t>(length, ot::field::max_name);
  auto match = [&](const ot::Rec& f) {
    // The walk goes on after a hit; this keeps the first match.
    if (found) return;
    std::string n = t.name(f.get(ot::field::name)).substr(0, ot::field::max_name);
    if (n.size() == want && strncasecmp(n.data(), name, want) == 0) found = f.offset();
  };
  // Locals of the running unit are searched before the program's fields, so a local hides a
  // program field of the same name.
  ScreenFrame *frame = output_frame();
  if (frame && frame->proc)
    t.walk(proc_rec(frame->proc).get(ot::proc::locals), ot::field::size, ot::field::next, match);
  if (!found) t.walk(t.head(ot::header::first_field), ot::field::size, ot::field::next, match);
  return found;
}

// The value of a named field ("name" or "name[n]") edited into buffer:
// its length, or -1 when there is no such field.
int named_field_value(const std::string& text, char *buffer, int size) {
  std::size_t bracket = text.find('[');
  std::size_t length = bracket == std::string::npos ? text.size() : bracket;
  while (length && text[length - 1] == ' ') --length;
  uint32_t field = field_named(text.c_str(), length);
  if (!field) return -1;
  int element = 1;
  // "total [3]" gives the name "total" and element 3. A subscript that is no number comes out of
  // atoi as 0 and is raised to 1.
  if (bracket != std::string::npos) element = std::max(1, std::atoi(text.c_str() + bracket + 1));
  FieldInfo info = field_info(field);
  // An element beyond the field's occurrences falls back to the first one.
  if (element > info.occurs) element = 1;
  unsigned char *p = field_element(info, 0, 0, element);
  // A field without an address gives 0, an empty value, as distinct from the -1 of an unknown
  // name.
  if (!p || size <= 0) return 0;
  std::size_t n = edit_fld(buffer, static_cast<std::size_t>(size - 1), p, info.type, info.letter);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int copy_text(const char *text, std::size_t length, char *buffer, int size) {
  if (size <= 0) return 0;
  std::size_t n = std::min(length, static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

int custom_default(const custom_node& node, char *buffer, int size, const accept_desc& d) {
  const std::string& text = node.default_value;
  // Without cf_default_name the text is the value itself. With it the text is a name, and
  // "login-id" and "today" are tested before the fields, so they hide fields called that.
  if (!(node.flags & cf_default_name)) return copy_text(text.data(), text.size(), buffer, size);
  if (strcasecmp(text.c_str(), "login-id") == 0) {
    const std::string& login = user_profile().login.empty() ? login_name() : user_profile().login;
    return copy_text(login.data(), login.size(), buffer, size);
  }
  uint32_t field = desc_get(d, A::field);
  char letter = field ? field_info(field).letter : 0;
  if (strcasecmp(text.c_str(), "today") == 0) {
    char out[32];
    std::size_t n;
    // For a date-time field "today" means the present moment, local or not by the field's letter;
    // for others it is the day alone.
    if (letter == TL_DATETIME || letter == TL_LOCALTIME) {
      double now = static_cast<double>(letter == TL_LOCALTIME ? now_local() : clock_now());
      n = edit_value(out, sizeof out, &now, TW_SECONDS, letter, 0);
    } else {
      double day = today();
      n = edit_value(out, sizeof out, &day, TW_DATE, TL_DATE, 0);
    }
    return copy_text(out, n, buffer, size);
  }
  int n = named_field_value(text, buffer, size);
  // An unknown name is reported and returned as -1; default_value and enter_field both raise that
  // to 0, an empty default.
  if (n < 0) {
    screen().display_message_fmt("%s %s", get_msg(10083), text.c_str());
    if (size > 0) buffer[0] = 0;
  }
  return n;
}

}  // namespace kor

namespace kor {

namespace {

namespace rc = oprec;
namespace A = rc::accept_record;

constexpr int kEntryMax = 1024;
constexpr int kTimeOut = -21;

bool blank_text(const char *t, int n) {
  for (int i = 0; i < n; ++i)
    if (t[i] != ' ') return false;
  return true;
}

// The text the field shows when its entry starts.
int shown_text(const accept_desc& d, int mode, char *buffer, int size) {
  // A field entered without echo starts empty, so its current value is not put into the input
  // buffer.
  if (d.flags & A::BLANK) {
    buffer[0] = 0;
    return 0;
  }
  if (mode == 0) return format_accept_value(d, buffer, size);
  if (d.flags & A::OPTIONAL) return default_value(d, buffer, size);
  buffer[0] = 0;
  return 0;
}

int buffer_length(const accept_desc& d) {
  FieldInfo info = info_of(d);
  if (!tw_numeric(info.type)) return std::min(tw_alpha_len(info.type), kEntryMax);
  if (info.letter == TL_DATE) return std::max<int>(11, d.width);
  if (is_date_time(info.letter)) return std::max<int>(20, d.width);
  return std::min<int>(d.width, kEntryMax);
}

constexpr std::size_t kTopicMax = 259;

// The help key's view of the field while it is entered: who it is, its
// HELP-CONTEXT and whether it gives help itself; forgotten when the entry
// ends, however it ends.
struct help_field_scope {
  explicit help_field_scope(const accept_desc& d) {
    help_state_t& h = help_state();
    h.has_field = true;
    // Reset first, because the members below are set under conditions and would otherwise keep
    // what the previous field left.
    h.field = help_field{};
    h.field.name = name_of(d);
    if (uint32_t field = desc_get(d, A::field)) {
      ot::Rec f = table_rec(field, ot::field::size);
      uint32_t origin = f.get(ot::field::origin);
      if (origin <= 2) {
        h.field.dict_index = static_cast<int>(origin);
        h.field.dict_id = static_cast<int>(f.get(ot::field::dict_id));
      }
    }
    if (uint32_t topic = desc_get(d, A::help_topic)) {
      h.field.manual = eval_label(topic, 0);
      if (h.field.manual.size() > kTopicMax) h.field.manual.resize(kTopicMax);
    }
    if (uint32_t number = desc_get(d, A::help_number)) h.field.topic = operand_int(number, -1);
    h.field_own_help = desc_get(d, A::help_screen) || has_on_key(d, -5) || field_has_help_action(d);
    h.new_context = true;
    h.frame = screen_top();
  }
  // Runs on each return of enter_field. The flags are enough to end the view; h.field keeps its
  // old contents until the next entry resets it.
  ~help_field_scope() {
    help_state_t& h = help_state();
    h.has_field = false;
    h.field_own_help = false;
  }
  // The destructor of a copy would clear the flags while the entry is still running.
  help_field_scope(const help_field_scope&) = delete;
  help_field_scope& operator=(const help_field_scope&) = delete;
};

}  // namespace

// A result of 1 means the key is noted in pending_flags, -1 is a cancel, and a key without a flag
// comes back unchanged.
int navigation_key(int key) {
  input_state& in = input();
  int16_t flag = 0;
  switch (key) {
    case -26:
      // Button clicks share one code, so click_id tells them apart; the cancel button acts like
      // key -1.
      if (in.click_id == kCancelButtonId) return -1;
      flag = in.click_id == kOkButtonId ? PK_OK : PK_BUTTON;
      break;
    case -1: return -1;
    case -25: flag = PK_BACK_TAB; break;
    case -20: flag = PK_CLICK; break;
    case -10: flag = PK_LEFT; break;
    case -9: flag = PK_RIGHT; break;
    case -8: flag = PK_DOWN; break;
    case -7: flag = PK_UP; break;
    case -4: case -3: flag = PK_END; break;
    default:
      if (key >= 0x8000 && key <= 0xBFFF) {
        // The whole range shares one flag, so the key itself is kept in pending_key.
        in.pending_flags |= PK_OTHER;
        in.pending_key = key;
        return 1;
      }
      return key;
  }
  in.pending_flags |= flag;
  return 1;
}

// Returns 0 when the old value stays, 1 when a value is stored, 2 after a time-out or a refusal
// under has_on_error, -1 for a SUPPRESS field whose value fails, -5 when a refused look-up asks
// for help, and otherwise the key that ended the input. The help scope comes first so that it also
// covers the two button routines.
int enter_field(const accept_desc& d, int mode, bool has_on_error, bool no_hint, bool clicked) {
  help_field_scope help(d);
  lookup_help_request() = false;
  if (d.check_box) return enter_check_box(d, mode, clicked);
  if (d.radio_item) return enter_radio_group(d, mode, clicked);
  ScreenState& s = screen_state();
  if (!no_hint) {
    const char *h = d.help_line();
    s.input_help_line = h && *h ? h : field_hint(d);
  }
  help_state().pending = s.input_help_line;
  int32_t reference = screen_reference_date();
  int length = buffer_length(d);
  // The smallest limit counts: an alpha field of length 10 shown 20 wide takes 10 characters.
  int input_length = std::min<int>(std::min<int>(d.width, kEntryMax), length);
  uint32_t options = input_options(d);
  model_window *w = output_window();
  // Makes the screen position relative to the window: row 5 in a window whose row is 2 gives 2.
  double row = d.row - w->row - 1, column = d.column - w->column - 1;
  char buffer[kEntryMax + 1] = {};
  shown_text(d, mode, buffer, sizeof buffer);
  bool keep = false;
  bool protected_field = d.flags & (A::SUPPRESS | A::READ_ONLY);
  uint32_t flags = d.flags;
  for (;;) {
    int n = 0;
    bool unchanged = false;
    // With -2 the current value is checked and stored again without asking; with -1 the user is
    // asked, and a blank answer below brings back the current value.
    if (s.reentry_request == -2) {
      n = format_accept_value(d, buffer, sizeof buffer);
    } else if (!protected_field || s.reentry_request) {
      if (s.batch_mode && !s.forced_escape) misc_error("ACCEPT in batched program");
      int modes = keep ? IN_KEEP_TEXT | IN_REPORT_UNCHANGED
                       : (s.reentry_request ? IN_REPORT_UNCHANGED : 0);
      if (uint32_t time_out = desc_get(d, A::time_out)) set_input_timeout(operand_int(time_out, -1));
      display_object *cell = grid_cell_column(d);
      int r = cell ? enter_grid_cell(cell, modes, buffer, input_length)
                   : input_field_d(w, options, row, column, buffer, input_length, modes, 1,
                                   d.width, d.scale, static_cast<uint16_t>(d.foreground),
                                   static_cast<uint16_t>(d.background));
      set_reference_date(static_cast<day_number>(reference));
      // A function key passed to the program (0x8000 | n) ends the field
      // as a key does; it is no text length.
      if (r < 0 || r >= KEY_FUNCTION) return r == kTimeOut ? 2 : r;
      // Zero means the text was left as it stood, not that it is empty, so its length is measured
      // in the buffer.
      unchanged = r == 0;
      n = unchanged ? static_cast<int>(std::strlen(buffer)) : r;
    } else if (mode == 2 || mode == 4) {
      n = d.custom->default_value.empty() ? 0 : std::max(custom_default(*d.custom, buffer, sizeof buffer, d), 0);
    }
    set_reference_date(static_cast<day_number>(reference));
    if (unchanged && mode == 0) return 0;  // Enter keeps the value
    if (n == 0 || blank_text(buffer, n)) {
      if (mode == 0) return 0;
      if (s.reentry_request == -1) {
        n = format_accept_value(d, buffer, sizeof buffer);
      } else if (flags & A::OPTIONAL) {
        n = default_value(d, buffer, sizeof buffer);
      } else {
        show_message(get_msg(10017));
        keep = true;
        buffer[0] = 0;
        continue;
      }
    }
    // The fill comes before the store, so the checks see the padded text.
    if (desc_get(d, A::fill) >= ' ') n = fill_value(d, buffer, n, sizeof buffer);
    // Lowered before the store, so that a request seen afterwards comes from this value's look-up.
    lookup_help_request() = false;
    int stored = store_entered_value(d, buffer, n, has_on_error);
    if (stored == 1) return 1;
    if (stored < 0) return 2;
    if (lookup_help_request()) return -5;
    // No input was taken here, so the refused value is the field's own. SUPPRESS gives up with -1,
    // while READ-ONLY opens the field for the next pass.
    if (protected_field && !s.reentry_request) {
      char message[256];
      std::snprintf(message, sizeof message, "%s: %s", name_of(d).c_str(), get_msg(10089));
      show_message(message);
      screen().flush_message_line();
      if (flags & A::SUPPRESS) return -1;
      protected_field = false;  // READ-ONLY: the user corrects it
      options &= ~DF_DISABLED;
    }
    // The next pass starts from the refused text, so the user corrects it instead of typing it
    // again.
    keep = true;
  }
}

}  // namespace kor
