// korcopy's update runs over a dictionary that holds old versions of its
// objects: the data of the previous version moved into the new layout
// (fields followed through their old ids), the old file removed, a version
// without a file passed back over to an older one, and old ids in a circle.
#include "tests/tools/data_utilities/korcopy_fixture.h"

namespace korcopy_test {
namespace {

// cust is version 2 of cust-v1: cust-name became cust-title (whose entry
// keeps cust-name's id as its old id) and note was added.  ord is
// version 3; its version 2 never had a file.
const char *const versions_dictionary = R"(version "UPD 2.0"
field cust-no N 6 id 1
field cust-name A 24 id 2
field city A 12 id 3
field cust-title A 24 id 4 old-id 2
field note A 8 id 5
object cust-v1 id 1 type I file "cust" version 1
  record cust-no cust-name city
  key unique cust-no
object cust id 2 old-id 1 type I file "cust" version 2
  record cust-no cust-title city note
  key unique cust-no
object ord-v1 id 10 type I file "ord" version 1
  record cust-no city
  key unique cust-no
object ord-v2 id 11 old-id 10 type I file "ord" version 2
  record cust-no city
  key unique cust-no
object ord id 12 old-id 11 type I file "ord" version 3
  record cust-no city
  key unique cust-no
)";

class UpdateRun : public KorcopyTest {
 protected:
  void SetUp() override { build_dictionary(versions_dictionary); }
  // The object's records as a flat file of type E.
  std::string flat(const std::string& object) {
    std::remove(app.file("flat.txt").c_str());
    CopyRun r = korcopy({"-b", object, "-", "flat.txt"});
    EXPECT_EQ(r.exit_code, 0) << r.window();
    return read_file(app.file("flat.txt"));
  }
};

TEST_F(UpdateRun, ThePreviousVersionsDataMovesIntoTheNewLayout) {
  fill("cust-v1", "1|Alice Smith|Leeds\n2|Bob Jones|York\n");
  fill("ord-v1", "5|Hull\n6|Bath\n");
  ASSERT_TRUE(exists("cust1.btr"));
  ASSERT_TRUE(exists("ord1.btr"));

  CopyRun r = korcopy({"-u", "-b"});
  EXPECT_EQ(r.exit_code, 0) << r.window() << read_file(app.file("korcopy.log"));
  std::vector<std::string> log = log_lines();
  EXPECT_EQ(log[0], "KORCOPY LOG FILE - UPDATING DATA FOR NEW VERSIONS");
  EXPECT_TRUE(has_line(log, "Object : cust"));
  EXPECT_TRUE(has_line(log, "Total records copied to 'cust2' = 2"));
  EXPECT_TRUE(has_line(log, "Total records copied to 'ord3' = 2"));
  EXPECT_TRUE(has_line(log, "Old version of data removed"));
  EXPECT_EQ(count_starting(log, "Object :"), 2);
  EXPECT_EQ(flat("cust"), "1|Alice Smith|Leeds|\r\n2|Bob Jones|York|\r\n");
  EXPECT_EQ(flat("ord"), "5|Hull\r\n6|Bath\r\n");
  EXPECT_FALSE(exists("cust1.btr"));
  EXPECT_FALSE(exists("ord1.btr"));
  EXPECT_FALSE(exists("ord2.btr"));

  // Every new version has its file now: nothing to copy.
  CopyRun again = korcopy({"-u", "-b"});
  EXPECT_EQ(again.exit_code, 0) << again.window();
  EXPECT_EQ(count_starting(log_lines(), "Object :"), 0);
  EXPECT_EQ(flat("cust"), "1|Alice Smith|Leeds|\r\n2|Bob Jones|York|\r\n");
}

TEST_F(UpdateRun, OldIdsInACircleStopWithTheLoopLine) {
  build_dictionary(R"(version "LOOP 1.0"
field k N 4
object loopa id 20 old-id 21 type I file "la"
  record k
  key unique k
object loopb id 21 old-id 20 type I file "lb"
  record k
  key unique k
)");
  CopyRun r = korcopy({"-u", "-b", "loopa"});
  EXPECT_EQ(r.exit_code, 1) << r.window();
  EXPECT_TRUE(r.shows("Probable loop in old ID list for 'loopa'")) << r.window();
  EXPECT_TRUE(has_line(log_lines(), "Probable loop in old ID list for 'loopa'"));
  EXPECT_TRUE(names_with("la").empty());
  EXPECT_TRUE(names_with("lb").empty());

  // The same in a child: its warning is the run's.
  CopyRun child = korcopy({"-u", "-b", "2", "loopa"});
  EXPECT_EQ(child.exit_code, 1) << child.window();
  EXPECT_TRUE(has_line(log_lines(), "Invoking loopa process ..."));
  EXPECT_TRUE(has_line(log_lines(), "Probable loop in old ID list for 'loopa'"));
}

}  // namespace
}  // namespace korcopy_test
