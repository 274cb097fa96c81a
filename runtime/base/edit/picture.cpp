// scan_picture: a picture text into its mask, type word and width.
#include "runtime/base/edit/picture.h"

#include <cstring>

#include "runtime/base/text/text_scan.h"

namespace kor {

namespace {

// Classes of picture elements met.
constexpr int kPlainDigits = 1, kEdited = 2, kDate = 4, kTime = 8, kAlpha = 0x10;

constexpr int kRepeatLimit = 100000;  // a longer repeat is held here

// One left-to-right pass over the picture. run hands the character at pos to one, whose helpers
// move pos past the element, append to the mask, add to the width and note the kind in classes;
// finish then judges the kinds together. "zzz,zz9.99-" gives width 11, 6 integer digits, 2
// decimals and a sign, and the result is kPictureEdited. Letters are matched in lower case.
struct Scanner {
  std::string_view s;
  std::size_t pos = 0;
  Picture& pic;
  bool datetime = false;  // the picture holds date or time elements
  bool bad = false;
  int classes = 0;
  bool point = false, is_signed = false;
  int int_digits = 0, decimals = 0, alpha = 0;
  bool currency_seen = false, sign_seen = false, bracket = false, bracket_closed = false;
  // Date and time elements met, and the latest of dd, yy, hh, ss, am/pm.
  bool day = false, month = false, minutes = false, year = false, hour = false, seconds = false,
       ampm = false;
  int latest = 0;  // kDate or kTime

  explicit Scanner(std::string_view text, Picture& p) : s(text), pic(p) {}

  char at(std::size_t i) const { return i < s.size() ? s[i] : '\0'; }
  // pos must not lie beyond the end of s, or substr throws; the callers have it on an existing
  // character.
  bool next_is(std::string_view w) const { return s.substr(pos, w.size()) == w; }

  // Characters past the limit are dropped while the width goes on growing: "9b(60)" has width 61
  // but 49 mask characters.
  void mask(char c) {
    if (pic.mask_len < Picture::kMaxMask) pic.mask_text[pic.mask_len++] = c;
  }

  void digit() { ++(point ? decimals : int_digits); }

  // The count of an element: 1, or its repeat "(n)".
  int repeat() {
    // pos stands just after the element. For "9(5)" p goes from the '5' to the ')', pos ends after
    // it and the count is 5. An empty, unclosed or zero count fails with 0, so the loops of the
    // callers add nothing.
    if (at(pos) != '(') return 1;
    std::size_t p = pos + 1;
    if (!scan::is_digit(at(p))) return fail();
    int n = scan::read_digits(s, p, kRepeatLimit);
    if (at(p) != ')' || n == 0) return fail();
    pos = p + 1;
    return n;
  }

  int fail() {
    bad = true;
    return 0;
  }

  // A date or time element that may stand once.
  void element(bool& seen, char m, int positions, int cls) {
    if (seen) {
      fail();
      return;
    }
    seen = true;
    mask(m);
    pic.width += positions;
    classes |= cls;
  }

  void digits(char c) {
    ++pos;
    int n = repeat();
    classes |= c == '9' ? kPlainDigits : kEdited;
    for (int i = 0; i < n; ++i) {
      digit();
      mask(c);
    }
    pic.width += n;
  }

  // '$' and the sign: the first of them takes no digit.
  void floating(bool& seen, char m, int cls) {
    ++pos;
    int n = repeat();
    classes |= cls;
    for (int i = 0; i < n; ++i) {
      // seen outlasts the call, so a run broken by a comma goes on counting: "$$$,$$9" takes 2
      // digits from the first run, 2 from the second and 1 from the '9', 5 in all.
      if (seen)
        digit();
      else
        seen = true;
      mask(m);
    }
    pic.width += n;
  }

  void sign() {
    std::size_t start = pos;
    is_signed = true;
    floating(sign_seen, '-', 0);
    char after = at(pos);
    // A single sign at the very start keeps the picture plain, as in "-999" or "s999"; "999-",
    // "--9" and "-(2)9" need editing.
    bool lone_leading = start == 0 && pos == 1 && after != '-' && after != 's';
    classes |= lone_leading ? kPlainDigits : kEdited;
  }

  void literal(char c, int cls) {
    ++pos;
    int n = repeat();
    classes |= cls;
    for (int i = 0; i < n; ++i) mask(c);
    pic.width += n;
  }

  void decimal_point(char m) {
    ++pos;
    if (point) {
      fail();
      return;
    }
    point = true;
    classes |= kPlainDigits;
    mask(m);
    pic.width += 1;
  }

  void two_positions(char m) {  // CR, DR
    pos += 2;
    is_signed = true;
    classes |= kEdited;
    mask(m);
    pic.width += 2;
  }

  void months() {
    // Tested before the two-letter form, which would also match the start of "mmm".
    if (next_is("mmm")) {
      pos += 3;
      element(month, 'm', 3, kDate);
      return;
    }
    pos += 2;
    // "mm" is minutes right after a time element, as in "hh:mm", and the month otherwise, as in
    // "dd-mm-yy" or a leading "mm/dd". Once the minutes are taken, a further "mm" is the month.
    if (!minutes && latest == kTime)
      element(minutes, 'I', 2, kTime);
    else
      element(month, 'M', 2, kDate);
  }

  void years() {
    // The whole run is counted first, so "yyy" is refused instead of being read as "yy" and a
    // stray 'y'.
    std::size_t n = 0;
    while (at(pos + n) == 'y') ++n;
    pos += n;
    if (n != 2 && n != 4) {
      fail();
      return;
    }
    element(year, n == 2 ? 'Y' : 'y', static_cast<int>(n), kDate);
    latest = kDate;
  }

  void one(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would not equal 0x9C or 0xA3
    // below.
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '9': case 'z': case '*': digits(c); return;
      case '$': floating(currency_seen, '$', kEdited); return;
      case '-':
        if (datetime) literal('-', 0); else sign();
        return;
      case 's':
        if (next_is("ss")) {
          pos += 2;
          element(seconds, 'S', 2, kTime);
          latest = kTime;
        } else {
          sign();
        }
        return;
      case '(':
        // A bracket opens at the first character; the '(' of a repeat is consumed in repeat and
        // does not come here.
        if (pos != 0 || bracket) break;
        ++pos;
        bracket = is_signed = true;
        classes |= kEdited;
        mask('(');
        pic.width += 1;
        return;
      case ')':
        if (!bracket || bracket_closed) break;
        ++pos;
        bracket_closed = true;
        classes |= kEdited;
        mask(')');
        pic.width += 1;
        return;
      case '.':
        if (datetime) literal('.', 0); else decimal_point('.');
        return;
      case 'v': decimal_point('.'); return;
      case 't': decimal_point('t'); return;
      case ' ': case ',': case '/': case ':': case 'b':
        literal(c, datetime ? 0 : kEdited);
        return;
      case '%': literal('%', kEdited); return;
      case 'c':
        if (!next_is("cr")) break;
        two_positions('c');
        return;
      case 'd':
        if (next_is("dr")) {
          two_positions('d');
          pic.debit = true;
          return;
        }
        if (!next_is("dd")) break;
        pos += 2;
        element(day, 'D', 2, kDate);
        latest = kDate;
        return;
      case 'm':
        if (!next_is("mm")) break;
        months();
        return;
      case 'y': years(); return;
      case 'h':
        if (!next_is("hh")) break;
        pos += 2;
        element(hour, 'H', 2, kTime);
        latest = kTime;
        return;
      case 'a': case 'p':
        if (at(pos + 1) != 'm') break;
        pos += 2;
        element(ampm, 'P', 2, kTime);
        latest = kTime;
        return;
      case 'x': {
        ++pos;
        int n = repeat();
        classes |= kAlpha;
        // The sum is held at the limit, which is far above the 1024 that finish accepts, so a held
        // value is still refused.
        alpha = alpha + n > kRepeatLimit ? kRepeatLimit : alpha + n;
        pic.width += n;
        return;
      }
      default:
        if (u == 0x9C || u == 0xA3) {  // pound signs
          floating(currency_seen, '$', kEdited);
          return;
        }
        break;
    }
    fail();
  }

  // The two-letter date and time words decide whether '-', '.' and the
  // separators are literals.
  static bool has_date_words(std::string_view s) {
    for (const char *w : {"dd", "mm", "yy", "hh", "ss", "am", "pm"})
      if (s.find(w) != std::string_view::npos) return true;
    return false;
  }

  int finish() {
    // Done at the end because the am/pm word may follow the hour: in "hh:mm am" the mask already
    // holds 'H' when 'P' is added.
    if (ampm)
      for (int i = 0; i < pic.mask_len; ++i)
        if (pic.mask_text[i] == 'H') pic.mask_text[i] = 'h';
    // mask stops at kMaxMask characters and the array has one more, so the NUL fits.
    pic.mask_text[pic.mask_len] = '\0';
    if (classes == kAlpha) {
      if (alpha > 1024) return kPictureMalformed;
      // The type word of an alpha picture is its length: "x(30)" gives 30. A length of 1024 is
      // stored as 1023.
      pic.type = static_cast<type_word>(alpha == 1024 ? 1023 : alpha);
      return kPicturePlain;
    }
    if (classes & kAlpha) return kPictureMalformed;
    if (classes & (kDate | kTime)) {
      // Separators in a date picture add no class, so a digit, currency or 'v' element among dates
      // is what leads here.
      if (classes & (kPlainDigits | kEdited)) return kPictureMalformed;
      pic.type = (classes & kTime) ? TW_SECONDS : TW_DATE;
      return kPictureEdited;
    }
    // An empty picture has no class and is malformed; so is one with more than 18 digits on both
    // sides of the point together.
    if (classes == 0 || int_digits + decimals > 18) return kPictureMalformed;
    pic.type = make_type_word(TW_ZONED, is_signed, int_digits, decimals);
    return (classes & kEdited) ? kPictureEdited : kPicturePlain;
  }

  int run() {
    // Settled before the scan, since a '-' or '.' may stand ahead of the first date word.
    datetime = has_date_words(s);
    while (pos < s.size() && !bad) one(s[pos]);
    return bad ? kPictureMalformed : finish();
  }
};

}  // namespace

int scan_picture(std::string_view text, Picture& pic) {
  // The scanner adds to width and mask_len, so values left from an earlier scan must go first.
  pic = Picture{};
  Scanner sc(scan::up_to_nul(text), pic);
  return sc.run();
}

}  // namespace kor
