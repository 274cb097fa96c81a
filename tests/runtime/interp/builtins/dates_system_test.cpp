// The date, system and environment built-ins: one row per case, each
// called through the dispatcher as operation 13 calls it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/base/dates/dates.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/verbs.h"
#include "runtime/interp/call/call.h"
#include "runtime/interp/call/call_seams.h"
#include "runtime/interp/text/text_values.h"
#include "tests/runtime/interp/builtins/builtin_fixture.h"

namespace builtin_test {

namespace {

// Builds a date argument from the day number date_make gives for day, month and year. The letter
// 'D' is what sets it apart from a plain number, which Arg letters 'N'.
Arg date(int d, int m, int y) { return typed(kor::date_make(d, m, y), kor::TW_COMPUTED, 'D'); }

using Dates = BuiltinTest;

// The date_time GMT and time_zone rows hold only where the local zone is UTC, which the test does
// not set itself.
TEST_F(Dates, Table) {
  const double mar1 = kor::date_make(1, 3, 2023);
  // Day 25567 is 1.1.1970 and day 25568 the day after, so 25568 with 3600 seconds gives 86400 +
  // 3600 = 90000. 0 stands for a refused date or time, as for 86400 seconds, which is already the
  // next day. The 2106 row starts 49711 days after 1970, and 49711 * 86400 = 4295030400 no longer
  // fits 32 unsigned bits. In the row that reads 39, ten characters and 29 blanks fill that
  // length, so the garbage begins just past it.
  const Case cases[] = {
      {"julian 1.1.1970", 43, {1, 1, 1970}, 25567, nullptr, 0x4080, 'D'},
      {"julian 29.2.2023 carries over", 43, {29, 2, 2023}, mar1},
      {"days_in_month 2.2024", 21, {2, 2024}, 29, nullptr, 0x4040, 'N'},
      {"add_month 31.1.2026", 3, {date(31, 1, 2026), 1, 0}, double(kor::date_make(28, 2, 2026)),
       nullptr, 0x4080, 'D'},
      {"date2julian empty", 16, {""}, 0, nullptr, 0x4080, 'D'},
      {"date2julian", 16, {"31-12-2025"}, double(kor::date_make(31, 12, 2025))},
      {"date2julian reads 39", 16, {"31-12-2025" + std::string(29, ' ') + "garbage"},
       double(kor::date_make(31, 12, 2025))},
      {"date2julian unreadable", 16, {"no date"}, 0},
      {"date_time 1.1.1970 refused", 17, {25567, 0, 0}, 0, nullptr, 0x2100, 'J'},
      {"date_time", 17, {25568, 3600, 0}, 90000},
      {"date_time GMT under UTC", 17, {25568, 3600, 1}, 90000},
      {"date_time 86400", 17, {25568, 86400, 0}, 0},
      {"date_time after 2106", 17, {25567 + 49711, 0, 0}, 0},
      {"date_from_date_time", 18, {90000, 0}, 25568, nullptr, 0x2080, 'D'},
      {"date_from_date_time 0", 18, {0, 0}, 0},
      {"time_from_date_time", 92, {90000, 0}, 3600, nullptr, 0x2100, 'T'},
      {"time_from_date_time 0", 92, {0, 1}, 0},
      {"julian2date 0", 42, {0}, 0, "           "},
      {"julian2date", 42, {date(31, 12, 2025)}, 0, "31-DEC-2025"},
      {"time_zone under UTC", 91, {}, 0},
  };
  for (const Case& c : cases) check(*this, c);
}

// The install directories must be initialised before their root is read. The answer turns on the
// size of today's file as well as its presence, hence the three calls: absent, empty, filled.
TEST_F(Dates, DiaryPendingOnlyForANonEmptyFileOfToday) {
  kor::init_install_dirs();
  std::string dir = kor::install_dirs().root + "diary/" + kor::login_name();
  std::string cmd = "mkdir -p '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The file is named by the local day count since 1970: local time 90000 would give 90000 / 86400
  // = 1.
  std::string today = dir + "/" + std::to_string(kor::now_local() / 86400);
  // A file left by an earlier run today would spoil the first case.
  unlink(today.c_str());
  check(*this, {"no diary", 22, {}, 0});
  kor_test::write_file(today, "");
  check(*this, {"empty diary", 22, {}, 0});
  kor_test::write_file(today, "meeting\n");
  check(*this, {"diary", 22, {}, 1});
  // The diary lies under the install root and not in a TempDir, so nothing else here removes it.
  unlink(today.c_str());
}

class Params : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    load_program();
    // Entry 0 is the program's name and is not counted, so four entries go with a count of 3. The
    // blanks after ABC check that find_param ignores a parameter's padding.
    frame.params = {"prog", "ABC  ", "ABCD", "x"};
    frame.param_count = 3;
  }
};

TEST_F(Params, Table) {
  const Case cases[] = {
      {"get_param 0", 35, {0}, 0, "prog"},
      {"get_param 2", 35, {2}, 0, "ABCD"},
      {"get_param -1", 35, {-1}, 0, ""},
      {"get_param count + 1", 35, {4}, 0, ""},
      {"find_param abc", 111, {"abc"}, 1, nullptr, 0x4080},
      {"find_param abcd", 111, {"abcd"}, 2},
      {"find_param trailing controls", 111, {"x\t "}, 3},
      {"find_param none", 111, {"ab"}, 0},
  };
  for (const Case& c : cases) check(*this, c);
  // In the table "abc" is already found at entry 1, which would hide a wrong match with the longer
  // ABCD. With ABCD alone, a comparison by prefix would answer 1 instead of 0.
  frame.params = {"prog", "ABCD"};
  frame.param_count = 1;
  check(*this, {"not a longer parameter", 111, {"abc"}, 0});
}

class Files : public BuiltinTest {
 protected:
  kor_test::TempDir tmp;
};

TEST_F(Files, DirectoriesAndTimes) {
  tmp.write("plain", "x");
  mkdir(tmp.file("sub").c_str(), 0700);
  struct stat st;
  ASSERT_EQ(stat(tmp.file("plain").c_str(), &st), 0);
  // The rows run in order and share the directory: "mk_dir new" creates what "rm_dir" later
  // removes, and the blanks after its path must be dropped for the two names to agree. mk_dir and
  // rm_dir answer the errno value, 0 for success. pattern answers the position of the match
  // counted from 1, so the dot of hello.spl is 6.
  const Case cases[] = {
      {"mk_dir existing", 112, {tmp.file("sub")}, EEXIST, nullptr, 0x4480},
      {"mk_dir new", 112, {tmp.file("new") + "  "}, 0},
      {"rm_dir missing", 113, {tmp.file("missing")}, ENOENT},
      {"rm_dir", 113, {tmp.file("new")}, 0},
      {"is_a_dir of a file", 114, {tmp.file("plain")}, 0},
      {"is_a_dir", 114, {tmp.file("sub")}, 1},
      {"modification_time", 107, {tmp.file("plain") + " \n"}, double(st.st_mtim.tv_sec), nullptr,
       0x4100, 'J'},
      {"modification_time missing", 107, {tmp.file("missing")}, 0},
      {"pattern", 64, {"hello.spl", "\\.spl$"}, 6, nullptr, 0x4080},
      {"pattern no match", 64, {"hello.spl", "^spl"}, 0},
  };
  for (const Case& c : cases) check(*this, c);
}

// CWD is updated only if it already exists, so the test runs first without it and then with a
// stale value. A failed change must leave that value alone, while a successful one sets both CWD
// and the frame's working_directory.
TEST_F(Files, ChangeDirFollowsCwdAndTheRunFrame) {
  load_program();
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  unsetenv("CWD");
  EXPECT_EQ(kor::change_dir(""), 0);
  EXPECT_EQ(kor::change_dir(tmp.path()), 1);
  EXPECT_EQ(getenv("CWD"), nullptr);  // not added
  setenv("CWD", "/old", 1);
  check(*this, {"cd", 10, {tmp.file("sub_missing")}, 0, nullptr, 0x4020});
  EXPECT_STREQ(getenv("CWD"), "/old");
  mkdir(tmp.file("sub").c_str(), 0700);
  check(*this, {"cd", 10, {tmp.file("sub") + "  "}, 1});
  EXPECT_EQ(std::string(getenv("CWD")), tmp.file("sub"));
  EXPECT_EQ(frame.working_directory, tmp.file("sub"));
  // Besides testing code 110, this takes the process back to the directory it started in, out of
  // the temporary one.
  check(*this, {"cd_without_close_all", 110, {before}, 1});
  EXPECT_EQ(frame.working_directory, before);
  unsetenv("CWD");
}

// A file server whose database handle has a transaction open.
struct InTransaction : kor::CallSeams {
  // Answers true unconditionally, so the check made by cd fires without a database.
  bool transaction_open() override { return true; }
};

TEST_F(Files, CdDuringATransactionEndsTheRun) {
  load_program();
  InTransaction seams;
  kor::CallSeams *old = kor::set_call_seams(&seams);
  Result r = call(10, {tmp.path()});
  EXPECT_TRUE(r.ended);
  EXPECT_NE(last_shown().find("CD during TRANSACTION (transaction rolled back)"), std::string::npos)
      << last_shown();
  Result without_close = call(110, {"/"});  // cd_without_close_all does not ask
  EXPECT_FALSE(without_close.ended);
  // The seams object is local to this test, so the old pointer must be put back before it goes out
  // of scope. The checks above are EXPECTs, which do not return early and skip this.
  kor::set_call_seams(old);
  // The call of code 110 left the process in "/", and the working directory outlives the test.
  ASSERT_EQ(chdir(kor_test::source_dir().c_str()), 0);
}

using Env = BuiltinTest;

TEST_F(Env, SetEnvTable) {
  load_program();
  unsetenv("MYVAR");
  unsetenv("A");
  // Order matters here, as each get_env row reads what the last successful set_env stored.
  const Case cases[] = {
      {"set_env", 77, {"MYVAR", "x"}, 1, nullptr, 0x4020},
      {"get_env", 34, {"MYVAR"}, 0, "x"},
      {"a blank inside", 77, {"MY VAR", "y"}, 0},
      {"an equals sign", 77, {"A=B", "y"}, 0},
      {"no name", 77, {"  ", "y"}, 0},
      {"trailing blanks", 77, {"MYVAR  ", "z  "}, 1},
      {"get_env again", 34, {"MYVAR"}, 0, "z"},
  };
  for (const Case& c : cases) check(*this, c);
  EXPECT_EQ(getenv("MY VAR"), nullptr);
  EXPECT_EQ(getenv("A"), nullptr);
  // Two set_env rows succeed, both for MYVAR, so setting a name again adds a second entry.
  EXPECT_EQ(frame.env_added.size(), 2u);
  unsetenv("MYVAR");
}

class System : public BuiltinTest {
 protected:
  // The fields must be in the builder before load_program builds the frame from it, and their
  // values are stored only afterwards. Only element 2 of the three in qty is given a value.
  void SetUp() override {
    BuiltinTest::SetUp();
    qty = b.add_field("qty", exec_test::kNum, 'N', 3);
    name = b.add_field("name", 6, 'A');
    load_program();
    set_number(qty, 12.5, 2);
    set_text(name, "Ada");
  }
  uint32_t qty = 0, name = 0;
};

TEST_F(System, Table) {
  char host[80] = "";
  gethostname(host, sizeof host);
  // A subscript past the end, an unclosed bracket or an unknown name yields a single blank and
  // does not end the run. An alpha field comes back at its full width, so "Ada" has three blanks
  // after it.
  const Case cases[] = {
      {"operating_system", 106, {}, 0, "LINUX"},
      {"db_type", 108, {}, 0, "BTRIEVE"},
      {"node_name", 115, {}, 0, host},
      {"korvel_release", 109, {}, 6.5, nullptr, 0x2021},
      {"reserved ABS", 68, {"ABS  "}, double(kor::find_verb("abs")), nullptr, 0x4080},
      {"reserved hello", 68, {"hello"}, 0},
      {"get_field_value element", 193, {"qty[2]"}, 0, "12.50"},
      {"get_field_value blanks", 193, {"  qty [ 2 ] "}, 0, "12.50"},
      {"get_field_value past the end", 193, {"qty[4]"}, 0, " "},
      {"get_field_value unclosed", 193, {"qty[2"}, 0, " "},
      {"get_field_value unknown", 193, {"nosuch"}, 0, " "},
      {"get_field_value alpha", 193, {"name"}, 0, "Ada   "},
      {"get_field_value_numeric", 194, {"qty[2]"}, 12.5},
      {"get_field_value_numeric of alpha", 194, {"name"}, 0, nullptr, 0x2020},
  };
  for (const Case& c : cases) check(*this, c);
  // The ABS row compares with find_verb's own answer and would also pass if that were 0, the
  // answer for an unreserved word. This rules that out.
  EXPECT_NE(kor::find_verb("abs"), 0u);
}

TEST_F(System, StartDirSearchRecordsTheScan) {
  kor_test::TempDir tmp;
  tmp.write("a.spl", "");
  tmp.write("b.txt", "");
  check(*this, {"start_dir_search", 83, {tmp.path() + " ", "\\.spl$"}, 1, nullptr, 0x4020});
  EXPECT_TRUE(frame.scan_open);
  EXPECT_EQ(frame.scan_directory, tmp.path());
  check(*this, {"next_dir_entry", 60, {}, 0, "a.spl"});
  // A failed start also closes the scan opened above, which next_dir_entry had been reading
  // without arguments from recorded state.
  check(*this, {"start_dir_search missing", 83, {tmp.file("missing"), ""}, 0});
  EXPECT_FALSE(frame.scan_open);
}

TEST_F(System, EvalToTextOfNumbersAndDates) {
  struct Row {
    double v;
    char letter;
    const char *want;
  };
  const Row rows[] = {{100, 'N', "100"}, {0.125, 'N', "0.125"}, {-3, 'N', "-3"},
                      {double(kor::date_make(31, 12, 2025)), 'D', "31-DEC-2025"}};
  for (const Row& r : rows) {
    kor::stack_clear();
    kor::push_number(r.v);
    // The letter decides the form of the text: the same kind of number prints as digits under 'N'
    // and as DD-MON-YYYY under 'D'.
    kor::stack_top_item().letter = r.letter;
    char buf[64];
    EXPECT_STREQ(kor::eval_to_text(0, buf, sizeof buf), r.want);
  }
}

}  // namespace

}  // namespace builtin_test
