// The database statements on OBJECT-declared objects: the access_desc
// that GET and POSITION leave, the clause checks, OPEN's flags, the
// transaction words, and the record-lock information of UPDATE.
#include "tests/compiler/objects/objects_fixture.h"

namespace kor_test {
namespace {

namespace A = L::access_desc;

// Compiles short statement lists against a fixed set of objects and checks the result in memory,
// as messages or as records in the operation table. The declarations end by opening PROCEDURE
// main, so whatever a test appends becomes main's body. From there a test finds an operation by
// its opcode, follows the offset stored in it to its record and compares the fields. Every compile
// builds a new result, so offsets must be looked up again after each one.
const char *kObjects =
    "OBJECT cust TYPE INDEXED RECORD a PIC 9(4) b PIC 9(4) c PIC x(4) nm PIC x(8) END-RECORD "
    "KEY a b UNIQUE KEY nm DESC a KEY a b c\n"
    "OBJECT t TYPE TEXT RECORD txt PIC x(20) END-RECORD\n"
    "OBJECT tmp TYPE INDEXED RECORD k PIC x(4) END-RECORD KEY k\n"
    "PROCEDURE main\n";

class DbStatements : public ObjectsTest {
 protected:
  // No END-PROCEDURE is added. The clean sources below still expect no errors, so the end of the
  // text may close main.
  std::string run(const std::string& statements) { return compile(std::string(kObjects) + statements); }
  // The first operation of the opcode in main's body, 0 when none.
  std::uint32_t first_op(int opcode) {
    // Only the top-level chain is walked. Statements inside an EXTRACT hang from that operation's
    // own block and are not found here.
    L::Table t = table();
    std::uint32_t p = unit("main");
    if (!p) return 0;
    for (std::uint32_t off = t.rec(p, L::proc::size).get(L::proc::detail); off;) {
      L::Rec r = t.op(off);
      if (static_cast<int>(r.get(L::op::opcode)) == opcode) return off;
      off = r.get(L::op::next);
    }
    return 0;
  }
  L::Rec access_of(int opcode) {
    // A function that returns a value cannot use ASSERT, so a missing operation is recorded as a
    // failure and the record at offset 0 is returned in its place.
    std::uint32_t op = first_op(opcode);
    EXPECT_NE(op, 0u) << messages;
    // The three bytes from byte 4 of the operation hold the offset of its access record.
    return table().rec(op ? table().op(op).get(L::Field{4, 3}) : 0, A::size);
  }
};

struct Case {
  const char *source;
  const char *message;  // "" for none
};

TEST_F(DbStatements, ClauseChecks) {
  // The indexes of cust are numbered in the order of their KEY clauses: 1 is a b, 2 is nm a and 3
  // is a b c. So SAME a c on index 3 jumps over b and the message names c, and ON INDEX 9 finds
  // nothing. LAST KEY IS 10, 20 fills both fields of index 1, whose last field b is numeric.
  const Case cases[] = {
      {"GET cust KEY IS 10 ON INDEX 2", "ERROR  ON INDEX must preceed KEY IS clause"},
      {"GET cust ON INDEX 3 NEXT SAME a c", "ERROR  Only leading key fields allowed for SAME/DIFF - 'c'"},
      {"GET cust LAST KEY IS 10, 20", "ERROR  Cannot specify full key unless last field is alpha"},
      {"GET cust ON INDEX nm a", "WARNING  Possible confusion over ascending/descending key fields"},
      {"POSITION cust KEY IS 5 FIRST", "ERROR  Duplicate or incompatible clause"},
      {"POSITION cust FIRST KEY IS 5", "ERROR  Duplicate or incompatible clause"},
      {"OPEN tmp TRUNCATE", "INFO  PERMANENT assumed for TRUNCATE without FILE IS - 'tmp'"},
      {"OPEN tmp PRIVATE", "ERROR  Duplicate or incompatible clause"},
      {"INSERT INTO tmp LOCK", "ERROR  Must use GET to maintain locks"},
      {"BEGIN\nCOMMIT WORK", "ERROR  Syntax error"},
      {"GET nowhere", "ERROR  Object not defined in dictionary - 'nowhere'"},
      {"GET cust KEY IS \"x\"", "ERROR  Key values not compatible with key format required"},
      {"GET cust ON INDEX 9", "ERROR  No such index for object"},
      {"DELETE t", "ERROR  I/O operation invalid for object's file type"},
  };
  for (const Case& c : cases) {
    run(std::string(c.source) + "\n");
    EXPECT_TRUE(has(messages, c.message)) << c.source << "\n" << messages;
  }
  // Only errors are counted for these sources; a warning would not fail them.
  for (const char *clean : {"TRANSACTION BEGIN\nTRANSACTION COMMIT", "BEGIN WORK\nROLL-BACK WORK",
                            "GET cust ON INDEX 2 KEY IS \"ab\"", "LOCKING-METHOD IS NO-WAIT"}) {
    run(std::string(clean) + "\n");
    EXPECT_EQ(kor::diag.error_count, 0) << clean << "\n" << messages;
  }
}

TEST_F(DbStatements, KeysGiveTheAccessItsMode) {
  run("GET cust KEY IS 10\n");
  ASSERT_EQ(kor::diag.error_count, 0) << messages;
  L::Rec a = access_of(L::op::GET);
  // Index 1 has two fields, a and b. One value leaves b open, so the access is PARTIAL and records
  // one field.
  EXPECT_EQ(a.get(A::key_count), 1u);
  EXPECT_EQ(a.get(A::index), 1u);
  EXPECT_EQ(a.get(A::mode) & (A::PARTIAL | A::FULL_KEY), A::PARTIAL);
  run("GET cust KEY IS 10, 20\n");
  a = access_of(L::op::GET);
  // Two values fill both fields of the key. The access becomes FULL_KEY, the count falls to 0 and
  // the values are reached through key_values.
  EXPECT_EQ(a.get(A::mode) & (A::PARTIAL | A::FULL_KEY), A::FULL_KEY);
  EXPECT_EQ(a.get(A::key_count), 0u);
  EXPECT_NE(a.get(A::key_values), 0u);
  run("GET t\n");
  // A TEXT object has no key, so a bare GET reads the next record.
  EXPECT_EQ(access_of(L::op::GET).get(A::mode) & A::NEXT, A::NEXT);
  run("GET cust LOCK\n");
  EXPECT_EQ(access_of(L::op::GET).get(A::mode) & A::LOCK, A::LOCK);
  EXPECT_EQ(object("cust").flags & 0x2000u, 0x2000u);  // locks: cut only when the table is written
}

TEST_F(DbStatements, OpenFlagsAndCloseAllLocal) {
  run("OPEN tmp TRUNCATE FILE IS \"name\"\n");
  // FILE IS decides the assumption: with it TRUNCATE is taken as TEMPORARY, without it as
  // PERMANENT, which the clause checks above cover.
  EXPECT_TRUE(has(messages, "INFO  TEMPORARY assumed for TRUNCATE with FILE IS - 'tmp'")) << messages;
  std::uint32_t op = first_op(41);
  ASSERT_NE(op, 0u);
  L::Rec desc = table().rec(table().op(op).get(L::Field{4, 3}), L::open_desc::size);
  // The whole flag word is compared, so any further flag would fail, not only a missing one.
  EXPECT_EQ(desc.get(L::open_desc::flags), 0x28u);
  EXPECT_NE(desc.get(L::open_desc::file_name), 0u);
  run("CLOSE ALL LOCAL\n");
  // The second compile made a new table; the offset found for OPEN means nothing in it.
  op = first_op(42);
  ASSERT_NE(op, 0u);
  EXPECT_EQ(table().op(op).get(L::Field{7, 2}), 2u);
  EXPECT_EQ(head(L::header::version), 5u);
}

TEST_F(DbStatements, RecordMayNotBeLocked) {
  const char *info = "Record may not be locked";
  // The notice depends on how the record was fetched. A GET without LOCK brings it on at the
  // UPDATE, while LOCK on the GET or NO-WARNING on the UPDATE keeps it away.
  run("GET cust\nUPDATE cust\n");
  EXPECT_TRUE(has(messages, info)) << messages;
  run("GET cust LOCK\nUPDATE cust\n");
  EXPECT_FALSE(has(messages, info)) << messages;
  run("GET cust\nUPDATE cust NO-WARNING\n");
  EXPECT_FALSE(has(messages, info)) << messages;
  // Set only for the last compile, because the first check needs the notice to appear. The setting
  // has to survive the start of a compile.
  kor::diag.suppress_info = true;
  run("GET cust\nUPDATE cust\n");
  EXPECT_FALSE(has(messages, info)) << messages;
}


TEST_F(DbStatements, ExtractLoops) {
  // On index 2 the leading field is nm, so AFTER a draws the warning. The field txt belongs to t
  // and not to cust, and k of tmp is PIC x(4), which SERIAL cannot number.
  const Case cases[] = {
      {"EXTRACT cust NEXT SAME a\nEND-EXTRACT", "WARNING  No starting key given"},
      {"EXTRACT cust KEY IS 5 ALL\nEND-EXTRACT", "ERROR  Duplicate or incompatible clause"},
      {"EXTRACT cust ON INDEX 2\nAFTER a\nEND-EXTRACT", "WARNING  Field is not a leading key field - 'a'"},
      {"EXTRACT cust PREVIOUS\nEND-EXTRACT", "WARNING  Clause not supported on relational databases"},
      {"EXTRACT cust\nRE-ENTER\nEND-EXTRACT", "ERROR  Can't leave an EXTRACT loop this way"},
      {"EXTRACT cust\nAFTER txt\nEND-EXTRACT", "ERROR  Field not contained in EXTRACTed object - 'txt'"},
      {"EXTRACT cust\n", "ERROR  END-EXTRACT missing"},
      {"SERIAL tmp k", "ERROR  Field must be numeric"},
      {"RESTORE tmp LEAVING ALL", "ERROR  Duplicate or incompatible clause"},
      {"AUDIT", "ERROR  Object name expected"},
  };
  for (const Case& c : cases) {
    run(std::string(c.source) + "\n");
    EXPECT_TRUE(has(messages, c.message)) << c.source << "\n" << messages;
  }
  // These must give no warnings either. The second one repeats the AFTER a that is warned about
  // above, and NO-WARNING silences it.
  for (const char *clean : {"EXTRACT cust ON INDEX 2\nAFTER nm\nEND-EXTRACT",
                            "EXTRACT cust ON INDEX 2\nAFTER NO-WARNING a\nEND-EXTRACT",
                            "SERIAL cust b KEY IS 1", "INITIALISE cust LEAVING a b", "PUSH cust\nPOP cust",
                            "AUDIT ON cust TO \"audit\"", "AUDIT OFF"}) {
    run(std::string(clean) + "\n");
    EXPECT_EQ(kor::diag.error_count, 0) << clean << "\n" << messages;
    EXPECT_FALSE(has(messages, "WARNING")) << clean << "\n" << messages;
  }
}

TEST_F(DbStatements, ExtractBlockAndItsBodies) {
  // Statements written before the first AFTER form the detail body, so the word DETAIL is not
  // needed. No BEFORE is written and its offset must stay 0.
  run("EXTRACT cust WHERE a > 0 PREVIOUS\nMESSAGE \"x\"\nAFTER a\nMESSAGE \"y\"\nEND-EXTRACT\n");
  std::uint32_t op = first_op(49);
  ASSERT_NE(op, 0u) << messages;
  L::Rec block = table().rec(table().op(op).get(L::Field{4, 3}), L::extract_block::size);
  EXPECT_NE(block.get(L::extract_block::where), 0u);
  EXPECT_NE(block.get(L::extract_block::detail), 0u);
  EXPECT_NE(block.get(L::extract_block::after), 0u);
  EXPECT_EQ(block.get(L::extract_block::before), 0u);
  L::Rec a = table().rec(block.get(L::extract_block::access), A::size);
  // NEXT is in the mask to show that PREVIOUS replaces the forward direction and does not join it.
  EXPECT_EQ(a.get(A::mode) & (A::PREVIOUS | A::LOOKUP | A::NEXT), A::PREVIOUS | A::LOOKUP);
  // The block does not point at the AFTER statements directly. It points at a section, which holds
  // the break fields and the body apart.
  L::Rec section = table().rec(block.get(L::extract_block::after), L::extract_section::size);
  EXPECT_NE(section.get(L::extract_section::breaks), 0u);
  EXPECT_NE(section.get(L::extract_section::body), 0u);
}


TEST_F(DbStatements, OutsidePrograms) {
  // PAUSE and NO-REFRESH exclude each other in either order, and the message names whichever comes
  // second. In the last case the plain CALL ends the effect of the earlier LOCK, so the notice
  // comes back.
  const Case cases[] = {
      {"CALL \"p\" WAIT BACKGROUND", "ERROR  Duplicate or incompatible clause - 'background'"},
      {"QUERY \"q\" EXTERNAL", "ERROR  Duplicate or incompatible clause - 'external'"},
      {"COMMAND \"ls\" PAUSE NO-REFRESH", "ERROR  Duplicate or incompatible clause - 'no-refresh'"},
      {"COMMAND \"ls\" NO-REFRESH PAUSE", "ERROR  Duplicate or incompatible clause - 'pause'"},
      {"DEFINE r PIC x(2)\nCOMMAND \"ls\" RETURNING r", "ERROR  Duplicate or incompatible clause"},
      {"CALL \"p\" MAXIMUM-PARAMETERS 1000", "ERROR  Numeric value invalid or out of range"},
      {"LINK 7", "ERROR  Alpha-literal expected"},
      {"VERSION-NUMBER 1.2a", "WARNING  Invalid version number"},
      {"GET cust LOCK\nCALL \"p\"\nUPDATE cust", "Record may not be locked"},
  };
  for (const Case& c : cases) {
    run(std::string(c.source) + "\n");
    EXPECT_TRUE(has(messages, c.message)) << c.source << "\n" << messages;
  }
  // LEAVE-FILES-OPEN is the only difference from the last case above, and it keeps the lock in
  // force across the CALL.
  run("GET cust LOCK\nCALL \"p\" LEAVE-FILES-OPEN\nUPDATE cust\n");
  EXPECT_FALSE(has(messages, "Record may not be locked")) << messages;
  run("CALL \"p\" LEAVE-FILES-OPEN EXTERNAL\n");
  std::uint32_t op = first_op(63);
  ASSERT_NE(op, 0u) << messages;
  L::Rec cmd = table().rec(table().op(op).get(L::Field{4, 3}), L::command_record::size);
  EXPECT_EQ(cmd.get(L::command_record::flags), 0x0080u);
  // EXTERNAL is refused on QUERY, as the cases above show, yet the operation is still left in the
  // table with this flag set.
  run("QUERY \"q\" EXTERNAL\n");
  op = first_op(64);
  ASSERT_NE(op, 0u);
  EXPECT_EQ(table().rec(table().op(op).get(L::Field{4, 3}), L::command_record::size)
                .get(L::command_record::flags) & 0x0100u, 0x0100u);
}

TEST_F(DbStatements, VersionsAndLinks) {
  run("VERSION-NUMBER 1.1\nVERSION-NUMBER IS \"2.0 beta\"\nVERSION-NUMBER 3x\n"
      "LINK \"a/b.dll\" \"a\\b\"\n");
  std::vector<std::string> versions;
  table().walk(head(L::header::version_list), L::version_entry::size, L::version_entry::next,
               [&](const L::Rec& v) { versions.push_back(text(v.get(L::version_entry::text))); });
  // Versions are kept as text in source order, with or without IS and quotes, and 3x keeps its
  // letter.
  EXPECT_EQ(versions, (std::vector<std::string>{"1.1", "2.0 beta", "3x"})) << messages;
  std::vector<std::pair<std::string, std::uint32_t>> links;
  table().walk(head(L::header::link_list), L::link_entry::size, L::link_entry::next, [&](const L::Rec& l) {
    links.emplace_back(text(l.get(L::link_entry::name)), l.get(L::link_entry::number));
  });
  // Both names come to a/b once the .dll ending is dropped and the backslash turned into a slash,
  // so the second LINK adds no entry.
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::uint32_t>>{{"a/b", 0}})) << messages;
  EXPECT_GE(head(L::header::version), 6u);
}


TEST_F(DbStatements, PrimaryTakesItsIndexAndKeyFields) {
  std::string objects = kObjects;
  // SCREEN must stand at the top level here, so the line that opens main is cut off. If its text
  // changed in kObjects, find would return npos and erase would throw.
  objects.erase(objects.find("PROCEDURE main\n"));
  compile(objects + "SCREEN s PRIMARY cust ON INDEX nm DIFFERENT nm\n");
  EXPECT_EQ(unit_get("s", L::proc::primary), object("cust").offset) << messages;
  // The field nm leads index 2, which is how a name selects an index. DIFFERENT nm then names one
  // key field.
  EXPECT_EQ(unit_get("s", L::proc::primary_index), 2u);
  EXPECT_EQ(unit_get("s", L::proc::primary_keys), 1u);
  // Of the three bits in the mask, 0x0100 and 0x0080 must be set and 0x0200 clear.
  EXPECT_EQ(unit_get("s", L::proc::proc_flags) & 0x0380u, 0x0180u);
  compile(objects + "SCREEN s PRIMARY cust ON INDEX 3 SAME a b\n");
  // The index is given by number this time, and SAME a b covers the first two of its three fields.
  EXPECT_EQ(unit_get("s", L::proc::primary_index), 3u) << messages;
  EXPECT_EQ(unit_get("s", L::proc::primary_keys), 2u);
  // SAME has become the query's WHERE: the unit keeps no SAME flag
  EXPECT_EQ(unit_get("s", L::proc::proc_flags) & 0x0380u, 0x0000u);
  EXPECT_NE(unit_get("s", L::proc::select), 0u);
}

}  // namespace
}  // namespace kor_test
