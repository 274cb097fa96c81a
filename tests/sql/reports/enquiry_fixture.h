// A small application for the report runners' tests that start from the
// enquiry runner: a dictionary with the file "shops" (shop-no N 4,
// shop-name A 12, amount N 6.2) built in the application directory, and
// its records loaded by a compiled program, so that `korsql -x` over an
// enquiry keeps the preprocessed enquiry and the extraction file there.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

struct Shop {
  int number;
  std::string name;
  std::string amount;  // as the program writes it, e.g. "12.5"
};

// The options with the application's dictionary added; the records
// loaded.  Fails the test when a step fails.
inline RunOptions load_shops(const TestInstall &inst, const TempDir &app, RunOptions o,
                             const std::vector<Shop> &shops) {
  app.write("shops.txt",
            "field shop-no N 4\nfield shop-name A 12\nfield amount N 6.2\n"
            "object shops type I file \"shops\"\n  record shop-no shop-name amount\n"
            "  key unique shop-no\n");
  RunResult r =
      run({inst.path("bin/kordict-standin"), "build", app.file("shops.txt"), app.file("shops")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  o.env.insert(o.env.end(), {{"KORPATH", app.path()},
                             {"KORDICT", app.file("shops")},
                             {"KORUSRDICT", ""},
                             {"KORDISTDICT", ""},
                             {"NETKORVEL", ""},
                             {"KORSERVER", ""}});
  std::string load = "PROCEDURE main\nOPEN shops CREATE TRUNCATE PERMANENT\n";
  for (const Shop &s : shops)
    load += "SET shop-no = " + std::to_string(s.number) + "\nSET shop-name = \"" + s.name +
            "\"\nSET amount = " + s.amount + "\nINSERT shops\n";
  app.write("load.spl", load + "CLOSE shops\nEND-PROCEDURE\n");
  r = run({inst.path("bin/korcmp"), "-l", "load.spl"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = run({inst.path("bin/korspl"), "-b", "load"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  return o;
}

// `korsql -b -x` over the enquiry shop.enq: Spreproc and Sextract made
// (and the enquiry's runner run over them, which ends with its exit code:
// 255 when the runner finds the layout wrong).
inline void extract_shops(const TestInstall &inst, const TempDir &app, const RunOptions &o,
                          const std::string &enquiry, int exit_code = 0) {
  app.write("shop.enq", enquiry);
  RunResult r = run({inst.path("bin/korsql"), "-b", "-x", "shop"}, o);
  EXPECT_EQ(r.exit_code, exit_code) << r.err;
}

}  // namespace kor_test
