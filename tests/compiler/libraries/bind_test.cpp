// Binding a program's routines to its LINKed component libraries: the
// proc_record and header bytes a bound call leaves, the binding rules and
// their messages, the parameter checks against the library's lists, and
// the names under which a library is looked for.
#include <string>
#include <vector>

#include "tests/compiler/libraries/library_fixture.h"

namespace {

namespace L = kor::optab;
namespace P = kor::optab::proc;
using kor_test::kLib1;

class Bind : public kor_test::LibraryTest {};

// The program has no x of its own, so the call can only be satisfied by the library.
const char *kCaller =
    "LINK \"lib1\"\n"
    "PROCEDURE main RETURNING n PIC 9(3)\n"
    "DO x PARAMETERS n RETURNING n\n"
    "END-PROCEDURE\n";

// The part of a message after the file and line, so that a test can search for it wherever the
// error is reported.
std::string shown(const std::string& severity, const std::string& text, const std::string& arg) {
  return severity + "  " + text + " - '" + arg + "'";
}

// The routine's record points to its library by the offset of the link entry, and to the routine
// by a slot number that starts at 1.
TEST_F(Bind, BoundCallNamesItsLinkEntryAndSlot) {
  library("lib1", kLib1);
  std::string m = program(kCaller);
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  std::uint32_t link = head(L::header::link_list);
  // Offset 0 means an empty list. An unbound x also holds 0 in its library field, so without this
  // check the next comparison could pass with nothing bound.
  ASSERT_NE(link, 0u);
  EXPECT_EQ(unit_get("x", P::library), link);
  EXPECT_EQ(unit_get("x", P::lib_routine), 1u);
  EXPECT_EQ(head(L::header::lib_slot_count), 1u);
  EXPECT_GE(head(L::header::version), 6u);
}

// One source compiled against freshly built libraries. Messages are searched for and not compared
// whole, so a further message fails a row only if absent names it.
struct BindCase {
  // Serves both as the failure text and, through bind_case_name, as the test's name.
  const char *what;
  std::vector<std::pair<std::string, std::string>> libraries;  // name, source
  std::string source;
  // Empty stands for p.op6. The path matters for overrides, which are accepted only in a table
  // file named after the library.
  std::string table;            // the program's table path
  std::vector<std::string> expected;
  // Texts that must not appear; "ERROR" alone demands a compile without errors but still allows
  // warnings.
  std::vector<std::string> absent;
};

class BindCases : public kor_test::LibraryTest, public ::testing::WithParamInterface<BindCase> {};

// The libraries are built before the program, because the compile opens their table files while
// binding.
TEST_P(BindCases, GivesItsMessages) {
  const BindCase& c = GetParam();
  for (const auto& [name, source] : c.libraries) library(name, source);
  std::string m = program(c.source, c.table.empty() ? "p.op6" : c.table);
  for (const std::string& e : c.expected) EXPECT_NE(m.find(e), std::string::npos) << m << c.what;
  for (const std::string& a : c.absent) EXPECT_EQ(m.find(a), std::string::npos) << m << c.what;
}

// Exports the same name x as lib1, so linking both makes the routine ambiguous.
const char *kLib2 = "PROCEDURE x EXPORT PARAMETERS b PIC 9(3) RETURNING b\nEND-PROCEDURE\n";
// Defines and exports x although lib1 exports it too, which makes it an override. Nothing calls x,
// so the checks must come from the definition itself; whether it is accepted depends on the table
// path given to program().
const char *kOverride =
    "LINK \"lib1\"\n"
    "PROCEDURE main\nEND-PROCEDURE\n"
    "PROCEDURE x EXPORT PARAMETERS a PIC 9(3) RETURNING a\nSET a = 7\nEND-PROCEDURE\n";

// Some rows belong together. The table's file name matches the library without regard to case
// (LIB1.op6 overrides lib1), but the LINK name keeps its case (Lib1 is not found). A RETURNING
// list may be shorter than the library's but not longer. Parameter messages name the library and
// its parameter, as in lib1:a, and not the caller's argument. A NO-OVERRIDE routine is refused
// even when the file has the right name.
const std::vector<BindCase> kBindCases = {
    {"no definition, no library", {}, "PROCEDURE main\nDO x\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Screen/Procedure not defined", "x")}, {}},
    {"two libraries export x", {{"lib1", kLib1}, {"lib2", kLib2}},
     "LINK \"lib1\" \"lib2\"\nPROCEDURE main RETURNING n PIC 9(3)\nDO x PARAMETERS n RETURNING n\n"
     "END-PROCEDURE\n",
     "", {shown("ERROR", "External routine defined in multiple libraries", "x")}, {"not defined"}},
    {"override in a file of the library's name", {{"lib1", kLib1}}, kOverride, "lib1.op6", {},
     {"ERROR"}},
    {"override in a file of the library's name, other case", {{"lib1", kLib1}}, kOverride,
     "LIB1.op6", {}, {"ERROR"}},
    {"override in another file", {{"lib1", kLib1}}, kOverride, "other.op6",
     {shown("ERROR", "Overrides must be in a file the same name as the base component library", "x")}, {}},
    {"override of a NO-OVERRIDE routine", {{"lib1", "PROCEDURE x EXPORT NO-OVERRIDE\nEND-PROCEDURE\n"}},
     "LINK \"lib1\"\nPROCEDURE main\nEND-PROCEDURE\nPROCEDURE x EXPORT\nEND-PROCEDURE\n", "lib1.op6",
     {shown("ERROR", "You are not permitted to override this routine", "x")}, {"Overrides must"}},
    {"override without EXPORT", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDO NEXT x\nEND-PROCEDURE\nPROCEDURE x\nEND-PROCEDURE\n",
     "lib1.op6", {shown("WARNING", "Component library overrides must be defined with EXPORT", "x")}, {"ERROR"}},
    {"two arguments for one parameter", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDO x PARAMETERS 1 2\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Parameter list mismatch", "lib1:a")}, {}},
    {"no argument for a parameter", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDO x\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Parameter list mismatch", "lib1:a")}, {}},
    {"alpha argument for a numeric parameter", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDO x PARAMETERS \"abc\"\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Parameters not of correct type", "lib1:a")}, {}},
    {"different occurrence count", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDEFINE v PIC 9(3) OCCURS 4\nDO x PARAMETERS v\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Parameter has different field occurrence factor", "lib1:a")}, {}},
    {"shorter RETURNING list", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main\nDO x PARAMETERS 5\nEND-PROCEDURE\n", "", {}, {"ERROR"}},
    {"longer RETURNING list", {{"lib1", kLib1}},
     "LINK \"lib1\"\nPROCEDURE main RETURNING n PIC 9(3) m PIC 9(3)\nDO x PARAMETERS 5 RETURNING n m\n"
     "END-PROCEDURE\n",
     "", {shown("ERROR", "Parameter list mismatch", "lib1:a")}, {}},
    {"library found nowhere", {},
     "LINK \"nolib\"\nPROCEDURE main\nDO x\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Can't find component library", "nolib"), shown("ERROR", "Screen/Procedure not defined", "x")},
     {}},
    {"name compared with its case", {{"lib1", kLib1}},
     "LINK \"Lib1\"\nPROCEDURE main\nDO x PARAMETERS 1\nEND-PROCEDURE\n", "",
     {shown("ERROR", "Can't find component library", "Lib1")}, {}},
};

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore: "no definition, no library" gives no_definition__no_library. Two labels that differ
// only in such characters would clash.
std::string bind_case_name(const ::testing::TestParamInfo<BindCase>& info) {
  std::string n;
  // The cast is needed because isalnum is undefined for a negative char.
  for (const char *p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Sources, BindCases, ::testing::ValuesIn(kBindCases), bind_case_name);

// The list is headed by the library named last: after LINK "lib1" "lib2" the first entry is lib2,
// and x is bound to it. The result of program() is not checked, since two exporting libraries give
// an error, as the table above shows.
TEST_F(Bind, FirstOfTheLinkListBinds) {
  library("lib1", kLib1);
  library("lib2", kLib2);
  program("LINK \"lib1\" \"lib2\"\nPROCEDURE main RETURNING n PIC 9(3)\nDO x PARAMETERS n RETURNING n\n"
          "END-PROCEDURE\n");
  std::uint32_t first = head(L::header::link_list);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(text(table().rec(first, L::link_entry::size).get(L::link_entry::name)), "lib2");
  EXPECT_EQ(unit_get("x", P::library), first);
}

TEST_F(Bind, OverrideIsBoundAndKeepsItsDefinition) {
  library("lib1", kLib1);
  std::string m = program(kOverride, "lib1.op6");
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  EXPECT_EQ(unit_get("x", P::library), head(L::header::link_list));
  // The flags word holds more than the kind, so it is masked first. The kind must stay PROCEDURE,
  // showing that binding did not replace the program's own definition.
  EXPECT_EQ(unit_get("x", P::proc_flags) & P::kind_mask, static_cast<std::uint32_t>(P::PROCEDURE));
  EXPECT_NE(unit_get("x", P::lib_routine), 0u);
}

// Here the program's table is the very file the library was built into, so it counts as the base
// library and not as an override of it, and x stays unbound.
TEST_F(Bind, ProgramInHvtUnderTheLibrarysNameSkipsIt) {
  library("lib1", kLib1);
  std::string m = program(kOverride, hvt() + "/lib1.op6");
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  EXPECT_EQ(unit_get("x", P::library), 0u);
}

TEST_F(Bind, OverrideFileFindsItsBaseOnlyThroughHvt) {
  // Without $HVT an override file does not look in the current directory
  // or its parent, where a program that is none finds the library.
  unsetenv("HVT");
  std::string m = build_table(dir.file("lib1.op6"), kLib1);
  // If the library itself failed to build, the missing-library message expected below would prove
  // nothing.
  ASSERT_EQ(kor::diag.error_count, 0) << m;
  m = program(kOverride, "lib1.op6");
  EXPECT_NE(m.find(shown("ERROR", "Can't find component library", "lib1")), std::string::npos) << m;
}

// The same place that is closed to an override file serves a program that only calls x: with HVT
// unset, the plain name lib1 is still found.
TEST_F(Bind, CurrentThenParentDirectory) {
  unsetenv("HVT");
  std::string m = build_table(dir.file("lib1.op6"), kLib1);
  ASSERT_EQ(kor::diag.error_count, 0) << m;
  m = program(kCaller);
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  EXPECT_NE(unit_get("x", P::library), 0u);
}

// The variable is expanded to open the file, but the link entry keeps the name as written, so the
// table does not fix the directory used at compile time.
TEST_F(Bind, DollarNameIsExpanded) {
  std::filesystem::create_directories(dir.file("libs"));
  std::string m = build_table(dir.file("libs/lib1.op6"), kLib1);
  ASSERT_EQ(kor::diag.error_count, 0) << m;
  setenv("LIBS", dir.file("libs").c_str(), 1);
  m = program("LINK \"$LIBS/lib1\"\nPROCEDURE main RETURNING n PIC 9(3)\nDO x PARAMETERS n RETURNING n\n"
              "END-PROCEDURE\n");
  // Unset before the checks, because the environment belongs to the whole process and would reach
  // later tests.
  unsetenv("LIBS");
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  EXPECT_NE(unit_get("x", P::library), 0u);
  EXPECT_EQ(text(table().rec(head(L::header::link_list), L::link_entry::size).get(L::link_entry::name)),
            "$LIBS/lib1");
}

// The full path is given without .op6, just like a plain library name, while the file on disk
// carries it.
TEST_F(Bind, AbsoluteNameOpensAsItStands) {
  std::string m = build_table(dir.file("lib1.op6"), kLib1);
  ASSERT_EQ(kor::diag.error_count, 0) << m;
  m = program("LINK \"" + dir.file("lib1") + "\"\nPROCEDURE main\nDO x PARAMETERS 1\nEND-PROCEDURE\n");
  EXPECT_EQ(kor::diag.error_count, 0) << m;
  EXPECT_NE(unit_get("x", P::library), 0u);
}

}  // namespace
