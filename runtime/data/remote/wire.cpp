// The file-server protocol's headers, payload coding, field-list blocks
// and key descriptions, and the socket reads and writes both ends use.
#include "runtime/data/remote/wire.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kor::wire {

// Converts headers, payloads, field lists and key descriptions to bytes and back, and moves exact
// byte counts over a socket. Writers and readers come in pairs that handle the words in the same
// order, so a change to one must be matched in the other. Payload coding uses 0x80 as its escape:
// 80 00 stands for one literal 0x80, and 80 n v for n copies of v. The block parsers check sizes
// before they read, while the unpack functions take no length and need a complete header.
void pack(const request_head& h, unsigned char *p) {
  put16(p, h.type);
  put16(p + 2, h.handle);
  put16(p + 4, h.flags);
  put16(p + 6, h.key);
  put16(p + 8, uint16_t(h.length));
}

// The cast restores the sign of the length: -20 travels as FFEC and comes back as -20.
request_head unpack_request(const unsigned char *p) {
  return {get16(p), get16(p + 2), get16(p + 4), get16(p + 6), int16_t(get16(p + 8))};
}

void pack(const reply_head& h, unsigned char *p) {
  put16(p, uint16_t(h.result));
  put16(p + 2, uint16_t(h.error));
  put16(p + 4, uint16_t(h.length));
}

reply_head unpack_reply(const unsigned char *p) {
  return {int16_t(get16(p)), int16_t(get16(p + 2)), int16_t(get16(p + 4))};
}

// After false, out may hold part of a coding and must not be used as the payload.
bool encode(const unsigned char *p, size_t n, std::vector<unsigned char>& out) {
  out.clear();
  if (n <= code_threshold) return false;
  for (size_t i = 0; i < n;) {
    // The count has to fit in one byte, so long runs are split: 300 equal bytes become 80 FF v and
    // 80 2D v.
    size_t run = 1;
    while (i + run < n && run < 255 && p[i + run] == p[i]) run++;
    // A coded run takes three bytes and so pays only from four equal bytes on. Shorter runs are
    // copied byte by byte below.
    if (run >= 4) {
      out.push_back(0x80);
      out.push_back(uint8_t(run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    if (p[i] == 0x80) {
      out.push_back(0x80);
      out.push_back(0x00);
    } else {
      out.push_back(p[i]);
    }
    i++;
    // Stops early once the coding is no shorter than the input. The run branch skips this test, so
    // the final comparison is needed too.
    if (out.size() >= n) return false;
  }
  return out.size() < n;
}

long decode(const unsigned char *in, size_t n, unsigned char *out, size_t cap) {
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    if (in[i] != 0x80) {
      if (o >= cap) return -1;
      out[o++] = in[i++];
      continue;
    }
    if (i + 1 >= n) return -1;
    size_t count = in[i + 1];
    if (count == 0) {
      if (o >= cap) return -1;
      out[o++] = 0x80;
      i += 2;
      continue;
    }
    // The count is compared with the room left, not added to o. Since o never passes cap, the
    // subtraction cannot wrap.
    if (i + 2 >= n || count > cap - o) return -1;
    for (size_t k = 0; k < count; k++) out[o++] = in[i + 2];
    i += 3;
  }
  return long(o);
}

void put_field_block(const std::vector<span>& spans, std::vector<unsigned char>& out) {
  if (spans.empty()) {
    add16(out, 0);
    return;
  }
  // The extra 1 is for the closing pair: two spans give (2 + 1) * 4 = 12. The value must fit in 16
  // bits, which limits a block to 16382 spans.
  add16(out, uint16_t((spans.size() + 1) * 4));
  for (const span& s : spans) {
    add16(out, s.offset);
    add16(out, s.length);
  }
  add16(out, 0);
  add16(out, 0);
}

long parse_field_block(const unsigned char *p, size_t n, std::vector<span>& spans) {
  spans.clear();
  if (n < 2) return -1;
  size_t bytes = get16(p);
  if (bytes == 0) return 2;
  // n includes the length word, so only n - 2 bytes can hold pairs; the check for n < 2 above
  // keeps this from wrapping.
  if (bytes % 4 != 0 || bytes > n - 2) return -1;
  for (size_t at = 2; at < bytes + 2; at += 4) {
    span s{get16(p + at), get16(p + at + 2)};
    // The closing pair must be exactly the last one that N covers; an earlier (0, 0) makes the
    // block malformed. The result includes the length word, so N = 12 returns 14.
    if (s.offset == 0 && s.length == 0) return at + 4 == bytes + 2 ? long(bytes + 2) : -1;
    spans.push_back(s);
  }
  return -1;  // no closing pair
}

void put_key_descs(const key_desc *keys, int count, std::vector<unsigned char>& out) {
  for (int k = 0; keys && k < count; k++) {
    const key_desc& d = keys[k];
    // The limited count is also the one written, so it agrees with the segments that follow and
    // the loop stays inside seg.
    int segments = d.n_segments < 0 ? 0 : d.n_segments > key_desc_slots ? key_desc_slots : d.n_segments;
    add16(out, uint16_t(d.dups_allowed));
    add16(out, uint16_t(segments));
    for (int s = 0; s < segments; s++) {
      add16(out, uint16_t(d.seg[s].offset));
      add16(out, uint16_t(d.seg[s].length));
      add16(out, uint16_t(d.seg[s].seg_type));
    }
  }
}

bool parse_key_descs(const unsigned char *p, size_t n, int count, std::vector<key_desc>& out) {
  out.clear();
  size_t at = 0;
  for (int k = 0; k < count; k++) {
    if (at + 4 > n) return false;
    key_desc d{};
    d.dups_allowed = int16_t(get16(p + at));
    d.n_segments = int16_t(get16(p + at + 2));
    at += 4;
    if (d.n_segments < 0 || d.n_segments > key_desc_slots) return false;
    // Each segment takes three words, so a count of 2 needs 12 more bytes before any of them is
    // read.
    if (at + size_t(d.n_segments) * 6 > n) return false;
    for (int s = 0; s < d.n_segments; s++, at += 6) {
      d.seg[s].offset = int16_t(get16(p + at));
      d.seg[s].length = int16_t(get16(p + at + 2));
      d.seg[s].seg_type = int16_t(get16(p + at + 4));
    }
    out.push_back(d);
  }
  // Bytes left over make the input malformed as well. In that case out still holds the
  // descriptions parsed so far.
  return at == n;
}

bool send_all(int fd, const void *p, size_t n) {
  const char *c = static_cast<const char *>(p);
  while (n > 0) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE that could
    // end the process.
    ssize_t w = send(fd, c, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EPIPE;
      return false;
    }
    c += w;
    n -= size_t(w);
  }
  return true;
}

bool recv_all(int fd, void *p, size_t n) {
  char *c = static_cast<char *>(p);
  while (n > 0) {
    ssize_t r = recv(fd, c, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // recv returns 0 for a closed peer without setting errno, so a value is supplied for the
      // caller.
      if (r == 0) errno = ECONNRESET;
      return false;
    }
    c += r;
    n -= size_t(r);
  }
  return true;
}

bool discard(int fd, size_t n) {
  unsigned char sink[512];
  while (n > 0) {
    // Works in pieces of at most 512 bytes: 1200 bytes are read as 512, 512 and 176.
    size_t k = n < sizeof sink ? n : sizeof sink;
    if (!recv_all(fd, sink, k)) return false;
    n -= k;
  }
  return true;
}

}  // namespace kor::wire
