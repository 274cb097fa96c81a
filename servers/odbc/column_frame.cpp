// One column description frame, built and sent.
#include "servers/odbc/column_frame.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/values/numeric.h"
#include "servers/odbc/channel.h"

namespace kor::odbc {

void send_column_frame(int number, uint16_t type, int size, int offset, char letter,
                       std::string_view name) {
  unsigned char data[kDataMax];
  put_be16(data, type);
  put_be16(data + 2, uint16_t(size));
  put_be16(data + 4, uint16_t(offset));
  data[6] = static_cast<unsigned char>(letter);
  // The 7 bytes ahead of the name are three 16-bit words and the letter. A longer name is cut so
  // that the data stays within kDataMax; an empty one gives a data length of 7.
  size_t n = std::min(name.size(), sizeof data - 7);
  std::memcpy(data + 7, name.data(), n);
  put_frame(0, number, data, int(7 + n));
  send_frame();
}

}  // namespace kor::odbc
