// korapi's procedure calls against the broker stand-in: parameters in,
// returned values out, refused lists, a run-time error failing only its
// call, a transaction left open rolled back, and SIGTERM during a call.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/servers/integration/korapi_fixture.h"

namespace {

using kor_test::BrokerPeer;

// The service program.  Markers are text files in the data set directory.
const char *kCallsProgram =
    "OBJECT ledger TYPE INDEXED FILE \"ledger\" RECORD entry-no PIC 9(4) note PIC X(8) "
    "END-RECORD KEY entry-no UNIQUE\n"
    "OBJECT missing TYPE INDEXED FILE \"missing\" RECORD m-no PIC 9(4) END-RECORD KEY m-no UNIQUE\n"
    "OBJECT init-mark TYPE TEXT FILE \"init.mark\" RECORD init-line PIC X(20) END-RECORD\n"
    "OBJECT started-mark TYPE TEXT FILE \"slow.started\" RECORD started-line PIC X(20) END-RECORD\n"
    "OBJECT done-mark TYPE TEXT FILE \"slow.done\" RECORD done-line PIC X(20) END-RECORD\n"
    "PROCEDURE api-server-init\n"
    "OPEN init-mark CREATE\n"
    "SET init-line = \"init ran\"\n"
    "INSERT init-mark\n"
    "CLOSE init-mark\n"
    "OPEN ledger CREATE\n"
    "CLOSE ledger\n"
    "END-PROCEDURE\n"
    "API echo PARAMETERS a PIC X(8) b PIC X(20) c PIC X(10) OCCURS 3 d PIC X(8) "
    "DB-COLUMN-NAME \"col\" RETURNING a b c d\n"
    "END-API\n"
    "API pick PARAMETERS code PIC X(4) other PIC X(4) DB-COLUMN-NAME \"code\" "
    "RETURNING got-own PIC X(4) got-column PIC X(4)\n"
    "SET got-own = code\n"
    "SET got-column = other\n"
    "END-API\n"
    "API count-args PARAMETERS p PIC X(4) q PIC X(4) OCCURS 2 RETURNING given PIC 9(2)\n"
    "SET given = param_count()\n"
    "END-API\n"
    "API arr RETURNING r PIC X(4) OCCURS 3\n"
    "SET r[1] = \"a\"\n"
    "SET r[3] = \"c\"\n"
    "END-API\n"
    "API quote RETURNING q PIC X(20)\n"
    "SET q = 'say \"hi\"'\n"
    "END-API\n"
    "API all-blank RETURNING e PIC X(8)\n"
    "SET e = \"   \"\n"
    "END-API\n"
    "API neg RETURNING v PIC X(4)\n"
    "SET v = \"seen\"\n"
    "EXIT -4\n"
    "END-API\n"
    "API plain\n"
    "END-API\n"
    "API long-x RETURNING lx PIC X(1200)\n"
    "DEFINE k1 PIC 9(4)\n"
    "FOR k1 = 1 TO 120\n"
    "  STRING lx APPENDING \"xxxxxxxxxx\"\n"
    "END-FOR\n"
    "END-API\n"
    "API long-quotes RETURNING lq PIC X(1200)\n"
    "DEFINE k2 PIC 9(4)\n"
    "FOR k2 = 1 TO 120\n"
    "  STRING lq APPENDING '\"\"\"\"\"\"\"\"\"\"'\n"
    "END-FOR\n"
    "END-API\n"
    "API long-mixed RETURNING lm PIC X(1200)\n"
    "DEFINE k4 PIC 9(4)\n"
    "SET lm = \"x\"\n"
    "FOR k4 = 1 TO 120\n"
    "  STRING lm APPENDING '\"\"\"\"\"\"\"\"\"\"'\n"
    "END-FOR\n"
    "END-API\n"
    "PROCEDURE helper RETURNING h PIC X(4)\n"
    "SET h = \"help\"\n"
    "END-PROCEDURE\n"
    "API big RETURNING v1 PIC X(1000) OCCURS 10 v2 PIC X(1000) OCCURS 10 "
    "v3 PIC X(1000) OCCURS 10 v4 PIC X(1000) OCCURS 10\n"
    "DEFINE digits PIC X(1000)\n"
    "DEFINE k3 PIC 9(3)\n"
    "FOR k3 = 1 TO 100\n"
    "  STRING digits APPENDING \"0123456789\"\n"
    "END-FOR\n"
    "SET v1 = digits\n"
    "SET v2 = digits\n"
    "SET v3 = digits\n"
    "SET v4 = digits\n"
    "END-API\n"
    "API slow PARAMETERS n PIC 9(4)\n"
    "OPEN started-mark CREATE\n"
    "SET started-line = \"started\"\n"
    "INSERT started-mark\n"
    "CLOSE started-mark\n"
    "SET n = sleep(n)\n"
    "OPEN done-mark CREATE\n"
    "SET done-line = \"done\"\n"
    "INSERT done-mark\n"
    "CLOSE done-mark\n"
    "END-API\n"
    "API bad\n"
    "DEFINE t PIC 9 OCCURS 2\n"
    "DEFINE i PIC 9\n"
    "SET i = 5\n"
    "SET t[i] = 1\n"
    "END-API\n"
    "API give-up\n"
    "ABORT \"cannot go on\"\n"
    "END-API\n"
    "API lost-file\n"
    "OPEN missing\n"
    "END-API\n"
    "API open-txn\n"
    "OPEN ledger\n"
    "BEGIN WORK\n"
    "SET entry-no = 1\n"
    "SET note = \"pending\"\n"
    "INSERT ledger\n"
    "END-API\n"
    "API keep PARAMETERS wanted-no PIC 9(4)\n"
    "OPEN ledger\n"
    "BEGIN WORK\n"
    "SET entry-no = wanted-no\n"
    "SET note = \"kept\"\n"
    "INSERT ledger\n"
    "COMMIT WORK\n"
    "END-API\n"
    "API records RETURNING held PIC 9(4)\n"
    "DEFINE more PIC 9\n"
    "SET held = 0\n"
    "OPEN ledger\n"
    "SET more = 1\n"
    "GET ledger FIRST ON ERROR\n"
    "  SET more = 0\n"
    "END-ON\n"
    "WHILE more = 1\n"
    "  SET held += 1\n"
    "  GET ledger NEXT ON ERROR\n"
    "    SET more = 0\n"
    "  END-ON\n"
    "END-WHILE\n"
    "CLOSE ledger\n"
    "END-API\n";

const std::string kReady = "ready";
// The broker sees this same line for a bad subscript, an ABORT, a file that cannot be opened, and
// a call cut short by the shutdown alarm or a repeated SIGTERM. What went wrong is found only in
// the run's output.
const std::string kFatal = "status=-1,message=\"Fatal application error\"";
const std::string kIncorrect = "status=-1,message=\"Incorrect parameters list passed\"";
// The answer to a request that arrives after SIGTERM; korapi closes the connection after sending
// it.
const std::string kShuttingDown = "status=-1,message=\"API service shutting down\"";

// GoogleTest builds a new fixture object for each test, so the installation, the application
// directory and the compiled program are set up again each time. The ledger is created by
// api-server-init when korapi starts, which is why the record counts below start from zero.
class KorapiCall : public kor_test::KorapiTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it makes the Data directory that the programs' files and
    // markers go into.
    KorapiTest::SetUp();
    compile("calls", kCallsProgram);
  }

  // The service of the program "calls" at the broker's port.
  void configure(BrokerPeer& broker, const std::string& extra = "") {
    // The configured program has to be the one given to korapi as its argument, since korapi
    // refuses to start when no service matches it.
    write_conf(broker.port(), extra, "calls");
  }

  std::string data_file(const std::string& name) const { return app.file("Data/" + name); }
  // F_OK asks only whether the file is there, not whether it can be read or is completely written.
  bool exists(const std::string& name) const { return access(data_file(name).c_str(), F_OK) == 0; }

  // Waits (bounded) until the data set directory holds the file.
  bool appears(const std::string& name) const {
    // A steady clock keeps the ten seconds right even if the system time is changed; the file is
    // looked for every 5 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!exists(name)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(5000);
    }
    return true;
  }

  // A call and both lines of its answer.
  static std::vector<std::string> call(BrokerPeer& broker, const std::string& request) {
    // Suits only calls that korapi finds. An unknown function gets one line and no "ready", so the
    // second read here would wait for a line that does not come; those requests use ask instead.
    broker.command("send " + request);
    std::string status = broker.reply();
    return {status, broker.reply()};
  }

  // korapi at the time scale, with a shutdown timeout of 6 seconds, while
  // "call slow (n=seconds)" runs: then(broker, pid) once it has begun.
  kor_test::RunResult during_slow_call(int seconds, const std::string& scale,
                                       const std::function<void(BrokerPeer&, int)>& then) {
    // The broker lives in this function, so the reference handed to the callback must not be kept
    // after the run returns.
    BrokerPeer broker;
    write_conf(broker.port(), "", "calls");
    std::string conf = kor_test::read_file(inst.path("lib/korapi.conf"));
    // The text without blanks occurs in the bare [Dataset] section; the demo section writes
    // "broker = b1" with blanks and is not matched. The bare section is the one used, because
    // korapi is started without -a. The 21 is the length of the text replaced, so both must change
    // together, as must the wording in write_conf.
    conf.replace(conf.find("broker=b1,services=s1"), 21, "broker=b1,services=s1,timeout=6");
    inst.write("lib/korapi.conf", conf);
    return korapi({"calls"}, [&](int pid) {
      // A failed ASSERT leaves only this callback, so the caller's part is skipped but the run's
      // result is still collected and returned.
      ASSERT_EQ(broker.line(), "connected");
      broker.command("send call slow (n=" + std::to_string(seconds) + ")");
      // The procedure makes this marker before it sleeps, so a signal sent from here on meets a
      // call in progress rather than an idle service.
      ASSERT_TRUE(appears("slow.started"));
      then(broker, pid);
    }, {{"KORAPI_TIME_SCALE", scale}});
  }

  // The resident set of the process, in bytes.
  static long resident_bytes(int pid) {
    // On Linux the first two numbers in statm are the total and the resident size, both counted in
    // pages, hence the multiplication by the page size. If the file cannot be opened, the result
    // is 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
  }
};

// Sends the whole table over one connection to one process, so each row also shows that the rows
// before it left nothing behind: a bare "call echo" after a filled one returns an empty list.
TEST_F(KorapiCall, EachCallIsAnsweredByItsStatusLineAndReady) {
  BrokerPeer broker;
  configure(broker);
  // A returned value is cut at 1120 characters, counted after quotes are doubled. long-x fills 120
  // * 10 = 1200 characters and 1120 come back; long-quotes comes back as 560 doubled quotes. In
  // long-mixed the x and 559 pairs make 1 + 1118 = 1119 characters, and one more pair would reach
  // 1121, so the answer stops one short.
  const std::string x1120(1120, 'x'), q1120(1120, '"');
  // Subscripts on the wire start at 0 while the program's start at 1: r[1] and r[3] are answered
  // as r[0] and r[2], and c with three elements refuses c[3]. When an element is given twice, the
  // last value stays. Blank values are left out, so "()" means nothing to return, whereas a
  // procedure without RETURNING has no list. A missing ")" is accepted after an unquoted value but
  // refused after a quoted one.
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {"call ECHO (a=1,b='it''s',c[1]=x)", "status=0 (a=\"1\",b=\"it's\",c[1]=\"x\")"},
      {"call echo", "status=0 ()"},
      {"call echo ()", "status=0 ()"},
      {"call echo(a=2)", "status=0 (a=\"2\")"},
      {"call echo (c[ 1 ]=y)", "status=0 (c[1]=\"y\")"},
      {"call echo (c[2]=m, c[0]=k, c[2]=n)", "status=0 (c[0]=\"k\",c[2]=\"n\")"},
      {"call echo ( a = \"say \"\"so\"\"\" , b = 'x' )", "status=0 (a=\"say \"\"so\"\"\",b=\"x\")"},
      {"call echo (a=1", "status=0 (a=\"1\")"},
      {"call echo (a=one two,b=)", "status=0 (a=\"one two\")"},
      {"call echo (a='1'", kIncorrect},
      {"call echo (a=1) x", kIncorrect},
      {"call echo (a=1)   ", "status=0 (a=\"1\")"},
      {"call echo a=1", kIncorrect},
      {"call echo (a 1)", kIncorrect},
      {"call echo (a='1' b=2)", kIncorrect},
      {"call echo (c[1 x]=2)", kIncorrect},
      {"call echo (c[1=2)", kIncorrect},
      {"call echo (a[1]=2)", "status=-1,message=\"Subscript out of range for field: a\""},
      {"call echo (c[3]=2)", "status=-1,message=\"Subscript out of range for field: c\""},
      {"call echo (c[99999999999999]=2)",
       "status=-1,message=\"Subscript out of range for field: c\""},
      {"call echo (Zed=1)", "status=-1,message=\"Unknown parameter field: zed\""},
      // The items are taken in order: the unknown name comes first.
      {"call echo (zed=1, a='2'", "status=-1,message=\"Unknown parameter field: zed\""},
      {"call echo (col=z)", "status=0 (col=\"z\")"},
      {"call echo (d=w)", "status=0 (col=\"w\")"},
      {"call count-args", "status=0 (given=\"3\")"},
      {"call arr", "status=0 (r[0]=\"a\",r[2]=\"c\")"},
      {"call quote", "status=0 (q=\"say \"\"hi\"\"\")"},
      {"call all-blank", "status=0 ()"},
      {"call neg", "status=-4"},
      {"call plain", "status=0"},
      {"call long-x", "status=0 (lx=\"" + x1120 + "\")"},
      {"call long-quotes", "status=0 (lq=\"" + q1120 + "\")"},
      // A doubled quote is not split at the limit.
      {"call long-mixed", "status=0 (lm=\"x" + std::string(1118, '"') + "\")"},
      {"call big", "status=-1,message=\"Return buffer overflow\""},
      {"call bad", kFatal},
      {"call give-up", kFatal},
      {"call lost-file", kFatal},
      {"call echo (b=after)", "status=0 (b=\"after\")"},
  };
  auto r = korapi({"calls"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    // api-server-init ran once, before the first reply (a text file
    // ends its lines with CR LF).
    EXPECT_EQ(kor_test::read_file(data_file("init.mark")), "init ran\r\n");
    // The rows with fatal calls come just before the last echo, which must still be answered
    // normally by the same process.
    for (const auto& [request, status] : exchanges)
      EXPECT_EQ(call(broker, request), (std::vector<std::string>{status, kReady})) << request;
    // Not found: one line, no "ready"; the next request is answered next.
    EXPECT_EQ(broker.ask("send call nothere"), "status=-1,message=\"Called function not found\"");
    // An argument list changes nothing here: the name is refused in the same way with or without
    // one.
    EXPECT_EQ(broker.ask("send call nothere (a=1)"),
              "status=-1,message=\"Called function not found\"");
    // Only API blocks are called: not a procedure, nor the initialisation.
    for (const char *other : {"call helper", "call api-server-init"})
      EXPECT_EQ(broker.ask(std::string("send ") + other),
                "status=-1,message=\"Called function not found\"") << other;
    // Shows that the refusals left no extra line behind; a stray "ready" would be read here in
    // place of the ping's answer.
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    // korapi serves until the connection ends, so the callback has to close it for the run to
    // finish with exit code 0.
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(kor_test::read_file(data_file("init.mark")), "init ran\r\n");
  // The fatal calls' reports went to the run's log as in any batch run.
  for (const char *title : {"SUBSCRIPTING ERROR", "cannot go on", "I/O ERROR"})
    EXPECT_NE(r.out.find(title), std::string::npos) << title << "\n" << r.out;
}

// The procedure copies each parameter to a result of its own, and blank results are omitted, so
// the name in the answer tells which parameter received the value.
TEST_F(KorapiCall, ColumnNameIsMatchedBeforeOwnName) {
  BrokerPeer broker;
  configure(broker);
  auto r = korapi({"calls"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    // "code" is the column name of other, and the own name of code.
    EXPECT_EQ(call(broker, "call pick (code=7)"),
              (std::vector<std::string>{"status=0 (got-column=\"7\")", kReady}));
    // No column is called "other", so the match falls back to the field's own name. Both requests
    // therefore fill the same parameter.
    EXPECT_EQ(call(broker, "call pick (other=8)"),
              (std::vector<std::string>{"status=0 (got-column=\"8\")", kReady}));
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The procedure "bad" stores through subscript 5 into a table of 2 elements. The calls after it
// check that the process, its connection and its files are still usable.
TEST_F(KorapiCall, FatalErrorFailsOnlyItsCall) {
  BrokerPeer broker;
  configure(broker);
  auto r = korapi({"calls"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    EXPECT_EQ(call(broker, "call bad"), (std::vector<std::string>{kFatal, kReady}));
    EXPECT_EQ(broker.ask("send ping"), "status=0");
    // Repeats the failure to show that recovery works more than once and that the answers stay in
    // step.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(call(broker, "call bad"), (std::vector<std::string>{kFatal, kReady})) << i;
    EXPECT_EQ(call(broker, "call echo (a=1)"),
              (std::vector<std::string>{"status=0 (a=\"1\")", kReady}));
    // The command line's arguments are back after the calls.
    EXPECT_EQ(call(broker, "call count-args"),
              (std::vector<std::string>{"status=0 (given=\"3\")", kReady}));
    // Its objects serve the next calls: a record written and read back.
    EXPECT_EQ(call(broker, "call keep (wanted-no=3)"), (std::vector<std::string>{"status=0", kReady}));
    // The count is 1 because the ledger began empty and only the record 3 from the call above was
    // committed. The procedure reads FIRST and then NEXT until a read fails.
    EXPECT_EQ(call(broker, "call records"),
              (std::vector<std::string>{"status=0 (held=\"1\")", kReady}));
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("SUBSCRIPTING ERROR"), std::string::npos) << r.out;
}

TEST_F(KorapiCall, ThousandFatalCallsKeepTheMemoryTheyHad) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed memory in quarantine, so resident memory
  // grows whatever the program does.
  GTEST_SKIP() << "resident memory is not the program's own under the sanitizer";
#endif
  BrokerPeer broker;
  configure(broker);
  // The first ten calls are left out of the measurement, so that memory taken once on first use
  // does not count as growth.
  long after_ten = 0, after_thousand = 0;
  auto r = korapi({"calls"}, [&](int pid) {
    ASSERT_EQ(broker.line(), "connected");
    for (int i = 1; i <= 1000; ++i) {
      // ASSERT is used for both lines so that the loop stops at the first wrong answer instead of
      // reporting up to a thousand failures.
      broker.command("send call bad");
      ASSERT_EQ(broker.reply(), kFatal) << i;
      ASSERT_EQ(broker.reply(), kReady) << i;
      if (i == 10) after_ten = resident_bytes(pid);
    }
    after_thousand = resident_bytes(pid);
    EXPECT_EQ(call(broker, "call echo (a=1)"),
              (std::vector<std::string>{"status=0 (a=\"1\")", kReady}));
    broker.command("close");
  }, {}, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Catches a size that could not be read, which would come back as 0 and make the difference
  // below meaningless.
  EXPECT_GT(after_ten, 0);
  // The limit of 1 MiB is spread over the 990 calls after the tenth, about 1059 bytes each. Losing
  // 1100 bytes per call would add up to 1,089,000 and exceed it.
  EXPECT_LT(after_thousand - after_ten, 1024 * 1024) << after_ten << " " << after_thousand;
}

// open-txn inserts record 1 and ends without COMMIT WORK, while keep commits its insert; the count
// from records tells which of them lasted.
TEST_F(KorapiCall, OpenTransactionIsRolledBackAndReported) {
  BrokerPeer broker;
  configure(broker);
  const std::vector<std::string> not_committed = {
      "status=-1,message=\"Transaction not comitted\"", kReady};
  auto r = korapi({"calls"}, [&](int) {
    ASSERT_EQ(broker.line(), "connected");
    EXPECT_EQ(call(broker, "call open-txn"), not_committed);
    // A numeric zero is a value and is returned as "0", unlike a blank text result, which is left
    // out.
    EXPECT_EQ(call(broker, "call records"),
              (std::vector<std::string>{"status=0 (held=\"0\")", kReady}));
    // No lock is left: the same call is answered the same way at once.
    auto before = std::chrono::steady_clock::now();
    // It inserts the same unique key again, so a record left over from the first attempt would
    // also change this answer.
    EXPECT_EQ(call(broker, "call open-txn"), not_committed);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // A committed record stays.
    EXPECT_EQ(call(broker, "call keep (wanted-no=5)"), (std::vector<std::string>{"status=0", kReady}));
    // Only record 5 is counted; neither attempt to insert record 1 has left anything.
    EXPECT_EQ(call(broker, "call records"),
              (std::vector<std::string>{"status=0 (held=\"1\")", kReady}));
    broker.command("close");
  });
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Uses the real time scale and a one-second sleep, so the call can end by itself after the signal.
TEST_F(KorapiCall, SigtermDuringACallLetsItFinish) {
  auto r = during_slow_call(1, "1", [&](BrokerPeer& broker, int pid) {
    kill(pid, SIGTERM);
    EXPECT_EQ(broker.reply(), "status=0");
    EXPECT_EQ(broker.reply(), kReady);
    // This marker is written after the sleep, so its presence proves that the procedure ran to its
    // end.
    EXPECT_TRUE(exists("slow.done"));
    // After the finished call korapi still reads one more request, answers it with the refusal and
    // then closes.
    EXPECT_EQ(broker.ask("send ping"), kShuttingDown);
    EXPECT_EQ(broker.line(), "closed");
  });
  // The exit code is the number of SIGTERM, 15.
  EXPECT_EQ(r.exit_code, 15) << r.err;
}

TEST_F(KorapiCall, ShutdownAlarmEndsTheCallThenTheIdleService) {
  auto r = during_slow_call(100, "0.01", [&](BrokerPeer& broker, int pid) {
    kill(pid, SIGTERM);
    // Only one SIGTERM was sent, so this answer comes from the alarm ending the call, not from a
    // second signal.
    EXPECT_EQ(broker.reply(), kFatal);
    EXPECT_EQ(broker.reply(), kReady);
    // No request: korapi gives up waiting after the shutdown timeout.
    EXPECT_EQ(broker.line(), "closed");
  });
  // The code is 0 here, where korapi stops waiting by itself; in the tests where a ping is refused
  // during the shutdown it is 15.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(exists("slow.done"));
}

TEST_F(KorapiCall, SecondSigtermDuringACallAnswersItAsFatal) {
  auto r = during_slow_call(100, "1", [&](BrokerPeer& broker, int pid) {
    // The alarm is a minute away: the answer comes from a later SIGTERM.
    std::string answer = "(timeout)";
    // The first SIGTERM only starts the shutdown, and signals of one kind do not queue while one
    // is pending, so the signal is repeated until a line arrives. Each turn waits 50 ms, which
    // bounds the loop at about 5 seconds.
    for (int i = 0; i < 100 && answer == "(timeout)"; ++i) {
      kill(pid, SIGTERM);
      answer = broker.reply(50);
    }
    EXPECT_EQ(answer, kFatal);
    EXPECT_EQ(broker.reply(), kReady);
    // A call ended by force leaves the service in the same state as one that finished: the next
    // request is refused and the connection closed.
    EXPECT_EQ(broker.ask("send ping"), kShuttingDown);
    EXPECT_EQ(broker.line(), "closed");
  });
  EXPECT_EQ(r.exit_code, 15) << r.err;
  EXPECT_FALSE(exists("slow.done"));
}

TEST_F(KorapiCall, FaultSignalDuringACallEndsTheProcess) {
  auto r = during_slow_call(100, "0.01", [&](BrokerPeer& broker, int pid) {
    kill(pid, SIGSEGV);
    // A reply would appear here as a line of its own before "closed", so this also checks that the
    // call gets no answer.
    EXPECT_EQ(broker.line(), "closed");
  });
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_FALSE(exists("slow.done"));
}

}  // namespace
