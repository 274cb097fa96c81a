// Numbers shown as text and read from text: str, fstr and zstr,
// format_picture, num and valid_num.
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/picture.h"
#include "runtime/base/install/regional.h"
#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/builtins/tmp_area.h"

namespace kor::builtin {

namespace {

constexpr int kNumberText = 30;  // characters a number is formatted into
constexpr int kPictureMax = 299;
constexpr int kNumTextMax = 99;
constexpr int kFormatOut = 512;    // room for the widest picture

// str: every digit a double can hold, then the trailing zeros and a
// trailing decimal point dropped (a number too large for 18 digits keeps
// its exponent form).
void do_num_to_str(BuiltinCall& c) {
  double v = num(c, 0);
  char buf[kNumberText];
  int n = static_cast<int>(edit_value(buf, sizeof buf, &v, 0x4648, TL_NUMBER, 0));
  int from = 0;
  while (from < n && buf[from] == ' ') ++from;
  bool exponent = std::memchr(buf + from, 'E', n - from) != nullptr;
  while (!exponent && n > from && buf[n - 1] == '0') --n;
  if (!exponent && n > from && buf[n - 1] == regional().decimal_point) --n;
  set_copied_text(c, buf + from, n - from);
}

// fstr and zstr: the magnitude in digits and decimals, a trailing '-'
// for a negative number, leading blanks or zeros.
void str_num(BuiltinCall& c, char fill) {
  double v = num(c, 0);
  int32_t digits = lng(c, 1), decimals = lng(c, 2);
  if (digits < 0) digits = 0;
  if (digits > 18) digits = 18;
  if (decimals < 0) decimals = 0;
  if (digits + decimals > 18) decimals = 18 - digits;
  type_word tw = static_cast<type_word>(0x4000 | digits << 5 | decimals);
  double m = v < 0 ? -v : v;
  char buf[kNumberText + 1];
  int n = static_cast<int>(edit_value(buf, kNumberText, &m, tw, TL_NUMBER, 0));
  if (v < 0) buf[n++] = '-';
  if (fill == '0')
    for (int i = 0; i < n && buf[i] == ' '; ++i) buf[i] = '0';
  set_copied_text(c, buf, n);
}

void do_fstr(BuiltinCall& c) { str_num(c, ' '); }
void do_zstr(BuiltinCall& c) { str_num(c, '0'); }

void set_question(BuiltinCall& c) { set_c_text(c, "?"); }

void do_format_picture(BuiltinCall& c) {
  char pic_text[kPictureMax + 1];
  int n = copy_text(c, 1, pic_text, kPictureMax, true, kControls);
  for (int i = 0; i < n; ++i)
    if (pic_text[i] >= 'A' && pic_text[i] <= 'Z') pic_text[i] = static_cast<char>(pic_text[i] + 32);
  const stack_item value = c.arg[0];
  Picture pic;
  if (scan_picture(std::string_view(pic_text, n), pic) == kPictureMalformed) return set_question(c);
  bool numeric_value = entry_is_number(value);
  if (!tw_numeric(pic.type)) {
    if (numeric_value) return set_question(c);
    Text t = text(c, 0);
    int keep = t.n > pic.width ? pic.width : t.n;
    return set_text(c, t.p, keep);
  }
  if (!numeric_value) return set_question(c);
  char out[kFormatOut];
  double v = value.num;
  int len = static_cast<int>(edit_mask(out, sizeof out, &v, pic.type, pic.mask(), value.letter));
  set_copied_text(c, out, len);
}

void str_to_num(BuiltinCall& c, bool validity) {
  char buf[kNumTextMax + 1];
  int n = copy_text(c, 0, buf, kNumTextMax, false, kKeep);
  double v = 0;
  type_word tw = TW_COMPUTED;
  bool ok = parse_number(std::string_view(buf, n), &v, &tw) == 0;
  if (!ok) return set_number(c, 0);
  if (validity) return set_number(c, 1);
  set_number(c, v, tw);
}

void do_num(BuiltinCall& c) { str_to_num(c, false); }
void do_valid_num(BuiltinCall& c) { str_to_num(c, true); }

}  // namespace

const BuiltinHandlerRow kFormatBuiltins[] = {
    {31, do_format_picture}, {33, do_fstr}, {61, do_num},
    {84, do_num_to_str},     {99, do_valid_num}, {101, do_zstr},
};
const int kFormatBuiltinCount = sizeof kFormatBuiltins / sizeof kFormatBuiltins[0];

}  // namespace kor::builtin
