// Filling a benchmark's ISAM file fast: the file is created through its
// object, then the records go in through the record manager in one
// transaction.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/data/objects/objects.h"
#include "runtime/data/recman/recman.h"

namespace kor_bench {

// Creates the object's file (path: dir/rows.btr) and inserts count records
// of size bytes, each 'x' bytes that make(i, record) fills in.  False when
// the file cannot be made or a record cannot go in.
template <class Make>
bool fill_isam(uint32_t object, const std::string& dir, long count, int size, Make make) {
  if (dir.empty() || kor::open_object(object, 0, kor::open_create_mode, 0, true) < 0) return false;
  kor::close_object(object, 0);
  unsigned char pos[128] = {}, key[kor::recman_key_max] = {};
  std::snprintf(reinterpret_cast<char *>(key), sizeof key, "%s/rows.btr", dir.c_str());
  char owner[8] = {};
  uint16_t len = 0;
  if (kor::recman_call(kor::recman_open, pos, owner, &len, key, kor::recman_mode_normal) != 0) return false;
  kor::recman_call(kor::recman_begin_transaction, pos, nullptr, &len, key, 0);
  std::vector<unsigned char> rec(size_t(size), 'x');
  bool ok = true;
  for (long i = 0; i < count && ok; i++) {
    make(i, rec.data());
    len = uint16_t(size);
    ok = kor::recman_call(kor::recman_insert, pos, rec.data(), &len, key, 0) == 0;
  }
  len = 0;
  kor::recman_call(kor::recman_end_transaction, pos, nullptr, &len, key, 0);
  kor::recman_call(kor::recman_close, pos, nullptr, &len, key, 0);
  return ok;
}

}  // namespace kor_bench
