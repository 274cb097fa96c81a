// The record manager against the same work written directly on SQLite's C
// API with prepared statements: one file of 100-byte records with two
// indexes (a unique 4-byte signed id, a 10-byte name with duplicates),
// N records (KOR_BENCH_RECORDS, default 1000000) inserted inside one
// transaction, read back with Get Next over the whole file, and read with
// Get Equal at random.  The end of the run prints both times per record
// and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/recman/recman.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

const uint16_t reclen = 100;

size_t records() {
  const char *v = std::getenv("KOR_BENCH_RECORDS");
  size_t n = v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : 1000000;
}

// State shared by all the benchmarks: the inserts and lookups of both sides use the same id
// orders, and report leaves its times here for print_ratios.
struct Data {
  std::string dir;
  std::vector<int32_t> ids;        // insertion order
  std::vector<int32_t> lookups;    // random order for Get Equal
  std::map<std::string, double> ns_per_record;  // "insert/recman" ...
};

// Built on the first call and kept for the whole run. Each benchmark asks for a file name before
// it starts its clock, so making the directory and shuffling the ids are not timed.
Data &data() {
  static Data d = [] {
    Data x;
    char tmpl[] = "/tmp/recman-bench-XXXXXX";
    const char *base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/recman-bench-XXXXXX";
    // mkdtemp writes the final name over the Xs, so it needs a writable, zero-terminated copy;
    // when it fails under TMPDIR, the template in /tmp is tried.
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    x.dir = mkdtemp(buf.data()) ? buf.data() : mkdtemp(tmpl);
    size_t n = records();
    x.ids.resize(n);
    // Centres the ids on zero, so the signed key is used with both signs: 1000000 records run from
    // -500000 to 499999.
    std::iota(x.ids.begin(), x.ids.end(), -int32_t(n / 2));
    std::mt19937 rng(42);
    std::shuffle(x.ids.begin(), x.ids.end(), rng);
    x.lookups = x.ids;
    // Shuffles again with the same generator, so the lookups do not follow the order of insertion.
    std::shuffle(x.lookups.begin(), x.lookups.end(), rng);
    return x;
  }();
  return d;
}

// The id is stored low byte first. The name comes from the product modulo 2^32, then modulo 50000:
// id 1 gives 35761 and so N000035761. A million records thus share at most 50000 names, about 20
// each.
void make_record(int32_t id, uint8_t *r) {
  std::memset(r, 'x', reclen);
  uint32_t u = uint32_t(id);
  for (int i = 0; i < 4; i++) r[i] = uint8_t(u >> (8 * i));
  char name[16];
  std::snprintf(name, sizeof name, "N%09u", unsigned(uint32_t(id) * 2654435761u % 50000u));
  std::memcpy(r + 4, name, 10);
}

// Hands the measured time to the library, which the UseManualTime registrations require. Each call
// overwrites the entry for its name, so after the three scan iterations the table shows the last
// one.
void report(benchmark::State &state, const std::string &name, Clock::duration took, size_t n) {
  double secs = std::chrono::duration<double>(took).count();
  state.SetIterationTime(secs);
  state.counters["ns_per_record"] = secs * 1e9 / double(n);
  state.counters["records"] = double(n);
  data().ns_per_record[name] = secs * 1e9 / double(n);
}

// ---- Through recman_call.

std::string recman_file() { return data().dir + "/recman.btr"; }

// Builds 48 bytes: a 16-byte header with record length, page size and index count, then 16 bytes
// for each key segment. Segment positions count from 1, so position 5 with length 10 is the name
// that make_record puts at offset 4.
std::string bench_spec() {
  uint8_t s[16 + 2 * 16] = {};
  // Stores the low byte first: 1024 becomes 00 04.
  auto put16 = [&](size_t at, uint16_t v) { s[at] = uint8_t(v); s[at + 1] = uint8_t(v >> 8); };
  put16(0, reclen);
  put16(2, 1024);
  put16(4, 2);
  put16(10, 0x20);
  put16(16, 1), put16(18, 4), put16(20, 0x0102), s[26] = recman_type_integer;
  put16(32, 5), put16(34, 10), put16(36, 0x0103), s[42] = recman_type_string;
  return std::string(reinterpret_cast<char *>(s), sizeof s);
}

// The buffers of one open file. The same pb has to go to each call from open to close, while key
// carries the path for create and open and the key value for Get Equal.
struct Handle {
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  uint8_t buf[recman_record_max] = {};
};

void open_recman(Handle &h) {
  std::strcpy(reinterpret_cast<char *>(h.key), recman_file().c_str());
  uint16_t len = 0;
  if (recman_call(recman_open, h.pb, h.buf, &len, h.key, 0) != 0) std::abort();
}

void close_recman(Handle &h) {
  uint16_t len = 0;
  recman_call(recman_close, h.pb, h.buf, &len, h.key, 0);
}

// Creates the file and opens it before the clock starts; the timed part runs from the begin to the
// end of the transaction, so the cost of committing is included. The scan and the seek read the
// file left here.
void BM_Insert_recman(benchmark::State &state) {
  for (auto _ : state) {
    std::string spec = bench_spec();
    Handle h;
    std::strcpy(reinterpret_cast<char *>(h.key), recman_file().c_str());
    uint16_t len = uint16_t(spec.size());
    if (recman_call(recman_create, h.pb, spec.data(), &len, h.key, 0) != 0) std::abort();
    open_recman(h);
    auto t0 = Clock::now();
    recman_call(recman_begin_concurrent, h.pb, nullptr, &len, h.key, 0);
    for (int32_t id : data().ids) {
      make_record(id, h.buf);
      // Passed by address to each call, so it is set anew for each insert.
      len = reclen;
      if (recman_call(recman_insert, h.pb, h.buf, &len, h.key, 0) != 0) std::abort();
    }
    if (recman_call(recman_end_transaction, h.pb, nullptr, &len, h.key, 0) != 0) std::abort();
    report(state, "insert/recman", Clock::now() - t0, data().ids.size());
    close_recman(h);
  }
}

void BM_Scan_recman(benchmark::State &state) {
  Handle h;
  open_recman(h);
  for (auto _ : state) {
    auto t0 = Clock::now();
    size_t n = 0;
    uint16_t len = reclen;
    for (int st = recman_call(recman_get_first, h.pb, h.buf, &len, h.key, 0); st == 0;
         st = recman_call(recman_get_next, h.pb, h.buf, &len, h.key, 0))
      n++;
    // A scan that stopped early would look fast; the count turns it into an abort.
    if (n != data().ids.size()) std::abort();
    report(state, "scan/recman", Clock::now() - t0, n);
  }
  close_recman(h);
}

void BM_Seek_recman(benchmark::State &state) {
  Handle h;
  open_recman(h);
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int32_t id : data().lookups) {
      uint32_t u = uint32_t(id);
      // The key has to have the byte order in which make_record stored the id, low byte first.
      for (int i = 0; i < 4; i++) h.key[i] = uint8_t(u >> (8 * i));
      uint16_t len = reclen;
      if (recman_call(recman_get_equal, h.pb, h.buf, &len, h.key, 0) != 0) std::abort();
    }
    report(state, "seek/recman", Clock::now() - t0, data().lookups.size());
  }
  close_recman(h);
}

// ---- The same on SQLite directly: the same tables and keys, encoded by
// hand for this one layout.

std::string sqlite_file() { return data().dir + "/direct.db"; }

sqlite3 *open_direct() {
  sqlite3 *db = nullptr;
  if (sqlite3_open(sqlite_file().c_str(), &db) != SQLITE_OK) std::abort();
  // Apart from the WAL mode, these settings last only as long as the connection, so each open
  // applies them again. The negative cache size is in KiB, which makes 64 MiB.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-65536;"
               " PRAGMA mmap_size=1073741824; PRAGMA temp_store=MEMORY;",
               nullptr, nullptr, nullptr);
  return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
  return s;
}

// SQLite compares blobs byte by byte as unsigned values, so the sign bit is flipped and the high
// byte goes first: -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01, which
// sorts them as signed numbers.
void encode_id(int32_t id, uint8_t *out) {
  uint32_t u = uint32_t(id) ^ 0x80000000u;
  out[0] = uint8_t(u >> 24), out[1] = uint8_t(u >> 16), out[2] = uint8_t(u >> 8), out[3] = uint8_t(u);
}

void BM_Insert_sqlite(benchmark::State &state) {
  for (auto _ : state) {
    // CREATE TABLE needs a database without the table; the result is ignored because normally
    // there is no file yet.
    unlink(sqlite_file().c_str());
    sqlite3 *db = open_direct();
    sqlite3_exec(db,
                 "CREATE TABLE records(pos INTEGER PRIMARY KEY, data BLOB NOT NULL, k0 BLOB NOT NULL, k1 BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX key0 ON records(k0); CREATE INDEX key1 ON records(k1);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = prepare(db, "INSERT INTO records(pos, data, k0, k1) VALUES(?1, ?2, ?3, ?4)");
    uint8_t rec[reclen], k0[4], k1[14];
    auto t0 = Clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    int64_t pos = 0;
    for (int32_t id : data().ids) {
      make_record(id, rec);
      encode_id(id, k0);
      std::memcpy(k1, rec + 4, 10);
      ++pos;
      // Appends the record's position, high byte first, to the ten name bytes, so equal names sort
      // in order of insertion: position 258 adds 00 00 01 02.
      k1[10] = uint8_t(pos >> 24), k1[11] = uint8_t(pos >> 16), k1[12] = uint8_t(pos >> 8), k1[13] = uint8_t(pos);
      sqlite3_bind_int64(ins, 1, pos);
      // SQLITE_STATIC makes SQLite use the buffers in place, so they must stay unchanged until the
      // step is done; the next round overwrites them only after the reset.
      sqlite3_bind_blob(ins, 2, rec, reclen, SQLITE_STATIC);
      sqlite3_bind_blob(ins, 3, k0, 4, SQLITE_STATIC);
      sqlite3_bind_blob(ins, 4, k1, 14, SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    report(state, "insert/sqlite", Clock::now() - t0, data().ids.size());
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(ins);
    sqlite3_close(db);
  }
}

void BM_Scan_sqlite(benchmark::State &state) {
  sqlite3 *db = open_direct();
  sqlite3_stmt *s = prepare(db, "SELECT pos, data FROM records WHERE k0 >= ?1 ORDER BY k0");
  uint8_t buf[reclen];
  for (auto _ : state) {
    auto t0 = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // An empty blob sorts before any longer one, so the condition k0 >= ?1 lets all rows through
    // and the scan starts at the lowest key.
    sqlite3_bind_zeroblob(s, 1, 0);
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // The column pointer is valid only until the next step or reset, so the record is copied out
      // at once.
      std::memcpy(buf, sqlite3_column_blob(s, 1), size_t(sqlite3_column_bytes(s, 1)));
      benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
      n++;
    }
    // Ends the read before the COMMIT and allows the parameter to be bound again in the next
    // iteration.
    sqlite3_reset(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (n != data().ids.size()) std::abort();
    report(state, "scan/sqlite", Clock::now() - t0, n);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

void BM_Seek_sqlite(benchmark::State &state) {
  sqlite3 *db = open_direct();
  sqlite3_stmt *s = prepare(db, "SELECT pos, data FROM records WHERE k0 = ?1");
  uint8_t buf[reclen], k0[4];
  for (auto _ : state) {
    auto t0 = Clock::now();
    // One transaction spans all the lookups, so the single selects do not each open and close
    // their own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int32_t id : data().lookups) {
      encode_id(id, k0);
      sqlite3_bind_blob(s, 1, k0, 4, SQLITE_STATIC);
      // Each id looked up was inserted, so a missing row is an error; k0 is unique, so one step is
      // enough.
      if (sqlite3_step(s) != SQLITE_ROW) std::abort();
      std::memcpy(buf, sqlite3_column_blob(s, 1), size_t(sqlite3_column_bytes(s, 1)));
      benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
      sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    report(state, "seek/sqlite", Clock::now() - t0, data().lookups.size());
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// The benchmarks run in the order registered here, and the inserts have to come first because they
// make the files the others read. With a filter that leaves out BM_Insert_sqlite, prepare aborts
// in the other two for want of the table.
BENCHMARK(BM_Insert_recman)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_recman)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_sqlite)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_recman)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_sqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void print_ratios() {
  auto &m = data().ns_per_record;
  size_t n = records();
  std::printf("\n%zu records of %u bytes, two indexes\n", n, unsigned(reclen));
  std::printf("%-8s %14s %14s %7s %18s\n", "", "recman ns/rec", "sqlite ns/rec", "ratio", "recman per 200k");
  for (const char *what : {"insert", "scan", "seek"}) {
    std::string a = std::string(what) + "/recman", b = std::string(what) + "/sqlite";
    // A filter may have skipped one side, and a ratio needs both.
    if (!m.count(a) || !m.count(b)) continue;
    // A ratio above 1 means recman took longer. The last column scales to seconds for 200000
    // records: 1000 ns each gives 0.200 s.
    std::printf("%-8s %14.0f %14.0f %7.2f %16.3f s\n", what, m[a], m[b], m[a] / m[b], m[a] * 200000 / 1e9);
  }
}

// rmdir removes only an empty directory, so any further file the benchmarks create has to be added
// to this list.
void remove_files() {
  for (const char *f : {"/recman.btr", "/recman.btr-lock", "/recman.btr-wal", "/recman.btr-shm", "/direct.db",
                        "/direct.db-wal", "/direct.db-shm"})
    unlink((data().dir + f).c_str());
  rmdir(data().dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Leaves before data() is first called, so a mistyped option creates no directory.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  remove_files();
  return 0;
}
