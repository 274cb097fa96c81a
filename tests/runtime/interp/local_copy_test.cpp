// Local copies of network programs: copied to the local installation and
// run from there, brought up to date when the master copy changes, the
// remote application directory kept under hvt/, and the warning about a
// newer engine on the server.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "loader_fixture.h"
#include "runtime/base/platform/settings.h"

namespace loader_test {

namespace {

// Access and modification time both get the same whole second, so two files given one value have
// equal times whatever moment each was written.
void set_mtime(const std::string& path, time_t when) {
  struct timeval tv[2] = {{when, 0}, {when, 0}};
  utimes(path.c_str(), tv);
}

// A path that stat cannot read gives 0, so a comparison with one of the fixed times below also
// fails when the file is missing.
time_t mtime_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
}

// Here root is the local installation and net the network one. Most tests write a master under net
// and look for its copy at the matching path under root.
class LocalCopy : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The variable has to be set before the reset, so that the directories worked out afterwards
    // include net. If no network installation results, the assertion keeps the test body from
    // running.
    setenv("NETKORVEL", net.path().c_str(), 1);
    kor::reset_install_dirs();
    ASSERT_TRUE(kor::install_dirs().network);
  }
  void TearDown() override {
    unsetenv("NETKORVEL");
    LoaderTest::TearDown();
  }
  // Tables made here differ only in their stamp, so frame.stamp shows which file was really
  // loaded.
  std::string table(uint32_t stamp) {
    kor_test::OptabBuilder b = sample_table();
    b.stamp(stamp);
    return b.image();
  }
  std::vector<std::string> statuses() const { return services.screen.calls_of("status"); }
  kor_test::TempDir net;
};

TEST_F(LocalCopy, NetworkProgramIsCopiedAndRunFromTheLocalInstallation) {
  kor_test::write_file(net.file("app/p.op6"), table(5));
  // A time well in the past: a copy left with its time of writing would not match it, so the later
  // check proves that the copy takes over the master's time.
  set_mtime(net.file("app/p.op6"), 1600000000);
  setenv("KORPATH", net.file("app").c_str(), 1);
  ASSERT_EQ(load("p").result, 0);
  std::string local = root.path() + "/app/p.op6";
  EXPECT_EQ(frame.path, local);
  EXPECT_EQ(kor_test::read_file(local), table(5));
  EXPECT_EQ(mtime_of(local), 1600000000);
  // The list is compared whole: one message before the copy, then an empty status, and nothing
  // else.
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status|Copying program to local machine...", "status|"}));
}

TEST_F(LocalCopy, WithCopyProgramsOffTheNetworkProgramRunsWhereItLies) {
  // This setting lives outside the fixture, so it is turned on again after the load for the tests
  // that follow.
  kor::settings().copy_progs = false;
  kor_test::write_file(net.file("app/p.op6"), table(5));
  setenv("KORPATH", net.file("app").c_str(), 1);
  ASSERT_EQ(load("p").result, 0);
  kor::settings().copy_progs = true;
  EXPECT_EQ(frame.path, net.file("app/p.op6"));
  EXPECT_EQ(frame.stamp, 5u);
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/app/p.op6"));
  EXPECT_TRUE(statuses().empty());
}

TEST_F(LocalCopy, LocalCopyIsUpdatedWhenTheMasterChanges) {
  kor_test::write_file(root.file("app/p.op6"), table(5));
  kor_test::write_file(net.file("app/p.op6"), table(6));
  // The master is 100 seconds newer than the copy. KORPATH names only the local directory, so the
  // loader has to find the master under net itself.
  set_mtime(root.file("app/p.op6"), 1600000000);
  set_mtime(net.file("app/p.op6"), 1600000100);
  setenv("KORPATH", root.file("app").c_str(), 1);
  ASSERT_EQ(load("p").result, 0);
  EXPECT_EQ(frame.stamp, 6u);
  EXPECT_EQ(mtime_of(root.file("app/p.op6")), 1600000100);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"status|Updating program on local machine...", "status|"}));
  kor::free_program_tables(frame);

  // Same times: nothing is copied.
  services.screen.calls.clear();
  kor_test::write_file(net.file("app/p.op6"), table(7));
  // The master now holds stamp 7 but carries the time the copy already has. Stamp 6 must still be
  // loaded: times decide, not contents.
  set_mtime(net.file("app/p.op6"), 1600000100);
  ASSERT_EQ(load("p").result, 0);
  EXPECT_EQ(frame.stamp, 6u);
  EXPECT_TRUE(statuses().empty());
}

TEST_F(LocalCopy, LocalProgramWithoutMasterIsLeftAlone) {
  // Nothing is written at app/own.op6 under net, so there is no master to compare with.
  kor_test::write_file(root.file("app/own.op6"), table(9));
  setenv("KORPATH", root.file("app").c_str(), 1);
  ASSERT_EQ(load("own").result, 0);
  EXPECT_EQ(frame.path, root.path() + "/app/own.op6");
  EXPECT_TRUE(statuses().empty());
}

TEST_F(LocalCopy, RemoteApplicationDirectoryIsKeptUnderHvt) {
  kor_test::write_file(net.file("apps/sales/p.op6"), table(3));
  // The path below HVT is what is kept: apps/sales/p.op6 under net becomes hvt/sales/p.op6 under
  // root, not apps/sales/p.op6.
  setenv("HVT", net.file("apps").c_str(), 1);
  setenv("KORPATH", net.file("apps/sales").c_str(), 1);
  ASSERT_EQ(load("p").result, 0);
  EXPECT_EQ(frame.path, root.path() + "/hvt/sales/p.op6");
  EXPECT_EQ(kor_test::read_file(frame.path), table(3));
  kor::free_program_tables(frame);

  // Back from hvt/: its master is under the remote directory.
  kor_test::write_file(net.file("apps/sales/p.op6"), table(4));
  // An explicit time makes the rewritten master differ from its copy even if both writes fall
  // within the same second.
  set_mtime(net.file("apps/sales/p.op6"), 1700000000);
  setenv("KORPATH", root.file("hvt/sales").c_str(), 1);
  ASSERT_EQ(load("p").result, 0);
  EXPECT_EQ(frame.stamp, 4u);
  unsetenv("HVT");
}

TEST_F(LocalCopy, ProgramsOutsideBothInstallationsStayWhereTheyAre) {
  put("p.op6", table(2));
  ASSERT_EQ(load("p").result, 0);
  EXPECT_EQ(frame.path, dir.file("p.op6"));
  EXPECT_TRUE(statuses().empty());
}

TEST_F(LocalCopy, NewerEngineOnTheServerIsWarnedAboutOnce) {
  // The two cases lie on either side of the tolerance: 30 minutes passes in silence, 2 hours
  // brings the question. The exact limit is not pinned down here.
  struct Case {
    time_t lag;
    bool warned;
  } cases[] = {{30 * 60, false}, {2 * 3600, true}};
  for (const auto& c : cases) {
    // The question is remembered as asked, so without this reset the second case could not bring
    // it up again.
    kor::reset_local_copy_state();
    services.screen.calls.clear();
    kor_test::write_file(root.file("bin/korspl"), "local");
    kor_test::write_file(net.file("bin/korspl"), "server");
    set_mtime(root.file("bin/korspl"), 1600000000);
    set_mtime(net.file("bin/korspl"), 1600000000 + c.lag);
    put("p.op6", table(2));
    services.screen.confirms = {1};  // Continue anyway
    ASSERT_EQ(load("p").result, 0);
    auto asked = services.screen.calls_of("confirm_box");
    // Fatal on purpose, since asked[0] is read below when a warning is expected.
    ASSERT_EQ(asked.size(), c.warned ? 1u : 0u) << c.lag;
    if (c.warned) {
      EXPECT_EQ(asked[0], "confirm_box|KORVEL|ATTENTION: The version of KORVEL-4GL on your server is "
                          "newer than the version on your local PC!  You should update your local "
                          "version before continuing.  To do this run:\n\n\t\t" +
                              net.path() + "/setup\n\nContinue anyway?");
    }
    kor::free_program_tables(frame);
    // Asked once per run only.
    ASSERT_EQ(load("p").result, 0);
    // The recorded calls were not cleared between the two loads, so an unchanged count means the
    // second one asked nothing.
    EXPECT_EQ(services.screen.calls_of("confirm_box").size(), c.warned ? 1u : 0u);
    kor::free_program_tables(frame);
  }
  // Any answer but Yes ends the run.
  kor::reset_local_copy_state();
  // The engine files still have the two-hour difference of the last case, so after the reset the
  // question comes again, this time answered with 0.
  services.screen.confirms = {0};
  Outcome o = load("p");
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.end_code, -1);
}

}  // namespace

}  // namespace loader_test
