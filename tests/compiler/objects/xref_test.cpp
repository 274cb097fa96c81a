// The dictionary cross-reference: the program register's ids, the
// program-object records made from the objects' usage, and the flags the
// written table keeps.
#include "compiler/driver/driver.h"
#include "compiler/output/writer.h"
#include "tests/compiler/objects/objects_fixture.h"

namespace kor_test {
namespace {

namespace O = L::object;

class Xref : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    path = build("sales", kSalesDictionary);
    open({path}, true);
    kor::compiler_options.xref = true;
    kor::compiler_options.system_name = "sales";
  }
  void TearDown() override {
    kor::driver = kor::DriverState();
    ObjectsTest::TearDown();
  }
  // Compile a program named name that uses orders with the given flags.
  void cross_reference(const std::string& name, std::uint16_t flags) {
    kor::driver.source = dir.file(name + ".spl");
    compile("PROCEDURE main\n");
    kor::set_object_flags(kor::find_object("orders"), flags);
    kor::record_program_objects();
  }
  int registered(const std::string& name) { return kor::find_program_id(0, name, "sales"); }
  // The usage flags of the program's record for an object id, -1 if none.
  int usage(int prog, int object_id) {
    return kor::program_object_usage(0, static_cast<std::uint32_t>(prog),
                                     static_cast<std::uint32_t>(object_id));
  }
  std::string path;
};

TEST_F(Xref, TheRegisterGivesIdsDownwards) {
  cross_reference("order", O::updates | O::locks);
  EXPECT_EQ(registered("order"), 0x7FFE);
  cross_reference("invoice", 0);
  EXPECT_EQ(registered("invoice"), 0x7FFD);
  cross_reference("order", 0);
  EXPECT_EQ(registered("order"), 0x7FFE);
  EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
}

TEST_F(Xref, ProgramObjectRecordsAreReplaced) {
  cross_reference("order", O::updates | O::locks);
  EXPECT_EQ(usage(0x7FFE, 2), 0x000A);
  // What the table keeps of the flags.
  table().walk(head(L::header::first_object), O::size, O::next, [&](const L::Rec& o) {
    EXPECT_EQ(o.get(O::flags) & ~0x0073u, 0u);
  });
  // A recompile that uses the object otherwise replaces the record.
  cross_reference("order", O::inserts | O::open_lock);
  EXPECT_EQ(usage(0x7FFE, 2), 0x0005);
  // An object no longer used loses its record.
  kor::driver.source = dir.file("order.spl");
  compile("PROCEDURE main\n");
  kor::find_object("cust");
  kor::record_program_objects();
  EXPECT_EQ(usage(0x7FFE, 2), -1);
  EXPECT_EQ(usage(0x7FFE, 1), 0);
}

TEST_F(Xref, WithoutCrossReferenceOnlyTheFlagsAreCut) {
  kor::compiler_options.xref = false;
  cross_reference("order", O::updates | O::locks | O::no_joins);
  EXPECT_EQ(registered("order"), -1);
  EXPECT_EQ(object("orders").flags, static_cast<std::uint32_t>(O::no_joins));
}

}  // namespace
}  // namespace kor_test
