// The object lines of the I/O error report against a fake data layer:
// the file name and its version character, the index number and the key
// dump by file type, the cut of a long key field, and the status words.
#include <algorithm>
#include <cerrno>

#include "runtime/base/install/paths.h"
#include "tests/runtime/interp/run/report_fixture.h"

namespace report_test {

namespace {

// Each test calls kor::io_error_report through reported() and compares the exact text between the
// report's title and its trailer with what is expected. reported() deletes the old log, runs the
// report in batch mode and leaves the fresh log to body() for cutting. What the report says about
// a file comes from two places: the object table, built before load(), and the fields of the fake
// data layer, which are set anew for each case.
class IoReport : public ReportTest {
 protected:
  // The log's lines from the title to the trace back.
  std::string body() {
    std::string log = error_log();
    size_t from = log.find("***  I/O ERROR  ***\n");
    // npos is the largest size_t, so min picks whichever end marker is present, or the earlier of
    // two; with neither, the text runs to the end of the log.
    size_t to = std::min(log.find("NO ACTIVE PROCEDURE"), log.find("PROGRAM TRACE BACK"));
    if (from == std::string::npos) return "(no report) " + log;
    from += std::strlen("***  I/O ERROR  ***\n");
    return log.substr(from, to == std::string::npos ? std::string::npos : to - from);
  }
  std::string reported(const char *op, uint32_t object, int status, int show_key) {
    // body() looks for the first title in the log, so a report left by an earlier case would be
    // compared in place of this one.
    unlink(install().path("lib/error.log").c_str());
    cells.inputs = {"y"};
    run([&] { kor::io_error_report(op, object, status, show_key); });
    return body();
  }
  void SetUp() override {
    ReportTest::SetUp();
    cells.state().batch_mode = true;
  }
};

TEST_F(IoReport, ObjectLinesByFileType) {
  uint32_t id = b.add_field("id", 60, 'A');
  uint32_t n = b.add_field("n", exec_test::kNum, 'N');
  struct Case {
    const char *what;
    char type;
    int show_key;
    bool no_version;
    std::string file_name;
    int index;
    std::string want;
  };
  // The id field holds 60 characters but the dump shows 49 of them; the number 12.5 comes out with
  // two decimals.
  std::string id49(49, 'k');
  std::string key = "\tKEY IS:\n\tid: " + id49 + "\n\tn:         12.50\n";
  std::vector<Case> cases = {
      {"record manager", 'I', 0, false, "", 1, "VERSION CHAR: B\nINDEX NO.: 1\n"},
      {"record manager, key asked for", 'I', 1, false, "", 1, "VERSION CHAR: B\nINDEX NO.: 1\n" + key},
      {"in-memory: always the key", 'M', 0, false, "", 1, "VERSION CHAR: B\nINDEX NO.: 1\n" + key},
      {"text file: neither", 'T', 1, false, "", 1, "VERSION CHAR: B\n"},
      {"no index matches", 'I', 1, false, "", 2, "VERSION CHAR: B\nINDEX NO.: 2\n\tKEY IS:\n"},
      {"suppressed version", 'M', 0, true, "", 2, "INDEX NO.: 2\n\tKEY IS:\n"},
      {"name given at OPEN", 'S', 0, false, "other", 1, "VERSION CHAR: B\n"},
  };
  std::vector<uint32_t> objects;
  for (const Case& c : cases) {
    uint32_t o = b.add_object("cust", c.type, 70, "custfile");
    b.set(o, ot::object::version_char, 'B');
    b.add_record_field(o, id, 0);
    b.add_record_field(o, n, 60);
    // The one key belongs to index 1, so a case with index 2 gets the KEY IS: heading with no
    // fields under it.
    uint32_t k = b.add_key(o, 1, 1);
    b.add_key_field(k, id);
    b.add_key_field(k, n);
    objects.push_back(o);
  }
  load();
  set_text(id, std::string(60, 'k'));
  set_number(n, 12.5);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    data.no_version = c.no_version;
    data.file_name = c.file_name;
    data.index = c.index;
    std::string name = kor::expand_path(c.file_name.empty() ? "custfile" : c.file_name);
    std::string want = "I/O OPERATION: UPDATE\nERROR STATUS: File error 107 - Record or file is locked\n"
                       "OBJECT NAME: cust\nFILE NAME: " + name + "\n" + c.want;
    EXPECT_EQ(reported("UPDATE", objects[i], 107, c.show_key), want) << c.what;
  }
}

TEST_F(IoReport, WithoutAnObjectOnlyTheOperationAndTheStatus) {
  load();
  kor::set_program(nullptr);
  EXPECT_EQ(reported("BEGIN TRANS", 0, 10006, 1),
            "I/O OPERATION: BEGIN TRANS\nERROR STATUS: KORVEL error 10006 - Transaction is in progress\n");
}

TEST_F(IoReport, StatusMinusOneTakesTheErrorWordThenErrno) {
  load();
  kor::set_program(nullptr);
  struct Case {
    int error_word, system_errno;
    const char *want;
  };
  for (Case c : {Case{111, 2, "File error 111 - Record not found"},
                 Case{0, ENOSPC, "System error 28 - No space left on device"},
                 Case{0, 0, "error = -1"}}) {
    kor::file_error_word() = c.error_word;
    // reported() still unlinks the log before the report reads errno, and a failed unlink would
    // overwrite it. The first case, where the error word wins anyway, leaves a log behind, so the
    // unlink succeeds for the two that depend on errno.
    errno = c.system_errno;
    EXPECT_EQ(reported("INSERT", 0, -1, 0),
              std::string("I/O OPERATION: INSERT\nERROR STATUS: ") + c.want + "\n")
        << c.want;
  }
  kor::file_error_word() = 0;
}

}  // namespace

}  // namespace report_test
