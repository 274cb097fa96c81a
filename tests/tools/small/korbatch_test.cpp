// korbatch end to end, run as a caller runs it: the background chain
// (a second copy makes the log, runs the job and mails the log), the
// waited runs, the command mode's argument vectors, the mail's recipient
// and delivery, and the refusals.
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>

#include "tests/tools/small/korbatch_fixture.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

const char *const kProgram =
    "PROCEDURE main\n"
    "DISPLAY \"Hello from the job\" @ 1,1\n"
    "DISPLAY \"Second line\" @ 2,1\n"
    "END-PROCEDURE\n";

// "<label> time: " and the 24-character time.
bool is_time_line(const std::string& line, const std::string& label) {
  static const std::regex time24(
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
  std::string head = label + " time: ";
  return line.compare(0, head.size(), head) == 0 &&
         std::regex_match(line.substr(head.size()), time24);
}

// The log's lines, one string each.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// A line as the mail's body holds it: in pieces of 1023 characters.
std::vector<std::string> pieces(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  do {
    out.push_back(line.substr(at, 1023));
    at += 1023;
  } while (at < line.size());
  return out;
}

// The body korbatch mails: the job text, the times and the log between.
void expect_body(const kor_test::mail_message& m, const std::string& job,
                 const std::vector<std::string>& log) {
  std::vector<std::string> want = {"Program:"};
  for (const std::string& p : pieces(job)) want.push_back(p);
  size_t start_at = want.size();
  want.push_back("(start time)");
  want.push_back("");
  for (const std::string& line : log)
    for (const std::string& p : pieces(line)) want.push_back(p);
  want.push_back("");
  want.push_back("(end time)");
  ASSERT_EQ(m.body.size(), want.size()) << m.headers;
  for (size_t i = 0; i < want.size(); ++i) {
    if (i == start_at) EXPECT_TRUE(is_time_line(m.body[i], "Start")) << m.body[i];
    else if (i + 1 == want.size()) EXPECT_TRUE(is_time_line(m.body[i], "End")) << m.body[i];
    else EXPECT_EQ(m.body[i], want[i]) << "line " << i;
  }
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Korbatch : KorbatchRun {
  void compile_program() {
    dir.write("prog.spl", kProgram);
    kor_test::RunOptions o = options();
    RunResult r = kor_test::run({"korcmp", "-l", "-n", "prog.spl"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

// A 4GL program sent to the background as the maintenance front end's
// Yexec does: the caller gets 0, the second copy's log is in TMPDIR with
// the program's screen output, and that log is mailed to the user.
TEST_F(Korbatch, BackgroundProgramIsLoggedAndMailed) {
  compile_program();
  RunResult r = korbatch({"-q", "s", "-b", "2", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> made = logs();
  ASSERT_EQ(made.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(tmp.file(made[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string log = read_file(tmp.file(made[0]));
  EXPECT_TRUE(has(log, "Hello from the job\nSecond line\n")) << log;

  ASSERT_EQ(mails(), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(mail_args(1), "-i\n--\n" + kor_test::account_login() + "\n");
  kor_test::mail_message m = mail_number(1);
  EXPECT_TRUE(has(m.headers, "\r\nSubject: Output of background job\r\n")) << m.headers;
  EXPECT_TRUE(has(m.headers, "\r\nTo: " + kor_test::account_login() + "\r\n")) << m.headers;
  expect_body(m, "prog", lines_of(log));
}

// The caller is not held up: the first copy has ended while the job (a
// program that reads its input to the end) still runs; the job has
// KORBATCHLOG naming the log and runs in the -h directory.
TEST_F(Korbatch, CallerReturnsAtOnceWhileTheJobRuns) {
  kor_test::TestInstall& inst = make_own_install();
  kor_test::link_program(inst, "korspl", "standin-child");
  dir.write("sub/keep", "");
  bool ended_first = false;
  long long waited_ms = -1;
  kor_test::RunOptions o = options();
  o.on_start = [&](int pid) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(fd, 0);
    auto from = std::chrono::steady_clock::now();
    pollfd p{fd, POLLIN, 0};
    ended_first = poll(&p, 1, 10000) == 1;
    waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - from).count();
    close(fd);
  };
  // korspl -b eats "prog"; then the job waits for its input, prints its
  // KORBATCHLOG and its directory.
  RunResult r = kor_test::run({inst.path("bin/korbatch"), "-q", "s", "-h", dir.file("sub"), "prog",
                               "stdin", "env", "KORBATCHLOG", "cwd"}, o);
  EXPECT_TRUE(ended_first);
  EXPECT_LT(waited_ms, 1000);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> made = logs();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(r.out, tmp.file(made[0]) + "\n" + dir.file("sub") + "\n");
  ASSERT_EQ(mails().size(), 1u);
  expect_body(mail_number(1), "prog stdin env KORBATCHLOG cwd", {});
}

// The second copy's vector: the mode, -m and -z, then the job as given,
// so that a job beginning with an option stays the job.
TEST_F(Korbatch, SecondCopyGetsTheJobAfterZ) {
  kor_test::TestInstall& inst = make_own_install();
  kor_test::link_program(inst, "korbatch", "standin-recorder");
  std::string runner = kor_test::build_bin() + "/korbatch";
  RunResult r = kor_test::run({runner, "-q", "s", "prog", "a b"}, options());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = kor_test::run({runner, "-q", "Q", "-b", "2", "-z", "-f", "e.enq", "copy.enq"}, options());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::string second = inst.path("bin/korbatch");
  EXPECT_EQ(read_file(recorder_log()),
            second + "\n-q\ns\n-m\n-z\nprog\na b\n--\n" +
            second + "\n-q\nq\n-m\n-z\n-f\ne.enq\ncopy.enq\n--\n");
  EXPECT_TRUE(logs().empty());
}

// Waited runs make no log of their own and mail nothing: korspl's output
// goes to standard output, or to the -o file; korsql runs with -b.
TEST_F(Korbatch, WaitedRunsMailNothing) {
  compile_program();
  RunResult r = korbatch({"-q", "P", "-w", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Hello from the job\nSecond line\n")) << r.out;

  r = korbatch({"-q", "s", "-o", "out.log", "-w", "prog"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(has(r.out, "Hello")) << r.out;
  EXPECT_TRUE(has(read_file(dir.file("out.log")), "Hello from the job\nSecond line\n"));

  r = korbatch({"-q", "q", "-w", "e.enq"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(sql.file("1.args")), "-b\ne.enq\n");
  EXPECT_EQ(read_file(sql.file("1.parsed")),
            "program " + install().path("bin/korsql") + "\noptions b\nenquiry e.enq\n");

  EXPECT_TRUE(mails().empty());
  EXPECT_TRUE(logs().empty());
}

// -o without waiting: the enquiry runner starts at once with -b, the log
// named by -o in its environment.
TEST_F(Korbatch, NamedLogWithoutWaitStartsTheRunnerDirectly) {
  RunResult r = korbatch({"-q", "q", "-o", "out.log", "e.enq"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(sql.file("1.args")), "-b\ne.enq\n");
  r = korbatch({"-q", "c", "-o", "out.log", "standin-child", "env", "KORBATCHLOG"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "out.log\n");
  EXPECT_TRUE(mails().empty());
  EXPECT_TRUE(logs().empty());
}

// The enquiry runner's batch queue: -q q, a start time, the queue, -z and
// korsql's own arguments, the first of them an option.  The second copy
// takes them as the job, korsql gets them whole after -b.
TEST_F(Korbatch, EnquiryQueueFormReachesKorsqlWhole) {
  std::string enq = dir.file("sales report.enq"), copy = dir.file("BQcopy.enq");
  RunResult r = korbatch({"-q", "q", "-t", "0930", "-b", "2", "-z", "-f", enq, copy});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(sql.file("1.args")), "-b\n-f\n" + enq + "\n" + copy + "\n");
  EXPECT_EQ(read_file(sql.file("1.parsed")), "program " + install().path("bin/korsql") +
                                                 "\noptions bf\nenquiry " + copy + "\n");
  ASSERT_EQ(logs().size(), 1u);
  ASSERT_EQ(mails().size(), 1u);
  expect_body(mail_number(1), "-f \"" + enq + "\" " + copy, {});
}

// The maintenance front end's background compiles (Tcomp, Zcomp): the
// compiler gets the file name as one argument, shell characters and all,
// and no shell is in between.
TEST_F(Korbatch, BackgroundCompileFormsPassTheNameWhole) {
  kor_test::TestInstall& inst = make_own_install();
  kor_test::link_program(inst, "korcmp", "standin-recorder");
  std::string source = dir.file("src/a b;touch pwned $(touch pwned2).spl");
  for (const char *option : {"-ls", "-lsd"}) {
    RunResult r = korbatch({"-q", "c", "-b", "2", "korcmp", option, source});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(read_file(recorder_log()),
            "korcmp\n-ls\n" + source + "\n--\nkorcmp\n-lsd\n" + source + "\n--\n");
  EXPECT_EQ(kor_test::names_in(dir.path(), "pwned"), std::vector<std::string>{});
}

// Command mode: each argument reaches the program as one argument, and
// the mail's job text quotes the ones that need it.
TEST_F(Korbatch, CommandArgumentsArriveWhole) {
  RunResult r = korbatch({"-q", "c", "-w", "rec", "a b", "x\"y", ""});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(recorder_log()), "rec\na b\nx\"y\n\n--\n");

  r = korbatch({"-q", "c", "-m", "rec", "a b", "x\"y", "", "\"q\""});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(mails().size(), 1u);
  expect_body(mail_number(1), "rec \"a b\" x\"y \"\" \"\"\"q\"\"\"", {});
  // The log stays after mailing.
  EXPECT_EQ(logs().size(), 1u);
}

// Long jobs and long log lines: nothing is cut; the mail carries a line
// longer than 1023 characters in pieces.
TEST_F(Korbatch, LongJobsAndLinesAreNotCut) {
  std::vector<std::string> job = {"rec"};
  std::string want = "rec\n";
  for (int i = 0; i < 300; ++i) {
    char arg[32];
    std::snprintf(arg, sizeof arg, "argument-%04d-abcdef", i);
    ASSERT_EQ(std::strlen(arg), 20u);
    job.push_back(arg);
    want += std::string(arg) + "\n";
  }
  std::vector<std::string> args = {"-q", "c", "-m"};
  args.insert(args.end(), job.begin(), job.end());
  RunResult r = korbatch(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(recorder_log()), want + "--\n");
  std::string text;
  for (const std::string& a : job) text += (text.empty() ? "" : " ") + a;
  ASSERT_EQ(mails().size(), 1u);
  expect_body(mail_number(1), text, {});

  // A command that writes its own log line of 2500 characters.
  std::string line(2500, 'L');
  std::string command = "printf '%s\\n' first " + line + " last >> $KORBATCHLOG";
  r = korbatch({"-q", "c", "-m", "/bin/sh", "-c", command});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(mails().size(), 2u);
  expect_body(mail_number(2), "/bin/sh -c \"" + command + "\"", {"first", line, "last"});
}

// The job has no descriptor of the runner's: it holds what a program the
// test starts itself holds (the standard three, the listing's own
// directory and whatever the test was given).
TEST_F(Korbatch, JobInheritsNoOtherDescriptors) {
  RunResult direct = kor_test::run({"/bin/ls", "-1", "/proc/self/fd"}, options());
  ASSERT_TRUE(has(direct.out, "0\n1\n")) << direct.out;
  RunResult r = korbatch({"-q", "c", "-m", "/bin/ls", "-1", "/proc/self/fd"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, direct.out);
  r = korbatch({"-q", "c", "-w", "/bin/ls", "-1", "/proc/self/fd"});
  EXPECT_EQ(r.out, direct.out);
}

// A job the system cannot pass whole (here its KORBATCHLOG setting is
// longer than one environment string may be) is not started at all.
TEST_F(Korbatch, JobBeyondTheArgumentLimitIsNotStarted) {
  std::string huge(131065, 'o');
  RunResult r = korbatch({"-q", "c", "-o", huge, "-w", "rec", "a"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "KORBATCH: Can't run program (error=7)\nProgram : " +
                       install().path("bin/rec") + "\n");
  EXPECT_EQ(read_file(recorder_log()), "");
}

// Options that are wrong or in the wrong place, and jobs missing.
TEST_F(Korbatch, WrongOptionsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h", "dir", "-q", "c", "rec"},          // directory before the mode
      {"-q", "c", "-qq", "rec"},                 // two letters
      {"-q", "x", "rec"},                        // no such mode
      {"-q", "c"},                               // no job
      {"-q", "c", "-z"},                         // no job after -z
      {"-n", "1", "-q", "c", "rec"},             // -n first
      {"-q", "c", "-h", "a", "-h", "b", "rec"},  // -h twice
      {"-q", "c", "-o"},                         // -o without a file
      {"-o", "f", "-q", "c", "rec"},             // -o first
      {"-q", "c", "-w", "-q", "c", "rec"},       // -q not first
      {"-q"},                                    // -q without a mode
      {"-q", "", "rec"},                         // an empty mode
      {"-q", "c", "-x", "rec"},                  // no such letter
      {"-q", "c", "-1", "rec"},                  // not a letter
      {"-q", "c", "-", "rec"},                   // no letter
      {"-w", "rec"},                             // no mode
      {"-b"},                                    // -b without its value
      {},                                        // nothing at all
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c) shown += "[" + a + "]";
    RunResult r = korbatch(c);
    EXPECT_EQ(r.exit_code, 1) << shown;
    EXPECT_EQ(r.err, "KORBATCH: Incorrect KORBATCH parameters passed\n") << shown;
  }
  EXPECT_EQ(read_file(recorder_log()), "");
  EXPECT_TRUE(logs().empty());
}

// Options that end the program at once with 0, starting nothing; and the
// letters in either case.
TEST_F(Korbatch, SomeOptionsEndAtOnce) {
  const std::vector<std::vector<std::string>> cases = {
      {"-s"}, {"-b", "x"}, {"-p", "x", "rec"}, {"-T", "0930"}, {"-q", "c", "-s", "rec"},
      {"-q", "c", "-c", "rec"}, {"-q", "c", "-D", "rec"}, {"-q", "c", "-l", "rec"},
      {"-q", "c", "-r", "rec"},
  };
  for (const auto& c : cases) {
    RunResult r = korbatch(c);
    EXPECT_EQ(r.exit_code, 0) << c[0];
    EXPECT_EQ(r.err, "") << c[0];
  }
  EXPECT_EQ(read_file(recorder_log()), "");
  RunResult r = korbatch({"-Q", "C", "-B", "2", "-N", "x", "-W", "rec", "up"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(recorder_log()), "rec\nup\n--\n");
}

// Jobs that cannot be started: the error number and the program, code 1,
// and no log left behind.
TEST_F(Korbatch, JobThatCannotStartIsReported) {
  dir.write("plain.txt", "not a program\n");
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"-q", "c", "-w", "nosuch"}, "(error=2)\nProgram : nosuch"},
      {{"-q", "c", "-m", "nosuch"}, "(error=2)\nProgram : nosuch"},
      {{"-q", "c", "-w", "missing/rec"}, "(error=2)\nProgram : " + dir.file("missing/rec")},
      {{"-q", "c", "-w", "./plain.txt"}, "(error=13)\nProgram : " + dir.file("./plain.txt")},
      {{"-q", "c", "-h", dir.file("nodir"), "-w", "rec"},
       "(error=2)\nProgram : " + install().path("bin/rec")},
  };
  for (const Case& c : cases) {
    RunResult r = korbatch(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.said;
    EXPECT_EQ(r.err, "KORBATCH: Can't run program " + c.said + "\n");
  }
  // A log that cannot be made: the job is not run without it.
  RunResult r = korbatch({"-q", "c", "-m", "rec"}, {{"TMPDIR", dir.file("no-tmp")}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "KORBATCH: Can't run program (error=2)\nProgram : " +
                       install().path("bin/rec") + "\n");
  EXPECT_EQ(read_file(recorder_log()), "");
  EXPECT_TRUE(logs().empty());
  EXPECT_TRUE(mails().empty());
}

TEST_F(Korbatch, MissingRuntimeEngineIsReported) {
  kor_test::TestInstall& inst = make_own_install();
  std::filesystem::remove(inst.path("bin/korspl"));
  RunResult r = korbatch({"-q", "s", "-w", "prog"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "KORBATCH: Can't run program (error=2)\nProgram : " +
                       inst.path("bin/korspl") + "\n");
}

// The recipient and the ways the mail goes: KORBATCHMAIL, the outbox when
// no sendmail can be run, and a sendmail that fails.
TEST_F(Korbatch, MailGoesToTheRecipient) {
  RunResult r = korbatch({"-q", "c", "-m", "rec"}, {{"KORBATCHMAIL", "ops"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(mail_args(1), "-i\n--\nops\n");
  EXPECT_TRUE(has(mail_number(1).headers, "\r\nTo: ops\r\n"));

  std::string outbox = install().path("mail/outbox/new");
  size_t queued = kor_test::names_in(outbox).size();
  r = korbatch({"-q", "c", "-m", "rec"},
               {{"KORBATCHMAIL", "ops"}, {"KORSENDMAIL", dir.file("no-sendmail")}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> box = kor_test::names_in(outbox);
  ASSERT_EQ(box.size(), queued + 1);
  bool found = false;
  for (const std::string& n : box) {
    kor_test::mail_message m = kor_test::parse_mail(read_file(outbox + "/" + n));
    if (!has(m.headers, "\r\nTo: ops\r\n") || m.body.empty() || m.body[0] != "Program:") continue;
    found = true;
    expect_body(m, "rec", {});
  }
  EXPECT_TRUE(found);
}

TEST_F(Korbatch, MailThatCannotBeSentIsReported) {
  struct Case {
    kor_test::EnvList env;
    std::string recipient;
  };
  const Case cases[] = {
      {{{"KORBATCHMAIL", "ops"}, {"SENDMAIL_STANDIN_EXIT", "1"}}, "ops"},
      {{{"KORBATCHMAIL", "o\x01ps"}}, "o\x01ps"},
      {{{"KORBATCHMAIL", std::string(201, 'm')}}, std::string(201, 'm')},
  };
  for (const Case& c : cases) {
    RunResult r = korbatch({"-q", "c", "-m", "rec"}, c.env);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "KORBATCH: Unable to send mail to '" + c.recipient + "'\n");
  }
  // Only the failing sendmail was reached.
  EXPECT_EQ(mails().size(), 1u);
  EXPECT_EQ(read_file(recorder_log()), "rec\n--\nrec\n--\nrec\n--\n");
}

}  // namespace
