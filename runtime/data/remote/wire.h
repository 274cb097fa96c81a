// The file-server protocol as both ends lay it out: the handshake, the
// request and reply headers, the run-length coding of payloads, the
// field-list block and the key descriptions of an open.  Every integer
// on the wire is a 16-bit big-endian word unless said otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/data/file_driver.h"

namespace kor::wire {

// Handshake.
inline constexpr uint16_t main_word = 6996;   // the main connection
inline constexpr uint16_t other_word = 6997;  // every other one
inline constexpr uint16_t default_port = 6996;
inline constexpr const char *service_name = "korserver";
inline constexpr const char ident[] = "KORVEL";  // the product's identification word
inline constexpr size_t ident_length = 6;
inline constexpr size_t login_max = 63, host_max = 255;

// Requests and replies.
inline constexpr size_t request_header = 10, request_payload_max = 4130;
inline constexpr size_t reply_header = 6, reply_payload_max = 4114;
inline constexpr size_t position_bytes = 18;
inline constexpr size_t code_threshold = 10;  // payloads of this size or less are never coded

inline void put16(unsigned char *p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline uint16_t get16(const unsigned char *p) { return uint16_t(p[0] << 8 | p[1]); }
inline void put32(unsigned char *p, uint32_t v) {
  put16(p, uint16_t(v >> 16));
  put16(p + 2, uint16_t(v));
}
inline uint32_t get32(const unsigned char *p) { return uint32_t(get16(p)) << 16 | get16(p + 2); }
inline void add16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

struct request_head {
  uint16_t type = 0, handle = 0, flags = 0, key = 0;
  int16_t length = 0;  // negative: coded, its absolute value the coded length
};
struct reply_head {
  int16_t result = 0, error = 0, length = 0;
};
void pack(const request_head& h, unsigned char *p);
request_head unpack_request(const unsigned char *p);
void pack(const reply_head& h, unsigned char *p);
reply_head unpack_reply(const unsigned char *p);

// The coded form of a payload: true, with out filled, only when the
// payload is over 10 bytes and coding shortens it.
bool encode(const unsigned char *p, size_t n, std::vector<unsigned char>& out);
// Decodes n coded bytes into out (cap bytes); the decoded length, or -1
// when the result would pass cap or the input ends inside an escape.
long decode(const unsigned char *in, size_t n, unsigned char *out, size_t cap);

// One field of a field-list block: its offset in the record and length.
struct span {
  uint16_t offset, length;
};
// The block: N, then N bytes of pairs ended by (0, 0); without spans N
// is 0 and nothing follows.
void put_field_block(const std::vector<span>& spans, std::vector<unsigned char>& out);
// Reads a block at p (n bytes); the bytes it took, or -1 when it is
// malformed.
long parse_field_block(const unsigned char *p, size_t n, std::vector<span>& spans);

// Key descriptions: per index a flags word (1 duplicates), a segment
// count, then offset, length and type words per segment.
void put_key_descs(const key_desc *keys, int count, std::vector<unsigned char>& out);
// The descriptions of count indexes at p (n bytes); false when malformed.
bool parse_key_descs(const unsigned char *p, size_t n, int count, std::vector<key_desc>& out);

// Whole writes and reads on a socket, retried while interrupted; false
// with errno set (a closed peer reads as ECONNRESET).
bool send_all(int fd, const void *p, size_t n);
bool recv_all(int fd, void *p, size_t n);
// Reads and drops n bytes, so that the stream stays in step.
bool discard(int fd, size_t n);

}  // namespace kor::wire
