// The pocket calculator's arithmetic: one record for the whole process,
// so the accumulator and the memory are there again each time the
// calculator opens.  Buttons go in by their ids; the display and memory
// texts come out as the dialog shows them.  No window is needed.
#pragma once
#include <string>

namespace kor::qt {

// The calculator's buttons.
enum calc_button : int {
  CALC_7 = 1032, CALC_8 = 1033, CALC_9 = 1034, CALC_6 = 1035, CALC_5 = 1036, CALC_4 = 1037,
  CALC_1 = 1038, CALC_2 = 1039, CALC_3 = 1040, CALC_0 = 1041, CALC_SIGN = 1042,
  CALC_POINT = 1043, CALC_DIVIDE = 1044, CALC_MULTIPLY = 1045, CALC_SUBTRACT = 1046,
  CALC_ADD = 1047, CALC_SEND = 1048, CALC_EXIT = 1049, CALC_EQUALS = 1050, CALC_CLEAR = 1051,
  CALC_DISPLAY = 1052, CALC_CLEAR_ENTRY = 1053, CALC_MEMORY_DISPLAY = 1054, CALC_MC = 1055,
  CALC_MR = 1056, CALC_MS = 1057, CALC_MPLUS = 1058, CALC_PERCENT = 1059, CALC_BACKSPACE = 1060,
};

inline constexpr int kCalcDigitsMax = 16;

struct calculator {
  double accumulator = 0, operand = 0, memory = 0;
  int entry = 0;      // 1 typing, 0 the accumulator shown, -1 the operand shown
  int error = 0;      // 1 division by zero, -1 too long to show
  int pending = 0, repeat = 0;  // operator buttons
  // The number being typed: its digits as typed, the point, the sign.
  std::string integer, fraction;
  int digits = 0;
  int decimal = 0;    // 0 no point, 1 a point, k + 1 after k fraction digits
  bool negative = false;
  std::string display = "0";

  // The dialog opens: nothing pending, both displays drawn.
  void open(int precision);
  // A button (shift: Shift held); the display is drawn again after it.
  // False for SEND and EXIT, which the dialog handles.
  bool press(int button, bool shift, int precision);
  // SEND and EXIT: the operand becomes the accumulator.
  void leave() { operand = accumulator; }
  std::string memory_text(int precision) const;

 private:
  void evaluate();
  double typed_value() const;
  void empty_number();
  void start_number();
  void digit(int d);
  void operation(int op);
  void percent();
  void store(bool add);
  void backspace();
  void draw(int precision);
};
calculator& calc();

// A value as the display shows a result: "" when the integer part needs
// more than 16 digits.
std::string calc_result_text(double value, int precision);

}  // namespace kor::qt
