// Records per second of the enquiry runner's record loop: orders per
// customer over the order application's orders joined to their lines,
// grouped by customer with COUNT(*) and SUM(amount), done three ways in
// one run on the same records, each the best of three:
//   (a) korsql -e, its rows written to the enquiry's ".txt" file;
//   (b) a 4GL program with the same SELECT ... GROUP BY, run by korspl -b,
//       handing back its totals with -p;
//   (c) the sqlite3 shell on a database of the same records with indexes
//       on the same keys (loaded once, not timed).
// The three must agree (groups, sum of the counts, sum of the amounts)
// before a figure is shown.  The records are made by tools/demo/load.spl:
// 2,000 customers and 50,000 orders of 4 lines (KOR_BENCH_LINES lines in
// all for another size).  The files lie on /dev/shm unless TMPDIR says
// otherwise.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/demo_app.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_bench::App;
using kor_bench::die;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const int customers = 2000, products = 200, lines_per_order = 4, runs = 3;

int lines_wanted() {
  const char *v = std::getenv("KOR_BENCH_LINES");
  int n = v ? std::atoi(v) : 0;
  return n >= lines_per_order ? n : 200000;
}

const char *kEnquiry =
    "select ord-cust, n = count(*), s = sum(amount) from orders, order-lines\n"
    " where line-ord = ord-no group by ord-cust format external\n";

const char *kProgram =
    "PROCEDURE main RETURNING r-groups PIC 9(7) r-count PIC 9(9) r-sum PIC 9(13)V99\n"
    "DEFINE n PIC 9(9)\n"
    "DEFINE t PIC 9(13)V99\n"
    "SELECT ord-cust, n = COUNT(*), t = SUM(amount) FROM orders, order-lines\n"
    "    WHERE line-ord = ord-no GROUP BY ord-cust\n"
    "DETAIL\n"
    "  SET r-groups += 1\n"
    "  SET r-count += n\n"
    "  SET r-sum += t\n"
    "END-SELECT\n"
    "END-PROCEDURE\n";

const char *kSqliteLoad =
    "create table orders(ord_no integer, ord_cust integer);\n"
    "create table order_lines(line_ord integer, seq_no integer, amount real);\n"
    ".separator |\n"
    ".import orders.psv orders\n"
    ".import lines.psv order_lines\n"
    "create unique index orders_1 on orders(ord_no);\n"
    "create index orders_2 on orders(ord_cust);\n"
    "create unique index lines_1 on order_lines(line_ord, seq_no);\n";

const char *kSqliteQuery =
    "select ord_cust, count(*), sum(amount) from orders, order_lines"
    " where line_ord = ord_no group by ord_cust;";

// What a way computed: the groups, the sum of their counts and of their
// amounts in cents.
struct Totals {
  long groups = 0, count = 0, cents = 0;
  bool operator==(const Totals&) const = default;
};

long cents(double v) { return std::lround(v * 100); }

// Rows "customer|count|sum", one a line.
Totals from_rows(const std::string& text) {
  Totals t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    std::size_t a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) die("a row that is not customer|count|sum: " + line);
    ++t.groups;
    t.count += std::atol(line.c_str() + a + 1);
    t.cents += cents(std::strtod(line.c_str() + b + 1, nullptr));
  }
  return t;
}

// The program's three returned values, one a line.
Totals from_returns(const std::string& text) {
  Totals t;
  std::istringstream in(text);
  double sum = 0;
  if (!(in >> t.groups >> t.count >> sum)) die("the program handed back: " + text);
  t.cents = cents(sum);
  return t;
}

// The best of the runs of a way, in seconds; the output of the last.
template <class Run>
double best(Run run, std::string& output) {
  double best_seconds = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    output = run();
    best_seconds = std::min(best_seconds, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best_seconds;
}

// A program of the system's own, found along PATH.
std::string on_path(const std::string& name) {
  const char *path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  die(name + " is not installed (Debian package " + name + ")");
}

// One table of the application as pipe-separated text for sqlite3.
void export_rows(const App& a, const std::string& enquiry, const std::string& file) {
  kor_test::write_file(a.dir() + "/export.enq", enquiry);
  kor_test::RunResult r = a.must({"korsql", "-e", "export"});
  std::string text;
  for (char c : r.out)
    if (c != '\r') text += c;
  kor_test::write_file(a.dir() + "/" + file, text);
}

int run_bench() {
  int lines = lines_wanted();
  int orders = lines / lines_per_order;
  App a;
  kor_bench::set_up(a);
  std::printf("sql_loop_bench: %d customers, %d orders of %d lines (%d lines), files in %s\n", customers, orders,
              lines_per_order, orders * lines_per_order, a.root.path().c_str());
  a.must({"korspl", "-b", "load", std::to_string(customers), std::to_string(products), std::to_string(orders),
          std::to_string(lines_per_order)});
  double records = double(orders) * lines_per_order;

  kor_test::write_file(a.dir() + "/per-cust.enq", kEnquiry);
  std::string out;
  double korsql = best(
      [&] {
        a.must({"korsql", "-e", "per-cust"});
        return kor_test::read_file(a.dir() + "/per-cust.txt");
      },
      out);
  Totals by_korsql = from_rows(out);

  kor_test::write_file(a.dir() + "/per-cust.spl", kProgram);
  a.must({"korcmp", "per-cust.spl"});
  double fourgl = best(
      [&] {
        a.must({"korspl", "-b", "-p", a.dir() + "/per-cust.out", "per-cust"});
        return kor_test::read_file(a.dir() + "/per-cust.out");
      },
      out);
  Totals by_4gl = from_returns(out);

  export_rows(a, "select ord-no, ord-cust from orders\n", "orders.psv");
  export_rows(a, "select line-ord, seq-no, amount from order-lines\n", "lines.psv");
  std::string sqlite3 = on_path("sqlite3");
  a.must({sqlite3, a.dir() + "/orders.db"}, kSqliteLoad);
  double sqlite = best([&] { return a.must({sqlite3, a.dir() + "/orders.db", kSqliteQuery}).out; }, out);
  Totals by_sqlite = from_rows(out);

  auto show = [](const Totals& t) {
    return std::to_string(t.groups) + " groups, " + std::to_string(t.count) + " lines, " +
           std::to_string(t.cents / 100) + "." + std::to_string(100 + t.cents % 100).substr(1);
  };
  if (!(by_korsql == by_4gl) || !(by_korsql == by_sqlite))
    die("the results differ: korsql " + show(by_korsql) + "; 4GL " + show(by_4gl) + "; sqlite3 " +
        show(by_sqlite));
  std::printf("  all three: %s\n", show(by_korsql).c_str());
  std::printf("  korsql -e                 %8.3f s  %10.0f records/s\n", korsql, records / korsql);
  std::printf("  4GL SELECT (korspl -b)    %8.3f s  %10.0f records/s\n", fourgl, records / fourgl);
  std::printf("  sqlite3 shell             %8.3f s  %10.0f records/s\n", sqlite, records / sqlite);
  std::printf("  korsql / 4GL time         %8.2f  (aim: at most 1.0)\n", korsql / fourgl);
  std::printf("  korsql / sqlite3 time     %8.2f  (for reference)\n", korsql / sqlite);
  return 0;
}

}  // namespace

int main() { return kor_bench::bench_main("sql_loop_bench", run_bench); }
