// What the tests of korobject share: the order application's dictionary
// (with a delimited and a fixed-record file of the customers and an
// object of level 9 beside its own objects) in an application directory of korcopy's fixture,
// customers loaded by the order application's batch load, and korobject
// run there headless with a key script, its windows read from the dumps
// the script asks for.
#pragma once
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korobject_test {

using kor_test::read_file;
using kor_test::write_file;

inline const char *const main_title = "KORVEL Database Table Create/Delete";

// One window of a dump: its title and its rows, trailing blanks cut.
struct Window {
  std::string title;
  std::vector<std::string> rows;
  std::string row(size_t n) const { return n < rows.size() ? rows[n] : ""; }
  bool shows(const std::string& text) const {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  std::string text() const {
    std::string all = "=== " + title + "\n";
    for (const std::string& r : rows) all += r + "\n";
    return all;
  }
};

struct ObjectRun {
  int exit_code = -1;
  std::string err;
  std::vector<Window> windows;  // every window of every dump, in order

  // The windows of that title, in the order they were dumped.
  std::vector<Window> titled(const std::string& title) const {
    std::vector<Window> out;
    for (const Window& w : windows)
      if (w.title == title) out.push_back(w);
    return out;
  }
  // The main window as the nth dump (from 0) showed it.
  Window main(size_t n = 0) const {
    std::vector<Window> all = titled(main_title);
    return n < all.size() ? all[n] : Window{};
  }
  // The texts of the message boxes, as they were written to standard error.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    std::istringstream in(err);
    const std::string mark = "KORVEL-Ru: ";
    for (std::string l; std::getline(in, l);)
      if (l.rfind(mark, 0) == 0) out.push_back(l.substr(mark.size()));
    return out;
  }
  std::string everything() const {
    std::string all;
    for (const Window& w : windows) all += w.text();
    return all + err;
  }
};

class KorobjectTest : public korcopy_test::KorcopyTest {
 protected:
  void SetUp() override {
    std::string demo = kor_test::source_dir() + "/tools/demo/";
    build_dictionary(read_file(demo + "orders.dict") + R"(object custlist type E file "custlist.txt" separator "|" doc "Customers as a list"
  record cust-no cust-name city credit-limit balance
object custfix type S file "custfix.dat" doc "Customers in fixed records"
  record cust-no cust-name city credit-limit balance
object ledger type I file "ledger" version A security 9 doc "Ledger"
  record cust-no balance
  key unique cust-no
)");
    write_file(app.file("load.spl"), read_file(demo + "load.spl"));
  }

  // The order application's batch load with that many customers; cities
  // are made too, and then removed unless keep_cities.
  void load_customers(int count, bool keep_cities = false) {
    kor_test::RunOptions o = plain_options();
    kor_test::RunResult c = kor_test::run({"korcmp", "-l", "load.spl"}, o);
    ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
    kor_test::RunResult l = kor_test::run(
        {"korspl", "-b", "-p", app.file("load.txt"), "load", std::to_string(count), "40", "30", "0"}, o);
    ASSERT_EQ(l.exit_code, 0) << l.out << l.err;
    if (!keep_cities) remove_file("cities.btr");
  }
  // The options without a key script and headless front end.
  kor_test::RunOptions plain_options() const {
    kor_test::RunOptions o = options();
    o.env.push_back({"KORVEL_KEYS", ""});
    o.env.push_back({"KORVEL_HEADLESS", ""});
    return o;
  }
  void remove_file(const std::string& name) {
    std::remove(app.file(name).c_str());
    std::remove(app.file(name + "-lock").c_str());
  }
  bool exists(const std::string& name) const { return access(app.file(name).c_str(), F_OK) == 0; }

  // The token that dumps the screen into the run's dump file.
  std::string dump() const { return "dump " + app.file("window.dump") + "\n"; }

  // korobject with the arguments and the key script (each "dump" line
  // replaced by the token that dumps into the run's file).
  ObjectRun korobject(const std::vector<std::string>& args, const std::string& keys,
                      kor_test::RunOptions o) {
    std::remove(app.file("window.dump").c_str());
    std::string script;
    std::istringstream in(keys);
    for (std::string l; std::getline(in, l);) script += l == "dump" ? dump() : l + "\n";
    write_file(app.file("copy.keys"), script);
    std::vector<std::string> argv = {"korobject"};
    argv.insert(argv.end(), args.begin(), args.end());
    kor_test::RunResult r = kor_test::run(argv, o);
    ObjectRun run;
    run.exit_code = r.exit_code;
    run.err = r.err;
    run.windows = windows_of(read_file(app.file("window.dump")));
    return run;
  }
  ObjectRun korobject(const std::vector<std::string>& args, const std::string& keys) {
    return korobject(args, keys, options());
  }

  static std::vector<Window> windows_of(const std::string& dump) {
    std::vector<Window> out;
    std::istringstream in(dump);
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("=== window", 0) == 0) {
        size_t colon = l.find(": ");
        out.push_back(Window{colon == std::string::npos ? "" : l.substr(colon + 2), {}});
        inside = true;
      } else if (inside && l.rfind("|", 0) == 0) {
        std::string row = l.substr(1);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out.back().rows.push_back(row);
      } else if (l.rfind("- ", 0) != 0) {
        inside = false;
      }
    }
    return out;
  }

  // The whole of btrdump's listing of a record-manager file.
  std::string btrdump(const std::string& file) {
    kor_test::RunResult r = kor_test::run({"btrdump", app.file(file)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  // The user who runs the tests registered at that security level.
  void set_user_level(int level) {
    inst.write("lib/koruser", kor::login_name() + ":" + std::to_string(level) + "::Test User:::a:::\n");
  }
};

}  // namespace korobject_test
