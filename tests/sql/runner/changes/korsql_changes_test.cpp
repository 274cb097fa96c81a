// korsql's INSERT, UPDATE and DELETE as users run them over small files
// made by a 4GL load program: the summary, the records read back with -e
// and the files dumped with btrdump, before and after.  A failure on the
// way (a duplicate key, a record another process holds, a refusal, an
// interrupt, a killed process) leaves the files byte for byte as before.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/sql/runner/korsql_env.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunOptions;
using kor_test::RunResult;

// t keyed on k; s keyed on x, with a value of two decimals.
const char *kDictionary =
    "field k N 6\nfield v A 10\nfield qty N 6\nfield note A 5\nfield cost N s6.2\n"
    "field x N 4\nfield y A 6\nfield amt N 8.2\nfield marks N 4 occurs 3\n"
    "object t type I file \"t\"\n  record k v qty note cost\n  key unique k\n"
    "object s type I file \"s\"\n  record x y amt marks\n  key unique x\n";

// t: k 1..5, v "val", qty 10 * k, note "n", cost k; s: x 1..5, y "y",
// amt 1.5 * x, marks all 0.
const char *kLoad =
    "PROCEDURE main\n"
    "DEFINE i PIC 9(6)\n"
    "OPEN t CREATE TRUNCATE PERMANENT\n"
    "OPEN s CREATE TRUNCATE PERMANENT\n"
    "SET i = 1\n"
    "WHILE i <= 5\n"
    "  SET k = i\n  SET v = \"val\"\n  SET qty = i * 10\n  SET note = \"n\"\n  SET cost = i\n"
    "  INSERT t\n"
    "  SET x = i\n  SET y = \"y\"\n  SET amt = i * 1.5\n"
    "  INSERT s\n"
    "  SET i = i + 1\n"
    "END-WHILE\n"
    "CLOSE t\nCLOSE s\n"
    "END-PROCEDURE\n";

// 50,000 records of t in one transaction, qty 1 each.
const char *kLoadMany =
    "PROCEDURE main\n"
    "DEFINE i PIC 9(6)\n"
    "OPEN t CREATE TRUNCATE PERMANENT\n"
    "BEGIN WORK\n"
    "SET i = 1\n"
    "WHILE i <= 50000\n"
    "  SET k = i\n  SET v = \"many\"\n  SET qty = 1\n"
    "  INSERT t\n"
    "  SET i = i + 1\n"
    "END-WHILE\n"
    "COMMIT WORK\n"
    "CLOSE t\n"
    "END-PROCEDURE\n";

class KorsqlChanges : public ::testing::Test {
 protected:
  static kor_test::TestInstall& inst() {
    static kor_test::TestInstall shared;
    return shared;
  }

  // A fresh application directory per test (and per case): the
  // dictionary, then the files as the load program leaves them, copied
  // from a directory where they were made once.
  void SetUp() override { reset(loaded(kLoad)); }

  static const kor_test::TempDir& loaded(const char *program) {
    static std::vector<std::pair<const char *, std::unique_ptr<kor_test::TempDir>>> made;
    for (auto& [p, dir] : made)
      if (p == program) return *dir;
    auto dir = std::make_unique<kor_test::TempDir>();
    kor_test::write_file(dir->file("shop.txt"), kDictionary);
    RunResult r = kor_test::run({inst().path("bin/kordict-standin"), "build", dir->file("shop.txt"),
                                 dir->file("shop")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    kor_test::write_file(dir->file("load.spl"), program);
    EXPECT_TRUE(kor_test::compile_and_run(inst(), kor_test::korsql_env(inst(), *dir, "shop"), "load"));
    made.emplace_back(program, std::move(dir));
    return *made.back().second;
  }

  // The application directory holds exactly the files made by the load.
  void reset(const kor_test::TempDir& from) {
    for (const std::string& name : files_of(app)) unlink(app.file(name).c_str());
    for (const std::string& name : files_of(from))
      kor_test::write_file(app.file(name), kor_test::read_file(from.file(name)));
  }

  static std::vector<std::string> files_of(const kor_test::TempDir& dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.path().c_str())) {
      while (dirent *e = readdir(d)) {
        struct stat st;
        if (lstat(dir.file(e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(e->d_name);
      }
      closedir(d);
    }
    return out;
  }

  RunOptions env(const kor_test::TestInstall& in) const {
    return kor_test::korsql_env(in, app, "shop");
  }
  RunOptions env() const { return env(inst()); }

  // The run with the key script (none: no keys at all).
  RunOptions with_keys(const std::string& keys, const kor_test::TestInstall& in) const {
    RunOptions o = env(in);
    if (!keys.empty()) {
      kor_test::write_file(app.file("answers.keys"), keys);
      for (auto& [name, value] : o.env)
        if (name == "KORVEL_KEYS") value = app.file("answers.keys");
    }
    return o;
  }

  RunResult korsql(const std::vector<std::string>& options, const std::string& text,
                   const std::string& keys = "") const {
    return korsql_in(inst(), options, text, keys);
  }

  RunResult korsql_in(const kor_test::TestInstall& in, const std::vector<std::string>& options,
                      const std::string& text, const std::string& keys = "") const {
    kor_test::write_file(app.file("q.enq"), text);
    std::vector<std::string> argv = {in.path("bin/korsql")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("q");
    return kor_test::run(argv, with_keys(keys, in));
  }

  // The rows of a SELECT on standard output.
  std::string rows(const std::string& select) const {
    RunResult r = korsql({"-e"}, select);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  std::string dump(const std::string& file = "t.btr") const {
    RunResult r = kor_test::run({inst().path("bin/btrdump"), file}, env());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  kor_test::TempDir app;
};

// The account's login as the installation's user file names it.
std::string login() {
  const passwd *pw = getpwuid(geteuid());
  std::string name = pw ? pw->pw_name : "";
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Confirming on the screen: OK to the warning, then Yes (No is
// preselected, so Left first) or No.
const char *kYes = "key enter\nkey left\nkey enter\n";
const char *kNo = "key enter\nkey enter\n";

struct ChangeCase {
  const char *what;
  const char *enquiry;
  const char *summary;
  const char *check;  // a SELECT read back afterwards
  const char *rows;   // its rows, byte for byte
};

TEST_F(KorsqlChanges, ChangesRunInBatchAndReportWhatTheyDid) {
  const ChangeCase cases[] = {
      {"INSERT converts each column to its target's type; the other fields are blank or zero",
       "insert into t (k, cost, v) select x + 100, amt, y from s where x < 3\n",
       "2 records inserted (from 2 records tested)",
       "select k, v, qty, note, cost from t where k > 100\n",
       "101|y|0| |1.50\r\n102|y|0| |3.00\r\n"},
      {"INSERT from its own target inserts each source row once",
       "insert into t (k, v, qty) select k + 1000, v, qty from t\n",
       "5 records inserted (from 5 records tested)", "select k, qty from t where k > 5\n",
       "1001|10\r\n1002|20\r\n1003|30\r\n1004|40\r\n1005|50\r\n"},
      {"INSERT of grouped rows, the last after the loop, into the still open target",
       "insert into t (k, v, qty) select n = count(*) + 100, y, m = max(x) from s group by y\n",
       "1 record inserted (from 5 records tested)", "select k, v, qty from t where k > 100\n",
       "105|y|5\r\n"},
      {"UPDATE changes each qualifying record once", "update t set qty = qty + 1 where k > 2\n",
       "3 records updated (from 3 records tested)", "select k, qty from t\n",
       "1|10\r\n2|20\r\n3|31\r\n4|41\r\n5|51\r\n"},
      {"UPDATE of the key it reads by changes each record once",
       "update t set k = k + 1000 where k > 2\n", "3 records updated (from 3 records tested)",
       "select k, qty from t\n", "1|10\r\n2|20\r\n1003|30\r\n1004|40\r\n1005|50\r\n"},
      {"UPDATE of two fields on a condition that reads every record",
       "update t set note = \"x\" qty = qty * 2 where qty >= 30\n",
       "3 records updated (from 5 records tested)", "select k, note, qty from t\n",
       "1|n|10\r\n2|n|20\r\n3|x|60\r\n4|x|80\r\n5|x|100\r\n"},
      {"DELETE on a condition keeps the others", "delete from t where qty > 20 and qty < 50\n",
       "2 records deleted (from 5 records tested)", "select k from t\n", "1\r\n2\r\n5\r\n"},
      {"DELETE with a sub-query",
       "delete from t where k in (select x from s where amt > 5)\n",
       "2 records deleted (from 5 records tested)", "select k from t\n", "1\r\n2\r\n3\r\n"},
  };
  for (const ChangeCase& c : cases) {
    SetUp();
    RunResult r = korsql({"-b"}, c.enquiry);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(has(r.err, std::string("Query finished\n") + c.summary)) << c.what << "\n" << r.err;
    EXPECT_FALSE(has(r.err, "Report Completed")) << c.what << "\n" << r.err;
    EXPECT_FALSE(has(r.err, "WARNING")) << c.what << "\n" << r.err;
    EXPECT_EQ(rows(c.check), c.rows) << c.what;
  }
}

// The new record's bytes: k 101, v "y" and blanks, qty 0, note all
// blanks, cost 1.50 (150 in its four bytes).
TEST_F(KorsqlChanges, AnInsertedRecordHoldsBlanksAndZerosBesideItsColumns) {
  RunResult r = korsql({"-b"}, "insert into t (k, cost, v) select x + 100, amt, y from s where x = 1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string d = dump();
  EXPECT_TRUE(has(d, "key 101\n"
                     "  0000  65 00 00 00 79 20 20 20 20 20 20 20 20 20 00 00  e...y         ..\n"
                     "  0010  00 00 20 20 20 20 20 96 00 00 00                 ..     ....\n"))
      << d;
}

// A subscripted assignment sets the element it names; one past the
// occurrences, on the fourth record, ends the run with the subscript
// error and the three records changed before it are rolled back.
TEST_F(KorsqlChanges, SubscriptedAssignmentsAndTheirError) {
  RunResult r = korsql({"-b"}, "update s set marks[x] = x * 10 where x < 4\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "3 records updated (from 3 records tested)")) << r.err;
  EXPECT_EQ(rows("select x, marks from s\n"),
            "1|10|0|0\r\n2|0|20|0\r\n3|0|0|30\r\n4|0|0|0\r\n5|0|0|0\r\n");
  std::string before = dump("s.btr");
  r = korsql({"-b"}, "update s set marks[x] = 1\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(has(r.err, "SUBSCRIPTING ERROR")) << r.err;
  EXPECT_TRUE(has(r.err, "marks")) << r.err;
  EXPECT_TRUE(has(r.err, "Subscript value : 4")) << r.err;
  EXPECT_FALSE(has(r.err, "Query finished")) << r.err;
  EXPECT_EQ(dump("s.btr"), before);
}

TEST_F(KorsqlChanges, ADuplicateKeyOnTheThirdRowLeavesTheFileAsItWas) {
  std::string before = dump();
  // the rows give the keys 10, 7 and then 4, which is there
  RunResult r = korsql({"-b"}, "insert into t (k, v) select 13 - x * 3, y from s\n");
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(has(r.err, "I/O ERROR")) << r.err;
  // the operation, then the object
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(INSERT[\s\S]*\bt\b)"))) << r.err;
  EXPECT_FALSE(has(r.err, "Query finished")) << r.err;
  EXPECT_EQ(dump(), before);
}

// A change that cannot open its object did nothing: never a success.
TEST_F(KorsqlChanges, AnObjectThatDoesNotOpenEndsTheChangeWithTheReport) {
  for (const char *file : {"t.btr", "t.btr-wal", "t.btr-shm", "t.btr-lock"})
    unlink(app.file(file).c_str());
  for (const char *enquiry : {"update t set qty = 1\n", "insert into t (k) select x from s\n"}) {
    RunResult r = korsql({"-b"}, enquiry);
    EXPECT_EQ(r.exit_code, 255) << enquiry << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(I/O ERROR[\s\S]*OPEN[\s\S]*\bt\b)"))) << r.err;
    EXPECT_FALSE(has(r.err, "Query finished")) << r.err;
  }
}

TEST_F(KorsqlChanges, DeleteWithoutWhereConfirmedDeletesEveryRecord) {
  RunResult r = korsql({}, "delete from t\n", kYes);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.err, "WARNING: this will DELETE ALL records from object t.")) << r.err;
  EXPECT_TRUE(has(r.err, "5 records deleted (from 5 records tested)")) << r.err;
  EXPECT_TRUE(has(dump(), "\n0 records\n")) << dump();
}

// The warning names what will change; No, Escape or no answer at all
// leaves everything as it was.
TEST_F(KorsqlChanges, AnythingButYesAbortsAndChangesNothing) {
  struct Refusal {
    const char *enquiry;
    const char *keys;
    const char *warning;
  } cases[] = {
      {"delete from t\n", kNo, "WARNING: this will DELETE ALL records from object t."},
      {"delete from t\n", "key enter\nkey esc\n", "WARNING: this will DELETE ALL records from object t."},
      {"delete from t where k = 2\n", kNo, "WARNING: this will DELETE records from object t."},
      {"update t set qty = 0\n", kNo, "WARNING: this will UPDATE ALL records in object t."},
      {"update t set qty = 0 where k > 1\n", "key esc\n",
       "WARNING: this will UPDATE records in object t."},
      {"insert into t (k) select x + 10 from s\n", kNo,
       "WARNING: this will INSERT records into object t."},
  };
  std::string before = dump();
  for (const Refusal& c : cases) {
    RunResult r = korsql({}, c.enquiry, c.keys);
    EXPECT_EQ(r.exit_code, 255) << c.enquiry << r.err;
    EXPECT_TRUE(has(r.err, c.warning)) << c.enquiry << r.err;
    EXPECT_TRUE(has(r.err, "Aborted!!")) << c.enquiry << r.err;
    EXPECT_FALSE(has(r.err, "Processing Data")) << c.enquiry << r.err;
    EXPECT_EQ(dump(), before) << c.enquiry;
  }
}

TEST_F(KorsqlChanges, OnlyALevelNineUserChangesData) {
  kor_test::TestInstall level8;
  level8.write("lib/koruser", login() + ":8::Test User:::a:::\n");
  std::string before = dump();
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-b"}, std::vector<std::string>{}}) {
    RunResult r = korsql_in(level8, options, "update t set qty = 0\n", kYes);
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_TRUE(has(r.err, "You require level 9 security for data manipulation")) << r.err;
    EXPECT_FALSE(has(r.err, "WARNING")) << r.err;
    EXPECT_FALSE(has(r.err, "Processing Data")) << r.err;
  }
  EXPECT_EQ(dump(), before);
  // a SELECT stays open to the same user
  kor_test::write_file(app.file("q.enq"), "select k from t where k = 1\n");
  RunResult r = kor_test::run({level8.path("bin/korsql"), "-e", "q"}, env(level8));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\r\n");
}

// A second process holds record 3; the user gives up at the lock wait:
// the records updated before it are rolled back.
TEST_F(KorsqlChanges, ARecordAnotherProcessHoldsEndsWithTheReportAndChangesNothing) {
  std::string before = dump();
  std::string marker = app.file("held");
  int holder = -1;
  std::thread t([&] {
    RunOptions o;
    o.timeout_seconds = 60;
    o.on_start = [&](int pid) { holder = pid; };
    kor_test::run({inst().path("bin/lock_holder"), app.file("t.btr"), "hex:03000000", marker}, o);
  });
  struct stat st;
  for (int i = 0; i < 5000 && stat(marker.c_str(), &st) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stat(marker.c_str(), &st), 0) << "the holder did not start";
  // Yes, then the wait runs out and Retry is answered No
  RunResult r = korsql({}, "update t set qty = qty + 1\n",
                       std::string(kYes) + "clock 60\nkey right\nkey enter\n");
  kill(holder, SIGKILL);
  t.join();
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(has(r.err, "WAITING FOR t")) << r.err;
  EXPECT_TRUE(has(r.err, "I/O ERROR")) << r.err;
  EXPECT_FALSE(has(r.err, "Query finished")) << r.err;
  EXPECT_EQ(dump(), before);
}

class KorsqlManyChanges : public KorsqlChanges {
 protected:
  void SetUp() override { reset(loaded(kLoadMany)); }

  // korsql -b on the UPDATE of every record, started and left running
  // until it has said that the loop is under way.
  std::unique_ptr<kor_test::LiveRun> start_update(std::string& said) {
    kor_test::write_file(app.file("q.enq"), "update t set qty = qty + 1\n");
    auto live = std::make_unique<kor_test::LiveRun>(
        std::vector<std::string>{inst().path("bin/korsql"), "-b", "q"}, env());
    said = live->read_until("Processing Data...");
    return live;
  }
};

TEST_F(KorsqlManyChanges, AnInterruptRollsTheUpdateBack) {
  std::string before = dump();
  std::string said;
  auto live = start_update(said);
  ASSERT_TRUE(has(said, "Processing Data...")) << said;
  int status = live->end_with(SIGINT);
  said += live->read_until("signal 2");
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 2) << said;
  EXPECT_TRUE(has(said, "Query interrupted with signal 2")) << said;
  EXPECT_FALSE(has(said, "records updated")) << said;
  EXPECT_EQ(dump(), before);
}

// Killed in the middle, the file is as it was, or (had the commit been
// reached) as after all of it: undoing the whole update then gives the
// file before.  Never anything between.
TEST_F(KorsqlManyChanges, AKilledUpdateLeavesAllOrNothing) {
  std::string before = dump();
  std::string said;
  auto live = start_update(said);
  ASSERT_TRUE(has(said, "Processing Data...")) << said;
  int status = live->end_with(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(has(said, "Query finished")) << said;
  std::string untouched = rows("select n = count(*) from t where qty = 1\n");
  std::string updated = rows("select n = count(*) from t where qty = 2\n");
  // a count over no rows gives no row
  EXPECT_TRUE((untouched == "50000\r\n" && updated.empty()) ||
              (untouched.empty() && updated == "50000\r\n"))
      << untouched << updated;
  if (untouched == "50000\r\n") {
    EXPECT_EQ(dump(), before);
    return;
  }
  RunResult undo = korsql({"-b"}, "update t set qty = qty - 1\n");
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(dump(), before) << "the update changed more than qty";
}

}  // namespace
