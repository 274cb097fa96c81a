// The calculator's buttons and display.
#include "gui/qt/input_aids/calc_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kor::qt {

// Runs a four-function calculator from button ids. press turns a button into a change of the typed
// number, the accumulator, the operand or the memory, and draw then rebuilds the display text.
// entry says which value is live, and typed digits stay text until evaluate or percent needs their
// value. Operators chain left to right without precedence: pending waits for its right operand,
// while repeat lets a further = apply the last operator again.
calculator& calc() {
  static calculator c;
  return c;
}

// Both sit just under the exact bound, so a half or a whole that binary arithmetic left a hair
// short still rounds up.
static constexpr double kHalfUp = 0.49999998, kNearOne = 0.99999999;

std::string calc_result_text(double value, int precision) {
  double v = std::fabs(value);
  double whole = std::floor(v), part = v - whole;
  if (part >= kNearOne) part = 0, whole += 1;
  // Six fraction digits, rounded half up; a carry goes into the whole part.
  double scaled = part * 1e6, units = std::floor(scaled);
  if (scaled - units >= kHalfUp) units += 1;
  if (units >= 1e6) units = 0, whole += 1;
  if (whole >= 1e16) return "";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  std::string text = buffer;
  std::snprintf(buffer, sizeof buffer, "%06.0f", units);
  std::string six = buffer;
  // Further digits are cut, not rounded: 2/3 at precision 4 shows 0.6666. Fifteen integer digits
  // leave room for one fraction digit.
  int shown = std::clamp(std::min(precision, kCalcDigitsMax - static_cast<int>(text.size())), 0, 6);
  six.resize(shown);
  while (!six.empty() && six.back() == '0') six.pop_back();
  if (!six.empty()) text += "." + six;
  bool zero = text.find_first_not_of("0.") == std::string::npos;
  return value < 0 && !zero ? "-" + text : text;
}

void calculator::open(int precision) {
  entry = 0;
  pending = repeat = 0;
  draw(precision);
}

void calculator::evaluate() {
  if (entry == 1) operand = typed_value();
  entry = 0;
  switch (pending ? pending : repeat) {
    case CALC_DIVIDE:
      if (operand == 0) error = 1;
      else accumulator /= operand;
      break;
    case CALC_MULTIPLY: accumulator *= operand; break;
    case CALC_SUBTRACT: accumulator -= operand; break;
    case CALC_ADD: accumulator += operand; break;
    default: accumulator = operand; break;
  }
}

double calculator::typed_value() const {
  double n = integer.empty() ? 0 : std::stod(integer);
  if (!fraction.empty()) n += std::stod(fraction) / std::pow(10.0, fraction.size());
  return negative ? -n : n;
}

void calculator::empty_number() {
  entry = 1;
  integer.clear();
  fraction.clear();
  digits = decimal = 0;
  negative = false;
}

void calculator::start_number() {
  if (entry == 1) return;
  empty_number();
  // A number typed after = starts a fresh sum, so the next = must not apply the old operator to
  // it.
  repeat = 0;
}

void calculator::digit(int d) {
  start_number();
  if (digits >= kCalcDigitsMax) return;
  ++digits;
  char c = static_cast<char>('0' + d);
  if (decimal > 0) {
    fraction += c;
    ++decimal;
  } else {
    integer += c;
  }
}

void calculator::operation(int op) {
  // After 2 + 3 = the operand is still 3. Loading the result 5 and clearing repeat makes evaluate
  // take its default branch, so the new operator starts from 5.
  if (repeat) {
    operand = accumulator;
    repeat = 0;
  }
  evaluate();
  pending = op;
}

void calculator::percent() {
  if (!pending) return;
  if (repeat) {
    operand = accumulator;
    repeat = 0;
  }
  if (entry == 1) operand = typed_value();  // the typed number, nothing else
  // 200 + 10 % makes the operand 10 / 100 * 200 = 20, so = gives 220; 200 * 10 % makes it 0.1, so
  // = gives 20.
  if (pending == CALC_DIVIDE || pending == CALC_MULTIPLY) operand /= 100;
  else operand = operand / 100 * accumulator;
  entry = -1;
}

void calculator::store(bool add) {
  if (error) return;
  if (repeat) {
    operand = accumulator;
    repeat = 0;
  }
  evaluate();
  pending = 0;
  memory = add ? memory + accumulator : accumulator;
  // The next operator reloads the accumulator from the operand, which must therefore hold the
  // finished result.
  operand = accumulator;
}

void calculator::backspace() {
  if (entry != 1) return;
  // decimal runs one ahead of the fraction's length, so at 1 only the point is left to remove.
  if (decimal > 1) {
    fraction.pop_back();
    --decimal;
    --digits;
  } else if (decimal == 1) {
    decimal = 0;
  } else if (!integer.empty()) {
    integer.pop_back();
    --digits;
    if (integer.empty()) negative = false;
  }
}

bool calculator::press(int button, bool shift, int precision) {
  if (shift && button == CALC_EQUALS) button = CALC_ADD;
  if (shift && button == CALC_8) button = CALC_MULTIPLY;
  if (shift && button == CALC_5) button = CALC_PERCENT;
  static const int kDigits[] = {CALC_0, CALC_1, CALC_2, CALC_3, CALC_4,
                                CALC_5, CALC_6, CALC_7, CALC_8, CALC_9};
  for (int d = 0; d < 10; ++d)
    if (button == kDigits[d]) {
      digit(d);
      draw(precision);
      return true;
    }
  switch (button) {
    case CALC_POINT:
      start_number();
      if (decimal == 0) decimal = 1;
      break;
    case CALC_DIVIDE: case CALC_MULTIPLY: case CALC_SUBTRACT: case CALC_ADD:
      operation(button);
      break;
    case CALC_EQUALS:
      evaluate();
      // 2 + 3 = gives 5 and keeps the addition and the operand 3, so a second = gives 8.
      if (pending) repeat = pending;
      pending = 0;
      break;
    case CALC_PERCENT: percent(); break;
    case CALC_SIGN:
      if (entry == 1) negative = !negative;
      else if (entry == -1) operand = -operand;
      else accumulator = -accumulator;
      break;
    case CALC_CLEAR:
      error = 0;
      accumulator = operand = memory = 0;
      pending = repeat = 0;
      entry = 0;
      break;
    case CALC_CLEAR_ENTRY:
      // The pending operator and the accumulator stay: 2 + 9 CE 3 = gives 5.
      empty_number();
      operand = 0;
      error = 0;
      break;
    case CALC_BACKSPACE: backspace(); break;
    case CALC_MC: memory = 0; break;
    case CALC_MR:
      // With an operator pending the accumulator is its left side and must stay: with 5 in memory,
      // 2 + MR = gives 7.
      if (!pending) accumulator = memory;
      operand = memory;
      repeat = 0;
      entry = -1;
      break;
    case CALC_MS: store(false); break;
    case CALC_MPLUS: store(true); break;
    default: return false;  // SEND, EXIT
  }
  draw(precision);
  return true;
}

void calculator::draw(int precision) {
  std::string text;
  if (entry == 1) {
    size_t lead = integer.find_first_not_of('0');
    text = lead == std::string::npos ? "0" : integer.substr(lead);
    if (decimal > 0) text += "." + fraction;
    if (negative) text = "-" + text;
  } else {
    text = calc_result_text(entry == -1 ? operand : accumulator, precision);
    if (text.empty()) error = -1;
  }
  // Typing does not clear an error; CLEAR and CLEAR ENTRY do.
  if (error == -1) text = "OVERFLOW";
  if (error == 1) text = "ERROR";
  display = text;
}

std::string calculator::memory_text(int precision) const {
  std::string text = calc_result_text(memory, precision);
  return text.empty() ? "OVERFLOW" : text;
}

}  // namespace kor::qt
