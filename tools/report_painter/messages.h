// korr_pnt's messages by number (its block of the catalogue, 20000-20185).
#pragma once
#include <string>

namespace kor::rpaint {

enum Msg : int {
  M_CANT_OPEN = 20048,
  M_ERRORS_IN_CODE = 20081,
  M_FORMAT_NOT_RPT = 20082,
  M_GROUP_BY_FIELD = 20083,
  M_NOT_IN_SELECT = 20084,
  M_ORDER_BY_FIELD = 20085,
  M_SORT_ON_FIELD = 20086,
  M_NO_KORDICT = 20145,
  M_NO_PERMISSION = 20146,
  M_USAGE = 20147,
  M_CANT_REMOVE = 20156,
  M_ERROR = 20183,
  M_PAINTER_TITLE = 20185,
};

// A number that has no text in the catalogue: shown as "15485: No Text!"
// when memory runs out.
inline constexpr int M_OUT_OF_MEMORY = 15485;

// Makes the block the program's own table.
void set_painter_messages();
// The text of a message.
std::string msg(int number);

}  // namespace kor::rpaint
