// The C++ baseline of bench/data/record_phases.sh: the record manager calls a
// 4GL program makes for the same work, on a file of the same
// specification holding the same records.  The records and the
// specification are taken (untimed) from the file the 4GL program wrote;
// then three timed phases: insert them all in one transaction, read them
// all with Get First and Get Next on the id key, and read each once with
// Get Equal in the order id = i * 7919 mod n.  Each phase opens the file
// and closes it again inside its time (the insert phase creates it), as
// each 4GL phase does in a process of its own: no phase finds the record
// manager's cache as the one before left it.  Each phase prints
//   PHASE SECONDS COUNT CHECKSUM
// where the checksum is the sum of the ids read.
//   record_phases SOURCE.btr TARGET.btr
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/data/recman/recman.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

constexpr unsigned id_len = 6;  // PIC 9(9): a 6-byte unsigned binary key

struct File {
  unsigned char pos[128] = {};
  unsigned char key[recman_key_max] = {};
};

uint64_t id_of(const unsigned char *p) {
  uint64_t v = 0;
  for (unsigned i = id_len; i-- > 0;) v = v << 8 | p[i];
  return v;
}

void put_id(unsigned char *p, uint64_t v) {
  for (unsigned i = 0; i < id_len; i++, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

bool open_file(File& f, const char *name) {
  std::snprintf(reinterpret_cast<char *>(f.key), sizeof f.key, "%s", name);
  char owner[8] = {};
  uint16_t len = 0;
  return recman_call(recman_open, f.pos, owner, &len, f.key, recman_mode_normal) == 0;
}

void close_file(File& f) {
  uint16_t len = 0;
  recman_call(recman_close, f.pos, nullptr, &len, f.key, 0);
}

void report(const char *phase, Clock::time_point t0, uint64_t count, uint64_t sum) {
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%s %.3f %llu %llu\n", phase, s, static_cast<unsigned long long>(count),
              static_cast<unsigned long long>(sum));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: record_phases SOURCE.btr TARGET.btr\n");
    return 2;
  }
  File src;
  if (!open_file(src, argv[1])) {
    std::fprintf(stderr, "record_phases: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> spec(4096);
  uint16_t len = static_cast<uint16_t>(spec.size());
  if (recman_call(recman_stat, src.pos, spec.data(), &len, src.key, 0) != 0) return 1;
  spec.resize(len);
  const uint16_t reclen = static_cast<uint16_t>(spec[0] | spec[1] << 8);
  std::vector<std::vector<unsigned char>> records;
  std::vector<unsigned char> rec(reclen);
  for (uint16_t op = recman_get_first;; op = recman_get_next) {
    len = reclen;
    if (recman_call(op, src.pos, rec.data(), &len, src.key, 0) != 0) break;
    records.push_back(rec);
  }
  close_file(src);

  File dst;
  auto t0 = Clock::now();
  uint64_t count = 0, sum = 0;
  std::snprintf(reinterpret_cast<char *>(dst.key), sizeof dst.key, "%s", argv[2]);
  len = static_cast<uint16_t>(spec.size());
  if (recman_call(recman_create, dst.pos, spec.data(), &len, dst.key, 0) != 0 || !open_file(dst, argv[2])) {
    std::fprintf(stderr, "record_phases: cannot create %s\n", argv[2]);
    return 1;
  }
  len = 0;
  recman_call(recman_begin_transaction, dst.pos, nullptr, &len, dst.key, 0);
  for (auto& r : records) {
    len = reclen;
    if (recman_call(recman_insert, dst.pos, r.data(), &len, dst.key, 0) == 0) count++, sum += id_of(r.data());
  }
  len = 0;
  recman_call(recman_end_transaction, dst.pos, nullptr, &len, dst.key, 0);
  close_file(dst);
  report("insert", t0, count, sum);

  t0 = Clock::now();
  count = sum = 0;
  if (!open_file(dst, argv[2])) return 1;
  for (uint16_t op = recman_get_first;; op = recman_get_next) {
    len = reclen;
    if (recman_call(op, dst.pos, rec.data(), &len, dst.key, 0) != 0) break;
    count++, sum += id_of(rec.data());
  }
  close_file(dst);
  report("scan", t0, count, sum);

  t0 = Clock::now();
  count = sum = 0;
  if (!open_file(dst, argv[2])) return 1;
  const uint64_t n = records.size();
  for (uint64_t i = 0; i < n; i++) {
    put_id(dst.key, i * 7919 % n);
    len = reclen;
    if (recman_call(recman_get_equal, dst.pos, rec.data(), &len, dst.key, 0) == 0) count++, sum += id_of(rec.data());
  }
  close_file(dst);
  report("lookup", t0, count, sum);
  return 0;
}
