// Helpers for the record manager's tests: file specifications, byte images
// of numbers, and a small wrapper around one position block.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/data/recman/recman.h"

namespace rm_test {

using namespace kor;

struct Seg {
  uint16_t pos;    // 1-based
  uint16_t len;
  uint16_t flags;  // duplicates, modifiable, descending ... (next is added)
  uint8_t type;    // extended type
};

// A file specification: one vector of segments per index.
inline std::string make_spec(uint16_t record_length, const std::vector<std::vector<Seg>> &keys,
                             uint16_t page_size = 1024, uint16_t file_flags = 0x20) {
  std::string s(16, '\0');
  auto put16 = [](std::string &b, size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
  };
  put16(s, 0, record_length);
  put16(s, 2, page_size);
  put16(s, 4, uint16_t(keys.size()));
  put16(s, 10, file_flags);
  for (const auto &k : keys) {
    for (size_t i = 0; i < k.size(); i++) {
      std::string g(16, '\0');
      uint16_t flags = uint16_t(k[i].flags | recman_seg_extended | (i + 1 < k.size() ? recman_seg_next : 0));
      put16(g, 0, k[i].pos);
      put16(g, 2, k[i].len);
      put16(g, 4, flags);
      g[10] = char(k[i].type);
      s += g;
    }
  }
  return s;
}

// Little-endian images, as records hold binary numbers.
inline std::string le(uint64_t v, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string le_f32(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return le(u, 4);
}
inline std::string le_f64(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return le(u, 8);
}
inline uint32_t get_le32(const std::string &s, size_t at = 0) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// A padded record of n bytes starting with the given bytes.
inline std::string rec(const std::string &start, size_t n) {
  std::string r = start;
  r.resize(n, ' ');
  return r;
}

// One position block and its buffers.
struct File {
  uint8_t pos_block[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  std::string data;      // the record (or answer) of the last call
  uint16_t data_len = 0;

  int call(uint16_t op, std::string buf, int16_t key_no, uint16_t len = 0) {
    buf.resize(std::max<size_t>(buf.size(), len ? len : 4096), '\0');
    data_len = len ? len : uint16_t(buf.size());
    int st = recman_call(op, pos_block, buf.data(), &data_len, key, key_no);
    data.assign(buf.data(), data_len);
    return st;
  }
  void set_key(const std::string &k) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, k.data(), std::min(k.size(), sizeof key));
  }
  std::string key_bytes(size_t n) const { return std::string(reinterpret_cast<const char *>(key), n); }

  static int create(const std::string &name, const std::string &spec, int16_t key_no = 0) {
    uint8_t pb[recman_pos_block_size] = {};
    char key[recman_key_max] = {};
    std::strncpy(key, name.c_str(), sizeof key - 1);
    std::string buf = spec;
    uint16_t len = uint16_t(buf.size());
    return recman_call(recman_create, pb, buf.data(), &len, key, key_no);
  }
  int open(const std::string &name, int16_t mode = 0) {
    set_key(name);
    std::string owner(1, '\0');
    uint16_t len = 0;
    return recman_call(recman_open, pos_block, owner.data(), &len, key, mode);
  }
  int close() {
    uint16_t len = 0;
    return recman_call(recman_close, pos_block, nullptr, &len, key, 0);
  }
  // Insert and Update take exactly the record.
  int insert(const std::string &r, int16_t key_no = 0) {
    std::string buf = r;
    data_len = uint16_t(buf.size());
    return recman_call(recman_insert, pos_block, buf.data(), &data_len, key, key_no);
  }
  int update(const std::string &r, int16_t key_no = 0) {
    std::string buf = r;
    data_len = uint16_t(buf.size());
    return recman_call(recman_update, pos_block, buf.data(), &data_len, key, key_no);
  }
  int remove() {
    uint16_t len = 0;
    return recman_call(recman_delete, pos_block, nullptr, &len, key, 0);
  }
  // A read: the key value (for keyed reads) goes into the key buffer.
  int get(uint16_t op, int16_t key_no, const std::string &value = std::string()) {
    if (!value.empty()) set_key(value);
    return call(op, std::string(), key_no);
  }
  // Get Position; the record manager's direct entry for it must give the
  // same status and the same position.
  int position(uint32_t &pos) {
    unsigned char own[4] = {};
    int own_st = recman_position(pos_block, own);
    int st = call(recman_get_position, std::string(), 0, 4);
    pos = st ? 0 : get_le32(data);
    EXPECT_EQ(own_st, st);
    if (st == 0) {
      EXPECT_EQ(get_le32(std::string(reinterpret_cast<char *>(own), 4)), pos);
    }
    return st;
  }
  int direct(uint32_t pos, int16_t key_no = 0) { return call(recman_get_direct, le(pos, 4), key_no); }
  int stat(std::string &spec) {
    int st = call(recman_stat, std::string(), 0, recman_spec_max);
    spec = data;
    return st;
  }
};

inline int txn(uint16_t op) {
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  uint16_t len = 0;
  return recman_call(op, pb, nullptr, &len, key, 0);
}

}  // namespace rm_test
