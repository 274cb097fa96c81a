// What the tests of korcopy share: an installation of their own, an
// application directory with a dictionary built by kordict-standin,
// korcopy run there headless with a key script that dumps its window,
// and readers of the window's rows and of files by btrdump.
#pragma once
#include <gtest/gtest.h>
#include <dirent.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/data/dictionary/dictionary.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace korcopy_test {

using kor_test::read_file;
using kor_test::write_file;

// The objects of the tests: customers as in the order application, a
// second customer object of the same fields, the conversion pair nums and
// texts, and an object whose record is too long.
inline const char *const test_dictionary = R"(version "COPY 1.0"
field cust-no N 6
field cust-name A 24
field city A 12
field balance N s7.2
field code N 4
field price N 5.2
field note A 10
field arr N 3 occurs 10
field price-text A 10
field note-num N 6
field arr5 N 3 occurs 5
field extra A 8
field big1 A 1000 occurs 4
object cust type I file "cust"
  record cust-no cust-name city balance
  key unique cust-no
  key dups city cust-name
object cust2 type I file "cust2"
  record cust-no cust-name city balance
  key unique cust-no
object nums type I file "nums"
  record code price note arr
  key unique code
object texts type I file "texts"
  record code price note arr extra
  key unique code
object big type E file "big"
  record big1
object feed type E file "feed.txt"
  record cust-no cust-name city balance
)";

struct CopyRun {
  int exit_code = -1;
  std::vector<std::string> rows;  // the window's rows as last dumped
  std::string err;
  // Whether a row holds the text.
  bool shows(const std::string& text) const {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  std::string window() const {
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    return all;
  }
};

class KorcopyTest : public ::testing::Test {
 protected:
  void SetUp() override { build_dictionary(test_dictionary); }

  void build_dictionary(const std::string& description) {
    app.write("copy.dict", description);
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build", app.file("copy.dict"), app.file("copy")});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  kor_test::RunOptions options() const {
    kor_test::RunOptions o;
    o.cwd = app.path();
    o.env = {{"KORVEL", inst.root()}, {"KORPATH", app.path()}, {"KORDICT", app.file("copy")},
             {"TMPDIR", app.path()}, {"KORVEL_HEADLESS", "1"}, {"KORSERVER", ""}, {"NETKORVEL", ""},
             {"KORVEL_KEYS", app.file("copy.keys")}};
    return o;
  }

  // The options with the key script as the test wrote it.
  kor_test::RunOptions options_keeping_keys() const { return options(); }
  static bool contains(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  // korcopy with the arguments; the window as dumped when it ends (each
  // wait for an acknowledgement answered with Enter).
  CopyRun korcopy(const std::vector<std::string>& args, kor_test::RunOptions o) {
    std::remove(app.file("window.dump").c_str());
    std::string keys;
    for (int i = 0; i < 3; i++) keys += "dump " + app.file("window.dump") + "\nkey enter\n";
    write_file(app.file("copy.keys"), keys);
    std::vector<std::string> argv = {"korcopy"};
    argv.insert(argv.end(), args.begin(), args.end());
    kor_test::RunResult r = kor_test::run(argv, o);
    CopyRun c;
    c.exit_code = r.exit_code;
    c.err = r.err;
    c.rows = last_window(read_file(app.file("window.dump")));
    return c;
  }
  CopyRun korcopy(const std::vector<std::string>& args) { return korcopy(args, options()); }

  // The rows of the last KORCOPY window of a dump file.
  static std::vector<std::string> last_window(const std::string& dump) {
    std::vector<std::string> rows;
    std::istringstream in(dump);
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("=== window", 0) == 0) {
        inside = l.find(": KORCOPY") != std::string::npos;
        if (inside) rows.clear();
      } else if (inside && l.rfind("|", 0) == 0) {
        std::string row = l.substr(1);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
      } else if (l.rfind("===", 0) == 0 || l.rfind("- ", 0) == 0) {
        if (l.rfind("===", 0) == 0) inside = false;
      }
    }
    return rows;
  }

  // A record-manager file's records by key as btrdump lists them.
  std::string records(const std::string& file) {
    kor_test::RunResult r = kor_test::run({"btrdump", app.file(file)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    size_t at = r.out.find("records by key 0:");
    return at == std::string::npos ? r.out : r.out.substr(at);
  }

  // The dictionary made to say the object's record is that long (a
  // dictionary that no longer matches its fields).
  void set_record_size(const std::string& object, uint32_t size) {
    ASSERT_EQ(kor::open_dictionary(app.file("copy").c_str(), false), 0);
    kor::DictRec r(kor::dk_object);
    r.set_text("obj_name", object);
    int dict = kor::get_dict_object(-1, r.data(), 1);
    ASSERT_GE(dict, 0);
    r.set_num("obj_recsize", size);
    EXPECT_EQ(kor::update_dict_rec(kor::dk_object, dict, r.data()), 0);
    kor::close_dictionaries();
  }

  // The dictionary's record of that kind whose key 1 the setter fills,
  // removed (a dictionary that no longer holds what others name).
  template <class Setter>
  void remove_dict_record(kor::dict_kind kind, Setter set_key) {
    ASSERT_EQ(kor::open_dictionary(app.file("copy").c_str(), false), 0);
    kor::DictRec r(kind);
    set_key(r);
    ASSERT_EQ(kor::get_dict_rec(kind, 0, r.data(), 1), 0);
    EXPECT_EQ(kor::delete_dict_rec(kind, 0, r.data()), 0);
    kor::close_dictionaries();
  }

  // The names in the application directory that hold the text.
  std::vector<std::string> names_with(const std::string& part) {
    std::vector<std::string> out;
    if (DIR *d = opendir(app.path().c_str())) {
      while (dirent *e = readdir(d))
        if (std::string(e->d_name).find(part) != std::string::npos) out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }

  // Customers n..m as lines of a type E file.
  static std::string customer_lines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; i++)
      s += std::to_string(i) + "|Customer " + std::to_string(i) + "|City" + std::to_string(i % 7) + "|" +
           std::to_string(i) + ".50\n";
    return s;
  }
  // The object filled from lines of a type E file.
  void fill(const std::string& object, const std::string& lines) {
    app.write("fill.txt", lines);
    CopyRun r = korcopy({"-b", "-t", "-", "fill.txt", object});
    ASSERT_EQ(r.exit_code, 0) << r.window() << r.err;
    std::remove(app.file("fill.txt").c_str());
  }

  kor_test::TestInstall inst;
  kor_test::TempDir app;
};

}  // namespace korcopy_test
