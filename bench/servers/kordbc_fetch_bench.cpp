// Rows per second of one query, two ways, in one run over the same files:
// the demo's orders (100,000 by default, KOR_BENCH_ORDERS) fetched from
// kordbc through the ODBC driver stand-in by
//   SELECT ord_no, ord_cust, ord_date, status FROM orders
// and the same SELECT read row by row by a 4GL program in korspl.  Each
// side's start-up (process start, connection, compile) is measured with
// a query that gives no row and subtracted.  Then the time of 100,000
// Prepare requests, each one round trip of the channel.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char *kPassword = "bench-pw-1";
constexpr int kRoundTrips = 100000;

// Thrown by die and caught in main, so a failure anywhere unwinds the stack and App's members are
// destroyed before the process returns 1.
struct Failure {
  std::string what;
};
[[noreturn]] void die(const std::string& what) { throw Failure{what}; }

// Unset, non-numeric, zero and negative values all end as 100000, since atoi gives 0 for text it
// cannot read. Both set_up and run_bench call this, so the rows loaded and the rows divided by the
// time agree.
int orders_wanted() {
  const char *v = std::getenv("KOR_BENCH_ORDERS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 100000;
}

// The temporary installation and the application directory "app" inside it. Each program started
// through run gets that directory as its working directory, so set_up has to create it before the
// first must.
struct App {
  kor_test::TempDir root;
  std::string dir() const { return root.file("app"); }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"KORVEL", root.path() + "/"}, {"KORPATH", dir()}, {"TMPDIR", dir()},
            {"KORCMPINC", ""}, {"KORDICT", dir() + "/orders"}, {"KORUSRDICT", ""},
            {"KORDISTDICT", ""}, {"KORDBC_TRACE_DIR", ""}, {"KORBATCHLOG", ""}};
  }
  kor_test::RunResult run(const std::vector<std::string>& argv, const std::string& input = "") const {
    kor_test::RunOptions o;
    o.cwd = dir();
    o.timeout_seconds = 3600;
    o.env = env();
    o.input = input;
    o.output_discarded = argv[0] == "odbcdriver-standin";
    return kor_test::run(argv, o);
  }
  // A non-zero exit throws, so a timed program that fails ends the benchmark instead of giving a
  // short time that looks like a good one.
  void must(const std::vector<std::string>& argv, const std::string& input = "") const {
    kor_test::RunResult r = run(argv, input);
    if (r.exit_code != 0) die(argv[0] + " failed: " + r.out + r.err);
  }
};

// The 4GL reader: every row of the query, counted.
std::string reader(const std::string& where) {
  // The condition is joined straight onto the table name, so it must be empty or start with a
  // space.
  return "PROCEDURE main RETURNING n PIC 9(9)\n"
         "SELECT ord-no, ord-cust, ord-date, status FROM orders" + where + "\n"
         "DETAIL\n  SET n = n + 1\nEND-SELECT\nEND-PROCEDURE\n";
}

// The order matters: the sources are copied and written first, the dictionary that KORDICT names
// is built before korcmp runs, and load is compiled before it is run to make the orders.
void set_up(const App& a) {
  std::string demo = kor_test::source_dir() + "/tools/demo";
  kor_test::RunResult r = kor_test::run(
      {"/bin/sh", kor_test::source_dir() + "/tests/support/make_install.sh", a.root.path() + "/",
       kor_test::build_bin()});
  if (r.exit_code != 0) die("make_install.sh failed: " + r.err);
  fs::create_directories(a.dir());
  for (const char *f : {"load.spl", "orders.dict"}) fs::copy_file(demo + "/" + f, a.dir() + "/" + f);
  kor_test::write_file(a.dir() + "/allrows.spl", reader(""));
  kor_test::write_file(a.dir() + "/norows.spl", reader(" WHERE ord-no < 0"));
  a.must({"kordict-standin", "build", a.dir() + "/orders.dict", a.dir() + "/orders"});
  for (const char *p : {"load", "allrows", "norows"}) a.must({"korcmp", std::string(p) + ".spl"});
  // The arguments are customers, products, orders and lines per order; one line an order keeps the
  // load small, as only orders is queried.
  a.must({"korspl", "-b", "load", "500", "200", std::to_string(orders_wanted()), "1"});
  // The password goes in on standard input and must be the one session puts in its connection
  // string.
  a.must({"kordbc", "-p", "root"}, std::string(kPassword) + "\n");
}

// Times the whole life of the process, start-up included, which is why callers subtract a second
// run that does no work.
double seconds_of(const App& a, const std::vector<std::string>& argv, const std::string& input = "") {
  Clock::time_point t0 = Clock::now();
  a.must(argv, input);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The closing frame is appended directly, so commands must end with a newline.
std::string session(const App& a, const std::string& commands) {
  return "frame 19 0\nframe 1 0 DSN=d;UID=root;PWD=" + std::string(kPassword) + ";DIR=" + a.dir() +
         "\n" + commands + "frame 2 0\n";
}

// Asks for one row more than expected: 100001 for the default load, 1 for the query that finds
// none.
double odbc_query(const App& a, const std::string& sql, int rows) {
  std::string c = "frame 3 0\nframe 7 1 " + sql + "\ncolinfo 1\nrows 1 " + std::to_string(rows + 1) + "\n";
  return seconds_of(a, {"odbcdriver-standin", "-n", "--kordbc", a.root.path() + "/bin/kordbc"},
                    session(a, c));
}

// The script is built before the clock starts. With n = 0 it holds the same session without the
// requests, which is the baseline.
double prepares(const App& a, int n) {
  std::string c = "frame 3 0\n";
  for (int i = 0; i < n; ++i) c += "frame 6 1\n";
  return seconds_of(a, {"odbcdriver-standin", "-n", "--kordbc", a.root.path() + "/bin/kordbc"},
                    session(a, c));
}

int run_bench() {
  App a;
  set_up(a);
  int n = orders_wanted();
  const std::string sql = "SELECT ord_no, ord_cust, ord_date, status FROM orders";
  double odbc = odbc_query(a, sql, n) - odbc_query(a, sql + " WHERE ord_no < 0", 0);
  double spl = seconds_of(a, {"korspl", "-b", "allrows"}) - seconds_of(a, {"korspl", "-b", "norows"});
  double trips = prepares(a, kRoundTrips) - prepares(a, 0);
  // The floor keeps a difference of zero or less, possible when few orders make noise outweigh the
  // work, from giving a division by zero or a negative rate.
  double odbc_rate = n / std::max(odbc, 1e-9), spl_rate = n / std::max(spl, 1e-9);
  std::printf("rows                 %d\n", n);
  std::printf("kordbc rows/s        %.0f\n", odbc_rate);
  std::printf("korspl rows/s        %.0f\n", spl_rate);
  // Above 1 means kordbc delivered rows faster than korspl.
  std::printf("kordbc / korspl      %.3f\n", odbc_rate / spl_rate);
  // For example, 2 s over 100000 trips prints as 20.0 us each.
  std::printf("%d Prepare round trips  %.3f s (%.1f us each)\n", kRoundTrips, trips,
              trips * 1e6 / kRoundTrips);
  return 0;
}

}  // namespace

int main() {
  // Has to come before run_bench, which creates App and its temporary directory; a TMPDIR set by
  // the caller is kept.
  if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
  try {
    return run_bench();
  } catch (const Failure& f) {
    std::fprintf(stderr, "kordbc_fetch_bench: %s\n", f.what.c_str());
    return 1;
  }
}
