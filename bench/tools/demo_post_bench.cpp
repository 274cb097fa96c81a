// Orders posted per second: the order application's batch load
// (tools/demo/load.spl, run by korspl -b) against the same work done
// directly through the record manager's call, in the same run, on the
// same files.  Each order is one transaction: the order inserted, five
// lines inserted, each line's product read with a lock and its stock
// updated, the customer read with a lock and its balance updated.
//
// The 4GL side is timed as the run that posts the orders less the run
// that only loads the customers and products; the direct side starts
// from a copy of the files that second run left.  Both sides must end
// with the same records (compared through btrdump).  Record layouts come
// from the dictionary both sides use.  The files lie on /dev/shm unless
// TMPDIR says otherwise, so that the disk's syncs do not hide the work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/base/values/storage.h"
#include "runtime/data/dictionary/dict_records.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/recman/recman.h"
#include "bench/common/demo_app.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using namespace kor;
using kor_bench::App;
using kor_bench::die;
using kor_bench::set_up;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const int customers = 500, products = 200, lines_per_order = 5;

int orders_wanted() {
  const char *v = std::getenv("KOR_BENCH_ORDERS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 20000;
}

// --- the 4GL side -----------------------------------------------------

double load_seconds(const App& a, int orders) {
  auto t0 = Clock::now();
  a.must({"korspl", "-b", "load", std::to_string(customers), std::to_string(products),
          std::to_string(orders), std::to_string(lines_per_order)});
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// --- the direct side --------------------------------------------------

struct Field {
  int offset = 0;
  type_word type = 0;
  int size = 0;
};

// One file of the application: its record laid out as the dictionary
// says, opened through the record manager.
struct File {
  std::map<std::string, Field> fields;
  int length = 0;
  std::vector<unsigned char> rec;
  uint8_t pb[recman_pos_block_size] = {};
  char key[recman_key_max] = {};

  // A record manager file holds binary numbers little-endian, the
  // program's storage big-endian.
  static bool binary(const Field& f) { return tw_numeric(f.type) && tw_format(f.type) == TW_BINARY; }
  static void to_file(const Field& f, double v, unsigned char *at) {
    dbl_to_fld(&v, f.type, at);
    if (binary(f)) std::reverse(at, at + f.size);
  }
  double get(const char *name) const {
    const Field& f = fields.at(name);
    unsigned char b[8];
    std::memcpy(b, rec.data() + f.offset, size_t(f.size));
    if (binary(f)) std::reverse(b, b + f.size);
    double v = 0;
    fld_to_dbl(b, f.type, &v);
    return v;
  }
  void set(const char *name, double v) { to_file(fields.at(name), v, rec.data() + size_t(fields.at(name).offset)); }
  void set_text(const char *name, const std::string& s) {
    const Field& f = fields.at(name);
    std::memset(rec.data() + f.offset, ' ', size_t(f.size));
    std::memcpy(rec.data() + f.offset, s.data(), std::min(s.size(), size_t(f.size)));
  }
  int call(uint16_t op, void *key_value = nullptr, int key_len = 0) {
    if (key_value) std::memcpy(key, key_value, size_t(key_len));
    uint16_t len = uint16_t(length);
    return recman_call(op, pb, rec.data(), &len, key, 0);
  }
  // Reads the record whose first key is the field's value, locked.
  int get_locked(const char *key_field, double value) {
    const Field& f = fields.at(key_field);
    std::vector<unsigned char> k(size_t(f.size));
    to_file(f, value, k.data());
    return call(recman_get_equal + recman_lock_single, k.data(), f.size);
  }
};

// The layout of an object's record from the dictionary.
File layout(const std::string& object) {
  File file;
  DictRec o(dk_object);
  o.set_text("obj_name", object);
  if (get_dict_object(0, o.data(), 1) < 0) die("no object " + object + " in the dictionary");
  uint32_t id = o.num("obj_id");
  std::map<uint32_t, std::pair<std::string, Field>> by_id;
  DictRec f(dk_field);
  if (start_dict_field(0, f.data(), 1) >= 0)
    while (next_dict_field(0, f.data()) >= 0)
      by_id[f.num("fld_id")] = {f.text("fld_name"), Field{0, type_word(f.num("fld_desc")), int(f.num("fld_size"))}};
  DictRec r(dk_record);
  r.set_num("obj_id", id);
  start_dict_record(0, r.data(), 1);
  while (next_dict_record(0, r.data()) >= 0 && r.num("obj_id") == id) {
    auto at = by_id.find(r.num("fld_id"));
    if (at == by_id.end()) die("a field of " + object + " is missing from the dictionary");
    Field fl = at->second.second;
    fl.offset = int(r.num("rec_offset"));
    file.fields[at->second.first] = fl;
    file.length = std::max(file.length, fl.offset + fl.size);
  }
  file.rec.assign(size_t(file.length), 0);
  return file;
}

void open_file(File& f, const std::string& path) {
  std::strncpy(f.key, path.c_str(), sizeof f.key - 1);
  uint16_t len = 0;
  if (recman_call(recman_open, f.pb, nullptr, &len, f.key, 0) != 0) die("cannot open " + path);
}

int txn(uint16_t op) {
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  uint16_t len = 0;
  return recman_call(op, pb, nullptr, &len, key, 0);
}

// The day number of a date, 1 January 1900 being day 0.
double day_number(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return (sys_days(year(y) / month(m) / day(d)) - sys_days(year(1900) / January / 1)).count();
}

// The posting of load.spl, order for order.
double post_directly(const std::string& dictionary, const std::string& dir, int orders) {
  if (open_dictionary(dictionary.c_str(), true) < 0) die("cannot open the dictionary");
  File cust = layout("customers"), prod = layout("products"), ord = layout("orders"), line = layout("order-lines");
  open_file(cust, dir + "/customers.btr");
  open_file(prod, dir + "/products.btr");
  open_file(ord, dir + "/orders.btr");
  open_file(line, dir + "/lines.btr");
  double first_day = day_number(2026, 1, 5);
  auto t0 = Clock::now();
  for (int i = 1; i <= orders; i++) {
    if (txn(recman_begin_concurrent)) die("begin failed");
    double who = 1001 + (long(i) * 7919) % customers;
    ord.set("ord-no", i);
    ord.set("ord-cust", who);
    ord.set("ord-date", first_day + i % 180);
    ord.set_text("status", i % 3 == 0 ? "S" : "O");
    if (ord.call(recman_insert)) die("order insert failed");
    double total = 0;
    for (int l = 1; l <= lines_per_order; l++) {
      double p = 101 + (i * 31 + l * 17) % products;
      double qty = 1 + (i + l) % 9;
      if (int st = prod.get_locked("prod-no", p)) die("product read failed: status " + std::to_string(st));
      line.set("line-ord", i);
      line.set("seq-no", l);
      line.set("line-prod", p);
      line.set("qty", qty);
      line.set("amount", qty * prod.get("price"));
      prod.set("stock", prod.get("stock") - qty);
      if (prod.call(recman_update)) die("product update failed");
      if (line.call(recman_insert)) die("line insert failed");
      total += line.get("amount");
    }
    if (cust.get_locked("cust-no", who)) die("customer read failed");
    cust.set("balance", cust.get("balance") + total);
    if (cust.call(recman_update)) die("customer update failed");
    if (txn(recman_end_transaction)) die("commit failed");
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  for (File *f : {&cust, &prod, &ord, &line}) f->call(recman_close);
  close_dictionaries();
  return s;
}

std::string listing(const std::string& file) {
  kor_test::RunResult r = kor_test::run({"btrdump", file}, {});
  if (r.exit_code != 0) die("btrdump " + file + ": " + r.err);
  return r.out.substr(r.out.find("records by key 0:"));
}

int run_bench() {
  int orders = orders_wanted();
  App a;
  set_up(a);
  std::printf("demo_post_bench: %d orders of %d lines, %d customers, %d products, files in %s\n", orders,
              lines_per_order, customers, products, a.root.path().c_str());

  double setup = load_seconds(a, 0);
  kor_test::TempDir direct;
  for (const char *f : {"cities", "customers", "products", "orders", "lines"})
    fs::copy_file(a.dir() + "/" + f + ".btr", direct.file(std::string(f) + ".btr"));

  double with_orders = load_seconds(a, orders);
  double fourgl = with_orders - setup;
  double calls = post_directly(a.dir() + "/orders", direct.path(), orders);

  for (const char *f : {"customers", "products", "orders", "lines"}) {
    std::string name = std::string(f) + ".btr";
    if (listing(a.dir() + "/" + name) != listing(direct.file(name)))
      die(name + ": the 4GL and the direct posting left different records");
  }
  std::printf("  4GL load.spl (korspl -b)  %8.3f s  %9.0f orders/s  (load of customers and products: %.3f s, left out)\n",
              fourgl, orders / fourgl, setup);
  std::printf("  record manager calls      %8.3f s  %9.0f orders/s\n", calls, orders / calls);
  std::printf("  4GL time / direct time    %8.2f  (aim: within 2)\n", fourgl / calls);
  return 0;
}

}  // namespace

int main() { return kor_bench::bench_main("demo_post_bench", run_bench); }
