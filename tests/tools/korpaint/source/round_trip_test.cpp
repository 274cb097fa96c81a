// Every entry of every demo source cut out of the work file, its objects
// loaded and its text written back unchanged: the work file stays the
// source byte for byte.  The demo's screens load without an error.
#include "tests/tools/korpaint/loader_fixture.h"

namespace {

using loader_test::demo_file;
using loader_test::LoaderTest;
namespace kp = kor::korpaint;

class RoundTrip : public LoaderTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RoundTrip, EveryEntryWrittenBackLeavesTheWorkFileAsTheSource) {
  const std::string source = demo_file(GetParam());
  ASSERT_EQ(parse(source), 1) << all_diagnostics();
  std::size_t entries = kp::session().screens.size();
  ASSERT_GT(entries, 0u);
  for (std::size_t i = 0; i < entries; ++i) {
    diagnostics.clear();
    ASSERT_EQ(load(static_cast<int>(i)), 1) << kp::session().screens[i].name;
    EXPECT_TRUE(diagnostics.empty()) << kp::session().screens[i].name << "\n" << all_diagnostics();
    kp::write_back_screen(1);
    EXPECT_EQ(kor_test::read_file(dir.file("prog.pnt")), source) << kp::session().screens[i].name;
    kp::reparse_work_file();
    ASSERT_EQ(kp::session().screens.size(), entries);
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, RoundTrip,
                         ::testing::Values("custmaint.spl", "demo.spl", "enquiry.spl", "load.spl",
                                           "menu.spl", "orderent.spl", "report.spl"));

}  // namespace
