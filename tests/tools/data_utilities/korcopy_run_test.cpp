// korcopy's dictionary-driven runs on the test dictionary: the log and
// its generations, named objects the dictionary lacks, an object whose
// copy fails among others that copy, the fixed-length load, and which
// objects an unload passes over.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

using kor_test::RunOptions;

TEST_F(KorcopyTest, TheLogKeepsNineOlderGenerations) {
  for (int run = 1; run <= 10; run++) {
    CopyRun r = korcopy({"-x", "-b", "nosuch" + std::to_string(run)});
    ASSERT_EQ(r.exit_code, 1) << r.window();
  }
  // The newest run's log is korcopy.log, the first run's korcopy.log9.
  EXPECT_TRUE(has_line(log_lines(), "Object not in dictionary: nosuch10"));
  for (int n = 1; n <= 9; n++)
    EXPECT_TRUE(has_line(log_lines("korcopy.log" + std::to_string(n)),
                         "Object not in dictionary: nosuch" + std::to_string(10 - n)))
        << n;
  CopyRun r = korcopy({"-x", "-b", "nosuch11"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(has_line(log_lines(), "Object not in dictionary: nosuch11"));
  EXPECT_TRUE(has_line(log_lines("korcopy.log9"), "Object not in dictionary: nosuch2"));
  EXPECT_FALSE(exists("korcopy.log10"));
  for (const std::string& name : names_with("korcopy.log"))
    EXPECT_FALSE(has_line(log_lines(name), "Object not in dictionary: nosuch1")) << name;
}

TEST_F(KorcopyTest, ALogThatCannotBeCreatedStopsTheRun) {
  fill("cust", customer_lines(1, 5));
  ASSERT_EQ(mkdir(app.file("korcopy.log").c_str(), 0755), 0);
  app.write("korcopy.log/kept", "x");
  CopyRun r = korcopy({"-x", "-b"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.shows("Error: Can't open log file (korcopy.log)")) << r.window();
  EXPECT_EQ(read_file(app.file("korcopy.log/kept")), "x");
  EXPECT_FALSE(exists("korcopy.log1"));
  EXPECT_FALSE(exists("cust.dif"));
}

TEST_F(KorcopyTest, ANamedObjectTheDictionaryLacksIsAWarning) {
  fill("cust", customer_lines(1, 3));
  CopyRun r = korcopy({"-x", "-b", "nosuch", "cust"});
  EXPECT_EQ(r.exit_code, 1) << r.window();
  EXPECT_TRUE(r.shows("Object not in dictionary: nosuch")) << r.window();
  std::vector<std::string> log = log_lines();
  std::vector<std::string> expected = {"KORCOPY LOG FILE - UNLOADING DATA", "Dictionary " + app.file("copy"),
                                       "Directory " + app.path(), "", " ", "Object not in dictionary: nosuch",
                                       " ", "Object : cust"};
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(expected.size())), expected);
  EXPECT_EQ(read_file(app.file("cust.dif")).substr(0, 30), "1,\"Customer 1\",\"City1\",1.50\r\n2");
}

// A bad line in one object's flat file fails that object alone: it is left
// as it was, the next object is loaded, the run ends with 2.
TEST_F(KorcopyTest, AFailingObjectIsLeftAsItWasAndTheRunGoesOn) {
  fill("cust", customer_lines(1, 6));
  fill("cust2", customer_lines(20, 24));
  ASSERT_EQ(korcopy({"-x", "-b", "cust", "cust2"}).exit_code, 0);
  std::string cust_before = records("cust.btr"), cust2_before = records("cust2.btr");
  std::string dif = read_file(app.file("cust.dif"));
  size_t second = dif.find('\n', dif.find('\n') + 1);
  dif.insert(second + 1, "not a customer\n");
  app.write("cust.dif", dif);
  std::remove(app.file("cust2.btr").c_str());

  CopyRun r = korcopy({"-l", "-b", "-t", "cust", "cust2"});
  EXPECT_EQ(r.exit_code, 2) << r.window();
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Error 105 encountered reading source file 'cust.dif' (line 3)")) << read_file(app.file("korcopy.log"));
  EXPECT_TRUE(has_line(log, "Destination file 'cust' remains unchanged."));
  EXPECT_TRUE(has_line(log, "Total records copied to 'cust2' = 5"));
  EXPECT_EQ(records("cust.btr"), cust_before);
  EXPECT_EQ(records("cust2.btr"), cust2_before);
  EXPECT_TRUE(names_with(".kc").empty());

  // The same with a child per object: the failing child's error is the run's.
  std::remove(app.file("cust2.btr").c_str());
  CopyRun c = korcopy({"-l", "-b", "-t", "2", "cust", "cust2"});
  EXPECT_EQ(c.exit_code, 2) << c.window();
  EXPECT_TRUE(has_line(log_lines(), "Error 105 encountered reading source file 'cust.dif' (line 3)"));
  EXPECT_TRUE(has_line(log_lines(), "Total records copied to 'cust2' = 5"));
  EXPECT_EQ(records("cust.btr"), cust_before);
  EXPECT_EQ(records("cust2.btr"), cust2_before);
  EXPECT_TRUE(names_with("korcopy_").empty());
}

// -i loads a keyed object from its fixed-length file: records of the
// object's length, each followed by a line end.
TEST_F(KorcopyTest, AFixedLengthFileLoadsItsObject) {
  build_dictionary(std::string(test_dictionary) + R"(object custfix type S file "custfix"
  record cust-no cust-name city balance
)");
  fill("cust", customer_lines(1, 9));
  std::string before = records("cust.btr");
  fill("custfix", customer_lines(1, 9));
  std::string fixed = read_file(app.file("custfix"));
  ASSERT_EQ(fixed.size() % 9, 0u);
  size_t length = fixed.size() / 9;
  std::string dat;
  for (size_t at = 0; at < fixed.size(); at += length) dat += fixed.substr(at, length) + "\n";
  app.write("cust.dat", dat);
  std::remove(app.file("cust.btr").c_str());

  CopyRun r = korcopy({"-i", "-b"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_EQ(log_lines()[0], "KORCOPY LOG FILE - LOADING DATA");
  EXPECT_TRUE(has_line(log_lines(), "Total records copied to 'cust' = 9"));
  EXPECT_EQ(records("cust.btr"), before);
  // Objects without a fixed-length file and those not keyed are left alone.
  EXPECT_FALSE(exists("cust2.btr"));
  EXPECT_EQ(count_starting(log_lines(), "Object :"), 1);
}

// An unload writes the flat files of keyed objects whose files lie in the
// working directory, under the write directory when one is given.
TEST_F(KorcopyTest, AnUnloadTakesKeyedObjectsOfTheWorkingDirectory) {
  kor_test::TempDir elsewhere;
  build_dictionary(std::string(test_dictionary) + "object far type I file \"" + elsewhere.file("far") +
                   "\"\n  record cust-no cust-name\n  key unique cust-no\n" +
                   "object near type I file \"" + app.file("near") +
                   "\"\n  record cust-no cust-name\n  key unique cust-no\n");
  fill("cust", customer_lines(1, 4));
  fill("far", "7|Far away\n");
  fill("near", "8|Near by\n");
  fill("feed", customer_lines(1, 2));
  ASSERT_EQ(mkdir(app.file("out").c_str(), 0755), 0);

  CopyRun r = korcopy({"-x", "-b"});
  EXPECT_EQ(r.exit_code, 0) << r.window();
  EXPECT_EQ(read_file(app.file("near.dif")), "8,\"Near by\"\r\n");
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Object : cust"));
  EXPECT_TRUE(has_line(log, "Object : near"));
  EXPECT_FALSE(has_line(log, "Object : far"));
  EXPECT_FALSE(has_line(log, "Object : feed"));
  EXPECT_TRUE(names_with("far").empty());
  EXPECT_EQ(access(elsewhere.file("far.dif").c_str(), F_OK), -1);
  EXPECT_FALSE(exists("feed.txt.dif"));
  EXPECT_FALSE(exists("cust2.dif"));  // no data

  CopyRun w = korcopy({"-x", "-b", "-w", "out/", "cust"});
  EXPECT_EQ(w.exit_code, 0) << w.window();
  EXPECT_EQ(read_file(app.file("out/cust.dif")), read_file(app.file("cust.dif")));
  EXPECT_EQ(read_file(app.file("cust.dif")).substr(0, 29), "1,\"Customer 1\",\"City1\",1.50\r\n");
  EXPECT_TRUE(has_line(log_lines(), "Total records copied to 'out/cust.dif' = 4"));
}

// The version character belongs to the data file's name and so to the
// flat file's: ver version 2 unloads to ver2.dif and loads back from it.
TEST_F(KorcopyTest, TheVersionCharacterNamesTheFlatFile) {
  build_dictionary(std::string(test_dictionary) +
                   "object ver type I file \"ver\" version 2\n  record cust-no cust-name\n  key unique cust-no\n");
  fill("ver", "4|Four\n5|Five\n");
  ASSERT_TRUE(exists("ver2.btr"));
  std::string before = records("ver2.btr");
  CopyRun x = korcopy({"-x", "-b", "ver"});
  EXPECT_EQ(x.exit_code, 0) << x.window();
  EXPECT_EQ(read_file(app.file("ver2.dif")), "4,\"Four\"\r\n5,\"Five\"\r\n");
  std::remove(app.file("ver2.btr").c_str());
  CopyRun l = korcopy({"-l", "-b", "ver"});
  EXPECT_EQ(l.exit_code, 0) << l.window();
  EXPECT_TRUE(has_line(log_lines(), "Total records copied to 'ver2' = 2"));
  EXPECT_EQ(records("ver2.btr"), before);
}

void no_action(int) {}

// An abort while a child copies: the parent waits for the child, takes in
// its lines and then ends with 2.  The child's flat file is a pipe: the
// child waits in its open until the test has sent the abort and opens the
// other end (and then fails its read: a flat file is read by position).
TEST_F(KorcopyTest, AnAbortWaitsForTheChildren) {
  fill("cust", customer_lines(1, 2));
  ASSERT_EQ(mkfifo(app.file("cust.dif").c_str(), 0600), 0);
  write_file(app.file("copy.keys"), "key enter\nkey enter\n");
  RunOptions o = options();
  std::string program = kor_test::build_bin() + "/korcopy";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(app.path().c_str()) != 0) _exit(127);
    for (const auto& [k, v] : o.env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    execl(program.c_str(), "korcopy", "-l", "-b", "-t", "2", "cust", static_cast<char *>(nullptr));
    _exit(127);
  }
  // Should the child never open its pipe, the alarm ends the wait.
  struct sigaction alarm_action {}, old_action {};
  alarm_action.sa_handler = no_action;
  sigaction(SIGALRM, &alarm_action, &old_action);
  alarm(60);
  int fd = open(app.file("cust.dif").c_str(), O_WRONLY);
  alarm(0);
  sigaction(SIGALRM, &old_action, nullptr);
  ASSERT_GE(fd, 0) << "the child did not open its flat file";
  EXPECT_EQ(kill(pid, SIGTERM), 0);
  std::string lines = "7,\"Seven\",\"Hull\",7.00\r\n8,\"Eight\",\"Bath\",8.00\r\n";
  EXPECT_EQ(write(fd, lines.data(), lines.size()), ssize_t(lines.size()));
  close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::vector<std::string> log = log_lines();
  EXPECT_TRUE(has_line(log, "Invoking cust process ...")) << read_file(app.file("korcopy.log"));
  EXPECT_TRUE(has_line(log, "Object : cust"));
  EXPECT_TRUE(has_line(log, "Destination file 'cust' remains unchanged."));
  EXPECT_TRUE(has_line(log, "Aborted by signal 15"));
  EXPECT_TRUE(names_with("korcopy_").empty());
}

}  // namespace
}  // namespace korcopy_test
