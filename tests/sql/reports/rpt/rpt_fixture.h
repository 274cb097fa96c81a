// korrpt's tests: a shared test installation, an application directory
// of each test's own, extraction files of sales records, and the run of a
// report specification with options before and outputs after its files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sql/reports/extraction_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

// Sales: cust A 6, amount N 6.2 (4 bytes), qty N 4 (2 bytes).
inline std::vector<XtrColumn> sales_columns() {
  return {{"cust", 6, 6, 'A', 1, "Customer"},
          {"amount", xtr_number(6, 2), 4, 'N'},
          {"qty", xtr_number(4, 0), 2, 'N'}};
}
inline std::string sale(const std::string &cust, long long cents, int qty) {
  return xtr_alpha(cust, 6) + xtr_binary(cents, 4) + xtr_binary(qty, 2);
}

// The enquiry's lines before the report specification.
inline constexpr const char *kRptHead = "select cust, amount, qty\nfrom sales\nformat is rpt\n";
inline constexpr int kRptHeadLines = 3;

// A spool file's body as text: what follows the head's form feed, runs
// expanded, attribute and font changes left out; lines end in '\n',
// pages in '\f'.
inline std::string spool_text(const std::string &spool) {
  std::size_t at = spool.find('\f');
  std::string out;
  if (at == std::string::npos) return out;
  for (std::size_t i = at + 1; i < spool.size(); ++i) {
    auto c = static_cast<unsigned char>(spool[i]);
    if (c == 0x01 || c == 0x02) {
      ++i;
    } else if (c == 0x03 && i + 1 < spool.size()) {
      out += spool[++i];
    } else if (c > 0x80 && i + 1 < spool.size()) {
      out.append(c - 0x80, spool[++i]);
    } else if (c == 0x80 && i + 1 < spool.size()) {
      out += spool[++i];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class RptTest : public ::testing::Test {
 protected:
  static TestInstall &inst() {
    static TestInstall shared;
    return shared;
  }
  RunOptions options(const std::string &keys = "") const {
    app.write("run.keys", keys);
    RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst().root()},
             {"TMPDIR", app.path()},
             {"KORVEL_HEADLESS", "1"},
             {"KORVEL_KEYS", app.file("run.keys")},
             {"KORXMLREPORTS", xml}};
    return o;
  }
  std::string korrpt() const { return inst().path("bin/korrpt"); }
  void sales(const std::vector<std::string> &records) const {
    write_xtr(app.file("t.xtr"), sales_columns(), records);
  }
  // korrpt with the options, "q.enq t.xtr", then the words after them.
  RunResult report(const std::string &spec, const std::vector<std::string> &options,
                   const std::vector<std::string> &after, const std::string &keys = "") const {
    app.write("q.enq", kRptHead + spec);
    std::vector<std::string> words = {korrpt()};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"q.enq", "t.xtr"});
    words.insert(words.end(), after.begin(), after.end());
    return run(words, this->options(keys));
  }
  // The spool file of a batch run, and its body as text.
  std::string spool(const std::string &spec) const {
    RunResult r = report(spec, {"-b"}, {"out.lst"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(app.file("out.lst"));
  }
  std::string text(const std::string &spec) const { return spool_text(spool(spec)); }
  TempDir app;
  std::string xml = "no";  // KORXMLREPORTS
};

}  // namespace kor_test
