// Bits and numbers: the bitwise functions and shifts on 32-bit integers,
// abs, sign_of, integer, fraction, power_of, square_root, the circular
// functions, rgb_to_color, and random with its generator.
#include <cmath>

#include "runtime/interp/builtins/builtin_call.h"

namespace kor::builtin {

namespace {

uint32_t bits(const BuiltinCall& c, int i) { return static_cast<uint32_t>(lng(c, i)); }
double signed_bits(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }

void do_and(BuiltinCall& c) { set_in_place(c, signed_bits(bits(c, 0) & bits(c, 1))); }
void do_or(BuiltinCall& c) { set_in_place(c, signed_bits(bits(c, 0) | bits(c, 1))); }
void do_not(BuiltinCall& c) { set_in_place(c, signed_bits(~bits(c, 0))); }

void do_shift_left(BuiltinCall& c) {
  set_in_place(c, signed_bits(bits(c, 0) << (bits(c, 1) & 31)));
}
void do_shift_right(BuiltinCall& c) {
  set_in_place(c, static_cast<double>(bits(c, 0) >> (bits(c, 1) & 31)));
}

void do_abs(BuiltinCall& c) {
  double v = num(c, 0);
  set_in_place(c, v < 0 ? -v : v);
}

void do_sign_of(BuiltinCall& c) {
  double v = num(c, 0);
  set_number(c, v < 0 ? -1 : v > 0 ? 1 : 0, 0x4420);
}

// A value within 1e-8 of a whole number counts as whole.
constexpr double kWhole = 0.99999999;

void do_fraction(BuiltinCall& c) {
  double v = num(c, 0);
  double f = v - std::trunc(v);
  set_in_place(c, f < -kWhole || f > kWhole ? 0 : f);
}

void do_integer(BuiltinCall& c) {
  double v = num(c, 0);
  double m = std::fabs(v);
  double i = std::floor(m);
  if (m - i >= kWhole) i += 1;
  set_in_place(c, v < 0 ? -i : i);
}

void do_power_of(BuiltinCall& c) {
  double b = num(c, 0), e = num(c, 1);
  double r = 0;
  if (b == 0 && e <= 0) r = 0;
  else if (b < 0 && e != std::trunc(e)) r = 0;
  else r = std::pow(b, e);
  set_in_place(c, r);
}

void do_square_root(BuiltinCall& c) {
  double v = num(c, 0);
  set_in_place(c, v < 0 ? 0 : std::sqrt(v));
}

void do_sin(BuiltinCall& c) { set_in_place(c, std::sin(num(c, 0))); }
void do_cos(BuiltinCall& c) { set_in_place(c, std::cos(num(c, 0))); }
void do_tan(BuiltinCall& c) { set_in_place(c, std::tan(num(c, 0))); }

// The top five bits of red, green and blue, red highest, with the mark
// of an explicit colour.
void do_rgb_to_color(BuiltinCall& c) {
  int32_t v = lng(c, 0);
  double r = 0;
  if (v >= 0)
    r = 0x8000 | ((v >> 3) & 0x1F) << 10 | ((v >> 11) & 0x1F) << 5 | ((v >> 19) & 0x1F);
  set_in_place(c, r);
}

// The process's one pseudo-random sequence: a 32-bit linear congruence
// (multiplier 1103515245, increment 12345), seeded 1 at start; a number
// is bits 16..30 of the state.
uint32_t g_random_state = 1;

void do_random(BuiltinCall& c) {
  int32_t seed = lng(c, 0);
  if (seed != 0) g_random_state = static_cast<uint16_t>(seed);
  g_random_state = g_random_state * 1103515245u + 12345u;
  set_number(c, (g_random_state >> 16) & 0x7FFF);
}

}  // namespace

const BuiltinHandlerRow kNumberBuiltins[] = {
    {1, do_and},          {2, do_abs},       {4, do_not},        {5, do_or},
    {32, do_fraction},    {41, do_integer},  {50, do_shift_left}, {67, do_power_of},
    {71, do_shift_right}, {78, do_sign_of},  {82, do_square_root}, {178, do_random},
    {195, do_rgb_to_color}, {200, do_sin},   {201, do_cos},      {202, do_tan},
};
const int kNumberBuiltinCount = sizeof kNumberBuiltins / sizeof kNumberBuiltins[0];

}  // namespace kor::builtin
