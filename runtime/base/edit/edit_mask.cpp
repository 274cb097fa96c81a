// edit_mask: a number through a picture's normalised mask.
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/edit/edit_internal.h"
#include "runtime/base/install/regional.h"

namespace kor {

namespace {

// A single one of these letters sends the whole mask to edit_date_mask.
bool is_date_mask(std::string_view mask) {
  return mask.find_first_of("DMYmyHSIhP") != std::string_view::npos;
}

// Output positions of a mask: CR and DR take two.
std::size_t mask_positions(std::string_view mask) {
  std::size_t n = 0;
  for (char c : mask) n += (c == 'c' || c == 'd') ? 2 : 1;
  return n;
}

// State of one pass over the mask. Digits are taken from left to right, and once significant is
// set it stays set, so later zeros print as digits.
struct MaskWalk {
  EditOut& o;
  const char *digits;  // exactly the picture's integer and decimal digits
  std::size_t total;
  std::size_t next = 0;
  bool significant = false;
  std::size_t trail_from = static_cast<std::size_t>(-1);  // position of a 't'
  bool trail_blank = false;

  char take() { return next < total ? digits[next++] : '0'; }

  void put_digit(char d) {
    // A nonzero digit after the 't' keeps the decimals visible. Digits before it have no effect,
    // because the 't' sets trail_blank afresh.
    if (d != '0') trail_blank = false;
    o.put(d);
  }

  // 'z' and '*': a zero before the first significant digit is the fill.
  void filled(char fill) {
    // The digit is used up even when the fill is shown in its place, which keeps the later digits
    // aligned with the mask.
    char d = take();
    if (!significant && d == '0') {
      o.put(fill);
      return;
    }
    significant = true;
    put_digit(d);
  }

  // '$' and '-': the first writes the symbol; the further ones take digits
  // and move the symbol right while the digits are leading zeros.
  void floating(bool& first, std::size_t& at, char symbol) {
    // For 45 through $$$9 the digits are 045. The first '$' writes the symbol, the second takes 0
    // and moves it right, the third takes 4 and prints it after the symbol, and '9' prints 5:
    // blank, $45.
    if (first) {
      first = false;
      at = o.n;
      o.put(symbol);
      return;
    }
    char d = take();
    if (significant) {
      put_digit(d);
      return;
    }
    o.set(at, ' ');
    if (d == '0') {
      at = o.n;
      o.put(symbol);
      return;
    }
    // The symbol goes directly before the first significant digit, even over a blanked thousands
    // separator that stands between.
    at = o.n - 1;
    o.set(at, symbol);
    significant = true;
    put_digit(d);
  }
};

}  // namespace

std::size_t edit_num_mask(char *out, std::size_t cap, const double *value, type_word tw,
                          std::string_view mask) {
  return edit_mask(out, cap, value, tw, mask, TL_NUMBER);
}

std::size_t edit_mask(char *out, std::size_t cap, const double *value, type_word tw,
                      std::string_view mask, char letter) {
  if (is_date_mask(mask)) return edit_date_mask(out, cap, value, mask, letter);
  EditFlags& flags = edit_flags();
  EditOut o(out, cap);
  double v = *value;
  int idig = tw_int_digits(tw), dec = tw_decimals(tw);
  NumberDigits nd;
  bool finite = number_digits(v, dec, nd);
  // A value that rounds to zero counts as unsigned: -0.001 with two decimals shows no minus,
  // brackets or CR.
  bool neg = finite && v < 0 && !nd.zero;
  // Without strict numbers, a negative value passes through an unsigned picture and shows its sign
  // only where the mask has a sign element.
  bool refused = neg && !tw_signed(tw) && regional().strict_numbers;
  bool overflow = !finite || nd.n_int > idig || flags.error;
  std::size_t positions = mask_positions(mask);

  if (refused || (overflow && flags.error)) {
    o.repeat('?', positions);
  } else if (overflow) {
    // Shown plainly in as many digits as the mask has positions.
    int n = positions > 18 ? 18 : static_cast<int>(positions);
    if (n == 0) return 0;
    // A negative number gives up one digit for its sign, so the width is still n. If the digits do
    // not fit, edit_value uses exponent form: 1234567 in five positions becomes 1E+6 after one
    // blank. It also clears the one-shot flags, so returning early is fine.
    type_word plain = neg ? make_type_word(TW_BINARY, true, n - 1, 0) : make_type_word(TW_BINARY, false, n, 0);
    return edit_value(out, cap, &v, plain, TL_NUMBER, 0);
  } else if (nd.zero && mask.find('9') == std::string_view::npos) {
    // Zero blanks the whole mask, fixed characters too, unless a '9' asks for a digit.
    o.repeat(' ', positions);
  } else {
    char digits[NumberDigits::kMaxInt + NumberDigits::kMaxDec];
    std::size_t total = 0;
    // Pads to the picture's integer digits, so that each digit meets its own mask element: 45 with
    // four integer digits becomes 0045.
    for (int j = nd.n_int; j < idig; ++j) digits[total++] = '0';
    std::memcpy(digits + total, nd.d, static_cast<std::size_t>(nd.n_int + nd.n_dec));
    total += static_cast<std::size_t>(nd.n_int + nd.n_dec);
    MaskWalk w{o, digits, total};
    char point = edit_decimal_point();
    char thousands = regional().thousands_sep != '\0' ? regional().thousands_sep : ',';
    char sign = neg ? '-' : ' ';
    bool currency_first = true, sign_first = true;
    std::size_t currency_at = 0, sign_at = 0;
    for (char c : mask) {
      switch (c) {
        case '9': w.significant = true; w.put_digit(w.take()); break;
        case 'z': w.filled(' '); break;
        case '*': w.filled('*'); break;
        case '$': w.floating(currency_first, currency_at, regional().currency); break;
        case '-': w.floating(sign_first, sign_at, sign); break;
        // Before the first significant digit the separator is a blank, even between '*' fills.
        case ',': o.put(w.significant ? thousands : ' '); break;
        // Zeros after the point are significant, so 0.05 through z.zz shows .05 after a blank, not
        // a lone 5.
        case '.': w.significant = true; o.put(point); break;
        case 't':
          w.significant = true;
          w.trail_from = o.n;
          w.trail_blank = true;
          o.put(point);
          break;
        case '(': case ')': o.put(neg ? c : ' '); break;
        case 'b': o.put(' '); break;
        // A value that is not negative takes two blanks, matching the two positions mask_positions
        // counts.
        case 'c': o.put(neg ? "CR" : "  ", 2); break;
        case 'd': o.put(neg ? "DR" : "  ", 2); break;
        default:
          if (static_cast<unsigned char>(c) >= 32) o.put(c);
          break;
      }
    }
    if (w.trail_blank) {  // nothing but zeros after the 't': blank them and the point
      o.set(w.trail_from, ' ');
      // Only zeros are blanked, so a sign or fixed text after the decimals stays. Through 9t99,
      // 2.00 shows as 2 and three blanks, while 2.50 is left whole.
      for (std::size_t i = w.trail_from + 1; i < o.n; ++i)
        if (o.get(i) == '0') o.set(i, ' ');
    }
  }
  flags.error = false;
  flags.plain_point = false;
  return o.done();
}

}  // namespace kor
