// The frame of the ODBC channel, as the driver and the server both lay it
// out: three signed 16-bit big-endian words (request code or status,
// statement id or detail, data length) and up to 4096 data bytes, in a
// shared area of exactly 4102 bytes; the names of the channel objects when
// the driver uses the fixed ones; and the request codes.
#pragma once
#include <cstddef>

namespace kor::odbc {

inline constexpr size_t kHeaderSize = 6;
inline constexpr int kDataMax = 4096;
inline constexpr size_t kAreaSize = kHeaderSize + kDataMax;  // 4102

// Byte offsets of the header words.
inline constexpr size_t kWord1At = 0;  // request code / status
inline constexpr size_t kWord2At = 2;  // statement id / detail
inline constexpr size_t kLengthAt = 4;  // data length

// The fixed names of option -x (POSIX names, with their leading '/').
inline constexpr const char *kFixedSem1 = "/KORVEL_ODBC_SEM1";
inline constexpr const char *kFixedSem2 = "/KORVEL_ODBC_SEM2";
inline constexpr const char *kFixedSem3 = "/KORVEL_ODBC_SEM3";
inline constexpr const char *kFixedArea = "/KORVEL_ODBC_MEM";

// Request codes (word 1 of a request).
enum request_code : int {
  RQ_CONNECT = 1,          // the connection string
  RQ_DISCONNECT = 2,
  RQ_NEW_STATEMENT = 3,
  RQ_CLOSE = 4,
  RQ_DROP = 5,
  RQ_PREPARE = 6,
  RQ_EXECUTE = 7,
  RQ_FETCH = 8,
  RQ_COL_INFO = 9,
  RQ_TABLES = 10,
  RQ_UNSUPPORTED_11 = 11,
  RQ_COLUMNS = 12,
  RQ_UNSUPPORTED_13 = 13,
  RQ_SPECIAL_COLUMNS = 14,
  RQ_STATISTICS = 15,
  RQ_PRIMARY_KEYS = 16,
  RQ_FOREIGN_KEYS = 17,
  RQ_TYPE_INFO = 18,
  RQ_OPEN = 19,            // the opening request, answered with the challenge
};

// Word 2 of the connection reply.
inline constexpr int kConnectReplyDetail = 32;
// The detail of a fetch past the last row.
inline constexpr int kEndOfRows = 110;

}  // namespace kor::odbc
