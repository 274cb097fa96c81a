// The description frame of one result column, as Get Col Info sends it
// for query and catalog columns alike: word 1 = 0, word 2 = the column
// number from 1; data: type word, size, offset (big-endian 16-bit), the
// type letter and the column name without NUL.
#pragma once
#include <cstdint>
#include <string_view>

namespace kor::odbc {

void send_column_frame(int number, uint16_t type, int size, int offset, char letter,
                       std::string_view name);

}  // namespace kor::odbc
