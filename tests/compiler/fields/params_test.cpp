// LOCAL, PARAMETERS and RETURNING of units, and the matching of a unit's
// parameter lists with the lists of DO statements compiled before or
// after it (through the matching routines a DO compiler calls).
#include <string>

#include "compiler/fields/params.h"
#include "compiler/units/units.h"
#include "tests/compiler/fields/fields_fixture.h"

namespace {

using kor::UnitFieldKind;
using kor_test::count_of;
using kor_test::FieldSeen;
using kor_test::has;
namespace L = kor::optab;

// Checks the fields and lists that unit headers build, and how they are matched with DO statements
// seen earlier or later. Headers are compiled from source, while do_call() plays the part of a DO
// by handing argument kinds and counts straight to the matching routines. Both work on the same
// compiled table, so a test that mixes them starts with compile() and goes on with compile_more()
// or do_call(). Results are read back as fields, list entries and diagnostics.
class Params : public kor_test::ProgramTest {
 protected:
  // A DO of the unit with arguments of these kinds ('n' numeric, 'a'
  // alpha) and occurrence counts.
  void do_call(const std::string& unit_name, UnitFieldKind kind,
               std::vector<std::pair<char, int>> args) {
    // Drops the output of earlier steps, so that the checks after a call see only what this DO
    // reported.
    messages.clear();
    // Must come before find_proc, which gives a unit first met in a DO its record. Asked
    // afterwards, a first mention could not be told from a later one.
    bool existed = kor::proc_exists(unit_name);
    std::uint32_t proc = kor::find_proc(unit_name, false);
    kor::DoArguments a = kor::begin_do_arguments(proc, kind, existed);
    // The arguments come from args; the lexer just needs some open text, here an empty line.
    kor::lex_open_text("\n", "t.spl");
    // A true result ends the call at once, without the closing step. A wrong type or count alone
    // does not stop it, as one test expects both messages from a single DO.
    for (auto [k, occurs] : args)
      if (kor::do_argument(a, k == 'n', occurs)) return;
    // Only here is it known that no argument follows, so a list that is too short is noticed at
    // this point.
    kor::end_do_arguments(a);
  }
  // The type marks and occurrences a DO recorded.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> marks(const std::string& name, L::Field list) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    // Before the unit is defined, the class word holds 1 for a numeric and 0 for an alpha
    // argument, paired here with the occurrence count.
    table().walk(unit_get(name, list), L::param_entry::size, L::param_entry::next,
                 [&](const L::Rec& e) {
                   out.emplace_back(e.get(L::param_entry::class_word), e.get(L::param_entry::occurs));
                 });
    return out;
  }
};

TEST_F(Params, EchoHeaderBuildsBothListsOverTheSameLocalFields) {
  compile("PROCEDURE echo PARAMETERS a PIC 9(3) b PIC x(5) RETURNING a b\nEND-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  std::vector<FieldSeen> own = unit_fields("echo");
  ASSERT_EQ(own.size(), 2u);
  // The unit's own list has the newest field first, so b, defined last, is at index 0. The
  // parameter lists keep the order of the header.
  const FieldSeen& b = own[0];
  const FieldSeen& a = own[1];
  EXPECT_EQ(a.name, "a");
  // For numbers the digit count is scaled by 0x20 and added to 0x2000: three digits give 0x2060,
  // and two give the 0x2040 seen in a later test. For alpha fields the type is just the length, 5
  // here.
  EXPECT_EQ(a.type, 0x2060u);
  EXPECT_EQ(a.letter, 'N');
  EXPECT_EQ(b.type, 5u);
  EXPECT_EQ(b.letter, 'A');
  std::vector<std::uint32_t> both = {a.offset, b.offset};
  EXPECT_EQ(param_list("echo", L::proc::params), both);
  // The same offsets, not equal copies: RETURNING names the fields that PARAMETERS defined and
  // makes no new ones.
  EXPECT_EQ(param_list("echo", L::proc::returning), both);
  // Never referenced: reported, and placed in the local data all the same
  // in the order of the unit's own list.
  EXPECT_EQ(count_of(messages, "INFO  Defined field not referenced"), 2) << messages;
  // Storage starts at 2 and follows the unit's list, newest first. b takes 5 bytes from 2, so a
  // starts at 7; a takes 2 bytes, which gives the local size of 9.
  EXPECT_EQ(b.storage, 2u);
  EXPECT_EQ(a.storage, 7u);
  EXPECT_EQ(unit_get("echo", L::proc::local_size), 9u);
  // Fields from a header must not leak into the program's own field list.
  EXPECT_EQ(program_fields().size(), 0u);
}

TEST_F(Params, OptionalWordsAndFieldsNamedBeforeAsLocals) {
  compile(
      "PROCEDURE p LOCAL FIELD t PIC x(2) PARAMETERS ARE FIELD t u TYPE DATE RETURNING IS u\n"
      "END-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  std::vector<FieldSeen> own = unit_fields("p");
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].name, "u");
  EXPECT_EQ(own[0].letter, 'D');
  // t is the older field, so it is own[1], yet it stands first in the list because the header
  // names it first. It needs no second PIC, being a local already.
  EXPECT_EQ(param_list("p", L::proc::params), (std::vector<std::uint32_t>{own[1].offset, own[0].offset}));
  EXPECT_EQ(param_list("p", L::proc::returning), std::vector<std::uint32_t>{own[0].offset});
  // Parameters never referenced get storage in the order of the unit's list.
  EXPECT_EQ(own[0].storage, 2u);
  // u comes first in the unit's list and takes 2 bytes from 2, so t follows at 4.
  EXPECT_EQ(own[1].storage, 4u);
}

struct Bad {
  const char *header;
  const char *message;
};

// A field may be named again in another list but not defined again: a second PIC for a is refused
// even when the first came from LOCAL. LOCAL itself may be repeated, so that row fails on the
// field name, while a second PARAMETERS or RETURNING fails on the clause.
const Bad kBad[] = {
    {"PROCEDURE p PARAMETERS a PIC 9 a", "ERROR  Field name duplicated in list - 'a'"},
    {"PROCEDURE p LOCAL a PIC 9 LOCAL a PIC 9", "ERROR  Field name already exists or defined"},
    {"PROCEDURE p LOCAL a PIC 9 PARAMETERS a PIC 9", "ERROR  Field name already exists or defined"},
    {"PROCEDURE p PARAMETERS 12", "ERROR  Name invalid or reserved word - '12'"},
    {"PROCEDURE p PARAMETERS a PIC 9 PARAMETERS b PIC 9", "ERROR  Duplicate or incompatible clause"},
    {"PROCEDURE p RETURNING a PIC 9 RETURNING a", "ERROR  Duplicate or incompatible clause"},
    {"PROCEDURE p PARAMETERS a", "ERROR  PICTURE/TYPE missing - 'a'"},
    {"PROCEDURE p LOCAL a PIC zz9", "ERROR  Invalid PICTURE string - 'zz9'"},
};

TEST_F(Params, BadListsGiveTheirDiagnostics) {
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.header);
    compile(std::string(b.header) + "\nEND-PROCEDURE\nPROCEDURE q LOCAL z PIC x\nEND-PROCEDURE\n");
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(has(messages, b.message)) << messages;
    // Exactly one field: q was compiled after the bad header and took over nothing from p.
    EXPECT_EQ(unit_fields("q").size(), 1u);  // compilation went on
  }
}

TEST_F(Params, LocalOnlyFieldNeverReferencedGetsNoStorage) {
  compile("PROCEDURE p LOCAL t PIC x(2) PARAMETERS u PIC 9\nEND-PROCEDURE\n");
  std::vector<FieldSeen> own = unit_fields("p");
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].name, "u");
  EXPECT_EQ(own[0].storage, 2u);
  // Storage 0 means none was given. It cannot be mistaken for a place, since the first field
  // starts at 2. A parameter in the same position does get storage, because callers pass a value
  // for it.
  EXPECT_EQ(own[1].storage, 0u);
  EXPECT_TRUE(has(messages, "INFO  Defined field not referenced - 't'")) << messages;
}

TEST_F(Params, EachUnitHasItsOwnFields) {
  compile(
      "PROCEDURE p PARAMETERS a PIC 9(2)\nEND-PROCEDURE\n"
      "PROCEDURE q PARAMETERS a PIC x(6)\nEND-PROCEDURE\n");
  ASSERT_EQ(errors(), 0) << messages;
  EXPECT_EQ(unit_fields("p")[0].type, 0x2040u);
  EXPECT_EQ(unit_fields("q")[0].type, 6u);
}

TEST_F(Params, DoBeforeTheUnitRecordsKindsAndOccurrences) {
  compile("PROCEDURE main\nEND-PROCEDURE\n");
  do_call("x", UnitFieldKind::parameters, {{'n', 1}, {'a', 3}});
  do_call("x", UnitFieldKind::returning, {{'n', 1}});
  EXPECT_EQ(errors(), 0) << messages;
  using Marks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The pairs are class and occurrences: 1,1 for the number and 0,3 for the alpha array of three.
  EXPECT_EQ(marks("x", L::proc::params), (Marks{{1, 1}, {0, 3}}));
  EXPECT_EQ(marks("x", L::proc::returning), (Marks{{1, 1}}));
  // A later DO is checked against what the first recorded.
  do_call("x", UnitFieldKind::parameters, {{'a', 1}, {'a', 2}});
  EXPECT_TRUE(has(messages, "ERROR  Parameters not of correct type")) << messages;
  EXPECT_TRUE(has(messages, "ERROR  Parameter has different field occurrence factor")) << messages;
}

// Rows vary one thing at a time from the accepted header: type, occurrences or length of the list.
struct Later {
  const char *header;
  const char *message;  // nullptr: none
};

// After a DO x PARAMETERS of a number and an alpha array of 3.
const Later kLater[] = {
    {"PROCEDURE x PARAMETERS c PIC 9(2) d PIC x OCCURS 3", nullptr},
    {"PROCEDURE x PARAMETERS c PIC x(3) d PIC x OCCURS 3", "ERROR  Parameters not of correct type - 'c'"},
    {"PROCEDURE x PARAMETERS c PIC 9 d PIC 9 OCCURS 3", "ERROR  Parameters not of correct type - 'd'"},
    {"PROCEDURE x PARAMETERS c PIC 9 d PIC x",
     "ERROR  Parameter has different field occurrence factor - 'd'"},
    {"PROCEDURE x PARAMETERS c PIC 9", "ERROR  Parameter list mismatch"},
    {"PROCEDURE x PARAMETERS c PIC 9 d PIC x OCCURS 3 e PIC x", "ERROR  Parameter list mismatch - 'e'"},
    {"PROCEDURE x", "ERROR  Parameter list mismatch"},
};

TEST_F(Params, DefinitionAfterADoIsCheckedAgainstIt) {
  for (const Later& l : kLater) {
    SCOPED_TRACE(l.header);
    compile("PROCEDURE main\nEND-PROCEDURE\n");
    do_call("x", UnitFieldKind::parameters, {{'n', 1}, {'a', 3}});
    kor::diag_start_file("");
    // Continues with the table that holds the DO's record of x. A plain compile() would start a
    // new program, and nothing would be left to match.
    compile_more(std::string(l.header) + "\nEND-PROCEDURE\n");
    if (!l.message) {
      EXPECT_EQ(errors(), 0) << messages;
    } else {
      // One error per row, so a mismatch at one entry must not be reported again at the end of the
      // list.
      EXPECT_EQ(errors(), 1) << messages;
      EXPECT_TRUE(has(messages, l.message)) << messages;
    }
    // The entries now name the definition's fields.
    if (has(l.header, "PARAMETERS")) {
      // Field offsets lie past the table header, so the marks 0 and 1 would fail this. The rows
      // with mismatches are checked too: the entry is replaced even then.
      EXPECT_GE(param_list("x", L::proc::params)[0], L::header::size);
    }
  }
}

TEST_F(Params, ReturningLongerThanTheDosIsExtended) {
  compile("PROCEDURE main\nEND-PROCEDURE\n");
  do_call("x", UnitFieldKind::returning, {{'n', 1}});
  kor::diag_start_file("");
  compile_more("PROCEDURE x RETURNING r PIC 9(4) s PIC x(2)\nEND-PROCEDURE\n");
  EXPECT_EQ(errors(), 0) << messages;
  std::vector<FieldSeen> own = unit_fields("x");
  // The DO recorded one entry and the header has two. RETURNING may be longer in the unit, whereas
  // a longer PARAMETERS list is an error.
  EXPECT_EQ(param_list("x", L::proc::returning),
            (std::vector<std::uint32_t>{own[1].offset, own[0].offset}));
}

TEST_F(Params, ReferenceWithoutParametersThenAHeaderWithThem) {
  compile("PROCEDURE main\nEND-PROCEDURE\n");
  // An empty call still counts as a reference to x, one that passes no parameters, so the header
  // with c disagrees with it.
  do_call("x", UnitFieldKind::returning, {});
  kor::diag_start_file("");
  compile_more("PROCEDURE x PARAMETERS c PIC 9\nEND-PROCEDURE\n");
  EXPECT_TRUE(has(messages, "ERROR  Parameter list mismatch")) << messages;
}

struct After {
  std::vector<std::pair<char, int>> args;
  const char *message;  // nullptr: none
};

TEST_F(Params, DoAfterTheUnitIsCheckedAgainstItsFields) {
  // The unit takes one number and one alpha field. The fourth row is too short and the fifth too
  // long, and both give the same message.
  const After cases[] = {
      {{{'n', 1}, {'a', 1}}, nullptr},
      {{{'a', 1}, {'a', 1}}, "ERROR  Parameters not of correct type"},
      {{{'n', 2}, {'a', 1}}, "ERROR  Parameter has different field occurrence factor"},
      {{{'n', 1}}, "ERROR  Parameter list mismatch"},
      {{{'n', 1}, {'a', 1}, {'n', 1}}, "ERROR  Parameter list mismatch"},
  };
  for (const After& c : cases) {
    // Compiled anew for each row, so that no earlier DO can affect the check; the unit comes first
    // and its fields are what counts.
    compile("PROCEDURE main\nEND-PROCEDURE\nPROCEDURE x PARAMETERS a PIC 9 b PIC x(3)\nEND-PROCEDURE\n");
    kor::diag_start_file("");
    do_call("x", UnitFieldKind::parameters, c.args);
    if (!c.message) {
      EXPECT_EQ(errors(), 0) << messages;
    } else {
      EXPECT_EQ(errors(), 1) << messages;
      EXPECT_TRUE(has(messages, c.message)) << messages;
    }
  }
}

TEST_F(Params, DoWithParametersOfAUnitThatTakesNone) {
  compile("PROCEDURE main\nEND-PROCEDURE\nPROCEDURE x\nEND-PROCEDURE\n");
  kor::diag_start_file("");
  do_call("x", UnitFieldKind::parameters, {{'n', 1}});
  EXPECT_EQ(errors(), 1);
  EXPECT_TRUE(has(messages, "ERROR  Parameter list mismatch")) << messages;
  // Fewer RETURNING fields than the unit returns are accepted.
  compile("PROCEDURE main\nEND-PROCEDURE\nPROCEDURE y RETURNING a PIC 9 b PIC 9\nEND-PROCEDURE\n");
  kor::diag_start_file("");
  // One argument for two returned fields is enough: a caller need not take all the results.
  do_call("y", UnitFieldKind::returning, {{'n', 1}});
  EXPECT_EQ(errors(), 0) << messages;
}

}  // namespace
