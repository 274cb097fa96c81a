// Field entry: the WHEN condition of a field, the options its input
// takes, FILL, customised defaults and the screen's reference date.
#include <algorithm>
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
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/entry/entry.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace A = rc::accept_record;

namespace {

int32_t reference_day = 0;

// Input option bits beyond the display flags' own names.
constexpr uint32_t kUpperCase = 0x8000, kLowerCase = 0x10000;

bool has_on_key(const accept_desc& d, int key, int other) {
  const ot::Table& t = current_program()->table;
  bool found = false;
  t.walk(desc_get(d, A::on_keys), rc::on_key_entry::size, rc::on_key_entry::next,
         [&](const ot::Rec& e) {
           int code = static_cast<int16_t>(e.get(rc::on_key_entry::key));
           if (code == key || code == other) found = true;
         });
  return found;
}

}  // namespace

int32_t& screen_reference_date() { return reference_day; }

bool condition_true(uint32_t operand) {
  if (!operand) return true;
  return exec::condition_true(operand, "Internal error in WHEN condition");
}

bool condition_true_saved(uint32_t operand) {
  ProgFrame *saved = current_program();
  bool truth = condition_true(operand);
  current_program() = saved;
  return truth;
}

uint32_t input_options(const accept_desc& d) {
  uint32_t o = 0;
  int fill = static_cast<int>(desc_get(d, A::fill));
  if ((d.flags & A::FILL_LEADING) && fill == ' ') o |= DF_RIGHT;
  if (d.flags & A::BLANK) o |= DF_PASSWORD;
  if (d.flags & A::UPPER_CASE) o |= kUpperCase;
  else if (d.flags & A::LOWER_CASE) o |= kLowerCase;
  type_word type = static_cast<type_word>(d.type);
  if (tw_numeric(type)) {
    char letter = desc_get(d, A::field) ? field_info(desc_get(d, A::field)).letter : 0;
    if (letter == TL_DATE) o |= DF_DATE_BUTTON | DF_CENTRED;
    else if (letter == TL_TIME || letter == TL_DATETIME || letter == TL_LOCALTIME) o |= DF_CENTRED;
    else o |= DF_RIGHT;
  }
  if (d.flags & A::READ_ONLY) o |= DF_DISABLED;
  if (desc_get(d, A::help_screen) || has_on_key(d, -5, -5)) o |= DF_LOOKUP;
  if (has_on_key(d, -10, -9)) o |= DF_KEY_KIND2;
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
  if (field && !tw_numeric(field_info(field).type)) want = tw_alpha_len(field_info(field).type);
  want = std::clamp(want, 0, size - 1);
  int start = 0, end = std::min(length, want);
  while (start < end && text[start] == ' ') ++start;
  while (end > start && text[end - 1] == ' ') --end;
  int n = end - start;
  std::memmove(text, text + start, static_cast<std::size_t>(n));
  char c = static_cast<char>(fill);
  if (d.flags & A::FILL_LEADING) {
    std::memmove(text + (want - n), text, static_cast<std::size_t>(n));
    std::memset(text, c, static_cast<std::size_t>(want - n));
  } else {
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
  std::size_t want = std::min<std::size_t>(length, ot::field::max_name);
  auto match = [&](const ot::Rec& f) {
    if (found) return;
    std::string n = t.name(f.get(ot::field::name)).substr(0, ot::field::max_name);
    if (n.size() == want && strncasecmp(n.data(), name, want) == 0) found = f.offset();
  };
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
  if (bracket != std::string::npos) element = std::max(1, std::atoi(text.c_str() + bracket + 1));
  FieldInfo info = field_info(field);
  if (element > info.occurs) element = 1;
  unsigned char *p = field_element(info, 0, 0, element);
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
  if (n < 0) {
    screen().display_message_fmt("%s %s", get_msg(10083), text.c_str());
    if (size > 0) buffer[0] = 0;
  }
  return n;
}

}  // namespace kor

