// The database and outside-program statements as korcmp writes them, in a
// plain table and in a debug table (-d, with statement headers between
// the operations): the access_desc, open, close, extract and command
// records read back from the .op6 file, and the diagnostics of each
// refused statement, which must not change with -d.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/verbs.h"
#include "runtime/optab/layout.h"
#include "tests/programs/program_dir.h"

namespace kor_test {
namespace {

namespace L = kor::optab;
namespace A = L::access_desc;

// Runs the real korcmp on small programs in a directory of the fixture's own and judges it by its
// exit code, its listing and the table file it writes. For table checks the source goes out as
// p.spl, the bytes of p.op6 are read back, and operations are found on main's chain and followed
// to their records. For message checks korcmp is run directly and its output searched. Each test
// runs twice, without and with -d, and except where a test asks debug() the expectations are the
// same.
const char kObjects[] =
    "OBJECT cust TYPE INDEXED RECORD a PIC 9(4) b PIC 9(4) c PIC x(4) nm PIC x(8) END-RECORD "
    "KEY a b UNIQUE KEY nm DESC a KEY a b c\n"
    "OBJECT t TYPE TEXT RECORD txt PIC x(20) END-RECORD\n"
    "OBJECT tmp TYPE INDEXED RECORD k PIC x(4) END-RECORD KEY k\n";

class WrittenTable : public ::testing::TestWithParam<bool> {
 protected:
  bool debug() const { return GetParam(); }
  // The options go before the file names, and -d is added only in the debug run of the suite.
  RunResult korcmp(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"korcmp", "-l", "-n"};
    if (debug()) argv.push_back("-d");
    argv.insert(argv.end(), files.begin(), files.end());
    return dir.run(argv);
  }
  // Compiles one program and keeps its table.
  void compile(const std::string& body) {
    // A failed ASSERT leaves only this function. The calling test goes on with whatever `bytes`
    // then holds, which is why tests check the number of operations before they index them.
    dir.write("p.spl", std::string(kObjects) + "PROCEDURE main\n" + body + "END-PROCEDURE\n");
    RunResult r = korcmp({"p.spl"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    bytes = read_file(dir.file("p.op6"));
    ASSERT_FALSE(bytes.empty());
  }
  L::Table table() const {
    // Built afresh from `bytes` on each call, so it shows the program compiled last.
    return L::Table(reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()), 0);
  }
  // The operations of an opcode on main's body, in order.
  std::vector<std::uint32_t> ops(int opcode) const {
    L::Table t = table();
    std::vector<std::uint32_t> found;
    // The source has a single procedure, so the first one is main. With none the offset is 0 and
    // the result is empty.
    std::uint32_t main = t.head(L::header::first_proc);
    std::uint32_t off = main ? t.rec(main, L::proc::size).get(L::proc::detail) : 0;
    // Follows the top-level chain only. In a debug table the statement headers lie on the same
    // chain and are passed over, because their opcode does not match.
    for (; off; off = t.op(off).get(L::op::next))
      if (static_cast<int>(t.op(off).get(L::op::opcode)) == opcode) found.push_back(off);
    return found;
  }
  // The record an operation names at bytes 4-6.
  L::Rec record(std::uint32_t op, std::uint32_t size) const {
    // The caller gives the size, since the same three-byte offset leads to a different kind of
    // record for each opcode.
    return table().rec(table().op(op).get(L::Field{4, 3}), size);
  }
  L::Rec access(std::uint32_t op) const { return record(op, A::size); }

  ProgramDir dir;
  std::string bytes;
};

TEST_P(WrittenTable, AccessesOpensAndCloses) {
  compile("GET cust KEY IS 10\n"
          "GET cust KEY IS 10, 20\n"
          "GET t\n"
          "GET cust ON INDEX a KEY IS 10\n"
          "OPEN tmp TRUNCATE FILE IS \"name\"\n"
          "CLOSE ALL LOCAL\n");
  std::vector<std::uint32_t> gets = ops(L::op::GET);
  // The list keeps source order, so gets[0] to gets[3] are the four GETs as written above. The
  // count is asserted first because the lines below index the list.
  ASSERT_EQ(gets.size(), 4u);
  EXPECT_EQ(access(gets[0]).get(A::key_count), 1u);
  EXPECT_EQ(access(gets[0]).get(A::mode) & (A::PARTIAL | A::FULL_KEY), A::PARTIAL);
  EXPECT_EQ(access(gets[1]).get(A::mode) & (A::PARTIAL | A::FULL_KEY), A::FULL_KEY);
  // No ON INDEX names a field here, so the full key of two values has count 0. In gets[3] one
  // field is named and the count stays 1.
  EXPECT_EQ(access(gets[1]).get(A::key_count), 0u);
  EXPECT_EQ(access(gets[2]).get(A::mode) & A::NEXT, A::NEXT);
  // ON INDEX by the leading field of index 1 and as many KEY IS values: a
  // full key that keeps the count of fields named.
  EXPECT_EQ(access(gets[3]).get(A::index), 1u);
  EXPECT_EQ(access(gets[3]).get(A::mode) & A::FULL_KEY, A::FULL_KEY);
  EXPECT_EQ(access(gets[3]).get(A::key_count), 1u);
  std::vector<std::uint32_t> opens = ops(41);
  ASSERT_EQ(opens.size(), 1u);
  // The same flag word as the in-memory test of this OPEN expects, now read from the file.
  EXPECT_EQ(record(opens[0], L::open_desc::size).get(L::open_desc::flags), 0x28u);
  std::vector<std::uint32_t> closes = ops(42);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(table().op(closes[0]).get(L::Field{7, 2}), 2u);
  EXPECT_EQ(table().version(), 5);
  // The file itself records whether it was compiled with -d.
  EXPECT_EQ(table().debug(), debug());
}

TEST_P(WrittenTable, ExtractWithoutTheWordDetail) {
  // PREVIOUS draws a warning about relational databases, but warnings leave the exit code at 0, so
  // compile() accepts the program.
  compile("EXTRACT cust PREVIOUS\nMESSAGE \"x\"\nAFTER nm\nMESSAGE \"y\"\nEND-EXTRACT\n");
  std::vector<std::uint32_t> extracts = ops(49);
  ASSERT_EQ(extracts.size(), 1u);
  L::Rec block = record(extracts[0], L::extract_block::size);
  L::Rec a = table().rec(block.get(L::extract_block::access), A::size);
  EXPECT_EQ(a.get(A::mode) & (A::NEXT | A::PREVIOUS | A::LOOKUP), A::PREVIOUS | A::LOOKUP);
  std::uint32_t detail = block.get(L::extract_block::detail);
  // Asserted because the next line reads an operation at this offset, and 0 would mean no body.
  ASSERT_NE(detail, 0u);
  int first = static_cast<int>(table().op(detail).get(L::op::opcode));
  if (debug()) {
    // The body opens with a DETAIL header though the word was not written.
    ASSERT_EQ(first, L::op::STMT_HEADER);
    // The verb field holds an offset and not the verb itself; the number is in the four bytes
    // found there.
    std::uint32_t code = table().op(detail).get(L::stmt_header::verb);
    EXPECT_EQ(table().rec(code, 4).get(L::Field{0, 4}), kor::VERB_DETAIL);
  } else {
    // Without -d the body must start with the MESSAGE operation itself, with no header before it.
    EXPECT_NE(first, L::op::STMT_HEADER);
  }
  EXPECT_NE(block.get(L::extract_block::after), 0u);
}

TEST_P(WrittenTable, OutsideProgramFlagsAndVersions) {
  compile("CALL \"p\" LEAVE-FILES-OPEN EXTERNAL\n"
          "COMMAND \"ls\" NO-REFRESH\n"
          "VERSION-NUMBER 1.1\nVERSION-NUMBER IS \"2.0 beta\"\nVERSION-NUMBER 3x\n"
          "LINK \"a/b.dll\" \"a\\b\"\n");
  std::vector<std::uint32_t> calls = ops(63), commands = ops(62);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(commands.size(), 1u);
  // Both flag words are compared whole, so each clause must set its own bits and no others.
  EXPECT_EQ(record(calls[0], L::command_record::size).get(L::command_record::flags), 0x0080u);
  EXPECT_EQ(record(commands[0], L::command_record::size).get(L::command_record::flags), 0x0020u);
  std::vector<std::string> versions;
  // The list is followed from its head in the file header, one entry at a time through the next
  // field, so the order of the entries is tested as well.
  table().walk(table().head(L::header::version_list), L::version_entry::size, L::version_entry::next,
               [&](const L::Rec& v) { versions.emplace_back(table().text(v.get(L::version_entry::text))); });
  EXPECT_EQ(versions, (std::vector<std::string>{"1.1", "2.0 beta", "3x"}));
  std::vector<std::pair<std::string, std::uint32_t>> links;
  table().walk(table().head(L::header::link_list), L::link_entry::size, L::link_entry::next,
               [&](const L::Rec& l) {
                 links.emplace_back(table().text(l.get(L::link_entry::name)), l.get(L::link_entry::number));
               });
  // The path with .dll and the one with a backslash share one entry, so a single link is written.
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::uint32_t>>{{"a/b", 0}}));
}

// Each source, compiled on its own, gives its message (and no other error
// where `only` says so).
TEST_P(WrittenTable, RefusedStatements) {
  // `only` is false for the warnings and the TRUNCATE information, where no error need appear, and
  // for a few errors whose number is left unchecked. Where it is true, a second error would mean
  // that the rest of the refused statement was read as something else.
  struct Case {
    const char *body;
    const char *message;
    bool only;  // the one error of the file: the statement was skipped
  } cases[] = {
      {"GET cust KEY IS 10 ON INDEX 2", "ERROR  ON INDEX must preceed KEY IS clause", false},
      {"GET cust ON INDEX 3 NEXT SAME a c", "ERROR  Only leading key fields allowed for SAME/DIFF - 'c'", true},
      {"GET cust LAST KEY IS 10, 20", "ERROR  Cannot specify full key unless last field is alpha", true},
      {"GET cust ON INDEX nm a", "WARNING  Possible confusion over ascending/descending key fields", false},
      {"POSITION cust KEY IS 5 FIRST", "ERROR  Duplicate or incompatible clause", true},
      {"POSITION cust FIRST KEY IS 5", "ERROR  Duplicate or incompatible clause", true},
      {"OPEN tmp TRUNCATE", "INFO  PERMANENT assumed for TRUNCATE without FILE IS - 'tmp'", false},
      {"OPEN tmp PRIVATE", "ERROR  Duplicate or incompatible clause", true},
      {"INSERT INTO tmp LOCK", "ERROR  Must use GET to maintain locks", true},
      {"BEGIN\nCOMMIT WORK", "ERROR  Syntax error", true},
      {"AUDIT OFF cust TO \"f\"", "ERROR  Invalid clause", true},
      {"GET nowhere KEY IS 10 FIRST", "ERROR  Object not defined in dictionary - 'nowhere'", true},
      {"EXTRACT cust NEXT SAME a\nEND-EXTRACT", "WARNING  No starting key given", false},
      {"EXTRACT cust KEY IS 5 ALL\nEND-EXTRACT", "ERROR  Duplicate or incompatible clause", true},
      {"EXTRACT cust ON INDEX 2\nAFTER a\nEND-EXTRACT", "WARNING  Field is not a leading key field - 'a'", false},
      {"EXTRACT cust PREVIOUS\nEND-EXTRACT", "WARNING  Clause not supported on relational databases", false},
      {"EXTRACT cust\nRE-ENTER\nEND-EXTRACT", "ERROR  Can't leave an EXTRACT loop this way", false},
      {"EXTRACT cust\nAFTER txt\nEND-EXTRACT", "ERROR  Field not contained in EXTRACTed object - 'txt'", true},
      {"EXTRACT cust\n", "ERROR  END-EXTRACT missing", false},
      {"CALL \"p\" WAIT BACKGROUND", "ERROR  Duplicate or incompatible clause - 'background'", true},
      {"QUERY \"q\" EXTERNAL", "ERROR  Duplicate or incompatible clause - 'external'", true},
      {"COMMAND \"ls\" PAUSE NO-REFRESH", "ERROR  Duplicate or incompatible clause - 'no-refresh'", true},
      {"COMMAND \"ls\" NO-REFRESH PAUSE", "ERROR  Duplicate or incompatible clause - 'pause'", true},
      {"DEFINE r PIC x(2)\nCOMMAND \"ls\" RETURNING r", "ERROR  Duplicate or incompatible clause", true},
      {"CALL \"p\" MAXIMUM-PARAMETERS 1000", "ERROR  Numeric value invalid or out of range", true},
      {"LINK 7", "ERROR  Alpha-literal expected", true},
      {"VERSION-NUMBER 1.2a", "WARNING  Invalid version number", false},
  };
  std::vector<std::string> files;
  // Every case gets a file of its own, c0.spl, c1.spl and so on, and one korcmp run takes them
  // all. The number in the name leads from a listing line back to its case.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string name = "c" + std::to_string(i) + ".spl";
    dir.write(name, std::string(kObjects) + "PROCEDURE main\n" + cases[i].body + "\nEND-PROCEDURE\n");
    files.push_back(name);
  }
  RunResult r = korcmp(files);
  // One failing file is enough to make the whole run fail, so this says nothing about a single
  // case.
  EXPECT_NE(r.exit_code, 0) << r.out;
  // The listing: each file's lines begin with its name.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The .spl directly after the number keeps c1 from matching the lines of c10 to c19.
    std::string prefix = "c" + std::to_string(i) + ".spl, line ";
    int errors = 0;
    bool found = false;
    // Each hit is cut at its line end, so a message counts only on a line of the right file. The
    // search then resumes one character further on, which cannot find the same hit again.
    for (std::size_t at = r.out.find(prefix); at != std::string::npos; at = r.out.find(prefix, at + 1)) {
      std::string line = r.out.substr(at, r.out.find('\n', at) - at);
      found = found || line.find(cases[i].message) != std::string::npos;
      // The comparison adds 0 or 1. Only lines with ERROR right after the line number count, so
      // warnings and information do not.
      errors += line.find(": ERROR  ") != std::string::npos;
    }
    EXPECT_TRUE(found) << cases[i].body << "\n" << r.out;
    if (cases[i].only) {
      EXPECT_EQ(errors, 1) << cases[i].body << "\n" << r.out;
    }
  }
}

TEST_P(WrittenTable, RecordMayNotBeLocked) {
  // The first three cases vary the statements, the next two put a CALL between GET and UPDATE, and
  // the last two repeat the first source under an option. A plain CALL brings the notice back
  // despite LOCK, and LEAVE-FILES-OPEN prevents that.
  struct Case {
    const char *body;
    const char *option;  // "" for none
    bool shown;
  } cases[] = {
      {"GET cust\nUPDATE cust", "", true},
      {"GET cust LOCK\nUPDATE cust", "", false},
      {"GET cust\nUPDATE cust NO-WARNING", "", false},
      {"GET cust LOCK\nCALL \"p\"\nUPDATE cust", "", true},
      {"GET cust LOCK\nCALL \"p\" LEAVE-FILES-OPEN\nUPDATE cust", "", false},
      {"GET cust\nUPDATE cust", "-i", false},
      {"GET cust\nUPDATE cust", "-w", false},
  };
  for (const Case& c : cases) {
    dir.write("u.spl", std::string(kObjects) + "PROCEDURE main\n" + c.body + "\nEND-PROCEDURE\n");
    std::vector<std::string> argv = {"korcmp", "-l", "-n"};
    if (debug()) argv.push_back("-d");
    if (*c.option) argv.push_back(c.option);
    argv.push_back("u.spl");
    RunResult r = dir.run(argv);
    // The notice is information and not an error, so the exit code is 0 whether it is shown or
    // not.
    EXPECT_EQ(r.exit_code, 0) << c.body << r.out;
    EXPECT_EQ(r.out.find("Record may not be locked") != std::string::npos, c.shown)
        << c.body << " " << c.option << "\n" << r.out;
  }
}

// optdump lists a look-up's access under its ACCEPT: the key value the
// entered field gives and the field list entry of the object's first key.
TEST_P(WrittenTable, OptdumpShowsTheLookUpAccess) {
  // Written and compiled here and not through compile(), which would wrap the text in PROCEDURE
  // main; the ACCEPT needs a screen.
  dir.write("s.spl", std::string(kObjects) +
                         "DEFINE code PIC x(4)\n"
                         "OBJECT reg TYPE INDEXED RECORD rcode PIC x(4) rname PIC x(20) END-RECORD KEY rcode\n"
                         "SCREEN m\nACCEPT code @ 5,1 LOOK-UP reg\nEND-SCREEN\n");
  RunResult r = korcmp({"s.spl"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  RunResult d = dir.run({"optdump", "s.op6"});
  ASSERT_EQ(d.exit_code, 0) << d.out << d.err;
  std::size_t at = d.out.find("accept ");
  ASSERT_NE(at, std::string::npos) << d.out;
  // Everything before the first accept is dropped, so the searches below cannot hit an earlier
  // part of the dump.
  std::string rest = d.out.substr(at);
  std::size_t look = rest.find("look-up @");
  ASSERT_NE(look, std::string::npos) << rest;
  // "look-up " is eight characters long, so look + 8 is the position of the @. From "look-up @1234
  // " this takes "@1234", up to the next space or line end.
  std::string desc = rest.substr(look + 8, rest.find_first_of(" \n", look + 8) - look - 8);
  // The access the record names, then its key value and field entry.
  std::size_t a = rest.find("access " + desc + ":");
  ASSERT_NE(a, std::string::npos) << rest;
  // Both searches start at the access line, so a key or field listed before it does not count.
  std::size_t key = rest.find("key @", a), field = rest.find("field @", a);
  EXPECT_NE(key, std::string::npos) << rest;
  EXPECT_NE(field, std::string::npos) << rest;
  // The dump's own check of the table must pass too.
  EXPECT_NE(rest.find("check: sound"), std::string::npos) << rest;
}

// The lock notice of an UPDATE after a GET without LOCK, as korcmp lists
// it: shown plainly, never under -i or -w.
TEST_P(WrittenTable, LockNoticeGoesWithInformationMessages) {
  dir.write("u.spl", std::string(kObjects) + "PROCEDURE main\nGET cust\nUPDATE cust\nEND-PROCEDURE\n");
  // The first option is empty and adds no argument. It is the one run in which the notice must
  // show.
  for (const char *option : {"", "-i", "-w"}) {
    std::vector<std::string> argv = {"korcmp", "-l", "-n"};
    if (debug()) argv.push_back("-d");
    if (*option) argv.push_back(option);
    argv.push_back("u.spl");
    RunResult r = dir.run(argv);
    EXPECT_EQ(r.exit_code, 0) << option << r.out << r.err;
    bool shown = r.out.find("Record may not be locked") != std::string::npos;
    EXPECT_EQ(shown, !*option) << option << "\n" << r.out;
  }
}

// Bool() gives false and true, and the function turns them into the last part of each test's name,
// so a failure shows which kind of table it came from.
INSTANTIATE_TEST_SUITE_P(PlainAndDebug, WrittenTable, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "debug" : "plain"; });

}  // namespace
}  // namespace kor_test
